// The vendor's tables found in an executable built from fixture sections:
// the three patterns (first occurrence, the lowest ticker-text address, a
// hidden section), the item definition fields, the layout at its fixed
// addresses, with and without an address map, and its failures.
#include <gtest/gtest.h>

#include <bit>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"

namespace qz::game::vendor {
namespace {

namespace fx = formats::testing;

// Builds small executables out of fixture sections, runs the real table search and layout reader
// over them, and compares what comes back with values the fixtures wrote. The section builder
// feeds the image builder, and the image goes to the search together with the address of the item
// definitions. Tests of failures and ties edit the section list first, by index: 0 is the
// definitions, 1 the patterns and the layout follows. The price and address-translation tests need
// no executable and call their functions directly.
constexpr uint32_t kTablesTestDefs = 0x1F8010;

// The check on the read is non-fatal, since a fatal one cannot be used in a function that returns
// a value. A failed read therefore continues with an empty overlay instead of dereferencing a
// missing one.
formats::OverlayImage tables_test_image(const std::vector<fx::OverlaySectionSpec>& sections) {
    auto overlay = formats::read_level_overlay(fx::overlay_file(sections));
    EXPECT_TRUE(overlay.ok());
    return formats::overlay_image_new(overlay.ok() ? *overlay : formats::LevelOverlay{});
}

// The definitions (field A of item i is -i, the class 0x200 + i, field C
// 0x300 + i), the three patterns and the layout.
std::vector<fx::OverlaySectionSpec> tables_test_sections(bool layout = true) {
    std::vector<uint8_t> defs(76 * 37);
    for (uint32_t i = 0; i < 37; ++i) {
        // Stores the low byte first at an offset inside item i's 76-byte record. Bytes not written
        // stay zero.
        const auto put16 = [&](uint32_t at, uint16_t v) {
            defs[76 * i + at] = static_cast<uint8_t>(v);
            defs[76 * i + at + 1] = static_cast<uint8_t>(v >> 8);
        };
        // The negation wraps in 16 bits, so item 5 is stored as 0xFFFB and must come back as -5. A
        // reader that took the field as unsigned would give 65531.
        put16(0, static_cast<uint16_t>(-static_cast<int32_t>(i)));
        put16(16, static_cast<uint16_t>(0x200 + i));
        put16(56, static_cast<uint16_t>(0x300 + i));
    }
    // The order matters: tests replace or edit the pattern section as element 1, and anything put
    // ahead of the definitions moves that index.
    std::vector<fx::OverlaySectionSpec> s = {{kTablesTestDefs, defs, 1}, fx::vendor_pattern_section()};
    if (layout)
        for (auto& l : fx::vendor_layout_sections()) s.push_back(std::move(l));
    return s;
}

// One price per item definition, 0 to 3600 in steps of 100. The search is expected to hand them
// through unchanged.
std::vector<ItemPriceRecord> tables_test_prices() {
    std::vector<ItemPriceRecord> p(37);
    for (size_t i = 0; i < p.size(); ++i) p[i].price = static_cast<int32_t>(100 * i);
    return p;
}

// Comparing bit patterns makes the check exact and lets a float field be held against an integer
// word computed from its address.
uint32_t tables_test_bits(float f) { return std::bit_cast<uint32_t>(f); }

// Every field of the 24-byte item records, little-endian, at its own place:
// each record's bytes differ from the next one's and within the record.
TEST(VendorPrices, EachFieldFromItsPlaceInTheItemRecord) {
    formats::BootTables boot;
    // Within a record the bytes step by 11, at most 253 over 24 bytes, so none repeats. Record 0
    // starts 1, 12, 23, 34, which makes its price 0x22170C01, and a read one byte off gives
    // another number.
    for (size_t k = 0; k < boot.item_records.size(); ++k)
        for (size_t b = 0; b < 24; ++b) boot.item_records[k].bytes[b] = static_cast<uint8_t>(7 * k + 11 * b + 1);
    const auto le = [&](size_t k, size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t{boot.item_records[k].bytes[at + i]} << (8 * i);
        return v;
    };
    const std::vector<ItemPriceRecord> prices = item_price_records(boot);
    ASSERT_EQ(prices.size(), boot.item_records.size());
    for (size_t k = 0; k < prices.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(prices[k].price, std::bit_cast<int32_t>(le(k, 0, 4)));
        EXPECT_EQ(prices[k].alt_price, std::bit_cast<int32_t>(le(k, 4, 4)));
        for (size_t m = 0; m < 3; ++m) EXPECT_EQ(prices[k].ammo_unit_price[m], le(k, 8 + 2 * m, 2));
        // Record 0 holds 155 and 166 here, so the value is 0xA69B. With the top bit set, a field
        // read as signed would not compare equal.
        EXPECT_EQ(prices[k].max_ammo, le(k, 14, 2));
        for (size_t i = 0; i < prices[k].rest.size(); ++i) EXPECT_EQ(prices[k].rest[i], le(k, 16 + i, 1));
    }
}

// Field values come from the fixture's formulas, so the class of item 36 is 0x200 + 36 = 0x224.
// Items 10 and 11 break the 30000 + i run because their texts are part of the searched pattern.
TEST(VendorTables, FoundThroughTheThreePatterns) {
    const auto image = tables_test_image(tables_test_sections());
    const auto t = find_vendor_tables(image, kTablesTestDefs, tables_test_prices());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->prices, tables_test_prices());
    ASSERT_EQ(t->item_field_a.size(), 37u);
    EXPECT_EQ(t->item_field_a[5], -5);
    EXPECT_EQ(t->item_model_class[36], 0x224);
    EXPECT_EQ(t->item_field_c[1], 0x301);
    ASSERT_EQ(t->item_ticker_texts.size(), 37u);
    EXPECT_EQ(t->item_ticker_texts[0], 30000);
    EXPECT_EQ(t->item_ticker_texts[10], 21083);
    EXPECT_EQ(t->item_ticker_texts[11], 21084);
    EXPECT_EQ(t->item_ticker_texts[36], 30036);
    ASSERT_EQ(t->ticker_lines.size(), 24u);
    EXPECT_EQ(t->ticker_lines[0], 20321);
    EXPECT_EQ(t->ticker_lines[5], 20323);
    EXPECT_EQ(t->ticker_lines[23], 40023);
    ASSERT_EQ(t->table_g.size(), 64u);
    ASSERT_EQ(t->table_f.size(), 64u);
    EXPECT_EQ(t->table_g[7], 5u);
    EXPECT_EQ(t->table_g[63], 0xC003Fu);
    EXPECT_EQ(t->table_f[0], 0xF0000u);
    EXPECT_EQ(t->table_f[63], 0xF003Fu);
    ASSERT_TRUE(t->layout);
    ASSERT_TRUE(t->classes);
    EXPECT_FALSE(t->classes->popup);
    EXPECT_FALSE(t->classes->salesman);
    // Copies share the one class cell.
    const VendorTables copy = *t;
    // The cell is filled through the original after the copy was made. Seeing it through the copy
    // shows that the pointer is shared, so classes set later reach tables already copied.
    t->classes->popup = VendorClassAnim{{{5, 1.0f, {}}}};
    EXPECT_TRUE(copy.classes->popup);
}

TEST(VendorTables, PatternsAreTakenAtTheirFirstOccurrenceOutsideHiddenSections) {
    struct Case {
        const char* name;
        std::vector<fx::OverlaySectionSpec> extra;  // before the fixture's pattern section
        int32_t line_10;                            // -1: no tables
        int32_t text_0;
    };
    // A second copy of every pattern whose tables differ in one word.
    const auto marked = [](uint32_t base, uint32_t word, uint32_t places_base) {
        // The three patterns keep the same spacing as in the fixture, 0x400 apart, but at another
        // base, so both sections can be in one image.
        fx::VendorPatternPlaces at{places_base + 0x400, places_base + 0x800, places_base + 0xC00};
        fx::OverlaySectionSpec s = fx::vendor_pattern_section(at, base, word);
        s.data[at.ticker_lines - base + 40] = 0x77;  // line 10
        // The pattern starts at item 10's text and item 0's lies 200 bytes before it. Its 30000
        // (0x7530) becomes 0x7566.
        s.data[at.ticker_texts - 200 - base] = 0x66;  // item 0's text
        return s;
    };
    // The last two cases use base 0, so the place is also the address: 216 is the lowest at which
    // a ticker-text match is accepted. A match below it ends the search with no tables, even
    // though the regular pattern section follows.
    const Case cases[] = {
        {"first section wins", {marked(0x100000, 1, 0x100000)}, 0x9C77, 0x7566},
        {"hidden section skipped", {marked(0x100000, 8, 0x100000)}, 40010, 30000},
        {"match at 215 gives nothing", {fx::vendor_pattern_section({215, 0x800, 0xC00}, 0)}, -1, 0},
        {"match at 216 is taken", {fx::vendor_pattern_section({216, 0x800, 0xC00}, 0)}, 40010, 30000},
    };
    for (const Case& c : cases) {
        // The extra section goes ahead of the regular ones and also has the lower address, so it
        // is the first candidate on either ordering.
        auto sections = c.extra;
        for (auto& s : tables_test_sections(false)) sections.push_back(std::move(s));
        const auto t = find_vendor_tables(tables_test_image(sections), kTablesTestDefs, {});
        if (c.line_10 < 0) {
            EXPECT_FALSE(t) << c.name;
            continue;
        }
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->ticker_lines[10], c.line_10) << c.name;
        EXPECT_EQ(t->item_ticker_texts[0], c.text_0) << c.name;
        // A missing layout does not fail the search; the tables come back with the layout empty.
        EXPECT_FALSE(t->layout) << c.name;
    }
    // Within one section the lowest offset wins.
    std::vector<fx::OverlaySectionSpec> one = tables_test_sections(false);
    fx::OverlaySectionSpec& p = one[1];
    // The copy takes 96 bytes, 0x900 to 0x95F, and so stays clear of the pattern at 0xC00.
    for (uint32_t k = 0; k < 24; ++k)  // the same lines again at +0x900, line 10 changed
        for (uint32_t b = 0; b < 4; ++b) p.data[0x900 + 4 * k + b] = p.data[0x800 + 4 * k + b];
    p.data[0x900 + 40] = 0x55;
    auto t = find_vendor_tables(tables_test_image(one), kTablesTestDefs, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ticker_lines[10], 40010);
    p.data[0x800] = 0;  // the first copy broken: the second is found
    t = find_vendor_tables(tables_test_image(one), kTablesTestDefs, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ticker_lines[10], 0x9C55);
}

