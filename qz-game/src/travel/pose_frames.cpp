/*
 * Assembles animation frames whose decoded fields and raw payload bytes describe the same pose.
 * One path freezes a snapshot on chosen joints, renumbers them and lays out a new payload with its
 * header offsets; the other copies a class frame and overwrites its leading rotations from an
 * actor's key. In both, the rotation lanes and the payload have to be changed together, or readers
 * of one would see a different pose from readers of the other.
 */
#include "qz-game/src/travel/pose_frames.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using Record = std::array<uint8_t, 8>;
using Packed = std::array<uint16_t, 3>;

// Lowest byte first, whatever the host's own byte order.
void put_word(std::vector<uint8_t>& out, uint64_t w) {
    for (int i = 0; i < 8; ++i) out.push_back(wrapping_cast<uint8_t>(w >> (8 * i)));
}

// Lane 0 is the lowest 16 bits, so the identity word becomes {0, 0, 0, 0x7fff}.
std::array<int16_t, 4> rotation_lanes(uint64_t w) {
    std::array<int16_t, 4> q{};
    for (size_t i = 0; i < 4; ++i) qz::at(q, i) = wrapping_cast<int16_t>(w >> (16 * i));
    return q;
}

// A record holds three little-endian 16-bit components in bytes 0 to 5, the joint number in byte 6
// and a flag in byte 7; make_record writes the same layout.
Packed record_components(const Record& r) {
    return {static_cast<uint16_t>(r[0] | r[1] << 8), static_cast<uint16_t>(r[2] | r[3] << 8),
            static_cast<uint16_t>(r[4] | r[5] << 8)};
}

Record make_record(const Packed& v, uint8_t joint, uint8_t flag) {
    return {wrapping_cast<uint8_t>(v[0]), wrapping_cast<uint8_t>(v[0] >> 8), wrapping_cast<uint8_t>(v[1]),
            wrapping_cast<uint8_t>(v[1] >> 8), wrapping_cast<uint8_t>(v[2]), wrapping_cast<uint8_t>(v[2] >> 8),
            joint, flag};
}

// A class's rest position of joint j as three 16-bit words (each component
// truncated to a 32-bit integer, saturating, NaN 0, then its low half); zero
// for a joint the class lacks.
Packed rest_packed(const formats::MobyBindPose* cls, uint64_t j) {
    // A null class counts as one without joints, so build_moby_pose may pass a null target; its
    // rest positions are then all zero.
    if (!cls || j >= cls->joint_records.size()) return {};
    Packed out{};
    for (size_t c = 0; c < 3; ++c)
        qz::at(out, c) =
            wrapping_cast<uint16_t>(saturating_cast<int32_t>(qz::at(qz::at(cls->joint_records, j), c).to_host()));
    return out;
}

void put_u16(std::array<uint8_t, 16>& header, size_t at, uint16_t v) {
    header[at] = wrapping_cast<uint8_t>(v);
    header[at + 1] = wrapping_cast<uint8_t>(v >> 8);
}

}  // namespace

