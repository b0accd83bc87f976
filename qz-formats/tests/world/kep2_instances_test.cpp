/*
 * Builds small second-game gameplay files in memory and checks how the tie and shrub instance
 * readers decode or reject them. Each file is a 160-byte header in which one word holds the offset
 * of one section, so a test controls exactly which list is present. Record fields are derived from
 * the record number, which exposes a wrong stride or field offset at the second record. The
 * failure table compares whole error values, so the reported offsets and sizes are part of what is
 * tested.
 */
#include "qz-formats/src/world/kep2_instances.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;

// Byte offsets of header words 13 and 16, that is 52 and 64.
constexpr size_t kTieWord = 4 * 13, kShrubWord = 4 * 16;

// A second-game gameplay file whose only section, at byte 160, is `section`,
// named by the header word at `word`.
std::vector<uint8_t> gameplay_with(size_t word, const std::vector<uint8_t>& section) {
    ByteBuilder g(160);
    g.put_i32(word, 160);
    g.put_bytes(160, section);
    return g.take();
}

// A counted section: `count`, 12 zero bytes, then `stored` records of
// `size` bytes whose first word is 100 + the record number.
std::vector<uint8_t> counted(uint32_t count, size_t stored, size_t size) {
    ByteBuilder s(16);
    s.put_u32(0, count);
    // `stored` is separate from `count` so that a section can promise more records than it holds.
    for (size_t i = 0; i < stored; ++i) {
        const size_t at = 16 + i * size;
        s.resize(at + size);
        s.put_i32(at, int32_t(100 + i));
        s.put_u32(at + 4, uint32_t(7 * i));
        // Only the 96-byte tie records get these two fields; the 112-byte shrub records leave the
        // same bytes zero.
        if (size == 96) {
            s.put_u32(at + 80, 0xabcd0000u + uint32_t(i));  // light word
            s.put_i32(at + 84, int32_t(500 + i));           // uid
        }
    }
    return s.take();
}

TEST(Kep2Instances, TieSection) {
    // A zero offset word means no section, which is an empty list and not an error.
    auto none = kep2_tie_instances(std::vector<uint8_t>(160));
    ASSERT_TRUE(none.ok()) << none.error().message();
    EXPECT_TRUE(none->empty());

    auto two = kep2_tie_instances(gameplay_with(kTieWord, counted(2, 2, 96)));
    ASSERT_TRUE(two.ok()) << two.error().message();
    ASSERT_EQ(two->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*two)[i].o_class, int32_t(100 + i));
        EXPECT_EQ((*two)[i].draw_distance, uint32_t(7 * i));
        EXPECT_EQ(uint32_t((*two)[i].directional_lights), 0xabcd0000u + i);
        EXPECT_EQ((*two)[i].uid, int32_t(500 + i));
    }
    // A shrub section does not count as ties.
    auto other = kep2_tie_instances(gameplay_with(kShrubWord, counted(2, 2, 96)));
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other->empty());
}

TEST(Kep2Instances, ShrubSection) {
    auto none = kep2_shrub_instances(std::vector<uint8_t>(160));
    ASSERT_TRUE(none.ok()) << none.error().message();
    EXPECT_TRUE(none->empty());

    const auto section = counted(3, 3, 112);
    auto three = kep2_shrub_instances(gameplay_with(kShrubWord, section));
    ASSERT_TRUE(three.ok()) << three.error().message();
    ASSERT_EQ(three->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*three)[i].o_class, int32_t(100 + i));
        EXPECT_EQ((*three)[i].draw_distance, uint32_t(7 * i));
    }
}

TEST(Kep2Instances, Failures) {
    struct Case {
        const char* what;
        bool tie;
        std::vector<uint8_t> section;
        FormatError want;
    };
    // A range error carries offset, bytes needed and bytes present. With two records promised and
    // one stored, the tie reader fails at the second record (16 + 96 = 112), while the shrub
    // reader asks for the whole block at once: 2 * 112 = 224 bytes from 16, with 128 present. The
    // count of 100001 must be refused before any record is read, since none is stored.
    const Case cases[] = {
        {"tie section of 3 bytes", true, {1, 0, 0}, FormatError::range("u32", 0, 4, 3)},
        {"tie count too large", true, counted(100001, 0, 96), FormatError::msg("implausible tie instance count")},
        {"tie record cut short", true, counted(2, 1, 96), FormatError::range("tie instance", 112, 96, 112)},
        {"shrub section of 3 bytes", false, {1, 0, 0}, FormatError::range("u32", 0, 4, 3)},
        {"shrub count too large", false, counted(100001, 0, 112),
         FormatError::msg("implausible shrub instance count")},
        {"shrub records cut short", false, counted(2, 1, 112), FormatError::range("shrub instances", 16, 224, 128)},
    };
    for (const Case& c : cases) {
        const auto file = gameplay_with(c.tie ? kTieWord : kShrubWord, c.section);
        const FormatError got = c.tie ? kep2_tie_instances(file).error() : kep2_shrub_instances(file).error();
        EXPECT_EQ(got, c.want) << c.what << ": " << got.message();
    }
}

}  // namespace
}  // namespace qz::formats
