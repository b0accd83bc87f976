#include "qz-formats/src/level/kep2_level.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"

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

    // Offset 1 is the smallest present one.
    ByteBuilder one(160);
    one.put_i32(4 * 5, 1);
    const auto one_file = one.take();
    EXPECT_EQ(*kep2_gameplay_sections(one_file), (std::vector<Kep2Section>{{"help_uk_english", 1, 160}}));

    auto past = file;
    past.resize(190);  // cameras and level_settings start past the end
    EXPECT_EQ(kep2_gameplay_sections(past).error().message(), "gameplay section occlusion_mappings runs past the end");
    EXPECT_EQ(kep2_gameplay_sections(std::vector<uint8_t>(100)).error(), FormatError::range("u32", 100, 4, 100));
}

// A gameplay file whose only section, "moby_instances" at byte 160, holds
// `count` and then `records` (each record's bytes k = the record number
// times 16 plus k, the size word given).
std::vector<uint8_t> kep2_moby_gameplay(uint32_t count, const std::vector<int32_t>& sizes, size_t cut = 0) {
    ByteBuilder g(160);
    g.put_i32(4 * 19, 160);
    g.put_u32(160, count);
    g.resize(176);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const size_t j = 176 + 136 * i;
        g.resize(j + 136);
        for (size_t k = 0; k < 136; ++k) g.put_u8(j + k, uint8_t(16 * i + k));
        g.put_i32(j, sizes[i]);
    }
    auto bytes = g.take();
    bytes.resize(bytes.size() - cut);
    return bytes;
}

TEST(Kep2Level, MobyInstancesBecomeFirstGameRecords) {
    const auto file = kep2_moby_gameplay(2, {136, 136});
    auto list = kep2_moby_instances(file);
    ASSERT_TRUE(list.ok()) << list.error().message();
    ASSERT_EQ(list->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Kep2MobyInstance& m = (*list)[i];
        const auto b = [i](size_t k) { return uint8_t(16 * i + k); };
        // The four words of bytes 16..31 are set aside.
        EXPECT_EQ(m.extra[0], uint32_t(b(16)) | uint32_t(b(17)) << 8 | uint32_t(b(18)) << 16 | uint32_t(b(19)) << 24);
        EXPECT_EQ(m.extra[3] & 0xFF, b(28));
        // Size 120, then bytes 4..15, then bytes 32..135.
        EXPECT_EQ(m.instance.u32(0), 120u);
        for (size_t k = 4; k < 16; ++k) EXPECT_EQ(m.instance.bytes[k], b(k)) << i << " " << k;
        for (size_t k = 16; k < 120; ++k) EXPECT_EQ(m.instance.bytes[k], b(k + 16)) << i << " " << k;
    }
}

TEST(Kep2Level, MobyInstanceRefusals) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::optional<FormatError> error;  // none: reads, with `count` records
        size_t count = 0;
    };
    std::vector<uint8_t> short_count = kep2_moby_gameplay(0, {});
    short_count.resize(162);
    std::vector<uint8_t> limit = kep2_moby_gameplay(10000, {});
    std::vector<uint8_t> over = kep2_moby_gameplay(10001, {});
    const Case cases[] = {
        {"no section", std::vector<uint8_t>(160), std::nullopt, 0},
        {"count 0", kep2_moby_gameplay(0, {}), std::nullopt, 0},
        {"fewer than 4 bytes", short_count, FormatError::range("u32", 0, 4, 2)},
        // 10000 passes the count check; its first record is missing.
        {"count 10000", limit, FormatError::range("u32", 16, 4, 16)},
        {"count 10001", over, FormatError::msg("implausible moby instance count")},
        {"first-game size", kep2_moby_gameplay(2, {136, 120}),
         FormatError::msg("moby instance 1: size 0x78, expected 0x88")},
        {"negative size", kep2_moby_gameplay(1, {-1}), FormatError::msg("moby instance 0: size 0xffffffff, expected 0x88")},
        // 10 bytes of the record left: the first 16 are wanted.
        {"cut in the head", kep2_moby_gameplay(1, {136}, 126), FormatError::range("moby instance", 16, 16, 26)},
        // 120 bytes left: the body from byte 32 is wanted.
        {"cut in the body", kep2_moby_gameplay(1, {136}, 16), FormatError::range("moby instance", 48, 104, 136)},
    };
    for (const Case& c : cases) {
        auto r = kep2_moby_instances(c.file);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error(), *c.error) << c.what << ": " << r.error().message();
        } else {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(r->size(), c.count) << c.what;
        }
    }
    // A header of zeros: no sections, so no instances and no lookups.
    const std::vector<uint8_t> zeros(160);
    EXPECT_TRUE(kep2_gameplay_sections(zeros)->empty());
    EXPECT_FALSE(kep2_level_settings(zeros)->has_value());
    EXPECT_TRUE(kep2_moby_instances(zeros)->empty());
    // Fewer than 160 bytes: the first missing header word.
    EXPECT_EQ(kep2_moby_instances(std::vector<uint8_t>(150)).error(), FormatError::range("u32", 148, 4, 150));
}

TEST(Kep2Level, ArmourTable) {
    using testing::kep2_hdr_bytes;
    const auto two = kep2_hdr_bytes({.misc = {{0, 0}}, .armour = {{1, 2, 3, 4}, {0xFFFFFFFF, 0, 7, 1}}});
    auto header = kep2::parse_kep2_hdr(two);
    ASSERT_TRUE(header.ok()) << header.error().message();
    auto table = kep2_armour_table(*header);
    ASSERT_TRUE(table.ok()) << table.error().message();
    const std::vector<Kep2ArmourEntry> want = {{2048, 4096, 6144, 8192}, {0xFFFFFFFFull * 2048, 0, 7 * 2048, 2048}};
    EXPECT_EQ(*table, want);
    // A block of 12 bytes (below 24) holds no entry.
    const auto none = kep2_hdr_bytes({.misc = {{0, 0}}});
    EXPECT_TRUE(kep2_armour_table(kep2::parse_kep2_hdr(none).value())->empty());
    // A block of 8 + 16 + 15 bytes: one entry, the rest ignored.
    std::vector<std::vector<uint8_t>> bodies(8, std::vector<uint8_t>(8, 0));
    bodies.push_back(std::vector<uint8_t>(4 + 16 + 15, 0));
    bodies.back()[4] = 5;
    const auto odd = testing::kep2_hdr_from_bodies(bodies);
    auto one = kep2_armour_table(kep2::parse_kep2_hdr(odd).value());
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, (std::vector<Kep2ArmourEntry>{{5 * 2048, 0, 0, 0}}));
}

}  // namespace
}  // namespace qz::formats
