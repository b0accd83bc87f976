#include "qz-formats/src/containers/overlay_menu.hpp"

#include <set>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using G = testing::MenuGraphFixture;

OverlayImage menu_image_of(const std::vector<testing::OverlaySectionSpec>& sections) {
    auto image = load_overlay_image(testing::overlay_file(sections));
    EXPECT_TRUE(image.ok());
    return image.ok() ? std::move(image).value() : OverlayImage{};
}

OverlayImage menu_graph_image(const testing::MenuGraphOptions& options) {
    return menu_image_of(testing::menu_graph_sections(options));
}

// One section of words at `base`.
OverlayImage menu_words_image(uint32_t base, const std::vector<uint32_t>& words, uint32_t section_word = 1) {
    return menu_image_of({{base, testing::word_bytes(words), section_word}});
}

// Words by address, one section each.
OverlayImage menu_words_image_of(const std::map<uint32_t, uint32_t>& words) {
    std::vector<testing::OverlaySectionSpec> out;
    for (const auto& [at, w] : words) out.push_back({at, testing::word_bytes(std::vector<uint32_t>{w}), 1});
    return menu_image_of(out);
}

TEST(OverlayMenuTable, EntriesEndAtAZeroOrUnreadableIdAndAtSixtyFour) {
    // id 1 kind -1 target 0x1234 params (-2, 3); id 2 kind 4; then id 0.
    const std::vector<uint32_t> three = {0xFFFF0001, 0x1234, 0x0003FFFE, 0x00040002, 0x99, 0, 0, 0x77, 0};
    EXPECT_EQ(read_overlay_menu_table(menu_words_image(0x1000, three), 0x1000),
              (std::vector<MenuTableEntry>{{0x1234, 1, -1, -2, 3}, {0x99, 2, 4, 0, 0}}));
    EXPECT_TRUE(read_overlay_menu_table(menu_words_image(0x1000, {0, 5, 6}), 0x1000).empty());
    // A table that runs to the section's end: the last entry's missing words read 0.
    EXPECT_EQ(read_overlay_menu_table(menu_words_image(0x1000, {0x00030007}), 0x1000),
              (std::vector<MenuTableEntry>{{0, 7, 3, 0, 0}}));
    // Without a zero id: 64 entries and no more.
    std::vector<uint32_t> full;
    for (uint32_t i = 0; i < 70; ++i) full.insert(full.end(), {0x00030000 | (i + 1), i, 0});
    const auto table = read_overlay_menu_table(menu_words_image(0x1000, full), 0x1000);
    ASSERT_EQ(table.size(), 64u);
    EXPECT_EQ(table[63].id, 64);
    EXPECT_EQ(table[63].target, 63u);
    // A hidden section is not read; nor an address whose entries pass the top.
    EXPECT_TRUE(read_overlay_menu_table(menu_words_image(0x1000, three, kOverlayHiddenSection), 0x1000).empty());
    EXPECT_TRUE(read_overlay_menu_table(menu_words_image(0xFFFFFFF8, {1, 2}), 0xFFFFFFF8).size() == 1);
}

