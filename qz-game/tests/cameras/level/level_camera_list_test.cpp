/*
 * Checks how level_camera_list_build turns raw records into level cameras: the 32-byte activation
 * header, the record words, the blocks that belong to a class, and the cap on the list's length.
 * Each test writes bytes at chosen offsets through CameraBlob, joins them to a class number with
 * raw_camera, builds a list and reads the decoded fields back. Row i of the list is compared with
 * raw record i, so the order of the input matters. The tests share no state and may run in any
 * order.
 */
#include "qz-game/src/cameras/level/level_camera_list.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

#include "qz-game/tests/support/level_camera_blobs.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;
using test::CameraBlob;
using test::raw_camera;

// Every header byte distinct, so that a field read from the wrong place shows.
CameraBlob lcl_header_blob(size_t size) {
    // Byte i holds 0x40 + i, and the size is set last: a size of 31 cuts off byte 31, the
    // activation.
    CameraBlob b;
    for (size_t i = 0; i < 32; ++i) b.byte(i, static_cast<uint8_t>(0x40 + i));
    return b.size(size);
}

TEST(LevelCameraList, TheActivationHeaderAndTheRecord) {
    RawLevelCamera raw = raw_camera(17, lcl_header_blob(88), {1.5f, -2.0f, 3.25f});
    // The yaw is kept as float bits in a word; a plain conversion of 0.75 to an integer would
    // store 0.
    raw.words[6] = std::bit_cast<uint32_t>(0.75f);
    raw.words[7] = 12;
    const std::vector<LevelCamera> list = level_camera_list_build(std::vector<RawLevelCamera>{raw});
    ASSERT_EQ(list.size(), 1u);
    const LevelCamera& c = list[0];
    const ActivationHeader& h = c.header;
    // The expected words are the fill read as little-endian: the cuboid index at offset 12 covers
    // bytes 0x4C to 0x4F and so reads 0x4F4E4D4C. Bytes 4 to 7 are not covered by these checks.
    EXPECT_EQ(h.word_0, 0x43424140u);
    EXPECT_EQ(h.sphere_index, 0x4B4A4948);
    EXPECT_EQ(h.cuboid_index, 0x4F4E4D4C);
    EXPECT_EQ(h.cylinder_index, 0x53525150);
    EXPECT_EQ(h.area_index, 0x57565554);
    EXPECT_EQ(h.word_24, 0x5B5A5958u);
    EXPECT_EQ(h.priority, 0x5C);
    EXPECT_EQ(h.transition, 0x5D);
    EXPECT_EQ(h.byte_30, 0x5E);
    EXPECT_EQ(h.activation, 0x5F);
    EXPECT_EQ(c.kind(), 17u);
    EXPECT_EQ(c.position(), (Ps2Vec{Ps2Float::from_host(1.5f), Ps2Float::from_host(-2.0f),
                                    Ps2Float::from_host(3.25f), {}}));
    EXPECT_EQ(c.yaw(), Ps2Float::from_host(0.75f));
    EXPECT_EQ(c.record[7], 12u);
    EXPECT_EQ(c.request_row, -1);
    EXPECT_TRUE(c.kind17.has_value());
    // Negative volume indexes read as such; a block of 31 bytes, or none,
    // leaves the header zero.
    CameraBlob negative;
    negative.volumes(-1, -2, 3, -4).priority(7).activation(4);
    // The helper attaches a block, so it is removed again to get a record with none at all.
    RawLevelCamera none = raw_camera(3, negative);
    none.pvar.reset();
    const std::vector<LevelCamera> more = level_camera_list_build(std::vector<RawLevelCamera>{
        raw_camera(3, negative), raw_camera(3, lcl_header_blob(31)), none, raw_camera(3, lcl_header_blob(32))});
    EXPECT_EQ(more[0].header.sphere_index, -1);
    EXPECT_EQ(more[0].header.cuboid_index, -2);
    EXPECT_EQ(more[0].header.cylinder_index, 3);
    EXPECT_EQ(more[0].header.area_index, -4);
    EXPECT_EQ(more[0].header.priority, 7);
    EXPECT_EQ(more[0].header.activation, 4);
    // Rows 1 and 3 carry the same fill and differ only in size, 31 against 32 bytes, which pins
    // the exact length from which a header is read.
    EXPECT_EQ(more[1].header, ActivationHeader{});
    EXPECT_EQ(more[2].header, ActivationHeader{});
    EXPECT_EQ(more[3].header.activation, 0x5F);
}

