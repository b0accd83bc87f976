/*
 * Decodes raw level camera entries and checks which typed parts come out, with what values, and
 * who owns the result. entry() makes blocks in which each byte holds its own offset, so an
 * expected value also tells where it was read from, and single words can be laid over that
 * pattern. The first test goes over kinds and block lengths on both sides of their limits, and the
 * second reads fields part by part. The last builds a camera set and checks that it keeps its own
 * copy of the entries and that a clone is rebuilt from them.
 */
#include "qz-game/src/cameras/level/level_cameras.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::game {
namespace {

// A block whose byte i is i, with chosen words over it.
RawLevelCamera entry(uint32_t kind, std::optional<size_t> length,
                     std::initializer_list<std::pair<size_t, uint32_t>> words = {}) {
    RawLevelCamera e;
    // The kind goes into word 0 and the other seven words all differ, so comparing the whole
    // record notices a swapped or shifted word.
    e.words = {kind, 1, 2, 3, 4, 5, 6, 7};
    // No length leaves pvar unset, which is another state than a block of zero bytes.
    if (length) {
        formats::test::ByteWriter w;
        for (size_t i = 0; i < *length; ++i) w.u8(static_cast<uint8_t>(i));
        // A word that would reach past the end is dropped: offset 36 in a block of 39 bytes needs
        // 40, so it is not written.
        for (const auto& [at, v] : words)
            if (at + 4 <= *length) w.put_u32(at, v);
        e.pvar = w.bytes;
    }
    return e;
}

TEST(LevelCameras, PartsByKindAndLength) {
    struct Case {
        const char* name;
        RawLevelCamera raw;
        // The cases fill these by position, so a new flag has to go into every row at the same
        // place. k19 stands for the part that kinds 19 and 20 share, and k20 for the extension
        // that only kind 20 has.
        bool base, k3, k3_params, k8, k17, k18, k19, k20, k21, k22, k22_inline, k23;
    };
    // Lengths sit at a limit or just below it. Kind 20 with 84 bytes passes the 80 of the shared
    // part but not the 88 of its extension, so k19 is true and k20 false.
    const Case cases[] = {
        {"absent block", entry(20, std::nullopt), false, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 0 of 32 bytes: base only", entry(0, 32), true, false, false, false, false, false, false, false, false,
         false, false, false},
        {"31 bytes: no base", entry(17, 31), false, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 20 of 84 bytes", entry(20, 84), true, false, false, false, false, false, true, false, false, false,
         false, false},
        {"kind 20 of 88 bytes", entry(20, 88), true, false, false, false, false, false, true, true, false, false,
         false, false},
        {"kind 19 of 79 bytes", entry(19, 79), true, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 19 of 88 bytes: no extension", entry(19, 88), true, false, false, false, false, false, true, false,
         false, false, false, false},
        {"kind 3 of 39 bytes", entry(3, 39), true, true, false, false, false, false, false, false, false, false, false,
         false},
        {"kind 3 of 60 bytes", entry(3, 60), true, true, true, false, false, false, false, false, false, false, false,
         false},
        {"kind 8 of 75 bytes", entry(8, 75), true, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 8 of 76 bytes", entry(8, 76), true, false, false, true, false, false, false, false, false, false,
         false, false},
        {"kind 17 of 88 bytes", entry(17, 88), true, false, false, false, true, false, false, false, false, false,
         false, false},
        {"kind 18 of 83 bytes", entry(18, 83), true, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 18 of 84 bytes", entry(18, 84), true, false, false, false, false, true, false, false, false, false,
         false, false},
        {"kind 21 of 63 bytes", entry(21, 63), true, false, false, false, false, false, false, false, false, false,
         false, false},
        {"kind 21 of 64 bytes", entry(21, 64), true, false, false, false, false, false, false, false, true, false,
         false, false},
        {"kind 22 of 75 bytes", entry(22, 75), true, false, false, false, false, false, false, false, false, true,
         false, false},
        {"kind 22 of 76 bytes", entry(22, 76), true, false, false, false, false, false, false, false, false, true,
         true, false},
        {"kind 23 of 72 bytes", entry(23, 72), true, false, false, false, false, false, false, false, false, false,
         false, true},
        {"kind 14: base only", entry(14, 200), true, false, false, false, false, false, false, false, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelCamera l = level_camera_of(c.raw);
        EXPECT_EQ(l.base.has_value(), c.base);
        EXPECT_EQ(l.kind3.has_value(), c.k3);
        // The test for the part comes first, so a missing part gives false and the empty optional
        // is not dereferenced.
        EXPECT_EQ(l.kind3 && l.kind3->params.has_value(), c.k3_params);
        EXPECT_EQ(l.kind8.has_value(), c.k8);
        EXPECT_EQ(l.kind17.has_value(), c.k17);
        EXPECT_EQ(l.kind18.has_value(), c.k18);
        EXPECT_EQ(l.kind19_20.has_value(), c.k19);
        EXPECT_EQ(l.kind20.has_value(), c.k20);
        EXPECT_EQ(l.kind21.has_value(), c.k21);
        EXPECT_EQ(l.kind22.has_value(), c.k22);
        EXPECT_EQ(l.kind22 && l.kind22->inline_words.has_value(), c.k22_inline);
        EXPECT_EQ(l.kind23.has_value(), c.k23);
        // The eight record words are kept for every entry, even one without a block.
        EXPECT_EQ(l.record, c.raw.words);
    }
}

TEST(LevelCameras, FieldsOfTheParts) {
    // The word at 36 takes bytes 36 to 39 and so needs 40 bytes. With 39 the part is still there
    // and the word reads -1; with 40 the bits 0xfffffffb read as the signed value -5.
    const LevelCamera k3 = level_camera_of(entry(3, 39));
    EXPECT_EQ(k3.kind3->word_36, -1);
    EXPECT_EQ(level_camera_of(entry(3, 40, {{36, 0xfffffffb}})).kind3->word_36, -5);

    const LevelCamera k18 = level_camera_of(entry(18, 84, {{40, 7}, {68, 0xffffffff}}));
    EXPECT_EQ(k18.watch_row(), 7);
    EXPECT_EQ(k18.watch_group(), -1);

    const LevelCamera k20 = level_camera_of(entry(20, 88, {{40, 0xfffffffe}, {80, 12}, {84, 99}, {76, 5}}));
    EXPECT_EQ(k20.kind19_20->moby_row(), -2);
    EXPECT_EQ(k20.kind19_20->byte_56, 56);
    EXPECT_EQ(k20.kind19_20->byte_57, 57);
    // Halves and words are little-endian: bytes 58 and 59 hold 58 and 59, and the later one is the
    // high byte.
    EXPECT_EQ(k20.kind19_20->half_58, 59 * 256 + 58);
    // Five words from offset 60 to 79. The first is made of bytes 0x3c to 0x3f, and the last, at
    // 76, is the 5 laid over the pattern.
    EXPECT_EQ(k20.kind19_20->words_60,
              (std::array<uint32_t, 5>{0x3f3e3d3c, 0x43424140, 0x47464544, 0x4b4a4948, 5}));
    EXPECT_EQ(k20.kind19_20->words_32[0], 0x23222120u);
    EXPECT_EQ(k20.kind19_20->words_32[5], 0x37363534u);
    EXPECT_EQ(k20.kind20->focus_row, 12);
    EXPECT_EQ(k20.kind20->word_84, 99u);

    const LevelCamera k21 = level_camera_of(entry(21, 64, {{32, 1}, {36, 4}, {40, 0xffffffff}, {44, 9}, {60, 3}}));
    EXPECT_EQ(k21.kind21->first_word, 1u);
    // Rows are signed, so 0xffffffff at offset 40 comes out as -1.
    EXPECT_EQ(k21.kind21->extra_rows, (std::array<int32_t, 3>{4, -1, 9}));
    EXPECT_EQ(k21.kind21->half_48, 49 * 256 + 48);
    EXPECT_EQ(k21.kind21->half_50, 51 * 256 + 50);
    EXPECT_EQ(k21.kind21->words_52, (std::array<uint32_t, 3>{0x37363534, 0x3b3a3938, 3}));

    const LevelCamera k8 = level_camera_of(entry(8, 76, {{32, 8}, {72, 6}}));
    EXPECT_EQ(k8.kind8->word_32, 8u);
    EXPECT_EQ(k8.kind8->bytes_36[0], 36);
    EXPECT_EQ(k8.kind8->bytes_52[15], 67);
    EXPECT_EQ(k8.kind8->word_72, 6u);

    const LevelCamera k22 = level_camera_of(entry(22, 76, {{0, 1}, {40, 2}, {72, 3}}));
    EXPECT_EQ(k22.kind22->inline_words->word_0, 1u);
    EXPECT_EQ(k22.kind22->inline_words->half_32, 33 * 256 + 32);
    EXPECT_EQ(k22.kind22->inline_words->words[0], 2u);
    // The last inline word comes from offset 72 while the first is at 40, so the six are not one
    // unbroken run; the sixth of such a run would be at 60.
    EXPECT_EQ(k22.kind22->inline_words->words[5], 3u);
}

TEST(LevelCameras, SetCopiesTheEntriesAndRebuildsOnClone) {
    std::vector<RawLevelCamera> raw = {entry(18, 84, {{40, 3}}), entry(0, std::nullopt), entry(20, 88)};
    auto handle = std::make_shared<const int>(5);
    const LevelCameraSet set = level_camera_set_new(-4, raw, handle, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    raw[0].pvar->assign(84, 0);  // the set holds its own copy
    ASSERT_EQ(set.cameras.size(), 3u);
    EXPECT_EQ(set.raw_count, 3u);
    EXPECT_EQ(set.cameras[0].watch_row(), 3);
    EXPECT_FALSE((*set.raw)[1].pvar.has_value());
    EXPECT_EQ(set.counter, 0u);
    EXPECT_FALSE(set.pending[0] || set.pending[1]);
    LevelCameraSet changed = set;
    // Emptying the decoded list while the raw entries stay shows where a clone gets its cameras:
    // they can only equal the old ones if they are decoded again from raw. The counter starts over
    // at 0 as well, while value, handle and engine bytes carry over.
    changed.cameras.clear();
    changed.counter = 9;
    const LevelCameraSet clone = level_camera_set_clone(changed);
    EXPECT_EQ(clone.cameras, set.cameras);
    EXPECT_EQ(clone.counter, 0u);
    EXPECT_EQ(clone.value, -4);
    // Shared pointers compare by address, so the clone has to share the object and not hold an
    // equal copy.
    EXPECT_EQ(clone.handle, handle);
    EXPECT_EQ(clone.engine_bytes[10], 11);

    std::vector<LevelCamera> out(1);
    level_cameras_build(raw, out);
    EXPECT_EQ(out.size(), 4u);  // appended after what the list held
}

}  // namespace
}  // namespace qz::game
