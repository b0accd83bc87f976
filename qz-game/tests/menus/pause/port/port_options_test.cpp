// The Port Options page installed into a menu state whose widgets are read
// from overlay words (the menu graph of a whole overlay for the Options
// page found by the menu itself), its description texts read from an
// overlay, and the masks and choices of its rows.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"

namespace qz::game {
namespace {

// Menu addresses: entry n at 0x1B0000 + 0x100 n.
constexpr uint32_t port_test_addr(size_t n) { return 0x1B0000 + 0x100 * uint32_t(n); }
// These lie above port_test_addr(255) = 0x1BFF00, so an address of the graph table with a smaller
// n cannot equal one of the fixture's own widgets or its extra page.
constexpr uint32_t kPortTestList = 0x1C0000, kPortTestOther = 0x1C0100, kPortTestSub = 0x1C0200;
constexpr uint32_t kPortTestTexts = 0x2A0000, kPortTestTable = 0x2B0000;

// The link, shape, focus and pending focus are markers. After an install the words must still be
// {1, 2, 3}, while 0x99, 5, 6 and 7 must have been replaced, so a field copied by mistake shows up
// when whole pages are compared.
PageEntry port_test_page(uint32_t key, std::array<uint32_t, 14> slots) {
    PageEntry p;
    p.words = {1, 2, 3};
    p.slots = slots;
    p.address = key;
    p.link = 0x99;
    p.shape = 5;
    p.focus = 6;
    p.pending_focus = 7;
    return p;
}

using PortTestEntries = std::vector<formats::MenuTableEntry>;

// The Options page (A[27]) with its list (A[28]: three entries, the second
// leading to A[30]) and description (A[29]); the template page A[33] whose
// first slot names a text panel; page A[31] and a page reached from the
// first link list by text 20258.
struct PortTestFixture {
    PauseMenu menu;
    test::MenuOverlay overlay;
    PortTestFixture() {
        // Distinct values, so that using a wrong entry cannot pass for the right one: entry 27 is
        // 0x1B1B00 and entry 30 is 0x1B1E00.
        auto& a = menu.addresses.addresses;
        for (size_t n = 0; n < a.size(); ++n) a[n] = port_test_addr(n);
        menu.page_map[port_test_addr(27)] = port_test_page(port_test_addr(27), {});
        // Slot 0 names the text panel to be swapped for the port's list. Slot 3 holds 0x55 so that
        // its replacement by the choices widget is visible, and slots 1 and 13 must come through
        // unchanged.
        menu.page_map[port_test_addr(33)] = port_test_page(port_test_addr(33), {kPortTestList, kPortTestOther, 0, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
        menu.page_map[port_test_addr(31)] = port_test_page(port_test_addr(31), {});
        // Here the text panel sits in slot 1 behind a widget of kind 5, so the install has to go
        // by the kind of the widget; taking slot 0 would replace the wrong one.
        menu.page_map[kPortTestSub] = port_test_page(kPortTestSub, {kPortTestOther, kPortTestList, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // An entry starts with its target, its text id and its kind, where kind 3 is a page link.
        // The port's own entry has to land before the middle one.
        const PortTestEntries entries = {{0x11, 1, 3, 0, 0}, {port_test_addr(30), 2, 3, 0, 0}, {0x33, 3, 3, 0, 0}};
        menu.widget_map[port_test_addr(28)] = test::widget_from_overlay(
            {.update = 0x28E600, .p = {0, kPortTestTable}, .tables = {{kPortTestTable, test::menu_table_words(entries)}}});
        // Rows at 0, 4 (6 rounded down), 12.
        WidgetEntry description = test::widget_from_overlay({.draw = 0x28DD30, .p = {0, kPortTestTexts, 6}});
        // The id 42 is not among the overlay's texts, so a description that still reads {42} after
        // an install was left alone.
        description.text_ids = std::vector<uint32_t>{42};
        menu.widget_map[port_test_addr(29)] = description;
        // The second value is the panel's id table and the third its stride. The installed copy
        // must change the table and keep both the 0x10 and the stride of 4.
        menu.widget_map[kPortTestList] = test::widget_from_overlay({.draw = 0x28DD30, .p = {0x10, 0x1234, 4, 0x40}});
        menu.widget_map[kPortTestOther] = test::widget_from_overlay({.update = 0x2921D0});
        // The first entry carries text 20258 too but is of kind 2, so the search must pass over it
        // and settle on the second, whose target is kPortTestSub.
        links(0) = {{0x1, 20258, 2, 0, 0}, {kPortTestSub, 20258, 3, 0, 0}};
        links(1) = {{0x2, 7, 3, 0, 0}};
        // The section ends after the four ids. With the description's stride of 6 the id 20102 is
        // skipped; a larger stride can push the third row past the end.
        auto& s = overlay.section(kPortTestTexts, 0x10);
        s.u32(kPortTestTexts, 20100);
        s.u32(kPortTestTexts + 4, 20101);
        s.u32(kPortTestTexts + 8, 20102);
        s.u32(kPortTestTexts + 12, 20103);
    }
    PortTestEntries& links(size_t k) { return menu.saves_page.tables.at(k); }
    PortTestEntries& list() { return menu.widget_map.at(port_test_addr(28)).table; }
    // An unset list and an empty one both come back as an empty vector, so a test that must tell
    // them apart has to look at text_ids itself.
    std::vector<uint32_t> description() const {
        return menu.widget_map.at(port_test_addr(29)).text_ids.value_or(std::vector<uint32_t>{});
    }
    bool install() { return install_port_options_page(menu, overlay.image()); }
};

// Text ids are stored unsigned, so the port's negative ids appear wrapped: -257 is 0xFFFFFEFF and
// -258 is 0xFFFFFEFE.
constexpr uint32_t port_test_id(int32_t id) { return static_cast<uint32_t>(id); }

// The install accepts widgets by kind, 0 for an entry list and 1 for a text panel, so the later
// tests mean something only if the overlay words are read into these kinds.
TEST(PortOptions, TheWidgetsOfTheFixtureAreReadWithTheirKinds) {
    PortTestFixture fx;
    EXPECT_EQ(fx.menu.widget_map.at(port_test_addr(28)).kind, 0);
    EXPECT_EQ(fx.list().size(), 3u);
    EXPECT_EQ(fx.menu.widget_map.at(port_test_addr(29)).kind, 1);
    EXPECT_EQ(fx.menu.widget_map.at(kPortTestList).kind, 1);
    EXPECT_EQ(fx.menu.widget_map.at(kPortTestOther).kind, 5);
}

TEST(PortOptions, InstallsThePageItsWidgetsAndTheEntryBeforeA30) {
    PortTestFixture fx;
    ASSERT_TRUE(fx.install());
    const auto& m = fx.menu;
    // The new entry takes index 1, and the link to A[30] moves to index 2 with the rest still in
    // order.
    EXPECT_EQ(fx.list(), (PortTestEntries{{0x11, 1, 3, 0, 0}, {kPortPage, -256, 3, 0, 0}, {port_test_addr(30), 2, 3, 0, 0}, {0x33, 3, 3, 0, 0}}));
    // The description holds one text per list entry, so the port's -258 must go in at the same
    // index 1. At another index, entries and texts would no longer match.
    EXPECT_EQ(fx.description(), (std::vector<uint32_t>{20100, port_test_id(-258), 20101, 20103}));
    // The template's text panel with its id table the port's text -257.
    WidgetEntry list = m.widget_map.at(kPortTestList);
    // The expected widget is the template's with just the table and the address changed, so the
    // comparison fails if the install alters another field of the copy.
    list.payload[kPanelIdTable] = port_test_id(-257);
    list.address = kPortListWidget;
    EXPECT_EQ(m.widget_map.at(kPortListWidget), list);
    EXPECT_EQ(list.payload[0], 0x10u) << "the panel's flags and stride stay";
    EXPECT_EQ(list.payload[kPanelIdStride], 4u);
    WidgetEntry choices;
    choices.kind = 12;
    // All ones allows every value of a row, so a fresh install restricts nothing until
    // port_option_set_mask or sync_port_options narrows a mask.
    for (size_t row = 0; row < 9; ++row) choices.payload[kPortMasksWord + row] = 0xFFFFFFFF;
    choices.address = kPortChoicesWidget;
    choices.on_update = 0x7F001000;
    choices.on_draw = 0x7F001004;
    EXPECT_EQ(m.widget_map.at(kPortChoicesWidget), choices);
    // Slot 0 now names the port's list and slot 3 the choices widget, while slots 1 and 13 keep
    // the template's values. The page links back to A[27], the page whose list leads to it.
    PageEntry want = port_test_page(kPortPage, {kPortListWidget, kPortTestOther, 0, kPortChoicesWidget, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    want.link = port_test_addr(27);
    want.shape = 127;
    want.focus = kPortChoicesWidget;
    want.pending_focus = 0;
    EXPECT_EQ(m.page_map.at(kPortPage), want);
    // The second copy, from the page the first link list reaches by 20258.
    PageEntry sub = port_test_page(kPortSubpage, {kPortTestOther, kPortListWidget, 0, kPortChoicesWidget, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The way back is A[31], not kPortTestSub, although the slots and words were copied from the
    // latter.
    sub.link = port_test_addr(31);
    sub.shape = 127;
    sub.focus = kPortChoicesWidget;
    sub.pending_focus = 0;
    EXPECT_EQ(m.page_map.at(kPortSubpage), sub);
    EXPECT_EQ(fx.links(0).back(), (formats::MenuTableEntry{kPortSubpage, -256, 3, 0, 0}));
    // The second list gets the link as well, though its one other entry does not carry text 20258:
    // a match in one list serves both.
    EXPECT_EQ(fx.links(1).back(), (formats::MenuTableEntry{kPortSubpage, -256, 3, 0, 0}));

    // A second call changes nothing.
    const PauseMenu before = fx.menu;
    // The repeat still returns true, so the result means that the page is in place, not that this
    // call added it. A second insert would show as a doubled entry in the list or the link tables.
    EXPECT_TRUE(fx.install());
    EXPECT_EQ(fx.menu.widget_map, before.widget_map);
    EXPECT_EQ(fx.menu.page_map, before.page_map);
    EXPECT_EQ(fx.menu.saves_page.tables, before.saves_page.tables);
}

TEST(PortOptions, WithoutALinkToA30TheEntryGoesLast) {
    PortTestFixture fx;
    fx.list()[1].kind = 2;  // to A[30], but not a page link
    ASSERT_TRUE(fx.install());
    EXPECT_EQ(fx.list().back(), (formats::MenuTableEntry{kPortPage, -256, 3, 0, 0}));
    // The text follows its entry: the list now has it at index 3, so -258 comes after the three
    // rows read from the overlay.
    EXPECT_EQ(fx.description(), (std::vector<uint32_t>{20100, 20101, 20103, port_test_id(-258)}));
    PortTestFixture empty;
    empty.list().clear();
    ASSERT_TRUE(empty.install());
    EXPECT_EQ(empty.list(), (PortTestEntries{{kPortPage, -256, 3, 0, 0}}));
    // With no entries there are no rows to read, so the old {42} gives way to the port's text
    // alone.
    EXPECT_EQ(empty.description(), (std::vector<uint32_t>{port_test_id(-258)}));
}

TEST(PortOptions, MissingRecordsChangeNothing) {
    struct Case {
        const char* what;
        void (*change)(PortTestFixture&);
    };
    const Case cases[] = {
        {"no template page", [](PortTestFixture& f) { f.menu.page_map.erase(port_test_addr(33)); }},
        {"no Options page", [](PortTestFixture& f) { f.menu.page_map.erase(port_test_addr(27)); }},
        {"no entry list", [](PortTestFixture& f) { f.menu.widget_map.erase(port_test_addr(28)); }},
        {"an entry list of kind 1", [](PortTestFixture& f) { f.menu.widget_map[port_test_addr(28)].kind = 1; }},
        {"no template widget", [](PortTestFixture& f) { f.menu.widget_map.erase(kPortTestList); }},
        {"a template widget of kind 2", [](PortTestFixture& f) { f.menu.widget_map[kPortTestList].kind = 2; }},
    };
    for (const Case& c : cases) {
        PortTestFixture fx;
        c.change(fx);
        // The snapshot is taken after the case's change, so the comparisons measure the install
        // alone. They show that a refused install leaves no widget, page or link behind.
        const PauseMenu before = fx.menu;
        EXPECT_FALSE(fx.install()) << c.what;
        EXPECT_EQ(fx.menu.widget_map, before.widget_map) << c.what;
        EXPECT_EQ(fx.menu.page_map, before.page_map) << c.what;
        EXPECT_EQ(fx.menu.saves_page.tables, before.saves_page.tables) << c.what;
    }
}

TEST(PortOptions, OptionalPartsOfTheInstall) {
    // A description that is not a text panel keeps its texts; an
    // unreadable row reads 0.
    PortTestFixture fx;
    // Unlike the records in the test above, the description is optional: a wrong kind here leaves
    // its texts alone but does not make the install return false.
    fx.menu.widget_map[port_test_addr(29)].kind = 2;
    ASSERT_TRUE(fx.install());
    EXPECT_EQ(fx.description(), (std::vector<uint32_t>{42}));
    PortTestFixture far;
    // With stride 8 the three rows are at 0, 8 and 16. The first two read 20100 and 20102, the
    // third lies past the section's 0x10 bytes and gives 0, and -258 still goes in at index 1.
    far.menu.widget_map[port_test_addr(29)].payload[kPanelIdStride] = 8;
    ASSERT_TRUE(far.install());
    EXPECT_EQ(far.description(), (std::vector<uint32_t>{20100, port_test_id(-258), 20102, 0}));
    // No page A[31]: no second copy; no 20258 link in the first list: the
    // second is searched; none at all: no copy.
    PortTestFixture no_parent;
    no_parent.menu.page_map.erase(port_test_addr(31));
    ASSERT_TRUE(no_parent.install());
    EXPECT_FALSE(no_parent.menu.page_map.contains(kPortSubpage));
    // Without the copy no link to it may be added either, since it would lead to a page that is
    // not in the map.
    EXPECT_EQ(no_parent.links(1).size(), 1u);
    PortTestFixture second;
    // The first list keeps its 20258 entry of kind 2, which must not count; the match has to come
    // from the page link pushed onto the second list.
    second.links(0)[1].id = 1;
    second.links(1).push_back({kPortTestSub, 20258, 3, 0, 0});
    ASSERT_TRUE(second.install());
    EXPECT_TRUE(second.menu.page_map.contains(kPortSubpage));
    // The first list is linked too, although the page was found through the second.
    EXPECT_EQ(second.links(0).back().target, kPortSubpage);
    PortTestFixture none;
    // What is left with text 20258 is the entry of kind 2, so nothing qualifies, and the install
    // still succeeds without the copy.
    none.links(0)[1].id = 1;
    ASSERT_TRUE(none.install());
    EXPECT_FALSE(none.menu.page_map.contains(kPortSubpage));
    PortTestFixture gone;
    // The link with text 20258 is still there but its target page is gone, so there is nothing to
    // copy from.
    gone.menu.page_map.erase(kPortTestSub);
    ASSERT_TRUE(gone.install());
    EXPECT_FALSE(gone.menu.page_map.contains(kPortSubpage));
    // A list already linked to the subpage is not linked twice.
    PortTestFixture linked;
    // This entry shares just its target with the link the install would add, so duplicates are
    // recognised by target and not by id or kind. The second list stays at two entries while the
    // first grows from two to three.
    linked.links(1).push_back({kPortSubpage, 5, 1, 0, 0});
    ASSERT_TRUE(linked.install());
    EXPECT_EQ(linked.links(1).size(), 2u);
    EXPECT_EQ(linked.links(0).size(), 3u);
}

// A whole overlay: the menu graph with a first root page (0x1B5B48) linking
// to the Options page 0x1B4DD0, whose list 0x1B4F78 leads to the page
// 0x1B6060 and to the template page 0x1B5EE0; its description 0x1B4FE8
// reads its rows at 0x1C8000.
formats::OverlayImage port_test_overlay(bool with_options) {
    using formats::testing::word_bytes;
    auto sections = formats::testing::menu_graph_sections({});
    // A page record is 33 words here, with the link in word 14 and the slots from word 17 on, so
    // at most 16 slot values fit before w[17 + k] would run past the end.
    const auto page = [](uint32_t link, std::vector<uint32_t> slots) {
        std::vector<uint32_t> w(33, 0);
        w[14] = link;
        for (size_t k = 0; k < slots.size(); ++k) w[17 + k] = slots[k];
        return word_bytes(w);
    };
    // A widget record is 20 words here, starting with the update and draw routines; the payload
    // begins at word 12. Payload word 1 is the entry table of a list or the id table of a text
    // panel, and word 2 is the panel's stride.
    const auto widget = [](uint32_t update, uint32_t draw, uint32_t p0, uint32_t p1, uint32_t p2) {
        std::vector<uint32_t> w(20, 0);
        w[0] = update;
        w[1] = draw;
        w[12] = p0;
        w[13] = p1;
        w[14] = p2;
        return word_bytes(w);
    };
    sections.push_back({0x1B5B48, page(with_options ? 0x1B4DD0 : 0, {}), 1});
    // Returning here leaves a root page whose link is 0 and none of the sections below, so the
    // walk has no Options page to find.
    if (!with_options) return *formats::load_overlay_image(formats::testing::overlay_file(sections));
    sections.push_back({0x1B4DD0, page(0, {0x1B4F78, 0x1B4FE8}), 1});
    sections.push_back({0x1B4F78, widget(0x28E600, 0, 0, 0x1C7000, 0), 1});
    sections.push_back({0x1B4FE8, widget(0, 0x28DD30, 0, 0x1C8000, 4), 1});
    // Both entries are of kind 3, so the list leads on to both pages. The first target is also the
    // one before which the port's entry must go.
    sections.push_back({0x1C7000, word_bytes(test::menu_table_words({{0x1B6060, 5, 3, 0, 0}, {0x1B5EE0, 6, 3, 0, 0}})), 1});
    sections.push_back({0x1C8000, word_bytes(std::vector<uint32_t>{20400, 20401}), 1});
    sections.push_back({0x1B5EE0, page(0, {0x1B5F80}), 1});
    sections.push_back({0x1B5F80, widget(0, 0x28DD30, 0, 0x1C9000, 4), 1});
    sections.push_back({0x1B6060, page(0, {}), 1});
    return *formats::load_overlay_image(formats::testing::overlay_file(sections));
}

TEST(PortOptions, FoundInAnOverlayThatHasTheOptionsPage) {
    const formats::OverlayImage image = port_test_overlay(true);
    std::optional<PauseMenu> menu = pause_menu_new(image);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->page_map.contains(0x1B4DD0)) << "the walk reaches the Options page";
    ASSERT_TRUE(install_port_options_page(*menu, image));
    // The link to 0x1B6060 is at index 0 this time, so the port's entry goes to the front, and its
    // text -258 heads the description below.
    EXPECT_EQ(menu->widget_map.at(0x1B4F78).table,
              (PortTestEntries{{kPortPage, -256, 3, 0, 0}, {0x1B6060, 5, 3, 0, 0}, {0x1B5EE0, 6, 3, 0, 0}}));
    EXPECT_EQ(menu->widget_map.at(0x1B4FE8).text_ids, (std::vector<uint32_t>{port_test_id(-258), 20400, 20401}));
    EXPECT_EQ(menu->page_map.at(kPortPage).slots[0], kPortListWidget);
    EXPECT_EQ(menu->page_map.at(kPortPage).link, 0x1B4DD0u);
    EXPECT_EQ(menu->widget_map.at(kPortListWidget).payload[kPanelIdTable], port_test_id(-257));
    EXPECT_EQ(menu->widget_map.at(kPortChoicesWidget).kind, 12);

    // The same graph without the Options page: nothing is installed.
    const formats::OverlayImage bare = port_test_overlay(false);
    std::optional<PauseMenu> plain = pause_menu_new(bare);
    ASSERT_TRUE(plain);
    // Copied before the call, because the install works on the menu in place.
    const auto pages = plain->page_map;
    EXPECT_FALSE(install_port_options_page(*plain, bare));
    EXPECT_EQ(plain->page_map, pages);
}

TEST(PortPageFromTemplate, TheFirstListSlotAndTheFourthSlot) {
    PortTestFixture fx;
    // The first kind-1 widget in the fourth slot: it ends as the choices
    // widget and no slot names the list.
    const PageEntry t = port_test_page(1, {kPortTestOther, 0, 0, kPortTestList, kPortTestList, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The template names the panel twice. Slot 3 is the first with a kind 1 widget, so it is the
    // one taken for the list, and the choices widget then has the last word there. Slot 4 keeps
    // the template's panel, since just the first match is replaced.
    const PageEntry p = port_page_from_template(fx.menu, 0x77, t, 0x88);
    EXPECT_EQ(p.slots, (std::array<uint32_t, 14>{kPortTestOther, 0, 0, kPortChoicesWidget, kPortTestList, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0}));
    EXPECT_EQ(p.address, 0x77u);
    EXPECT_EQ(p.link, 0x88u);
    EXPECT_EQ(p.words, t.words);
}

// Reads the masks in row order and as signed words, so a row that allows everything shows as -1.
// port_test_values goes by option instead; kPortOptionRow translates from option to row.
std::vector<int32_t> port_test_masks(const PauseMenu& m) {
    std::vector<int32_t> out;
    for (size_t row = 0; row < 9; ++row) out.push_back(widget_word(m.widget_map.at(kPortChoicesWidget), kPortMasksWord + row));
    return out;
}

std::vector<uint8_t> port_test_values(const PauseMenu& m) {
    std::vector<uint8_t> out;
    for (uint32_t option = 0; option < 9; ++option) out.push_back(port_option_value(m, option).value());
    return out;
}

TEST(PortOptionMasks, SetBitZeroInTheRowOfTheOption) {
    PortTestFixture fx;
    ASSERT_TRUE(fx.install());
    // Option 2 is shown in row 5, so the sixth mask changes. The mask given is 0 but 1 is stored:
    // bit 0 is added, which keeps the row's value 0 allowed.
    port_option_set_mask(fx.menu, 2, 0);
    EXPECT_EQ(port_test_masks(fx.menu), (std::vector<int32_t>{-1, -1, -1, -1, -1, 1, -1, -1, -1}));
    // Nine different masks without bit 0, so that two options writing to the same row, or a bit 0
    // not added, would be noticed.
    for (uint32_t o = 0; o < 9; ++o) port_option_set_mask(fx.menu, o, int32_t(0x100 * (o + 1)));
    for (uint32_t o = 0; o < 9; ++o) EXPECT_EQ(port_test_masks(fx.menu)[kPortOptionRow[o]], int32_t(0x100 * (o + 1)) | 1) << o;
    // The masks leave the values, the rows and the rectangle alone.
    const WidgetEntry& w = fx.menu.widget_map.at(kPortChoicesWidget);
    for (const size_t k : {size_t{0}, size_t{1}, size_t{2}, kPortSelectedRow, kPortFirstRow, kPayloadRect})
        EXPECT_EQ(w.payload[k], 0u) << k;
    // The 0x101 expected below is what the loop above stored for option 0. Had the call gone
    // through on a widget of kind 1, the word would be 9.
    fx.menu.widget_map[kPortChoicesWidget].kind = 1;
    port_option_set_mask(fx.menu, 0, 8);
    EXPECT_EQ(widget_word(fx.menu.widget_map.at(kPortChoicesWidget), kPortMasksWord), 0x101) << "not a choice widget";
}

TEST(PortOptionChoices, ClampedToTheRowAndSynchronised) {
    PortTestFixture fx;
    EXPECT_FALSE(port_option_value(fx.menu, 0)) << "no options widget before the install";
    ASSERT_TRUE(fx.install());
    // Six choices are 0 to 5, so 99 is cut to 5; further down, option 4 has two choices and 7
    // becomes 1. A stored value thus stays an index into its row's choices.
    port_option_choice_set(fx.menu, 3, 99);
    EXPECT_EQ(port_option_value(fx.menu, 3), 5) << "the resolution row has six choices";
    port_option_choice_set(fx.menu, 2, 1);
    EXPECT_EQ(port_option_value(fx.menu, 2), 1);
    port_option_choice_set(fx.menu, 4, 7);
    EXPECT_EQ(port_option_value(fx.menu, 4), 1);
    // Rows 5, 7 and 8 are bytes 1 and 3 of word 1 and byte 0 of word 2.
    const WidgetEntry& w = fx.menu.widget_map.at(kPortChoicesWidget);
    EXPECT_EQ(w.payload[kPortValuesWord], 0u);
    // Four rows share a word, lowest byte first: row 5 holds 1 in byte 1 (0x00000100) and row 7
    // holds 5 in byte 3 (0x05000000).
    EXPECT_EQ(w.payload[kPortValuesWord + 1], 0x05000100u);
    EXPECT_EQ(w.payload[kPortValuesWord + 2], 1u);
    port_option_choice_set(fx.menu, 3, 0);
    EXPECT_EQ(w.payload[kPortValuesWord + 1], 0x00000100u) << "the byte is replaced, not or-ed";

    struct Res {
        std::optional<uint32_t> height;
        uint32_t choice;
    };
    // Heights are matched exactly: 1200 lies between 1080 and 1440 but is not rounded to either,
    // and gives 0 just as a missing height does.
    for (const Res& r : {Res{std::nullopt, 0}, Res{416, 1}, Res{720, 2}, Res{1080, 3}, Res{1440, 4}, Res{2160, 5},
                         Res{1200, 0}, Res{0, 0}})
        EXPECT_EQ(port_resolution_choice(r.height), r.choice);
    struct Aa {
        std::optional<std::vector<uint32_t>> counts;
        int32_t mask;
    };
    // Bits 0 and 1 are set in each result; counts 2, 4 and 8 add bits 2, 3 and 4, so {8} gives 3 +
    // 16 = 19. Count 16 adds nothing, so {2, 16} gives 3 + 4 = 7. A missing list differs from an
    // empty one: it adds bit 3, giving 11.
    for (const Aa& a : {Aa{std::nullopt, 11}, Aa{std::vector<uint32_t>{}, 3}, Aa{std::vector<uint32_t>{1, 2, 4, 8}, 31},
                        Aa{std::vector<uint32_t>{8}, 19}, Aa{std::vector<uint32_t>{2, 16}, 7}})
        EXPECT_EQ(port_antialias_mask(a.counts), a.mask);

    PortTestFixture synced;
    ASSERT_TRUE(synced.install());
    PortOptionSettings s;
    // The fourth choice, 9, is out of range and must lose to the height: 1080 is choice 3.
    s.choices = {2, 4, 1, 9, 1, 3, 1, 2, 3};
    s.resolution_height = 1080;
    s.sample_counts = std::vector<uint32_t>{1, 2};
    sync_port_options(synced.menu, s);
    // By option: 2, 4, 1, the height's 3, 1, 3, 1, 2, 3.
    EXPECT_EQ(port_test_values(synced.menu), (std::vector<uint8_t>{2, 4, 1, 3, 1, 3, 1, 2, 3}));
    // Row 0 gets 3, which leaves out its third value although that is the one stored. Row 1 gets 3
    // + 4 = 7 from the counts, while its value stays 4: the sync does not force a value to fit its
    // mask.
    EXPECT_EQ(port_test_masks(synced.menu), (std::vector<int32_t>{3, 7, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(PortOptionRows, NineRowsAgreeingWithTheOptionTable) {
    // Their titles and values are checked as the page draws them (port_page_test).
    const auto& rows = port_option_rows();
    const std::array<size_t, 9> counts = {3, 5, 4, 3, 2, 2, 4, 6, 2};
    for (size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(rows[r].choices.size(), counts[r]) << r;
        // kPortOptionRow leads from option to row and each row names its option, so the two must
        // be inverses. If they drifted apart, a mask would land in a different row than the one
        // showing the option.
        EXPECT_EQ(kPortOptionRow[rows[r].option], r) << "the option table and the rows agree";
    }
}

}  // namespace
}  // namespace qz::game
