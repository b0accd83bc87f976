/*
 * Describes a small graph of menu pages and widgets as 32-bit words keyed by memory address, then
 * turns those words into overlay sections. menu_graph_words writes through one MenuGraphPen, which
 * applies the address shifts, and the options choose which optional pages and widgets are
 * included. menu_graph_sections walks the finished map in address order and joins neighbouring
 * words into byte runs. A later write to an address replaces the earlier one, and the widget code
 * depends on that.
 */
#include "qz-formats/tests/support/menu_graph_writer.hpp"

namespace qz::formats::testing {

namespace {

using G = MenuGraphFixture;

// Every word's own address moves by o.shift; the three basic writers differ in what happens to the
// value. With a shift of 0x100, pointer(0x1000, 0x2000) stores 0x2100 at 0x1100, while plain would
// store 0x2000 there. Routine addresses move by routine_shift instead. A zero address stays zero
// under both shifts, so an absent link remains absent. The options are held by reference and have
// to outlive the pen.
struct MenuGraphPen {
    const MenuGraphOptions& o;
    std::map<uint32_t, uint32_t> words;
    void plain(uint32_t at, uint32_t value) { words[at + o.shift] = value; }
    void pointer(uint32_t at, uint32_t address) { words[at + o.shift] = address == 0 ? 0 : address + o.shift; }
    void routine(uint32_t at, uint32_t address) { words[at + o.shift] = address == 0 ? 0 : address + o.routine_shift; }

