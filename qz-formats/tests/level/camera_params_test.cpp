/*
 * Checks the readers for the camera head and for parameter types 3, 17, 18 and 23, first for the
 * length they need and then for the offset behind each value. The input is a block whose bytes
 * equal their own positions, and w() and h() compute what a little-endian read at an offset must
 * give. An expected value thus names its offset, and a read from a neighbouring place cannot match
 * by chance.
 */
#include "qz-formats/src/level/camera_params.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::formats {
namespace {

// Byte i of the block is i, so every field shows where it was read from.
std::vector<uint8_t> block(size_t n) {
    // The bytes stay distinct up to 256; the longest block used here has 88.
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}
// For example, w(8) is 0x0B0A0908, and h(44) below is 0x2D2C.
uint32_t w(uint32_t o) { return o | (o + 1) << 8 | (o + 2) << 16 | (o + 3) << 24; }
uint16_t h(uint16_t o) { return static_cast<uint16_t>(o | (o + 1) << 8); }

TEST(CameraParams, NeedTheirWholeLength) {
    struct Case {
        const char* what;
        size_t needed;
        bool (*reads)(Bytes);
    };
    const Case cases[] = {
        {"head", 32, [](Bytes b) { return read_camera_head(b).has_value(); }},
        {"type 3", 60, [](Bytes b) { return read_camera_params_3(b).has_value(); }},
        {"type 17", 88, [](Bytes b) { return read_camera_params_17(b).has_value(); }},
        {"type 18", 84, [](Bytes b) { return read_camera_params_18(b).has_value(); }},
        {"type 23", 72, [](Bytes b) { return read_camera_params_23(b).has_value(); }},
    };
    // Each length is tested at its exact limit. It is the end of the last value: type 17 ends with
    // a word at 84, so it needs 88 bytes.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.reads(block(c.needed - 1))) << c.what;
        EXPECT_TRUE(c.reads(block(c.needed))) << c.what;
        EXPECT_FALSE(c.reads({})) << c.what;
    }
}

TEST(CameraParams, ValuesComeFromTheirOffsets) {
    const auto head = *read_camera_head(block(32));
    // The offsets go from 0 to 8: bytes 4 to 7 are in no field of the head.
    EXPECT_EQ(head, (CameraHead{{w(0)}, w(8), w(12), w(16), w(20), {w(24)}, w(28)}));

    const auto p3 = *read_camera_params_3(block(60));
    // Different offsets give different words in this block, so equality means that offset 0 was
    // read twice.
    EXPECT_EQ(p3.f0_again, p3.f0);  // the eighth value repeats the first
    EXPECT_EQ(p3.f56.bits, w(56));
    EXPECT_EQ(p3.h52, h(52));
    EXPECT_EQ(p3.h54, h(54));

    const auto p17 = *read_camera_params_17(block(88));
    EXPECT_EQ(p17.f0_again, p17.f0);
    EXPECT_EQ(p17.w84, w(84));  // the last value
    EXPECT_EQ(p17.h44, h(44));
    EXPECT_EQ(p17.h74, h(74));
    EXPECT_EQ(p17.f80.bits, w(80));

    const auto p18 = *read_camera_params_18(block(84));
    EXPECT_EQ(p18.f0_again, p18.f0);
    EXPECT_EQ(p18.h32, h(32));
    EXPECT_EQ(p18.b34, 34);
    EXPECT_EQ(p18.w80, w(80));

    const auto p23 = *read_camera_params_23(block(72));
    EXPECT_EQ(p23.w32, w(32));
    EXPECT_EQ(p23.h36, h(36));
    EXPECT_EQ(p23.h38, h(38));
    EXPECT_EQ(p23.w68, w(68));
}

TEST(CameraParams, WholeRecordsInTheirListedOrder) {
    // Each record written out from its list of (offset, kind), so a field read
    // from a neighbouring offset shows up.
    auto f = [](uint32_t o) { return Ps2Float{w(o)}; };
    // The initializers follow the order of the struct members, not of the offsets: the halfwords
    // at 52 and 54 come after the float at 56.
    EXPECT_EQ(*read_camera_params_3(block(60)),
              (CameraParams3{f(0), w(8), w(12), w(16), w(20), f(24), f(28), f(0), w(32), w(36), w(40), w(44), w(48),
                             f(56), h(52), h(54)}));
    EXPECT_EQ(*read_camera_params_17(block(88)),
              (CameraParams17{f(0),  w(8),  w(12), w(16), w(20), f(24), f(28), f(0),  f(32), w(36), w(40), f(48), f(56),
                              f(60), f(64), f(68), w(76), f(80), h(44), h(46), h(52), h(54), h(72), h(74), w(84)}));
    // The halfwords at 32, 60 and 62 and the single byte at 34 come last, after the word at 80.
    EXPECT_EQ(*read_camera_params_18(block(84)),
              (CameraParams18{f(0),  w(8),  w(12), w(16), w(20), f(24), f(28), f(0),  f(36), w(40), f(44),
                              f(48), f(52), f(56), f(64), w(68), f(76), w(80), h(32), h(60), h(62), 34}));
    // Type 23 has no second copy of the value at 0; the word at 32 follows the float at 28
    // directly.
    EXPECT_EQ(*read_camera_params_23(block(72)),
              (CameraParams23{f(0),  w(8),  w(12), w(16), w(20), f(24), f(28), w(32), f(40), f(44), f(48), w(52),
                              f(56), f(60), f(64), h(36), h(38), w(68)}));
}

}  // namespace
}  // namespace qz::formats
