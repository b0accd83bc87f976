#include "qz-formats/src/level/kep2_level.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;

TEST(Kep2Level, LumpTable) {
    ByteBuilder d(128);
    d.put_i32(0, 64).put_i32(4, 8);    // lump 0: 8 bytes at 64
    d.put_i32(8, -1).put_i32(12, 8);   // lump 1: negative start, absent
    d.put_i32(16, 64).put_i32(20, 0);  // lump 2: empty, absent
    d.put_i32(24, 120).put_i32(28, 9);  // lump 3: one byte past the part
    d.put_u8(64, 0xAB);
    const auto data = d.take();
    auto l0 = kep2_level_lump(data, 0);
    ASSERT_TRUE(l0.ok() && l0->has_value());
    EXPECT_EQ((*l0)->size(), 8u);
    EXPECT_EQ((**l0)[0], 0xAB);
    for (uint8_t absent : {1, 2}) {
        auto r = kep2_level_lump(data, absent);
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r->has_value()) << int(absent);
    }
    auto past = kep2_level_lump(data, 3);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message(), "level lump 3 runs past the data part");
    // Entry 16 would need bytes 128..135.
    EXPECT_EQ(kep2_level_lump(data, 16).error(), FormatError::range("u32", 128, 4, 128));
    EXPECT_EQ(kep2_level_lump(std::vector<uint8_t>(132), 16).error(), FormatError::range("u32", 132, 4, 132));
    EXPECT_EQ(kep2_lump_name(Kep2Lump::CoreData), "CoreData");
}

TEST(Kep2Level, GameplaySections) {
    ByteBuilder g(160);
    g.put_i32(0, 200);      // level_settings
    g.put_i32(4 * 36, 180); // occlusion_mappings
    g.put_i32(4 * 2, 200);  // cameras share the start: header order first
    g.put_i32(4 * 3, -4);   // absent
    g.resize(260);
    const auto file = g.take();
    auto list = kep2_gameplay_sections(file);
    ASSERT_TRUE(list.ok()) << list.error().message();
    const std::vector<Kep2Section> want = {
        {"occlusion_mappings", 180, 200}, {"level_settings", 200, 200}, {"cameras", 200, 260}};
    EXPECT_EQ(*list, want);
    auto settings = kep2_level_settings(file);
    ASSERT_TRUE(settings.ok() && settings->has_value());
    EXPECT_TRUE((*settings)->empty());
    auto none = kep2_gameplay_section(file, "moby_instances");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    auto past = file;
    past.resize(190);  // cameras and level_settings start past the end
    EXPECT_EQ(kep2_gameplay_sections(past).error().message(), "gameplay section occlusion_mappings runs past the end");
    EXPECT_EQ(kep2_gameplay_sections(std::vector<uint8_t>(100)).error(), FormatError::range("u32", 100, 4, 100));
}

}  // namespace
}  // namespace qz::formats
