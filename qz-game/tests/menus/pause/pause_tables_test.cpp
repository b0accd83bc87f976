// The pause tables read from an overlay built in code: goals, map markers,
// word lists, the globe insets and the 39 menu addresses, with and without
// an address map.
#include <gtest/gtest.h>

#include <cstring>

#include "qz-game/src/menus/pause/pause_tables.hpp"

namespace qz::game {
namespace {

using formats::OverlayImage;
using formats::OverlaySection;

struct SectionWriter {
    uint32_t base;
    std::vector<uint8_t> data;
    uint32_t kind = 1;
    SectionWriter(uint32_t b, size_t size, uint32_t k = 1) : base(b), data(size, 0), kind(k) {}
    void u32(uint32_t a, uint32_t v) { std::memcpy(data.data() + (a - base), &v, 4); }
    void u16(uint32_t a, uint16_t v) { std::memcpy(data.data() + (a - base), &v, 2); }
    OverlaySection section() const { return OverlaySection{data, base, kind, 0}; }
};

// A goal record at `a`: text id t, every other field numbered from t.
void put_goal(SectionWriter& s, uint32_t a, uint16_t t) {
    s.u16(a, t);
    s.u16(a + 2, uint16_t(t + 1));
    s.u32(a + 4, t + 2u);
    s.u16(a + 8, uint16_t(t + 3));
    s.u32(a + 12, t + 4u);
    s.u32(a + 16, 0x10003);  // the high half is not kept
    s.u16(a + 18, uint16_t(t + 5));
    s.u16(a + 20, uint16_t(t + 6));
    s.u16(a + 22, uint16_t(t + 7));
    s.u16(a + 24, 0xFFFE);
    s.u16(a + 26, uint16_t(t + 9));
    s.u32(a + 28, t + 10u);
    s.u32(a + 32, t + 11u);
}

void put_marker(SectionWriter& s, uint32_t a, uint16_t n, uint16_t flags) {
    s.u16(a, n);
    s.u16(a + 2, uint16_t(n + 1));
    s.u16(a + 4, flags);
    for (uint32_t k = 0; k < 7; ++k) s.u16(a + 6 + 2 * k, uint16_t(n + 2 + k));
    s.u16(a + 20, uint16_t(n + 9));
    s.u32(a + 24, 0x3F800000);
    s.u32(a + 28, 0x40000000);
    s.u32(a + 32, n);
}

// The tables at `shift` past their reference addresses; lists in a second
// section at 0x300000 (plus shift).
OverlayImage tables_overlay(uint32_t shift) {
    SectionWriter code(0x187000 + shift, 0x400);
    SectionWriter lists(0x300000 + shift, 0x4000);
    const uint32_t l = 0x300000 + shift;
    // Planet 0: two goals; planet 2: a first record of text id 0; planet 3:
    // a pointer no section holds; planet 4: a record straddling the end.
    code.u32(0x1870F0 + shift, l);
    put_goal(lists, l, 100);
    put_goal(lists, l + 40, 200);
    code.u32(0x1870F0 + shift + 8, l + 0x100);
    put_goal(lists, l + 0x140, 300);  // after the end record: not read
    code.u32(0x1870F0 + shift + 12, 0x900000);
    code.u32(0x1870F0 + shift + 16, l + 0x4000 - 20);
    lists.u16(l + 0x4000 - 20, 77);
    lists.u16(l + 0x4000 - 4, 0x55);  // its flags, at +16
    lists.u16(l + 0x4000 - 2, 0x66);  // word E, the section's last two bytes
    // Planet 7: a record whose 32-bit flags word runs two bytes past the end
    // (its text id is planet 4's word A; its first two flag bytes planet 4's
    // word E).
    code.u32(0x1870F0 + shift + 28, l + 0x4000 - 18);
    lists.u16(l + 0x4000 - 18, 88);
    // Markers: planet 0 three then the end flag; planet 1 seventy without
    // an end; planet 5 an end flag first.
    code.u32(0x187140 + shift, l + 0x200);
    for (uint16_t k = 0; k < 3; ++k) put_marker(lists, l + 0x200 + 40 * k, uint16_t(10 * k), 1);
    put_marker(lists, l + 0x200 + 120, 99, 4 | 1);
    code.u32(0x187140 + shift + 4, l + 0x400);
    for (uint16_t k = 0; k < 70; ++k) put_marker(lists, l + 0x400 + 40u * k, k, 2);
    code.u32(0x187140 + shift + 20, l + 0x200 + 120);
    SectionWriter words(0x15FE00 + shift, 0x40);
    for (uint32_t k = 0; k < 5; ++k) words.u32(0x15FE18 + shift + 4 * k, 0xA0 + k);  // the sixth is past the end
    SectionWriter w64(0x1C4530 + shift, 64 * 24);
    for (uint32_t i = 0; i < 64; ++i) {
        w64.u32(0x1C4530 + shift + 24 * i, 0x1000 + i);
        w64.u32(0x1C4530 + shift + 24 * i + 4, 0xDEAD);
    }
    SectionWriter w20(0x1C4E08 + shift, 80);
    for (uint32_t i = 0; i < 20; ++i) w20.u32(0x1C4E08 + shift + 4 * i, 0x2000 + i);
    SectionWriter insets(0x1C24E8 + shift, 76);
    for (uint32_t i = 0; i < 19; ++i) insets.u32(0x1C24E8 + shift + 4 * i, 3 * i);
    OverlayImage image;
    image.overlay.sections = {code.section(), lists.section(), words.section(), w64.section(), w20.section(),
                              insets.section()};
    if (shift != 0)
        for (uint32_t a : {0x1870F0u, 0x187140u, 0x15FE18u, 0x1C4530u, 0x1C4E08u, 0x1C24E8u})
            image.address_map[a] = a + shift;
    return image;
}

TEST(PauseTables, GoalsMarkersAndWordsWithOrWithoutAnAddressMap) {
    for (uint32_t shift : {0u, 0x140u}) {
        const PauseTables t = pause_tables_new(tables_overlay(shift));
        ASSERT_EQ(t.goals.size(), 19u);
        ASSERT_EQ(t.goals[0].size(), 2u) << shift;
        const GoalEntry want{101, 102, 103, 104, 106, 107, -2, 109, 110, 111, 100, 106, 3, 0, 0, 105};
        EXPECT_EQ(t.goals[0][0], want) << shift;
        EXPECT_EQ(t.goals[0][1].text_id, 200) << shift;
        EXPECT_TRUE(t.goals[1].empty()) << "a zero pointer";
        EXPECT_TRUE(t.goals[2].empty()) << "a first record of text id 0";
        EXPECT_TRUE(t.goals[3].empty()) << "a pointer no section holds";
        ASSERT_EQ(t.goals[4].size(), 1u) << "a record straddling the section's end is kept";
        EXPECT_EQ(t.goals[4][0].text_id, 77);
        EXPECT_EQ(t.goals[4][0].flags, 0x55) << "the fields inside the section are read";
        EXPECT_EQ(t.goals[4][0].word_e, 0x66) << "up to its last byte";
        EXPECT_EQ(t.goals[4][0].hint0, 0) << "the fields past it read 0";
        EXPECT_EQ(t.goals[4][0].word_k, 0u);
        ASSERT_EQ(t.goals[7].size(), 1u);
        EXPECT_EQ(t.goals[7][0].text_id, 88);
        EXPECT_EQ(t.goals[7][0].flags, 0) << "a flags word cut by the section's end reads 0, not its first half";
        EXPECT_EQ(t.goals[7][0].word_e, 0);

        ASSERT_EQ(t.map_markers[0].size(), 3u) << shift;
        const MapMarkerEntry m{0x3F800000, 0x40000000, 10, 10, 11, 1, {12, 13, 14, 15, 16, 17, 18}, 19, 0};
        EXPECT_EQ(t.map_markers[0][1], m);
        EXPECT_EQ(t.map_markers[1].size(), 65u) << "seventy without an end flag keep 65";
        EXPECT_EQ(t.map_markers[1][64].word_a, 64);
        EXPECT_TRUE(t.map_markers[5].empty()) << "an end flag first";
        EXPECT_TRUE(t.map_markers[6].empty());

        EXPECT_EQ(t.header, (std::array<uint32_t, 6>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0})) << shift;
        EXPECT_EQ(t.words64[0], 0x1000u);
        EXPECT_EQ(t.words64[63], 0x1000u + 63) << "every 24 bytes";
        EXPECT_EQ(t.words20[19], 0x2000u + 19);
        const PausePageData d = pause_page_data_new(tables_overlay(shift));
        EXPECT_EQ(d.globe_insets[18], 54u);
        EXPECT_EQ(d.tables, t);
        EXPECT_EQ(d.globe_planet, -1);
        EXPECT_TRUE(d.current_goals.empty());
        EXPECT_FALSE(d.map_state.map_file);
    }
    // The shifted tables read through no map: nothing is found.
    OverlayImage unmapped = tables_overlay(0x140);
    unmapped.address_map.clear();
    const PauseTables none = pause_tables_new(unmapped);
    for (size_t p = 0; p < 19; ++p) {
        EXPECT_TRUE(none.goals[p].empty()) << p;
        EXPECT_TRUE(none.map_markers[p].empty()) << p;
    }
    EXPECT_EQ(none.words64, std::vector<uint32_t>(64, 0));
}

TEST(PauseTables, HiddenSectionsAndAnEmptyOverlay) {
    OverlayImage image = tables_overlay(0);
    for (auto& s : image.overlay.sections) s.word = formats::kOverlayHiddenSection;
    EXPECT_EQ(pause_tables_new(image), PauseTables{}) << "hidden sections are not read";
    EXPECT_EQ(pause_tables_new(OverlayImage{}), PauseTables{});
    // A goal at the top of the address space: the fields past 2^32 read 0,
    // and the list ends there.
    SectionWriter top(0xFFFFFFE0, 0x20);
    top.u16(0xFFFFFFF0, 42);
    top.u32(0xFFFFFFF0 + 12, 0x1234);
    SectionWriter code(0x1870F0, 4);
    code.u32(0x1870F0, 0xFFFFFFF0);
    OverlayImage high;
    high.overlay.sections = {code.section(), top.section()};
    const PauseTables t = pause_tables_new(high);
    ASSERT_EQ(t.goals[0].size(), 1u);
    EXPECT_EQ(t.goals[0][0].text_id, 42);
    EXPECT_EQ(t.goals[0][0].word_d, 0x1234u);
    EXPECT_EQ(t.goals[0][0].word_j, 0u) << "at 2^32 + 12";
    EXPECT_EQ(t.goals[0][0].word_k, 0u);
}

TEST(MenuAddressTable, EachReferenceAddressThroughTheMap) {
    OverlayImage image;
    EXPECT_EQ(menu_address_table_new(image).addresses, kMenuReferenceAddresses) << "no map: the reference values";
    image.address_map[0x1B6878] = 0x2B6878;
    image.address_map[0x1B4DD0] = 0x1B4E00;
    image.address_map[0x1B3C80] = 0x1C3C80;
    const MenuAddressTable t = menu_address_table_new(image);
    EXPECT_EQ(t.addresses[11], 0x2B6878u);
    EXPECT_EQ(t.addresses[20], 0x2B6878u) << "the address that appears twice";
    EXPECT_EQ(t.addresses[kMenuOptionsPage], 0x1B4E00u);
    EXPECT_EQ(t.addresses[38], 0x1C3C80u);
    EXPECT_EQ(t.addresses[kMenuPortTemplate], 0x1B5EE0u) << "an entry the map lacks";
    EXPECT_EQ(t.addresses[0], 0x1B5B48u);
    EXPECT_EQ(t.addresses[8], 0x1B7670u);
    EXPECT_EQ(t.addresses[14], 0x1B4C50u);
}

}  // namespace
}  // namespace qz::game