TEST(OverlayMenuPage, NeedsItsLinkShapeFocusAndPendingFocusWords) {
    std::vector<uint32_t> words(33);
    for (uint32_t k = 0; k < 33; ++k) words[k] = 0x1000 + k;
    const auto page = read_menu_page(menu_words_image(0x2000, words), 0x2000);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->words[0], 0x1000u);
    EXPECT_EQ(page->words[13], 0x100Du);
    EXPECT_EQ(page->link, 0x100Eu);
    EXPECT_EQ(page->shape, 0x100Fu);
    EXPECT_EQ(page->focus, 0x1010u);
    EXPECT_EQ(page->slots[0], 0x1011u);
    EXPECT_EQ(page->slots[13], 0x101Eu);
    EXPECT_EQ(page->pending_focus, 0x1020u);
    EXPECT_EQ(page->address, 0x2000u);
    // 32 words: the pending focus is missing.
    words.pop_back();
    EXPECT_FALSE(read_menu_page(menu_words_image(0x2000, words), 0x2000));
    // Page words before the section read 0 while the required ones are there.
    std::vector<uint32_t> tail(words.begin() + 2, words.end());
    tail.push_back(0x55);
    const auto cut = read_menu_page(menu_words_image(0x2008, tail), 0x2000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->words[0], 0u);
    EXPECT_EQ(cut->words[2], 0x1002u);
    EXPECT_EQ(cut->pending_focus, 0x55u);
    // Slot words in a hole between two sections read 0.
    std::vector<uint32_t> all(33);
    for (uint32_t k = 0; k < 33; ++k) all[k] = 0x1000 + k;
    const std::vector<uint32_t> head(all.begin(), all.begin() + 17), rest(all.begin() + 20, all.end());
    const OverlayImage holed =
        menu_image_of({{0x2000, testing::word_bytes(head), 1}, {0x2000 + 4 * 20, testing::word_bytes(rest), 1}});
    const auto hole = read_menu_page(holed, 0x2000);
    ASSERT_TRUE(hole);
    EXPECT_EQ(hole->slots[0], 0u);
    EXPECT_EQ(hole->slots[2], 0u);
    EXPECT_EQ(hole->slots[3], 0x1014u);
}