    void page(uint32_t at, uint32_t link, uint32_t focus, const std::vector<uint32_t>& slots) {
        for (uint32_t k = 0; k < 14; ++k) plain(at + 4 * k, 0x100 + k);  // page words
        pointer(at + 56, link);
        plain(at + 60, G::kPageShape);
        pointer(at + 64, focus);
        // All 14 slots are written: missing ones become 0, and any past the fourteenth are
        // dropped.
        for (uint32_t k = 0; k < 14; ++k) pointer(at + 68 + 4 * k, k < slots.size() ? slots[k] : 0);
        plain(at + 124, 0);
        plain(at + 128, 0);
    }
    void widget(uint32_t at, uint32_t update, uint32_t draw, uint32_t enter, uint32_t leave, uint32_t flags) {
        routine(at, update);
        routine(at + 4, draw);
        routine(at + 8, enter);
        routine(at + 12, leave);
        plain(at + 16, flags);
        plain(at + 20, 0);
        // Fills +48 to +76 with 0x10 to 0x80 as default values. A widget's own fields in that
        // range have to be written after this call, or these values would replace them.
        for (uint32_t k = 0; k < 8; ++k) plain(at + 48 + 4 * k, 0x10 * (k + 1));
    }
    void entry(uint32_t at, int16_t id, int16_t kind, uint32_t target, bool target_is_page) {
        // The id takes the low half and the kind the high half: id 3 with kind 9 gives 0x00090003.
        // The cast to 16 bits keeps a negative id from spreading its sign into the kind.
        words[at + o.shift] = static_cast<uint16_t>(id) | static_cast<uint32_t>(static_cast<uint16_t>(kind)) << 16;
        if (target_is_page) pointer(at + 4, target);
        else plain(at + 4, target);
        plain(at + 8, 0x00020001);
    }
};

}  // namespace

std::map<uint32_t, uint32_t> menu_graph_words(const MenuGraphOptions& o) {
    MenuGraphPen pen{o, {}};
    // The menu style and the check word.
    pen.plain(0x160270, G::kMenuColour);
    pen.plain(0x160274, 7);
    pen.plain(0x160278, 3);
    pen.plain(0x16027C, 0xFFFFFFFE);
    pen.plain(0x160318, 11);
    pen.plain(0x160328, 12);
    pen.plain(0x15F650, 1);
    // Without the main page the other pages and widgets are still written, and the linked page
    // still points at kMainPage.
    if (o.with_main_page) {
        std::vector<uint32_t> slots = {G::kList, G::kTextPanel, G::kGrid, G::kBackClose};
        if (o.with_map_widget) slots.push_back(G::kMapWidget);
        if (o.with_picture_viewer) slots.push_back(G::kPictureViewer);
        if (o.with_option_lists) {
            slots.push_back(MenuOptionListsFixture::kToggleList);
            slots.push_back(MenuOptionListsFixture::kOptionList);
        }
        if (o.with_hero_page) slots.push_back(MenuHeroPageFixture::kHeroPageWidget);
        pen.page(G::kMainPage, G::kLinkedPage, G::kList, slots);
    }
    if (o.with_map_widget) {
        pen.widget(G::kMapWidget, 0x28F868, 0, 0, 0, 0);
        pen.page(G::kMapPage, 0, G::kMapWidget, {G::kMapWidget});
    }
    if (o.with_picture_viewer) {
        // Its section (as the console keeps it, past 0x137B80), the source
        // flags (the selection), the size pair and no base key.
        pen.widget(G::kPictureViewer, 0x2937D0, 0x293D50, 0x2936E8, 0x293780, 0);
        // Stored as a plain value, so o.shift moves the field but not the address in it.
        pen.plain(G::kPictureViewer + 48, 0x137B80 + G::kViewerSection);
        pen.plain(G::kPictureViewer + 52, 0x2);
        pen.plain(G::kPictureViewer + 56, 512);
        pen.plain(G::kPictureViewer + 60, 256);
        pen.plain(G::kPictureViewer + 64, 0);
    }
    if (o.with_option_lists) {
        using L = MenuOptionListsFixture;
        // The toggle list's own entries are replaced on entry by the cheats
        // found; the option list's one entry: values, label, address.
        pen.widget(L::kToggleList, 0x294830, 0x294A38, 0x28DBE8, 0, 0);
        pen.plain(L::kToggleList + 52, 0);
        pen.plain(L::kToggleList + 56, 0);  // the cursor
        pen.plain(L::kToggleList + 60, 0);  // the input delay
        pen.widget(L::kOptionList, 0x294CC0, 0x294E68, 0, 0, 0);
        pen.pointer(L::kOptionList + 52, L::kOptionTable);
        pen.plain(L::kOptionList + 56, 0);
        for (const auto& [offset, value] : std::map<uint32_t, uint32_t>{
                 {0, 21010}, {4, 0x15EDDC}, {8, 21013}, {12, 21014}, {16, 0}, {20, 0}, {24, 0}})
            pen.plain(L::kOptionTable + offset, value);
    }
    if (o.with_hero_page)
        pen.widget(MenuHeroPageFixture::kHeroPageWidget, 0, MenuHeroPageFixture::kHeroPageDraw, 0, 0, 0);
    pen.page(G::kLinkedPage, G::kMainPage, G::kBackClose, {0, G::kBackClose});
    pen.page(G::kEntryPage, 0, G::kEntryWidget, {G::kEntryWidget});
    // The list: update 0x28E600, draw 0x28EBD0, its table at +52, neighbours
    // the text panel (+56) and the grid (+60).
    pen.widget(G::kList, 0x28E600, 0x28EBD0, 0x28DD10, 0x28DD18, 0);
    pen.pointer(G::kList + 52, G::kListTable);
    pen.pointer(G::kList + 56, G::kTextPanel);
    pen.pointer(G::kList + 60, G::kGrid);
    // Entries are 12 bytes apart. The first two lead to pages, so their targets move with the
    // shift; the last two carry plain numbers.
    pen.entry(G::kListTable, 1, 3, G::kLinkedPage, true);
    pen.entry(G::kListTable + 12, 2, 4, G::kEntryPage, true);
    pen.entry(G::kListTable + 24, 3, 9, 0x55, false);
    pen.entry(G::kListTable + 36, 4, 6, 0x66, false);
    pen.plain(G::kListTable + 48, 0);
    pen.widget(G::kTextPanel, 0x28D788, 0x28DD30, 0x28DD20, 0, 0);
    pen.widget(G::kGrid, 0x28F260, 0x291350, 0x28F1B0, 0, 2);
    pen.plain(G::kGrid + 64, G::kGridColumns);
    // This count comes from the options, while the loop below writes kGridColumns × kGridRows
    // records whatever it says.
    pen.plain(G::kGrid + 68, static_cast<uint32_t>(o.grid_rows));
    pen.pointer(G::kGrid + 72, G::kGridRowsAt);
    for (uint32_t k = 76; k <= 88; k += 4) pen.plain(G::kGrid + k, k);
    // Records are 10 bytes long, five 16-bit fields, of which the two words cover four: record 0
    // reads 0, 1, 2, the item, and record 1 reads 1, 2, 3, the item. The fifth field is left as a
    // gap that menu_graph_sections fills with zeros.
    for (uint32_t r = 0; r < G::kGridColumns * G::kGridRows; ++r) {
        pen.plain(G::kGridRowsAt + 10 * r, 0x00010000 * (r + 1) + r);
        pen.plain(G::kGridRowsAt + 10 * r + 4, uint32_t{o.grid_item} << 16 | (2 + r));
    }
    pen.plain(G::kGridRowsAt + 10 * G::kGridColumns * G::kGridRows - 2, 0);  // the last row's fifth field
    pen.widget(G::kBackClose, 0x2921D0, 0, 0, 0, 1);
    pen.widget(G::kEntryWidget, 0x295310, 0x295960, 0, 0, 0);
    return pen.words;
}

std::vector<OverlaySectionSpec> menu_graph_sections(const MenuGraphOptions& options) {
    std::vector<OverlaySectionSpec> sections;
    uint32_t end = 0;
    for (const auto& [at, w] : menu_graph_words(options)) {
        // The empty test has to come first, as back() needs a section. A gap of up to 0x100 bytes
        // is bridged: after a word at 0x15F650, one at 0x15F754 still joins, and one at 0x15F758
        // starts a new section.
        if (sections.empty() || at > end + 0x100) {
            sections.push_back({at, {}, 1});
            end = at;
        }
        auto& s = sections.back();
        // Addresses arrive in ascending order, so this only ever grows the data, and the bytes
        // skipped since the last word become zero.
        s.data.resize(at - s.address + 4, 0);
        for (uint32_t k = 0; k < 4; ++k) s.data[at - s.address + k] = static_cast<uint8_t>(w >> (8 * k));
        end = at + 4;
    }
    return sections;
}

}  // namespace qz::formats::testing
