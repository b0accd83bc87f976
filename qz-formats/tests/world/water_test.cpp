#include "qz-formats/src/world/water.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ByteWriter;

std::vector<uint8_t> cuboid_records(uint32_t n) {
    ByteWriter w;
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
    const uint64_t s = 160;
    EXPECT_EQ(read_water_cuboids(file).error(), FormatError::range("cuboid", s + 16 + 256, 128, file.size()));
}

TEST(U32List, CountsAndShortBuffers) {
    EXPECT_TRUE(read_u32_list({}, 0)->empty());
    const std::vector<uint8_t> nine = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(*read_u32_list(nine, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(read_u32_list(nine, 3).error(), FormatError::range("u32", 8, 4, 9));
}

}  // namespace
}  // namespace qz::formats