TEST(OverlayMenuGraph, ListWidgetsByTheirFirstTwoWords) {
    struct Case {
        std::vector<uint32_t> words;
        bool list;
    };
    const Case cases[] = {
        {{0x28E600, 0}, true},       {{0x28E600}, true},  {{0, 0x28EBD0}, true},
        {{0, 0x28EBD1}, false},      {{0}, false},        {{0x28E604, 0x28EBD0}, false},
        {{0x1, 0x28EBD0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay_is_list_widget(menu_words_image(0x3000, c.words), 0x3000), c.list) << c.words.size();
}

// What the walk must find, written out from the fixture's layout: every page
// reached (the main page, its link and the list's two page entries), every
// widget named by those pages or as a list's neighbour, the list's table.
std::map<uint32_t, uint32_t> expected_graph_pairs(uint32_t shift) {
    std::map<uint32_t, uint32_t> out;
    for (uint32_t a : {G::kMainPage, G::kLinkedPage, G::kEntryPage, G::kList, G::kListTable, G::kTextPanel, G::kGrid,
                       G::kBackClose, G::kEntryWidget})
        out[a] = a + shift;
    return out;
}

std::map<uint32_t, uint32_t> expected_graph_handlers(uint32_t routine_shift) {
    std::map<uint32_t, uint32_t> out;
    for (uint32_t h : {0x28E600u, 0x28EBD0u, 0x28DD10u, 0x28DD18u, 0x28D788u, 0x28DD30u, 0x28DD20u, 0x28F260u,
                       0x291350u, 0x28F1B0u, 0x2921D0u, 0x295310u, 0x295960u})
        out[h + routine_shift] = h;
    return out;
}

TEST(OverlayMenuGraph, TheMovedGraphGivesTheLayoutsAddresses) {
    const OverlayImage ref = menu_graph_image({});
    for (const uint32_t shift : {0u, 0x80u, 0x4000u}) {
        const OverlayImage moved = menu_graph_image({shift, 0x1000});
        const auto m = match_menu_graph(ref, moved, {{G::kMainPage, G::kMainPage + shift}});
        EXPECT_EQ(m.pairs, expected_graph_pairs(shift)) << shift;
        EXPECT_EQ(m.handlers, expected_graph_handlers(0x1000)) << shift;
    }
    // Against itself every address is its own.
    const auto same = match_menu_graph(ref, ref, {{G::kMainPage, G::kMainPage}});
    EXPECT_EQ(same.pairs, expected_graph_pairs(0));
    EXPECT_EQ(same.handlers, expected_graph_handlers(0));
    // A root whose loaded side is 0 or unreadable, or an empty root list, finds nothing.
    EXPECT_EQ(match_menu_graph(ref, ref, {{G::kMainPage, 0}}), MenuGraphMatch{});
    EXPECT_EQ(match_menu_graph(ref, ref, {{G::kMainPage, 0x10}}), MenuGraphMatch{});
    EXPECT_EQ(match_menu_graph(ref, ref, {}), MenuGraphMatch{});
}

TEST(OverlayMenuGraph, PagesWithOtherShapesOrSlotsAndTablesOfOtherLengthsAreNotMatched) {
    const OverlayImage ref = menu_graph_image({});
    const uint32_t shift = 0x80;
    // The linked page's slot 0 used in the loaded overlay only: neither it nor
    // its widgets (the back-and-close widget comes in through the main page).
    {
        auto words = testing::menu_graph_words({shift, 0});
        words[G::kLinkedPage + shift + 68] = G::kGrid + shift;
        const OverlayImage moved = menu_words_image_of(words);
        const auto m = match_menu_graph(ref, moved, {{G::kLinkedPage, G::kLinkedPage + shift}});
        EXPECT_TRUE(m.pairs.empty());
        const auto from_main = match_menu_graph(ref, moved, {{G::kMainPage, G::kMainPage + shift}});
        auto want = expected_graph_pairs(shift);
        want.erase(G::kLinkedPage);
        EXPECT_EQ(from_main.pairs, want);
    }
    // Another shape.
    {
        auto words = testing::menu_graph_words({shift, 0});
        words[G::kMainPage + shift + 60] = 3;
        EXPECT_TRUE(match_menu_graph(ref, menu_words_image_of(words), {{G::kMainPage, G::kMainPage + shift}}).pairs.empty());
    }
    // The list's table one entry shorter: the table and its pages stay out,
    // its neighbours still come in; the linked page through the main page's link.
    {
        auto words = testing::menu_graph_words({shift, 0});
        words[G::kListTable + shift + 36] = 0;
        const auto m = match_menu_graph(ref, menu_words_image_of(words), {{G::kMainPage, G::kMainPage + shift}});
        auto want = expected_graph_pairs(shift);
        want.erase(G::kListTable);
        want.erase(G::kEntryPage);
        want.erase(G::kEntryWidget);
        EXPECT_EQ(m.pairs, want);
    }
}

TEST(OverlayMenuData, AnIdenticalOverlayKeepsBothMapsEmptyAndParseErrorsPassThrough) {
    const auto bytes = testing::overlay_file(testing::menu_graph_sections({}));
    const auto same = load_menu_data(bytes, bytes);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same->address_map.empty());
    EXPECT_TRUE(same->handler_map.empty());
    EXPECT_EQ(overlay_lookup(*same, G::kMainPage), G::kMainPage);
    EXPECT_EQ(overlay_handler(*same, 0x28E600), 0x28E600u);
    EXPECT_TRUE(read_menu_page(*same, G::kMainPage));

    const std::vector<uint8_t> junk = {1, 2, 3};
    const auto bad_level = load_menu_data(junk, bytes);
    ASSERT_FALSE(bad_level.ok());
    EXPECT_EQ(bad_level.error().message(), load_overlay_image(junk).error().message());
    EXPECT_FALSE(load_menu_data(bytes, junk).ok());
    // A moved overlay with no code to match: nothing placed, reads untranslated.
    const auto moved = load_menu_data(testing::overlay_file(testing::menu_graph_sections({0x80, 0x1000})), bytes);
    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(moved->address_map.empty());
    EXPECT_TRUE(moved->handler_map.empty());
}

TEST(OverlayMenuReaders, TableReadersKeepTheirUnreadableRules) {
    // u16 pairs: (hi << 16) | lo; an unreadable record ends the list.
    const OverlayImage pairs = menu_words_image(0x4000, {0xFFFF8001, 0x00020003});
    EXPECT_EQ(collect_overlay_u16_pairs(pairs, 0x4000, 0, 4),
              (std::vector<int32_t>{static_cast<int32_t>(0xFFFF8001u), 0x00020003}));
    EXPECT_EQ(collect_overlay_u16_pairs(pairs, 0x4000, 1, 4), (std::vector<int32_t>{0x00020003}));
    // A gap in the middle: two sections, the pair between them missing.
    const OverlayImage gap = menu_image_of({{0x4000, testing::word_bytes(std::vector<uint32_t>{1}), 1},
                                            {0x4008, testing::word_bytes(std::vector<uint32_t>{3}), 1}});
    EXPECT_EQ(collect_overlay_u16_pairs(gap, 0x4000, 0, 3), (std::vector<int32_t>{1}));

    // Column 10 (+6), rows 10 and 16, grouped column 10: unreadable fields
    // 0. Word k holds k + 1 in both halves, so the i16 at byte b is b / 4 + 1.
    std::vector<uint32_t> w(10);
    for (uint32_t k = 0; k < w.size(); ++k) w[k] = 0x00010001u * (k + 1);
    const OverlayImage rows = menu_words_image(0x5000, w);
    EXPECT_EQ(collect_overlay_column10(rows, 0x5000, 0, 5), (std::vector<int16_t>{2, 5, 7, 10, 0}));
    EXPECT_EQ(collect_overlay_column10(rows, 0x5000, 2, 3), (std::vector<int16_t>{7}));
    std::vector<OverlayRow10> r10 = {{9, 9, 9, 9, 9}};
    extend_overlay_rows10(r10, rows, 0x5000, 3, 5);
    EXPECT_EQ(r10, (std::vector<OverlayRow10>{{9, 9, 9, 9, 9}, {8, 9, 9, 10, 10}, {0, 0, 0, 0, 0}}));
    std::vector<int16_t> grouped;
    extend_overlay_grouped_column10(grouped, rows, {0x5000, 0x5002, 0x4FF0, 0x4000}, 0, 14);
    EXPECT_EQ(grouped, (std::vector<int16_t>{1, 3, 6, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<int16_t> late;
    extend_overlay_grouped_column10(late, rows, {0x4000, 0x4FC6, 0x4FB0, 0x4F92}, 5, 13);
    EXPECT_EQ(late, (std::vector<int16_t>{0, 1, 4, 6, 3, 6, 8, 3}));
    std::vector<OverlayRow16> r16;
    extend_overlay_rows16(r16, rows, 0x5000, 0, 3);
    ASSERT_EQ(r16.size(), 3u);
    EXPECT_EQ(r16[0].word, 0x00010001u);
    EXPECT_EQ(r16[0].values, (std::array<int16_t, 6>{2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(r16[2].word, 0x00090009u);
    EXPECT_EQ(r16[2].values, (std::array<int16_t, 6>{10, 10, 0, 0, 0, 0}));

    // Column 76: absent when any record cannot be read.
    const OverlayImage big = menu_image_of({{0x6000, std::vector<uint8_t>(76 * 2, 0x11), 1}});
    EXPECT_EQ(collect_overlay_column76(big, 0x6000, 56, 0, 2), (std::vector<int32_t>{0x1111, 0x1111}));
    EXPECT_FALSE(collect_overlay_column76(big, 0x6000, 56, 0, 3));
}

TEST(OverlayMenuReaders, TranslateSixAndEightLeaveWordsWithoutAnEntry) {
    OverlayImage image;
    image.address_map = {{1, 11}, {3, 33}};
    EXPECT_EQ(translate_six(image, {1, 2, 3, 4, 5, 1}), (std::array<uint32_t, 6>{11, 2, 33, 4, 5, 11}));
    EXPECT_EQ(translate_eight(image, {1, 3, 0, 0, 0, 0, 0, 1}), (std::array<uint32_t, 8>{11, 33, 0, 0, 0, 0, 0, 11}));
    image.handler_map = {{0x29, 0x28}};
    EXPECT_EQ(overlay_handler(image, 0x29), 0x28u);
    EXPECT_EQ(overlay_handler(image, 0x28), 0x28u);
}

}  // namespace
}  // namespace qz::formats
