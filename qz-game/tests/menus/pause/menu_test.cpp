/*
 * Builds pause menus from synthetic overlay images and checks what is read out of them. The larger
 * tests take the fixture's graph of pages and widgets, whole, moved by a shift or with one word
 * taken out, and follow it from the main page through links and list tables. The smaller ones
 * write a single widget at 0x1000 and read it alone, so the expected payload depends on its own
 * words. In a widget the update word is at +0, the draw word at +4 and the payload words P0, P1
 * and on from +48. Each test builds its own images, so their order does not matter.
 */
#include "qz-game/src/menus/pause/menu.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/tests/support/pause_menu_fixture.hpp"

namespace qz::game {
namespace {

using testing::PauseGraph;

// Keeps the map's own order, so the expected lists have to be written in that order too. A page or
// widget that is extra or missing fails the comparison just like a wrong one.
std::vector<uint32_t> menu_test_keys(const auto& map) {
    std::vector<uint32_t> out;
    for (const auto& [k, v] : map) out.push_back(k);
    return out;
}

// Goes through one menu in full: which entries exist, then the fields of each kind of widget. The
// later tests vary single parts of this same graph.
TEST(PauseMenuNew, ReadsEveryPageAndWidgetOfTheGraphOnce) {
    const auto menu = pause_menu_new(testing::pause_fixture_image());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu_test_keys(menu->page_map),
              (std::vector<uint32_t>{PauseGraph::kMainPage, PauseGraph::kLinkedPage, PauseGraph::kEntryPage}));
    EXPECT_EQ(menu_test_keys(menu->widget_map),
              (std::vector<uint32_t>{PauseGraph::kList, PauseGraph::kTextPanel, PauseGraph::kGrid, PauseGraph::kBackClose,
                                     PauseGraph::kEntryWidget}));
    EXPECT_EQ(menu->style, (PauseMenuStyle{3, -2, 7, 11, 12, PauseGraph::kMenuColour}));
    EXPECT_EQ(menu->check_word, 1u);
    EXPECT_EQ(menu->start_pages[0], PauseGraph::kMainPage);

    const PageEntry& main = menu->page_map.at(PauseGraph::kMainPage);
    EXPECT_EQ(main.link, PauseGraph::kLinkedPage);
    EXPECT_EQ(main.focus, PauseGraph::kList);
    EXPECT_EQ(main.words[13], 0x10Du);
    EXPECT_EQ(main.slots[3], PauseGraph::kBackClose);

    // Kinds and payloads: P0 .. P7 are 0x10 .. 0x80 in every widget.
    const WidgetEntry& list = menu->widget_map.at(PauseGraph::kList);
    EXPECT_EQ(list.kind, 0);
    // Stops the test here, as the rows are indexed next.
    ASSERT_EQ(list.table.size(), 4u);
    // This row names the entry page, and it is the way that page comes into the menu.
    EXPECT_EQ(list.table[1], (formats::MenuTableEntry{PauseGraph::kEntryPage, 2, 4, 1, 2}));
    EXPECT_EQ(list.table[2].kind, 9);
    // The table's address is the list's P1 (+52): the fixture writes it over 0x20.
    EXPECT_EQ((std::vector<uint32_t>(list.payload.begin(), list.payload.begin() + 7)),
              (std::vector<uint32_t>{0x10, PauseGraph::kListTable, PauseGraph::kTextPanel, PauseGraph::kGrid, 0x50, 0x60, 0}));
    EXPECT_EQ(list.on_update, 0x28E600u);
    EXPECT_EQ(list.on_leave, 0x28DD18u);

    const WidgetEntry& text = menu->widget_map.at(PauseGraph::kTextPanel);
    EXPECT_EQ(text.kind, 1);
    EXPECT_FALSE(text.text_ids);
    // P0 to P3 are followed directly by P5, 0x60: P4, which would be 0x50, has no place in a text
    // panel's payload.
    EXPECT_EQ((std::vector<uint32_t>(text.payload.begin(), text.payload.begin() + 8)),
              (std::vector<uint32_t>{0x10, 0x20, 0x30, 0x40, 0x60, 0x70, 0x80, 0}));

