/*
 * Turns each raw camera entry into a fixed LevelCamera record and gathers the records into a set.
 * level_camera_of reads the head and activation header for every entry, then lets the kind word
 * choose which extra part to fill from the byte block. level_cameras_build keeps entry order, so a
 * record's row equals its raw entry's index when the list starts empty, as it does in
 * level_camera_set_new. A set also keeps its raw entries, and level_camera_set_clone parses those
 * again.
 */
#include "qz-game/src/cameras/level/level_cameras.hpp"

#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::game {

namespace {

using formats::load_le16;
using formats::load_le32;

template <size_t N>
std::array<uint8_t, N> bytes_at(formats::Bytes b, size_t at) {
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), b.data() + at, N);
    return out;
}

}  // namespace

LevelCamera level_camera_of(const RawLevelCamera& entry) {
    // A missing block is read as an empty one, so the length checks below leave parts absent
    // instead of reading through a null pointer.
    const formats::Bytes b = entry.pvar ? formats::Bytes(*entry.pvar) : formats::Bytes();
    const uint8_t* p = b.data();
    const size_t n = b.size();
    LevelCamera c;
    c.record = entry.words;
    c.base = formats::read_camera_head(b);
    c.header = activation_header_of(b);
    switch (entry.words[0]) {
        case 17: c.kind17 = formats::read_camera_params_17(b); break;
        case 23: c.kind23 = formats::read_camera_params_23(b); break;
        case 18: c.kind18 = formats::read_camera_params_18(b); break;
        case 3:
            // This part exists even for a short block: with 38 bytes word_36 stays -1, and
            // request_row then means any row.
            c.kind3 = CameraKind3Part{formats::read_camera_params_3(b),
                                      n >= 40 ? static_cast<int32_t>(load_le32(p + 36)) : -1,
                                      n >= 64 ? load_le32(p + 60) : 0u, CameraRail{}};
            c.request_row = c.kind3->word_36;
            break;
        case 8:
            if (n >= 76)
                c.kind8 = CameraKind8Part{load_le32(p + 32), bytes_at<16>(b, 36), bytes_at<16>(b, 52),
                                          load_le32(p + 68), load_le32(p + 72)};
            break;
        case 19:
        case 20:
            if (n >= 80) {
                CameraKind19Part part;
                for (size_t i = 0; i < 6; ++i) part.words_32[i] = load_le32(p + 32 + 4 * i);
                part.byte_56 = p[56];
                part.byte_57 = p[57];
                part.half_58 = load_le16(p + 58);
                for (size_t i = 0; i < 5; ++i) part.words_60[i] = load_le32(p + 60 + 4 * i);
                c.kind19_20 = part;
            }
            // A kind-20 block of 80 to 87 bytes yields the shared part but no extension, so a
            // reader must test kind20 apart from kind19_20.
            if (entry.words[0] == 20 && n >= 88)
                c.kind20 = CameraKind20Extension{static_cast<int32_t>(load_le32(p + 80)), load_le32(p + 84)};
            break;
        case 21:
            if (n >= 64) {
                CameraKind21Part part;
                part.first_word = load_le32(p + 32);
                for (size_t i = 0; i < 3; ++i) part.extra_rows[i] = static_cast<int32_t>(load_le32(p + 36 + 4 * i));
                part.half_48 = load_le16(p + 48);
                part.half_50 = load_le16(p + 50);
                for (size_t i = 0; i < 3; ++i) part.words_52[i] = load_le32(p + 52 + 4 * i);
                c.kind21 = part;
            }
            break;
        case 22: {
            const auto head = formats::read_camera_head(b);
            // The head is required, the inline words are not: a block under 76 bytes with a
            // readable head gives a part without inline_words.
            if (!head) break;
            CameraKind22Part part;
            part.head = *head;
            if (n >= 76) {
                CameraKind22Part::Inline words;
                words.word_0 = load_le32(p);
                words.half_32 = load_le16(p + 32);
                const size_t at[] = {40, 52, 56, 60, 68, 72};
                for (size_t i = 0; i < 6; ++i) words.words[i] = load_le32(p + at[i]);
                part.inline_words = words;
            }
            c.kind22 = part;
            break;
        }
        default: break;
    }
    return c;
}

void level_cameras_build(std::span<const RawLevelCamera> entries, std::vector<LevelCamera>& out) {
    out.reserve(out.size() + entries.size());
    for (const RawLevelCamera& e : entries) out.push_back(level_camera_of(e));
}

LevelCameraSet level_camera_set_new(int32_t value, std::span<const RawLevelCamera> entries,
                                    std::shared_ptr<const void> handle, const std::array<uint8_t, 11>& bytes) {
    LevelCameraSet set;
    // The set owns this copy, so it does not depend on the caller's span after the call.
    auto raw = std::make_shared<const std::vector<RawLevelCamera>>(entries.begin(), entries.end());
    set.raw_count = raw->size();
    set.raw = raw;
    level_cameras_build(*raw, set.cameras);
    set.handle = std::move(handle);
    set.value = value;
    set.engine_bytes = bytes;
    return set;
}

// Changes made to the old records since they were built, such as a rail's tables, are lost, and
// pending, counter, word_a and word_b return to their defaults.
LevelCameraSet level_camera_set_clone(const LevelCameraSet& set) {
    return level_camera_set_new(set.value, *set.raw, set.handle, set.engine_bytes);
}

}  // namespace qz::game
