// The sea reads: each address translated into the loaded build before the
// read; an address that does not translate names itself.
#include "qz-game/src/water/sea/sea_reads.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::game {
namespace {

using formats::world_test::ConsoleMemory;

// The liquid grid record sits at the first address of the section, so the offsets written below
// count from here.
constexpr uint32_t kGrid = 0x8000;

ConsoleMemory memory() {
    ConsoleMemory m;
    m.section(0x8000, 0x1400);
    m.put_f32(0x8800, 1.5f), m.put_f32(0x8804, -2.0f), m.put_f32(0x8808, 7.0f), m.put_f32(0x880c, 8.0f);
    // One 7 x 7 liquid grid with its block map and one block.
    m.put_f32(kGrid + 8, 3.25f);
    // Two 16-bit halves in one word, the low half first: 7 | 7 << 16 is 0x00070007.
    m.put_u32(kGrid + 24, 7 | (7u << 16));
    m.put_u32(kGrid + 48, 0x07030201);
    m.put_u32(kGrid + 52, 0x9000);
    // This word holds the address of the single byte put at 0x8f00 below, so the two must be
    // changed together.
    m.put_u32(kGrid + 56, 0x8f00);
    m.put_u32(kGrid + 60, 0x00021234);
    m.put_bytes(0x8f00, std::vector<uint8_t>{1});
    return m;
}

// Members are initialised in the order they are declared, so bytes must stand before the three
// members built from it, and other_bytes before other.
struct Images {
    std::vector<uint8_t> bytes = memory().overlay();
    formats::EeImage image = formats::parse_overlay_image(bytes).value();
    formats::LoadedOverlay reference = formats::load_level_overlay(bytes).value();
    formats::LoadedOverlay same = formats::load_level_overlay(bytes).value();
    std::vector<uint8_t> other_bytes = [] {
        ConsoleMemory m = memory();
        m.put_u32(0x8ff0, 1);  // another build: nothing translates without code
        return m.overlay();
    }();
    formats::LoadedOverlay other = formats::load_level_overlay(other_bytes).value();
};

TEST(SeaReads, IdenticalBuildsReadAtTheReferenceAddress) {
    Images im;
    formats::CodeMatch match = formats::code_match_new(im.reference, im.same);
    ASSERT_TRUE(match.identical);
    EXPECT_EQ(sea_read_f32(im.image, match, 0x8804).value(), formats::Ps2Float::from_host(-2.0f));
    // Index 1 steps over one pair of floats: 0x8800 + 1 x 8 = 0x8808, where 7 and 8 are stored.
    const auto pair = sea_read_f32_pair(im.image, match, 0x8800, 1).value();
    EXPECT_EQ(pair[0], formats::Ps2Float::from_host(7.0f));
    EXPECT_EQ(pair[1], formats::Ps2Float::from_host(8.0f));
    // 0x20000 lies past the section's end at 0x9400. With identical builds the translation passes,
    // so this error comes from the read itself.
    EXPECT_EQ(sea_read_f32(im.image, match, 0x20000).error().message(),
              "EE address 0x20000 (+0x4) is not in the overlay");

    const std::vector<std::pair<uint32_t, uint32_t>> one = {{kGrid, 9}};
    const auto records = sea_collect_records(one, im.image, match).value();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first.float_8, formats::Ps2Float::from_host(3.25f));
    EXPECT_EQ(records[0].second, 9u);
    // The first failure ends the list and is the answer.
    const std::vector<std::pair<uint32_t, uint32_t>> two = {{kGrid, 1}, {0x8800, 2}, {kGrid, 3}};
    EXPECT_EQ(sea_collect_records(two, im.image, match).error().message(),
              "liquid grid 0x8800: empty animation or grid");
    // The count of 0 decides here: the four addresses hold readable words, yet no strip comes
    // back.
    const StripSetDescriptor none{{0x8800, 0x8804, 0x8808, 0x880c}, 0};
    EXPECT_TRUE(sea_read_strips(im.image, match, none).value().empty());
}

TEST(SeaReads, AnAddressThatDoesNotTranslateIsNamed) {
    Images im;
    formats::CodeMatch match = formats::code_match_new(im.reference, im.other);
    ASSERT_FALSE(match.identical);
    EXPECT_EQ(sea_read_f32(im.image, match, 0x8804).error().message(), "label 0x8804 not found");
    // The index is applied before the translation, so the address named is 0x8808 and not the
    // 0x8800 passed in.
    EXPECT_EQ(sea_read_f32_pair(im.image, match, 0x8800, 1).error().message(), "label 0x8808 not found");
    const std::vector<std::pair<uint32_t, uint32_t>> one = {{kGrid, 1}};
    EXPECT_EQ(sea_collect_records(one, im.image, match).error().message(), "label 0x8000 not found");
    // The count is 1, so there is a strip to read, and the first of the four addresses is the one
    // named.
    const StripSetDescriptor set{{0x8100, 0x8200, 0x8300, 0x8400}, 1};
    EXPECT_EQ(sea_read_strips(im.image, match, set).error().message(), "label 0x8100 not found");
}

}  // namespace
}  // namespace qz::game