// The ticker-text pattern is 24 bytes: one that ends its section exactly is
// found (the item texts after it read from the next section).
TEST(VendorTables, ATickerPatternThatEndsItsSection) {
    std::vector<fx::OverlaySectionSpec> sections = tables_test_sections();
    fx::OverlaySectionSpec& whole = sections[1];
    // The pattern covers item 10's text in its first 4 bytes and item 11's in its last 4, so the
    // cut falls right after item 11.
    const size_t cut = fx::VendorPatternPlaces{}.ticker_texts - fx::kVendorPatternBase + 24;
    // The tail is copied before the resize, which would discard its bytes, and starts at the
    // address where the first part ends. Reads by address therefore continue across the boundary.
    fx::OverlaySectionSpec tail{static_cast<uint32_t>(whole.address + cut),
                                std::vector<uint8_t>(whole.data.begin() + static_cast<std::ptrdiff_t>(cut), whole.data.end()),
                                whole.word};
    whole.data.resize(cut);
    // Inserting may move the vector's elements, so the reference to the pattern section must not
    // be used after this.
    sections.insert(sections.begin() + 2, std::move(tail));
    const auto t = find_vendor_tables(tables_test_image(sections), kTablesTestDefs, tables_test_prices());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->item_ticker_texts[10], 21083);
    EXPECT_EQ(t->item_ticker_texts[36], 30036);
    EXPECT_EQ(t->ticker_lines[0], 20321);
}

