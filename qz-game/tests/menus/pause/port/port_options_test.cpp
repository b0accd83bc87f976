// The Port Options page installed into a menu state built in code, its
// description texts read from an overlay, and the masks and choices of its
// rows.
#include <gtest/gtest.h>

#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::game {
namespace {

// Menu addresses: entry n at 0x1B0000 + 0x100 n.
constexpr uint32_t port_test_addr(size_t n) { return 0x1B0000 + 0x100 * uint32_t(n); }
constexpr uint32_t kPortTestList = 0x1C0000, kPortTestOther = 0x1C0100, kPortTestSub = 0x1C0200;
constexpr uint32_t kPortTestTexts = 0x2A0000;

WidgetRecord port_test_widget(uint8_t kind) {
    WidgetRecord w;
    w.kind = kind;
    return w;
}

PageRecord port_test_page(uint32_t key, std::array<uint32_t, 14> widgets) {
    PageRecord p;
    p.leading = {1, 2, 3};
    p.widgets = widgets;
    p.key = key;
    p.parent = 0x99;
    p.fields = {5, 6};
    p.last = 7;
    return p;
}

// The Options page (A[27]) with its list (A[28]: three entries, the second
// leading to A[30]) and description (A[29]); the template page A[33] whose
// first slot names a kind-1 list; page A[31] and a page reached from the
// first link list by text 20258.
struct PortTestFixture {
    PauseMenu menu;
    test::MenuOverlay overlay;
    PortTestFixture() {
        auto& a = menu.addresses.addresses;
        for (size_t n = 0; n < a.size(); ++n) a[n] = port_test_addr(n);
        menu.pages[port_test_addr(27)] = port_test_page(port_test_addr(27), {});
        menu.pages[port_test_addr(33)] = port_test_page(port_test_addr(33), {kPortTestList, kPortTestOther, 0, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
        menu.pages[port_test_addr(31)] = port_test_page(port_test_addr(31), {});
        menu.pages[kPortTestSub] = port_test_page(kPortTestSub, {kPortTestOther, kPortTestList, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        WidgetRecord list = port_test_widget(0);
        list.entries = {{0x11, 1, 3, 0}, {port_test_addr(30), 2, 3, 0}, {0x33, 3, 3, 0}};
        menu.widgets[port_test_addr(28)] = list;
        WidgetRecord description = port_test_widget(1);
        description.text_table = int32_t(kPortTestTexts);
        description.stride = 6;  // rows at 0, 4 (6 rounded down), 12
        description.texts = {42};
        menu.widgets[port_test_addr(29)] = description;
        WidgetRecord tl = port_test_widget(1);
        tl.count = 4;
        tl.text_table = 0x1234;
        tl.key = kPortTestList;
        menu.widgets[kPortTestList] = tl;
        menu.widgets[kPortTestOther] = port_test_widget(5);
        menu.links[0] = {{0x1, 20258, 2, 0}, {kPortTestSub, 20258, 3, 0}};
        menu.links[1] = {{0x2, 7, 3, 0}};
        auto& s = overlay.section(kPortTestTexts, 0x10);
        s.u32(kPortTestTexts, 20100);
        s.u32(kPortTestTexts + 4, 20101);
        s.u32(kPortTestTexts + 8, 20102);
        s.u32(kPortTestTexts + 12, 20103);
    }
    bool install() { return install_port_options_page(menu, overlay.image()); }
};

TEST(PortOptions, InstallsThePageItsWidgetsAndTheEntryBeforeA30) {
    PortTestFixture fx;
    ASSERT_TRUE(fx.install());
    const auto& m = fx.menu;
    EXPECT_EQ(m.widgets.at(port_test_addr(28)).entries,
              (std::vector<ListEntry>{{0x11, 1, 3, 0}, {kPortPage, -256, 3, 0}, {port_test_addr(30), 2, 3, 0}, {0x33, 3, 3, 0}}));
    EXPECT_EQ(m.widgets.at(port_test_addr(29)).texts, (std::vector<int32_t>{20100, -258, 20101, 20103}));
    WidgetRecord list = m.widgets.at(kPortTestList);
    list.text_table = -257;
    list.key = kPortListWidget;
    EXPECT_EQ(m.widgets.at(kPortListWidget), list);
    WidgetRecord choices;
    choices.kind = 12;
    choices.choice_values.assign(9, 0);
    choices.choice_masks.assign(9, -1);
    choices.key = kPortChoicesWidget;
    choices.keys = {0x7F001000, 0x7F001004};
    EXPECT_EQ(m.widgets.at(kPortChoicesWidget), choices);
    PageRecord want = port_test_page(kPortPage, {kPortListWidget, kPortTestOther, 0, kPortChoicesWidget, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    want.parent = port_test_addr(27);
    want.fields = {127, kPortChoicesWidget};
    want.last = 0;
    EXPECT_EQ(m.pages.at(kPortPage), want);
    // The second copy, from the page the first link list reaches by 20258.
    PageRecord sub = port_test_page(kPortSubpage, {kPortTestOther, kPortListWidget, 0, kPortChoicesWidget, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    sub.parent = port_test_addr(31);
    sub.fields = {127, kPortChoicesWidget};
    sub.last = 0;
    EXPECT_EQ(m.pages.at(kPortSubpage), sub);
    EXPECT_EQ(m.links[0].back(), (ListEntry{kPortSubpage, -256, 3, 0}));
    EXPECT_EQ(m.links[1].back(), (ListEntry{kPortSubpage, -256, 3, 0}));

    // A second call changes nothing.
    const PauseMenu before = fx.menu;
    EXPECT_TRUE(fx.install());
    EXPECT_EQ(fx.menu.widgets, before.widgets);
    EXPECT_EQ(fx.menu.pages, before.pages);
    EXPECT_EQ(fx.menu.links, before.links);
}

TEST(PortOptions, WithoutALinkToA30TheEntryGoesLast) {
    PortTestFixture fx;
    fx.menu.widgets[port_test_addr(28)].entries[1].kind = 2;  // to A[30], but not a page link
    ASSERT_TRUE(fx.install());
    EXPECT_EQ(fx.menu.widgets.at(port_test_addr(28)).entries.back(), (ListEntry{kPortPage, -256, 3, 0}));
    EXPECT_EQ(fx.menu.widgets.at(port_test_addr(29)).texts, (std::vector<int32_t>{20100, 20101, 20103, -258}));
    PortTestFixture empty;
    empty.menu.widgets[port_test_addr(28)].entries.clear();
    ASSERT_TRUE(empty.install());
    EXPECT_EQ(empty.menu.widgets.at(port_test_addr(28)).entries, (std::vector<ListEntry>{{kPortPage, -256, 3, 0}}));
    EXPECT_EQ(empty.menu.widgets.at(port_test_addr(29)).texts, (std::vector<int32_t>{-258}));
}

TEST(PortOptions, MissingRecordsChangeNothing) {
    struct Case {
        const char* what;
        void (*change)(PortTestFixture&);
    };
    const Case cases[] = {
        {"no template page", [](PortTestFixture& f) { f.menu.pages.erase(port_test_addr(33)); }},
        {"no Options page", [](PortTestFixture& f) { f.menu.pages.erase(port_test_addr(27)); }},
        {"no entry list", [](PortTestFixture& f) { f.menu.widgets.erase(port_test_addr(28)); }},
        {"an entry list of kind 1", [](PortTestFixture& f) { f.menu.widgets[port_test_addr(28)].kind = 1; }},
        {"no template widget", [](PortTestFixture& f) { f.menu.widgets.erase(kPortTestList); }},
        {"a template widget of kind 2", [](PortTestFixture& f) { f.menu.widgets[kPortTestList].kind = 2; }},
    };
    for (const Case& c : cases) {
        PortTestFixture fx;
        c.change(fx);
        const PauseMenu before = fx.menu;
        EXPECT_FALSE(fx.install()) << c.what;
        EXPECT_EQ(fx.menu.widgets, before.widgets) << c.what;
        EXPECT_EQ(fx.menu.pages, before.pages) << c.what;
        EXPECT_EQ(fx.menu.links, before.links) << c.what;
    }
}

TEST(PortOptions, OptionalPartsOfTheInstall) {
    // A description that is not a list keeps its texts; an unreadable row
    // reads 0.
    PortTestFixture fx;
    fx.menu.widgets[port_test_addr(29)].kind = 2;
    ASSERT_TRUE(fx.install());
    EXPECT_EQ(fx.menu.widgets.at(port_test_addr(29)).texts, (std::vector<int32_t>{42}));
    PortTestFixture far;
    far.menu.widgets[port_test_addr(29)].stride = 8;
    ASSERT_TRUE(far.install());
    EXPECT_EQ(far.menu.widgets.at(port_test_addr(29)).texts, (std::vector<int32_t>{20100, -258, 20102, 0}));
    // No page A[31]: no second copy; no 20258 link in the first list: the
    // second is searched; none at all: no copy.
    PortTestFixture no_parent;
    no_parent.menu.pages.erase(port_test_addr(31));
    ASSERT_TRUE(no_parent.install());
    EXPECT_FALSE(no_parent.menu.pages.contains(kPortSubpage));
    EXPECT_EQ(no_parent.menu.links[1].size(), 1u);
    PortTestFixture second;
    second.menu.links[0][1].text_id = 1;
    second.menu.links[1].push_back({kPortTestSub, 20258, 3, 0});
    ASSERT_TRUE(second.install());
    EXPECT_TRUE(second.menu.pages.contains(kPortSubpage));
    EXPECT_EQ(second.menu.links[0].back().target, kPortSubpage);
    PortTestFixture none;
    none.menu.links[0][1].text_id = 1;
    ASSERT_TRUE(none.install());
    EXPECT_FALSE(none.menu.pages.contains(kPortSubpage));
    PortTestFixture gone;
    gone.menu.pages.erase(kPortTestSub);
    ASSERT_TRUE(gone.install());
    EXPECT_FALSE(gone.menu.pages.contains(kPortSubpage));
    // A list already linked to the subpage is not linked twice.
    PortTestFixture linked;
    linked.menu.links[1].push_back({kPortSubpage, 5, 1, 0});
    ASSERT_TRUE(linked.install());
    EXPECT_EQ(linked.menu.links[1].size(), 2u);
    EXPECT_EQ(linked.menu.links[0].size(), 3u);
}

TEST(PortPageFromTemplate, TheFirstListSlotAndTheFourthSlot) {
    PortTestFixture fx;
    // The first kind-1 widget in the fourth slot: it ends as the choices
    // widget and no slot names the list.
    const PageRecord t = port_test_page(1, {kPortTestOther, 0, 0, kPortTestList, kPortTestList, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const PageRecord p = port_page_from_template(fx.menu, 0x77, t, 0x88);
    EXPECT_EQ(p.widgets, (std::array<uint32_t, 14>{kPortTestOther, 0, 0, kPortChoicesWidget, kPortTestList, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0}));
    EXPECT_EQ(p.key, 0x77u);
    EXPECT_EQ(p.parent, 0x88u);
    EXPECT_EQ(p.leading, t.leading);
}

TEST(PortOptionMasks, SetBitZeroAndGrowTheListToNine) {
    PortTestFixture fx;
    ASSERT_TRUE(fx.install());
    auto& masks = fx.menu.widgets[kPortChoicesWidget].choice_masks;
    masks = {5, 6, 7};
    port_option_set_mask(fx.menu, 2, 0);
    EXPECT_EQ(masks, (std::vector<int32_t>{5, 6, 7, -1, -1, 1, -1, -1, -1}));
    for (uint32_t o = 0; o < 9; ++o) port_option_set_mask(fx.menu, o, int32_t(0x100 * (o + 1)));
    for (uint32_t o = 0; o < 9; ++o) EXPECT_EQ(masks[kPortOptionRow[o]], int32_t(0x100 * (o + 1)) | 1) << o;
    masks.assign(8, 0);
    port_option_set_mask(fx.menu, 4, 0);
    EXPECT_EQ(masks, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1})) << "eight entries grow to nine";
    masks.assign(10, 0);
    port_option_set_mask(fx.menu, 0, 2);
    EXPECT_EQ(masks.size(), 10u);
    EXPECT_EQ(masks[0], 3);
    fx.menu.widgets[kPortChoicesWidget].kind = 1;
    port_option_set_mask(fx.menu, 0, 8);
    EXPECT_EQ(masks[0], 3) << "not a choice widget";
}

TEST(PortOptionChoices, ClampedToTheRowAndSynchronised) {
    PortTestFixture fx;
    ASSERT_TRUE(fx.install());
    auto& values = fx.menu.widgets[kPortChoicesWidget].choice_values;
    port_option_choice_set(fx.menu, 3, 99);
    EXPECT_EQ(values[7], 5) << "the resolution row has six choices";
    port_option_choice_set(fx.menu, 2, 1);
    EXPECT_EQ(values[5], 1);
    port_option_choice_set(fx.menu, 4, 7);
    EXPECT_EQ(values[8], 1);
    values.resize(5);
    port_option_choice_set(fx.menu, 4, 0);
    EXPECT_EQ(values.size(), 5u) << "a value list too short is left alone";

    struct Res {
        std::optional<uint32_t> height;
        uint32_t choice;
    };
    for (const Res& r : {Res{std::nullopt, 0}, Res{416, 1}, Res{720, 2}, Res{1080, 3}, Res{1440, 4}, Res{2160, 5},
                         Res{1200, 0}, Res{0, 0}})
        EXPECT_EQ(port_resolution_choice(r.height), r.choice);
    struct Aa {
        std::optional<std::vector<uint32_t>> counts;
        int32_t mask;
    };
    for (const Aa& a : {Aa{std::nullopt, 11}, Aa{std::vector<uint32_t>{}, 3}, Aa{std::vector<uint32_t>{1, 2, 4, 8}, 31},
                        Aa{std::vector<uint32_t>{8}, 19}, Aa{std::vector<uint32_t>{2, 16}, 7}})
        EXPECT_EQ(port_antialias_mask(a.counts), a.mask);

    PortTestFixture synced;
    ASSERT_TRUE(synced.install());
    PortOptionSettings s;
    s.choices = {2, 4, 1, 9, 1, 3, 1, 2, 3};
    s.resolution_height = 1080;
    s.sample_counts = std::vector<uint32_t>{1, 2};
    sync_port_options(synced.menu, s);
    const WidgetRecord& w = synced.menu.widgets.at(kPortChoicesWidget);
    EXPECT_EQ(w.choice_values, (std::vector<uint8_t>{2, 4, 3, 2, 1, 1, 3, 3, 1}));
    EXPECT_EQ(w.choice_masks, (std::vector<int32_t>{3, 7, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(PortOptionRows, TheTableOfTheNineRows) {
    const auto& rows = port_option_rows();
    const std::array<size_t, 9> counts = {3, 5, 4, 3, 2, 2, 4, 6, 2};
    for (size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(rows[r].choices.size(), counts[r]) << r;
        EXPECT_EQ(kPortOptionRow[rows[r].option], r) << "the option table and the rows agree";
    }
    const std::array<PortOptionRow, 9> want = {{
        {-352, 0, {-353, -354, -355}},
        {-272, 1, {-353, 20315, -273, -274, -275}},
        {-400, 8, {-353, -401, -402, -403}},
        {-384, 7, {-353, -385, -386}},
        {-368, 6, {-353, -369}},
        {-288, 2, {20314, 20315}},
        {-336, 5, {-337, -339, -338, -340}},
        {-304, 3, {-305, -306, -307, -308, -309, -310}},
        {-320, 4, {20315, 20314}},
    }};
    for (size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(rows[r].title, want[r].title) << r;
        EXPECT_EQ(rows[r].option, want[r].option) << r;
        EXPECT_EQ(rows[r].choices, want[r].choices) << r;
    }
}

}  // namespace
}  // namespace qz::game