std::optional<formats::MobyFrame> build_moby_pose(const formats::MobyBindPose& cls, const formats::MobyAnimState& state,
                                                  const formats::MobyFrame* previous,
                                                  std::span<const formats::AnimLayer> layers,
                                                  std::span<const formats::JointManipulator> manipulators,
                                                  const formats::MobyBindPose* target, std::span<const uint8_t> joints,
                                                  uint32_t pad_count) {
    const std::optional<formats::MobyFrame> snap = formats::snapshot_pose(cls, state, previous, layers, manipulators);
    if (!snap) return std::nullopt;

    std::vector<uint64_t> rotations;
    rotations.reserve(size_t{1} + joints.size() + pad_count);
    // The root takes slot 0, which shifts the listed joints by one: for the list {5, 9}, joint 5
    // becomes 1 and joint 9 becomes 2. The records below use the same k + 1 numbering and must
    // stay in step with this order.
    rotations.push_back(kIdentityRotationWord);
    for (uint8_t j : joints) rotations.push_back(formats::read_u64_padded(*snap, j));
    for (uint32_t k = 0; k < pad_count; ++k) rotations.push_back(kIdentityRotationWord);

    formats::MobyFrame f;
    for (size_t k = 0; k < joints.size(); ++k) {
        const uint8_t j = qz::at(joints, k);
        // The new number is stored in one byte of a record, so the list can name at most 255
        // joints.
        const uint8_t n = narrow<uint8_t>(k + 1);
        const auto scale = std::find_if(snap->scale_records.begin(), snap->scale_records.end(),
                                        [j](const Record& r) { return r[6] == j; });
        if (scale != snap->scale_records.end()) {
            const Packed s = record_components(*scale);
            if (!(s[0] == 0x1000 && s[1] == 0x1000 && s[2] == 0x1000)) f.scale_records.push_back(make_record(s, n, 0x80));
        }
        const auto move = std::find_if(snap->translation_records.begin(), snap->translation_records.end(),
                                       [j](const Record& r) { return r[6] == j; });
        // Without a translation record the source joint stands at its own class's rest position,
        // which the target skeleton may not share. With a source rest x of 100 and a target rest x
        // of 80, the 100 must be written out; if both are 100 and the other components agree, no
        // record is needed.
        const Packed t = move != snap->translation_records.end() ? record_components(*move) : rest_packed(&cls, j);
        if (t != rest_packed(target, n)) f.translation_records.push_back(make_record(t, n, 0));
    }

    for (uint64_t w : rotations) {
        put_word(f.payload, w);
        f.quaternions.push_back(rotation_lanes(w));
    }
    // The payload is rotations, scale records, translation records, then zeros up to a multiple of
    // 16. Two joints, one pad joint, one scale and one translation give 4 rotations in 32 bytes,
    // scales at 32, translations at 40 and a size of 48. Each offset is taken just before its
    // block is appended, and is set even when the block is empty.
    const uint16_t scale_at = narrow<uint16_t>(f.payload.size());
    for (const Record& r : f.scale_records) f.payload.insert(f.payload.end(), r.begin(), r.end());
    const uint16_t move_at = narrow<uint16_t>(f.payload.size());
    for (const Record& r : f.translation_records) f.payload.insert(f.payload.end(), r.begin(), r.end());
    while (f.payload.size() % 16 != 0) f.payload.push_back(0);

    // The size is counted in 16-byte units, so the padding has to come first; the 48 bytes above
    // give 3. The two offsets are in bytes.
    put_u16(f.header, 6, narrow<uint16_t>(f.payload.size() / 16));
    put_u16(f.header, 8, scale_at);
    put_u16(f.header, 10, narrow<uint16_t>(f.scale_records.size()));
    put_u16(f.header, 12, move_at);
    put_u16(f.header, 14, narrow<uint16_t>(f.translation_records.size()));
    return f;
}

std::optional<formats::MobySequence> scene_actor_frame_pose(const formats::MobyBindPose& cls,
                                                            std::span<const formats::MobyFrame> key_frames,
                                                            uint64_t key) {
    if (cls.sequences.size() < 3) return std::nullopt;
    const formats::MobySequence* source = cls.sequence(2);
    if (!source || source->frames.empty()) return std::nullopt;

    // A copy, so the class's own sequence is left unchanged. Its decoded scale and translation
    // records stay as the class has them.
    formats::MobyFrame frame = source->frames.front();
    if (!key_frames.empty()) {
        // With five key frames, key 0 reads frame 1, and key 4 or above reads frame 4. The
        // saturating add keeps the largest key from wrapping round to frame 0.
        const formats::MobyFrame& k =
            qz::at(key_frames, std::min<uint64_t>(saturating_add(key, 1), key_frames.size() - 1));
        // 32 bytes are four rotation words; a shorter payload on either side limits the copy.
        const size_t n = std::min({size_t{32}, frame.payload.size(), k.payload.size()});
        std::copy_n(k.payload.begin(), n, frame.payload.begin());
        const size_t rotations = std::min<size_t>(4, frame.quaternions.size());
        // Decoded again from the patched payload, so the lanes match the bytes just copied.
        for (size_t i = 0; i < rotations; ++i)
            qz::at(frame.quaternions, i) = rotation_lanes(formats::read_u64_padded(frame, i));
    }

    formats::MobySequence out;
    out.header = source->header;
    out.frames.push_back(std::move(frame));
    return out;
}

}  // namespace qz::game