    const WidgetEntry& grid = menu->widget_map.at(PauseGraph::kGrid);
    EXPECT_EQ(grid.kind, 13);
    // Three columns by two rows.
    ASSERT_EQ(grid.cells.size(), 6u);
    EXPECT_EQ(grid.cells[5], (formats::OverlayRow10{5, 6, 7, 3, 0}));
    // Payload places are not the overlay's: P0 (0x10) lands in word 7 and P3 (0x40) in word 10.
    EXPECT_EQ(grid.payload[7], 0x10u);
    EXPECT_EQ(grid.payload[10], 0x40u);
    EXPECT_EQ(grid.payload[13], PauseGraph::kGridRows);
    EXPECT_EQ(grid.payload[14], PauseGraph::kGridColumns);
    EXPECT_EQ(grid.payload[15], 76u);
    EXPECT_EQ(grid.payload[18], 88u);
    // The payload holds raw words, so a float is compared by its bits.
    EXPECT_EQ(grid.payload[19], std::bit_cast<uint32_t>(0.45f));
    EXPECT_EQ(grid.payload[20], std::bit_cast<uint32_t>(0.45f));
    EXPECT_EQ(grid.flags, 2u);

    EXPECT_EQ(menu->widget_map.at(PauseGraph::kBackClose).kind, 5);
    EXPECT_EQ(menu->widget_map.at(PauseGraph::kEntryWidget).kind, 6);
}

// The moved image carries maps from reference addresses and routines to its own. Keys therefore
// differ by the shift, while kinds, routine words and grid cells must come out equal.
TEST(PauseMenuNew, AMovedOverlayGivesTheSameMenuUnderItsOwnAddresses) {
    const auto ref = pause_menu_new(testing::pause_fixture_image());
    const uint32_t shift = 0x80;
    const auto moved = pause_menu_new(testing::pause_fixture_moved_image(shift, 0x1000));
    ASSERT_TRUE(ref && moved);
    ASSERT_EQ(moved->widget_map.size(), ref->widget_map.size());
    EXPECT_EQ(moved->style, ref->style);
    for (const auto& [at, e] : ref->widget_map) {
        const auto it = moved->widget_map.find(at + shift);
        // Stops before the iterator is used; a missing widget would otherwise be read through
        // end().
        ASSERT_NE(it, moved->widget_map.end()) << std::hex << at;
        const WidgetEntry& m = it->second;
        // Routine words are the reference's again; the kinds follow from them.
        EXPECT_EQ(m.kind, e.kind) << std::hex << at;
        EXPECT_EQ(m.on_update, e.on_update);
        EXPECT_EQ(m.on_draw, e.on_draw);
        EXPECT_EQ(m.on_enter, e.on_enter);
        EXPECT_EQ(m.on_leave, e.on_leave);
        EXPECT_EQ(m.cells, e.cells);
        // Only the number of rows is compared, because a row can hold a page address, and that one
        // has moved.
        EXPECT_EQ(m.table.size(), e.table.size());
    }
    EXPECT_EQ(menu_test_keys(moved->page_map),
              (std::vector<uint32_t>{PauseGraph::kMainPage + shift, PauseGraph::kLinkedPage + shift,
                                     PauseGraph::kEntryPage + shift}));
    // Without the maps the moved overlay has no main page at 0x1B2A08: no menu.
    EXPECT_FALSE(pause_menu_new(testing::pause_fixture_image({shift, 0x1000})));
}

// Gives every word a section of its own, 4 bytes long. Taking out one address then makes just that
// word unreadable and leaves its neighbours alone; in a shared section the gap would have to be
// filled and would read as a value.
formats::OverlayImage menu_test_without(uint32_t address) {
    auto words = formats::testing::menu_graph_words({});
    words.erase(address);
    std::vector<formats::testing::OverlaySectionSpec> sections;
    for (const auto& [at, w] : words) sections.push_back({at, formats::testing::word_bytes(std::vector<uint32_t>{w}), 1});
    return std::move(formats::load_overlay_image(formats::testing::overlay_file(sections))).value();
}

TEST(PauseMenuNew, NoMenuWithoutTheStyleTheCheckWordOrTheMainPage) {
    // The first seven are words of the style and the check word, the last two are words of the
    // main page. Any one of them missing is enough for no menu at all.
    for (const uint32_t a : {0x160270u, 0x160274u, 0x160278u, 0x16027Cu, 0x160318u, 0x160328u, 0x15F650u,
                             PauseGraph::kMainPage + 60, PauseGraph::kMainPage + 128})
        EXPECT_FALSE(pause_menu_new(menu_test_without(a))) << std::hex << a;
    EXPECT_FALSE(pause_menu_new(testing::pause_fixture_image({0, 0, false})));
    // A page word that is not required may be missing.
    EXPECT_TRUE(pause_menu_new(menu_test_without(PauseGraph::kMainPage + 4)));
}

// A widget that can't be read is dropped by itself and the menu is still built, unlike a missing
// word of the main page, which gives no menu.
TEST(PauseMenuNew, WidgetsWhoseRequiredWordsAreUnreadableAreLeftOut) {
    struct Case {
        uint32_t widget, offset;
        bool kept;
    };
    // Payload word Pn is at 48 + 4n, so +56 on the list is P2 and +76 on the text panel is P7;
    // both may be missing. The grid is dropped without P0 (+48) or P4 to P6 (+64 to +72). The
    // list's draw word at +4 may be missing, its update word at +0 may not.
    const Case cases[] = {
        {PauseGraph::kList, 0, false},       {PauseGraph::kList, 4, true},        {PauseGraph::kList, 8, false},
        {PauseGraph::kList, 12, false},      {PauseGraph::kList, 16, false},      {PauseGraph::kList, 20, false},
        {PauseGraph::kList, 56, true},       {PauseGraph::kGrid, 64, false},      {PauseGraph::kGrid, 68, false},
        {PauseGraph::kGrid, 72, false},      {PauseGraph::kGrid, 48, false},      {PauseGraph::kGrid, 88, false},
        {PauseGraph::kTextPanel, 76, true},
    };
    for (const Case& c : cases) {
        const auto menu = pause_menu_new(menu_test_without(c.widget + c.offset));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->widget_map.contains(c.widget), c.kept) << std::hex << c.widget << " +" << std::dec << c.offset;
    }
    // Without the list its table's pages are not reached: the entry page is
    // gone, the linked page still comes in through the main page's link.
    const auto no_list = pause_menu_new(menu_test_without(PauseGraph::kList));
    // The same missing word that drops the list also cuts off what only the list led to.
    ASSERT_TRUE(no_list);
    EXPECT_FALSE(no_list->page_map.contains(PauseGraph::kEntryPage));
    EXPECT_TRUE(no_list->page_map.contains(PauseGraph::kLinkedPage));
}