TEST(VendorTables, AMissingPatternOrDefinitionGivesNoTables) {
    struct Case {
        const char* name;
        fx::VendorPatternPlaces places;
        uint32_t defs;
    };
    // A place of 0 leaves that pattern out. Starting the definitions 76 bytes late puts the last
    // of the 37 records past the section's end, and from 0xFFFFFF00 the records run over the end
    // of the 32-bit range after 256 bytes.
    const Case cases[] = {
        {"no ticker texts", {0, 0x1E0800, 0x1E0C00}, kTablesTestDefs},
        {"no ticker lines", {0x1E0400, 0, 0x1E0C00}, kTablesTestDefs},
        {"no table G", {0x1E0400, 0x1E0800, 0}, kTablesTestDefs},
        {"definitions past their section", {}, kTablesTestDefs + 76},
        {"definitions at the top of memory", {}, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        auto sections = tables_test_sections();
        sections[1] = fx::vendor_pattern_section(c.places);
        EXPECT_FALSE(find_vendor_tables(tables_test_image(sections), c.defs, {})) << c.name;
    }
    // Table G at the start of its section: table F before it cannot be read.
    auto sections = tables_test_sections();
    sections[1] = fx::vendor_pattern_section({0x1E0400, 0x1E0800, 0});
    fx::OverlaySectionSpec g = fx::vendor_pattern_section({0, 0, 0x1E2100}, 0x1E2000);
    // Dropping 0x100 bytes and raising the address by the same amount keeps table G at 0x1E2100
    // but makes it the first thing in its section, with nothing readable below it.
    g.data.erase(g.data.begin(), g.data.begin() + 0x100);
    g.address = 0x1E2100;
    sections.push_back(g);
    EXPECT_FALSE(find_vendor_tables(tables_test_image(sections), kTablesTestDefs, {}));
}

TEST(VendorLayout, ReadAtTheFixedAddresses) {
    const auto image = tables_test_image(fx::vendor_layout_sections());
    const auto l = read_vendor_layout(image);
    ASSERT_TRUE(l);
    // The fixture fills most layout words with their own address, bit 30 flipped, so a wrong value
    // shows where it was read from. The sums below give the strides: 48 bytes for weapons and
    // items, 64 for ammo.
    const auto word = [](uint32_t a) { return a ^ 0x40000000u; };
    EXPECT_EQ(tables_test_bits(l->weapons[2].rotation[1]), word(0x1C8D90 + 96 + 4));
    EXPECT_EQ(tables_test_bits(l->weapons[2].offset_x), word(0x1C8DA0 + 96));
    EXPECT_EQ(tables_test_bits(l->weapons[2].offset_y), word(0x1C8DA0 + 96 + 4));
    EXPECT_EQ(tables_test_bits(l->weapons[2].height), word(0x1C8DA0 + 96 + 8));
    EXPECT_EQ(tables_test_bits(l->weapons[2].second_height), word(0x1C8DA0 + 96 + 12));
    EXPECT_EQ(tables_test_bits(l->ammo[3].rotation_y), word(0x1C9480 + 192 + 4));
    EXPECT_EQ(tables_test_bits(l->ammo[3].offset[2]), word(0x1C9490 + 192 + 8));
    EXPECT_EQ(std::bit_cast<uint32_t>(l->ammo[3].model_class), word(0x1C94A0 + 192));
    EXPECT_EQ(tables_test_bits(l->ammo[3].rotation_x), word(0x1C9480 + 192));
    EXPECT_EQ(tables_test_bits(l->items[36].rotation_x), word(0x1C9DC0 + 48 * 36));
    EXPECT_EQ(tables_test_bits(l->items[36].rotation_y), word(0x1C9DC0 + 48 * 36 + 4));
    EXPECT_EQ(tables_test_bits(l->items[36].pivot[0]), word(0x1C9DB0 + 48 * 36));
    EXPECT_EQ(tables_test_bits(l->items[36].offset[2]), word(0x1C9DD0 + 48 * 36 + 8));
    EXPECT_EQ(l->demo_scenes[0], -2);
    EXPECT_EQ(l->demo_scenes[36], 106);
    // points[5] lies above p6 (0x1610B0) and p7 (0x1610C0), so a reader that ran straight on
    // through the points would pick up the wrong words.
    EXPECT_EQ(tables_test_bits(l->points[5][0]), word(0x1610D0));
    EXPECT_EQ(tables_test_bits(l->p6[2]), word(0x1610B8));
    EXPECT_EQ(tables_test_bits(l->p7[0]), word(0x1610C0));
    EXPECT_EQ(l->words_w[3], word(0x1610EC));
    EXPECT_EQ(l->talk_thresholds[5], word(0x161124));
    EXPECT_EQ(tables_test_bits(l->screen_insets[5][3]), word(0x1CA798 + 92));
    EXPECT_EQ(l->screen1.indices[10], 1u);
    EXPECT_EQ(l->screen1.pairs[8][1], word(0x1CA890 + 68));
    EXPECT_EQ(tables_test_bits(l->screen1.points[8][2]), word(0x1CA800 + 136));
    EXPECT_EQ(l->screen1.words[8], word(0x1CA8D8 + 32));
    EXPECT_EQ(l->screen2.indices[0], 3u);

    // Without the second screen layout it is all zero; an index of 9 makes
    // the first unreadable, and the layout with it.
    auto sections = fx::vendor_layout_sections(0, false);
    const auto without = read_vendor_layout(tables_test_image(sections));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->screen2, VendorScreenLayout{});
    sections[1].data[0x1CA900 + 60 - 0x1C8D90] = 9;
    EXPECT_FALSE(read_vendor_layout(tables_test_image(sections)));
    // Starts from fresh sections, so that the bad index above cannot be what makes this read fail.
    sections = fx::vendor_layout_sections();
    sections[0].data.resize(sections[0].data.size() - 12);  // the last talk threshold is cut
    EXPECT_FALSE(read_vendor_layout(tables_test_image(sections)));
}

