// The game side of the star field: the levels with stars, the overlay's
// star tables and their printed form, the record fields with the console's
// float reading and the records hash against a plain model.
#include "qz-game/src/sky/star_field.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::game {
namespace {

TEST(StarField, LevelsWithStars) {
    struct Case {
        int32_t level;
        std::optional<std::array<uint32_t, 5>> row;  // stars, twinkle, fixed, moving, texture set
    };
    // In every row that has stars, the twinkling, fixed and moving counts add up to the total: for
    // level 6, 234 + 6 + 16 = 256. Level -1 is a valid level with stars, while -2 has none.
    const Case cases[] = {
        {-1, {{256, 246, 0, 10, 4}}}, {0, {{256, 244, 0, 12, 0}}}, {1, std::nullopt},  {2, {{256, 246, 0, 10, 1}}},
        {4, std::nullopt},            {5, {{128, 120, 0, 8, 0}}},  {6, {{256, 234, 6, 16, 2}}},
        {9, std::nullopt},            {12, std::nullopt},          {13, {{128, 120, 0, 8, 0}}},
        {17, {{256, 240, 0, 16, 3}}}, {18, std::nullopt},          {19, std::nullopt}, {-2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = star_level(c.level);
        ASSERT_EQ(r.has_value(), c.row.has_value()) << c.level;
        // Both sides are known to agree here, so a missing row just means there are no counts to
        // compare.
        if (!r) continue;
        EXPECT_EQ((std::array<uint32_t, 5>{r->stars, r->twinkle, r->fixed, r->moving(), r->texture_set}), *c.row)
            << c.level;
    }
    // Only levels 6 and 17 keep their star tables in the overlay; these are also the two rows
    // above with 16 moving stars.
    for (int32_t level = -1; level < 19; ++level)
        EXPECT_EQ(star_tables_in_overlay(level), level == 6 || level == 17) << level;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
    return formats::testing::word_bytes(std::vector<uint32_t>(w));
}

TEST(StarField, TablesFromTheOverlay) {
    std::vector<uint32_t> fixed(12);
    for (uint32_t k = 0; k < 12; ++k) fixed[k] = 0x100 + k;
    // The first section starts with the three fixed colours. The word 0x99 after them belongs to
    // neither table and must be stepped over, so the moving colours begin 16 bytes in, at
    // 0x160500. The twelve position words lie in a section of their own and all differ, so a
    // shifted read would show.
    const std::vector<formats::testing::OverlaySectionSpec> sections = {
        {0x1604f0, words({0xa, 0xb, 0xc, 0x99, 0x1d, 0x2d, 0x3d, 0x4d}), 1},  // fixed_rgba, a word, moving_rgba
        {0x1bdf30, formats::testing::word_bytes(fixed), 1},
    };
    const auto t = load_sky_stars(formats::testing::overlay_file(sections));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fixed_rgba, (std::array<uint32_t, 3>{0xa, 0xb, 0xc}));
    EXPECT_EQ(t->moving_rgba, (std::array<uint32_t, 4>{0x1d, 0x2d, 0x3d, 0x4d}));
    EXPECT_EQ(t->fixed_pos[11], 0x10bu);
    EXPECT_EQ(t->debug_hex(),
              "OverlayTables { fixed_pos: [100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 10a, 10b], fixed_rgba: "
              "[a, b, c], moving_rgba: [1d, 2d, 3d, 4d] }");
    EXPECT_EQ(OverlayTables{}.debug_hex(),
              "OverlayTables { fixed_pos: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], fixed_rgba: [0, 0, 0], moving_rgba: "
              "[0, 0, 0, 0] }");
    // One word short of the moving colours: absent.
    std::vector<formats::testing::OverlaySectionSpec> short_one = sections;
    // 28 bytes hold seven of the eight words, so the last moving colour is gone. The whole result
    // is then absent, although the other two tables are complete.
    short_one[0].data.resize(28);
    EXPECT_FALSE(load_sky_stars(formats::testing::overlay_file(short_one)));
    EXPECT_FALSE(load_sky_stars({}));
}

TEST(StarField, RecordFieldsAndConsoleFloats) {
    const float big = std::numeric_limits<float>::max();
    struct Case {
        uint32_t bits;
        float want;
    };
    // Words with exponent 255, which the host would read as infinity or NaN, become the largest
    // finite float with their sign kept. Other words pass unchanged, including negative zero and
    // the smallest denormal.
    for (const Case& c : {Case{0x3f800000, 1.0f}, Case{0x7f800000, big}, Case{0xff800000, -big},
                          Case{0x7fc00000, big}, Case{0xffffffff, -big}, Case{0x7f7fffff, big}, Case{0x80000000, -0.0f},
                          Case{0x00000001, std::bit_cast<float>(1u)}}) {
        const float f = star_console_float(c.bits);
        // Comparing bits tells -0.0 from 0.0, which a float comparison would treat as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(c.want)) << std::hex << c.bits;
    }
    SkyStarRecord r;
    // The texture is a signed byte, so 0xfe reads as -2. The words after it are little-endian:
    // colour at 4, angle at 8, position at 16, 20 and 24, size at 28. One coordinate and the size
    // have exponent 255, to show that the accessors also saturate.
    r.bytes[2] = 0xfe;
    r.bytes[3] = 0x48;
    formats::store_le32(&r.bytes[4], 0x80604020);
    formats::store_le32(&r.bytes[8], std::bit_cast<uint32_t>(0.5f));
    formats::store_le32(&r.bytes[16], std::bit_cast<uint32_t>(1.0f));
    formats::store_le32(&r.bytes[20], 0xff800001);
    formats::store_le32(&r.bytes[24], std::bit_cast<uint32_t>(-3.0f));
    formats::store_le32(&r.bytes[28], 0x7f800000);
    EXPECT_EQ(r.texture(), -2);
    EXPECT_TRUE(r.flagged());
    EXPECT_EQ(r.rgba(), 0x80604020u);
    EXPECT_EQ(r.angle(), 0.5f);
    EXPECT_EQ(r.position(), (std::array<float, 3>{1.0f, -big, -3.0f}));
    EXPECT_EQ(r.size(), big);
}

TEST(StarField, RecordsHashMultipliesThenAdds) {
    std::vector<SkyStarRecord> records(3);
    // The bytes vary with both record and position and wrap at 256, so hashing in the wrong order
    // changes the result. For example, byte 20 of record 0 is 261 - 256 = 5.
    for (size_t k = 0; k < records.size(); ++k)
        for (size_t b = 0; b < 32; ++b) records[k].bytes[b] = uint8_t(7 * k + 13 * b + 1);
    // Written out: no offset basis, no exclusive or.
    uint64_t want = 0;
    // The product wraps modulo 2^64, which is well defined for unsigned numbers and part of the
    // expected value.
    for (const SkyStarRecord& r : records)
        for (size_t b = 0; b < 32; ++b) want = want * 1099511628211ull + r.bytes[b];
    EXPECT_EQ(star_records_hash(records), want);
    // The hash starts at 0, so an empty list gives 0, and so would records of nothing but zero
    // bytes.
    EXPECT_EQ(star_records_hash({}), 0u);
    SkyStarRecord one;
    one.bytes[31] = 5;
    EXPECT_EQ(star_records_hash(std::vector<SkyStarRecord>{one}), 5u) << "zeros before the last byte leave 0";
}

}  // namespace
}  // namespace qz::game