TEST(PauseMenuNew, GridRowsFormedInSixtyFourBitsAndNoMoreThanTheSectionsHold) {
    struct Case {
        int32_t rows;
        size_t cells;
    };
    // 3 x 2 reads six; negative counts read none; 3 x 0x7FFFFFFF (past 32
    // bits) and 3 x 0x40000000 (a product that wraps to 0 in 32 bits) read
    // what the section holds: the six rows and the one whose first field is
    // the last row's trailing word.
    const Case cases[] = {{2, 6}, {0, 0}, {-1, 0}, {INT32_MIN, 0}, {1, 3}, {INT32_MAX, 7}, {0x40000000, 7}};
    for (const Case& c : cases) {
        formats::testing::MenuGraphOptions o;
        // Only the row count changes; the cells in the overlay stay as the fixture writes them, so
        // a larger count runs past the real rows.
        o.grid_rows = c.rows;
        const auto menu = pause_menu_new(testing::pause_fixture_image(o));
        ASSERT_TRUE(menu);
        const WidgetEntry& grid = menu->widget_map.at(PauseGraph::kGrid);
        EXPECT_EQ(grid.cells.size(), c.cells) << c.rows;
        // The payload keeps the count as written, even when no cells are read for it: -1 stays
        // 0xFFFFFFFF.
        EXPECT_EQ(grid.payload[13], static_cast<uint32_t>(c.rows));
    }
}

// 24 is the kind for a pair that no rule takes. Both words count: the same update word can give
// another kind, or 24, with another draw word.
TEST(PauseMenuNew, KindsChosenFromTheUpdateAndDrawRoutines) {
    struct Case {
        uint32_t u, d;
        uint8_t kind;
    };
    // Draw 0x28EBD0 wins over the update word: 0x295370 gives 0 with it and 8 with draw 0x1.
    // Update 0x28D788 gives kind 1 only together with draw 0x28DD30, and 24 alone. Draw 0x292528
    // gives 21 when the update word is 0, but 24 when it is 0x1.
    const Case cases[] = {
        {0x28E600, 0, 0},         {0, 0x28EBD0, 0},         {0x295770, 0x28EBD0, 0},  {0x295370, 0x28EBD0, 0},
        {0x295770, 0, 24},        {0, 0x28DD30, 1},         {0x28D788, 0x28DD30, 1},  {0x290D40, 0x28DD30, 1},
        {0x290D40, 0, 24},        {0x294830, 0, 2},         {0x294CC0, 0, 3},         {0x290538, 0, 4},
        {0x2921D0, 0, 5},         {0x295310, 0, 6},         {0x28F868, 0, 7},         {0x295370, 0x1, 8},
        {0x28FEC8, 0, 9},         {0x293398, 0, 10},        {0x295DF8, 0, 11},        {0x28F260, 0, 13},
        {0x291C38, 0, 14},        {0x297D70, 0, 15},        {0x2937D0, 0, 16},        {0x294050, 0, 17},
        {0x2901A8, 0, 18},        {0x28F7A0, 0, 19},        {0x2919A0, 0, 20},        {0, 0x292528, 21},
        {0x28D818, 0, 22},        {0, 0x295AF8, 23},        {0, 0, 24},               {0x7F001000, 0x7F001004, 24},
        {0x28D788, 0, 24},        {0x1, 0x292528, 24},
    };
    for (const Case& c : cases) EXPECT_EQ(widget_kind_for(c.u, c.d), c.kind) << std::hex << c.u << " " << c.d;
}