TEST(VendorLayout, TheAddressMapMovesEveryTable) {
    constexpr uint32_t kShift = 0x20000;
    auto image = tables_test_image(fx::vendor_layout_sections(kShift));
    EXPECT_FALSE(read_vendor_layout(image));  // no map: every address as written
    // The map has one entry per table address, not per word, so reads inside a table must follow
    // the shift of its start.
    for (const uint32_t a : fx::vendor_layout_addresses()) image.address_map[a] = a + kShift;
    const auto moved = read_vendor_layout(image);
    const auto plain = read_vendor_layout(tables_test_image(fx::vendor_layout_sections()));
    ASSERT_TRUE(moved);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*moved, *plain);
}

TEST(VendorLayout, TranslationWithAnAnchor) {
    formats::OverlayImage image;
    image.address_map = {{0x1000, 0x5000}, {0x2000, 0x1800}};
    struct Case {
        uint32_t address, anchor, expected;
    };
    // The address's own entry wins; otherwise the anchor's displacement is added. 0x2000 maps to
    // 0x1800, so 0x2010 drops by 0x800 to 0x1810; 0x1000 maps to 0x5000, so 0x0F00 rises by
    // 0x4000. The last sum passes 32 bits and keeps the low part, 0x3FF0.
    const Case cases[] = {
        {0x1000, 0x2000, 0x5000},  // its own entry first
        {0x2010, 0x2000, 0x1810},  // shifted down with the anchor
        {0x0F00, 0x1000, 0x4F00},  // shifted up
        {0x3000, 0x4000, 0x3000},  // neither
        {0xFFFFFFF0, 0x1000, 0x3FF0},  // the shift wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate_with_anchor(image, c.address, c.anchor), c.expected) << std::hex << c.address;
}

}  // namespace
}  // namespace qz::game::vendor