TEST(LevelCameraList, ClassFieldsTheSelectionReads) {
    struct Case {
        const char* what;
        uint32_t class_id;
        CameraBlob blob;
        std::function<void(const LevelCamera&)> check;
    };
    CameraBlob flyby;
    flyby.index(40, 6).index(48, 119).index(52, 15).byte(56, 1).byte(57, 0).size(80);
    // The three rows at 36, 40 and 44 become extra_rows in that order. The -1 in the middle shows
    // that they are signed and that a gap is kept, not closed up.
    CameraBlob follow_up;
    follow_up.word(32, 1).index(36, 4).index(40, -1).index(44, 9).size(64);
    const std::vector<Case> cases = {
        {"class 3, 40 bytes: the row at 36", 3, CameraBlob{}.index(36, 5).size(40),
         [](const LevelCamera& c) { EXPECT_EQ(c.request_row, 5); }},
        {"class 3, 39 bytes: any row", 3, CameraBlob{}.index(36, 5).size(39),
         [](const LevelCamera& c) { EXPECT_EQ(c.request_row, -1); }},
        {"class 3, a negative row", 3, CameraBlob{}.index(36, -7).size(44),
         [](const LevelCamera& c) { EXPECT_EQ(c.request_row, -7); }},
        {"class 8: the row at 36 is not a request row", 8, CameraBlob{}.index(36, 5).size(76),
         [](const LevelCamera& c) {
             EXPECT_EQ(c.request_row, -1);
             EXPECT_TRUE(c.kind8.has_value());
         }},
        {"class 19: state, kind, standing trigger, disabled", 19, flyby,
         [](const LevelCamera& c) {
             // A failed ASSERT leaves only this lambda. That is enough to keep the lines below
             // from reading an empty optional, and the loop still goes on to the next case.
             ASSERT_TRUE(c.kind19_20.has_value());
             EXPECT_EQ(c.kind19_20->required_state(), 119);
             EXPECT_EQ(c.kind19_20->required_kind(), 15);
             EXPECT_EQ(c.kind19_20->standing_trigger(), 1);
             EXPECT_EQ(c.kind19_20->disabled(), 0);
             EXPECT_EQ(c.kind19_20->moby_row(), 6);
         }},
        {"class 20: the same block", 20, CameraBlob(flyby).byte(57, 1),
         [](const LevelCamera& c) {
             ASSERT_TRUE(c.kind19_20.has_value());
             EXPECT_EQ(c.kind19_20->disabled(), 1);
             EXPECT_EQ(c.kind19_20->required_state(), 119);
         }},
        {"class 21: armed and the event rows", 21, follow_up,
         [](const LevelCamera& c) {
             ASSERT_TRUE(c.kind21.has_value());
             EXPECT_EQ(c.kind21->first_word, 1u);
             EXPECT_EQ(c.kind21->extra_rows, (std::array<int32_t, 3>{4, -1, 9}));
         }},
        {"class 21 short of 64 bytes: no block", 21, CameraBlob(follow_up).size(63),
         [](const LevelCamera& c) { EXPECT_FALSE(c.kind21.has_value()); }},
    };
    for (const Case& c : cases) {
        const std::vector<LevelCamera> list =
            level_camera_list_build(std::vector<RawLevelCamera>{raw_camera(c.class_id, c.blob)});
        ASSERT_EQ(list.size(), 1u) << c.what;
        // The checks in the lambdas do not know their case, so the trace has to be in place before
        // the call to name it in a failure.
        SCOPED_TRACE(c.what);
        c.check(list[0]);
    }
}

// 50 records are two over the cap. The first check follows the constant, while the literal 48 in
// the second fails if the constant ever drops below 48.
TEST(LevelCameraList, AtMostTheRuntimesSlots) {
    const std::vector<RawLevelCamera> raws(50, raw_camera(3, CameraBlob{}));
    EXPECT_EQ(level_camera_list_build(raws).size(), kLevelCameraSlots);
    EXPECT_EQ(level_camera_list_build(std::span(raws).first(48)).size(), 48u);
    EXPECT_TRUE(level_camera_list_build({}).empty());
}

}  // namespace
}  // namespace qz::game