// One widget at 0x1000 with the given update word and P0 .. P7 = 0x10 ..
// 0x80 (P0 0x137B70 for the payloads that subtract from it).
WidgetEntry menu_test_payload(uint32_t update, uint32_t p0 = 0x10, uint32_t draw = 0) {
    // 24 words cover offsets 0 to 92, enough for the words past P7 that some kinds need.
    std::vector<uint32_t> w(24, 0);
    w[0] = update;
    w[1] = draw;
    // Each P gets its own value, so an expected payload shows which word went where: 0x50 can only
    // be P4. P0 and P1 are replaced just below.
    for (uint32_t k = 0; k < 8; ++k) w[12 + k] = 0x10 * (k + 1);
    w[12] = p0;
    w[13] = 0x2000;  // P1: no table there
    auto image = formats::load_overlay_image(formats::testing::overlay_file(std::vector<formats::testing::OverlaySectionSpec>{
        {0x1000, formats::testing::word_bytes(w), 1}}));
    const auto e = read_widget_entry(*image, 0x1000);
    EXPECT_TRUE(e);
    // A widget that can't be read has already failed the check above. An empty entry is returned
    // so the caller can go on, since a function that returns a value can't use ASSERT.
    return e.value_or(WidgetEntry{});
}

// Builds one widget per update routine and checks how P0 to P7 are placed, changed or left out in
// its payload. Words that only get a value while the menu runs start at 0 or at -1.
TEST(PauseMenuNew, PayloadsAtBuild) {
    using W = std::vector<uint32_t>;
    const uint32_t m1 = 0xFFFFFFFF;
    // The length of words also sets how much is compared; payload words after it are not looked
    // at.
    struct Case {
        uint32_t update, p0;
        W words;  // the first words of the payload
        uint32_t draw = 0;
    };
    // For 0x293398 the first word is P0 minus 0x137B80: 0x137B90 gives 0x10, and a P0 of 0x10
    // wraps round as unsigned. 0x2937D0 subtracts the same, so 0x137B80 gives 0. 0x290538 keeps
    // only P4 (0x50). 0x294830 keeps P0, P2 and P3, and its P1 is missing here because it is the
    // address of a record list.
    const Case cases[] = {
        {0x28E600, 0x10, {0x10, 0x2000, 0x30, 0x40, 0x50, 0x60, 0}},
        {0x28D788, 0x10, {0x10, 0x2000, 0x30, 0x40, 0x60, 0x70, 0x80, 0}, 0x28DD30},  // P4 is not kept
        {0x2921D0, 0x10, W(12, 0)},
        {0x290538, 0x10, {0x50, 0}},
        {0x28F868, 0x10, {0, 0}},  // bit 6 of P1 (0x2000)
        {0x28FEC8, 0x10, W(22, 0)},
        {0x293398, 0x137B90, {0x10, 0x2000, 0x30, 0x40, m1, m1, m1, m1, 0}},
        {0x293398, 0x10, {0x10 - 0x137B80u, 0x2000, 0x30, 0x40, m1, m1, m1, m1, 0}},
        {0x295DF8, 0x10, {1, 0, 0}},
        {0x291C38, 0x10, {0, 0x30, m1, 0, 0x10, 0}},
        {0x2937D0, 0x137B80, {0, 0x2000, 0x30, 0x40, 0x50, m1, m1, m1, m1, 0, 0}},
        {0x294050, 0x10, {m1, 0}},
        {0x2901A8, 0x10, W(10, 0)},
        {0x294CC0, 0x10, {0x30, 0x40, 0}},
        {0x294830, 0x10, {0x10, 0x30, 0x40, 0}},
    };
    for (const Case& c : cases) {
        const WidgetEntry e = menu_test_payload(c.update, c.p0, c.draw);
        EXPECT_FALSE(e.text_ids) << "a text panel's id list is absent at build";
        // The expected words must not outnumber the payload's, as the range is cut by their count.
        EXPECT_EQ(W(e.payload.begin(), e.payload.begin() + static_cast<std::ptrdiff_t>(c.words.size())), c.words)
            << std::hex << c.update;
    }
    // Bit 6 of P1 for the level map.
    std::vector<uint32_t> w(24, 0);
    w[0] = 0x28F868;
    // 0x40 is bit 6 alone, so word 0 becomes 1. The 0x2000 used above has only bit 13 set and gave
    // 0.
    w[13] = 0x40;
    auto image = formats::load_overlay_image(formats::testing::overlay_file(std::vector<formats::testing::OverlaySectionSpec>{
        {0x1000, formats::testing::word_bytes(w), 1}}));
    EXPECT_EQ(read_widget_entry(*image, 0x1000)->payload[0], 1u);
}

