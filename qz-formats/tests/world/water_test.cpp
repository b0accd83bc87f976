/*
 * Builds small gameplay files and overlay images in memory and compares what the water readers
 * return with known values or with the exact error. The cuboid tests put a counted section behind
 * the offset word at byte 96, or set that word by hand to reach the edges. The look and mask tests
 * fill a section at an EE address and parse it into an image, which the readers then address by EE
 * address. Each test makes its own input, so none depends on another having run.
 */
#include "qz-formats/src/world/water.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ByteWriter;

std::vector<uint8_t> cuboid_records(uint32_t n) {
    ByteWriter w;
    // Word k of record r holds r * 1000 + k, so a value shows where it was read: 1005 is word 5 of
    // record 1. A record is 32 words, 128 bytes.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t k = 0; k < 32; ++k) w.u32(r * 1000 + k);
    return w.bytes;
}

TEST(WaterCuboids, ReadsTheFirst28WordsOfEachRecord) {
    const auto recs = cuboid_records(2);
    const auto file = world_test::gameplay_file({{96, world_test::counted_section(2, recs)}});
    auto r = read_water_cuboids(file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].words[0], 0u);
    EXPECT_EQ((*r)[0].words[27], 27u);
    EXPECT_EQ((*r)[1].words[5], 1005u);
}

TEST(WaterCuboids, HeaderAndCountEdges) {
    // 100 bytes is the shortest file that holds the word at 96, and its zero offset gives an empty
    // list, not an error. One byte less and the word itself can't be read.
    std::vector<uint8_t> hundred(100, 0);
    auto none = read_water_cuboids(hundred);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    std::vector<uint8_t> short_file(99, 0);
    EXPECT_EQ(read_water_cuboids(short_file).error(), FormatError::range("u32", 96, 4, 99));

    // The offset points at the last 3 bytes of the file.
    ByteWriter at_end;
    at_end.zeros(104);
    at_end.put_u32(96, 101);
    EXPECT_EQ(read_water_cuboids(at_end.bytes).error(), FormatError::range("u32", 101, 4, 104));

    // 65537 fails before any record is read; 65536 is accepted with its records.
    const auto too_many = world_test::gameplay_file({{96, world_test::counted_section(65537, {})}});
    EXPECT_EQ(read_water_cuboids(too_many).error().message(), "implausible cuboid count");
    const auto many = world_test::gameplay_file({{96, world_test::counted_section(65536, cuboid_records(65536))}});
    auto r = read_water_cuboids(many);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 65536u);
}

TEST(WaterCuboids, CutLastRecordFailsWhole) {
    auto recs = cuboid_records(3);
    recs.resize(recs.size() - 1);
    const auto file = world_test::gameplay_file({{96, world_test::counted_section(3, recs)}});
    // The section starts at 160 with a 16-byte header, and two whole records take 256 bytes, so
    // the error names the third record at 432. One missing byte fails the whole read instead of
    // returning the first two records.
    const uint64_t s = 160;
    EXPECT_EQ(read_water_cuboids(file).error(), FormatError::range("cuboid", s + 16 + 256, 128, file.size()));
}

TEST(U32List, CountsAndShortBuffers) {
    EXPECT_TRUE(read_u32_list({}, 0)->empty());
    // Nine bytes hold two words and one spare byte: a count of 2 ignores the spare, a count of 3
    // fails at offset 8.
    const std::vector<uint8_t> nine = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(*read_u32_list(nine, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(read_u32_list(nine, 3).error(), FormatError::range("u32", 8, 4, 9));
}

TEST(WaterLook, ReadsColoursAndValuesAndSkipsByteSeven) {
    world_test::ConsoleMemory m;
    // A look takes 0x18 bytes: four, three and one skipped, then four floats from 0x1008. The
    // section ends at 0x1020, so a look at 0x100C would end 4 bytes past it.
    m.section(0x1000, 0x20);
    m.put_bytes(0x1000, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0xEE});
    for (uint32_t i = 0; i < 4; ++i) m.put_f32(0x1008 + 4 * i, 0.5f * static_cast<float>(i + 1));
    const auto bytes = m.overlay();
    const EeImage image = parse_overlay_image(bytes).value();
    const WaterLook look = read_water_look(image, 0x1000).value();
    EXPECT_EQ(look.colour_a, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(look.colour_b, (std::array<uint8_t, 3>{5, 6, 7}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(look.values[i], Ps2Float::from_host(0.5f * static_cast<float>(i + 1)));
    // A record that runs past its section is not read.
    EXPECT_EQ(read_water_look(image, 0x100C).error().message(), "EE address 0x100c (+0x18) is not in the overlay");
    // The look of a level without a record.
    const WaterLook none;
    EXPECT_EQ(none.colour_a, (std::array<uint8_t, 4>{24, 48, 144, 64}));
    EXPECT_EQ(none.colour_b, (std::array<uint8_t, 3>{24, 48, 144}));
    EXPECT_EQ(none.values[1], Ps2Float::from_host(32768.0f));
    EXPECT_EQ(none.values[2], Ps2Float::from_host(255.0f));
    EXPECT_EQ(none.values[3], Ps2Float::from_host(48.0f));
}

TEST(WaterMasks, ReadsEachMaskAtItsStride) {
    world_test::ConsoleMemory m;
    m.section(0x2000, 0x10);
    // Mask i holds 0x100 + i, so a stride of 4 shows as every second value.
    for (uint32_t i = 0; i < 8; ++i) m.put_u16(0x2000 + 2 * i, static_cast<uint16_t>(0x100 + i));
    const auto bytes = m.overlay();
    const EeImage image = parse_overlay_image(bytes).value();
    EXPECT_EQ(read_water_masks(image, 0x2000, 3, 2).value(), (std::vector<uint16_t>{0x100, 0x101, 0x102}));
    EXPECT_EQ(read_water_masks(image, 0x2000, 3, 4).value(), (std::vector<uint16_t>{0x100, 0x102, 0x104}));
    EXPECT_TRUE(read_water_masks(image, 0x2000, 0, 2).value().empty());
    // The fifth mask at stride 4 lies at 0x2000 + 16, the first byte after the section.
    EXPECT_EQ(read_water_masks(image, 0x2000, 5, 4).error().message(),
              "EE address 0x2010 (+0x2) is not in the overlay");
    // Masks past the top of the address space fail the same way, without wrapping round.
    EXPECT_EQ(read_water_masks(image, 0xFFFFFFF0u, 3, 0x10).error().message(),
              "EE address 0xfffffff0 (+0x2) is not in the overlay");
    // The second mask lies at 0x2000 + 0xFFFFFFFF. Cut to 32 bits that would be 0x1fff, also
    // outside the section, so only the address in the message tells the two apart.
    EXPECT_EQ(read_water_masks(image, 0x2000, 2, 0xFFFFFFFFull).error().message(),
              "EE address 0x100001fff (+0x2) is not in the overlay");
}

}  // namespace
}  // namespace qz::formats