// The update routine decides the record size: 0x294830 reads 5 words a record, 0x294CC0 reads 6.
// The same 18 words are read in both ways, so the split between records shows in the values.
TEST(PauseMenuNew, WidgetListsOf20And24ByteRecords) {
    // Records at P1 = 0x2000: two, then a first word 0.
    std::vector<uint32_t> w(24, 0);
    w[13] = 0x2000;
    w[14] = 0x33;
    w[15] = 0x44;
    // Every value up to 12 is its own position plus one, which makes a wrong stride visible at
    // once. The 0 at word 12 ends the list only when a record starts there.
    std::vector<uint32_t> records = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 99, 99, 99, 99, 99};
    // A stored record has six words in either case. The shorter one gets a 0 at the end; the
    // longer one is stored with its words 2 to 5 first and 0 and 1 last, so 1 to 6 becomes 3, 4,
    // 5, 6, 1, 2.
    for (const auto& [update, want] :
         std::vector<std::pair<uint32_t, std::vector<std::array<uint32_t, 6>>>>{
             {0x294830, {{1, 2, 3, 4, 5, 0}, {6, 7, 8, 9, 10, 0}}},
             {0x294CC0, {{3, 4, 5, 6, 1, 2}, {9, 10, 11, 12, 7, 8}}}}) {
        w[0] = update;
        auto image = formats::load_overlay_image(formats::testing::overlay_file(std::vector<formats::testing::OverlaySectionSpec>{
            {0x1000, formats::testing::word_bytes(w), 1}, {0x2000, formats::testing::word_bytes(records), 1}}));
        const auto e = read_widget_entry(*image, 0x1000);
        ASSERT_TRUE(e);
        if (update == 0x294CC0) {
            // 24-byte records: the third starts at word 12, which is 0.
            EXPECT_EQ(e->records, want);
        } else {
            // 20-byte records: the third starts at word 10 (11), the fourth at 15 (99).
            ASSERT_GE(e->records.size(), 2u);
            EXPECT_EQ(std::vector(e->records.begin(), e->records.begin() + 2), want);
        }
    }
}

// Adds two sections to the fixture's graph and reads them with their own functions, without
// building a menu.
TEST(PauseMenuNew, SavesPageWordsAndRuntimeTables) {
    std::vector<uint32_t> words = {5, 0x80000000, 7, 0xFFFFFFFF, 9};
    auto sections = formats::testing::menu_graph_sections({});
    sections.push_back({0x1BA120, formats::testing::word_bytes(words), 1});
    sections.push_back({0x174070, formats::testing::word_bytes(std::vector<uint32_t>{1, 2}), 1});
    auto image = formats::load_overlay_image(formats::testing::overlay_file(sections));
    const SavesPageState s = saves_page_state_new(*image);
    // Five words give two values: the second word of each pair, 0x80000000 and 0xFFFFFFFF, does
    // not show in the result, and the 9, which has no partner, gives nothing.
    EXPECT_EQ(s.words, (std::vector<uint64_t>{5, 7}));
    EXPECT_EQ(s.card.folder_name, "/BASCUS-01001BRANNIK");
    const MenuRuntimeTables t = read_menu_runtime_tables(*image);
    EXPECT_EQ(t.words[0], 1u);
    EXPECT_EQ(t.words[1], 2u);
    // The section holds two words, so the third can't be read and takes 0x7FFFFFFF in its place,
    // which differs from a word that was read as 0.
    EXPECT_EQ(t.words[2], 0x7FFFFFFFu);
    EXPECT_EQ(t.rows.size(), 183u);
}

}  // namespace
}  // namespace qz::game
