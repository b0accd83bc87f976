/*
 * Adds the port's options page to the pause menu's maps and keeps its choices in step with the
 * port's settings. Installation clones a page and a widget the menu already has, makes a new
 * choices widget, and links the page from the Options list and the saves page's lists. The choices
 * widget's payload is the shared state: one mask word per row and one byte per row for the current
 * choice. Callers name an option, and `kPortOptionRow` turns it into the row used for storage, so
 * the page must be installed before a sync has any effect.
 */
#include "qz-game/src/menus/pause/port/port_options.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr int16_t kPortLinkKind = 3;
constexpr int16_t kPortEntryText = -256;
constexpr int32_t kPortListText = -257;
constexpr int32_t kPortDescriptionText = -258;
constexpr int16_t kPortSubpageLinkText = 20258;
constexpr uint32_t kPortPageShape = 127;

WidgetEntry* port_widget(PauseMenu& menu, uint32_t key) {
    const auto w = menu.widget_map.find(key);
    return w == menu.widget_map.end() ? nullptr : &w->second;
}

// The kind is checked as well as the key, because the mask and value words have their meaning only
// in a kind 12 payload. The setters do nothing on null.
WidgetEntry* port_choices(PauseMenu& menu) {
    WidgetEntry* w = port_widget(menu, kPortChoicesWidget);
    return w != nullptr && w->kind == 12 ? w : nullptr;
}

formats::MenuTableEntry port_link_entry(uint32_t target) { return {target, kPortEntryText, kPortLinkKind, 0, 0}; }

}  // namespace

// The `option` fields and `kPortOptionRow` are inverses: the row at index 2 holds option 8, and
// entry 8 of that array is 2. Moving a row means changing both. The number of choices in a row is
// also the limit for its stored value.
const std::array<PortOptionRow, kPortOptionCount>& port_option_rows() {
    static const std::array<PortOptionRow, kPortOptionCount> rows = {{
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
    return rows;
}

PageEntry port_page_from_template(const PauseMenu& menu, uint32_t key, const PageEntry& page, uint32_t parent) {
    PageEntry p;
    p.words = page.words;
    p.slots = page.slots;
    // Only the first slot that holds a kind 1 widget is redirected to the port's list widget.
    for (uint32_t& slot : p.slots) {
        const auto w = menu.widget_map.find(slot);
        if (w != menu.widget_map.end() && w->second.kind == 1) {
            slot = kPortListWidget;
            break;
        }
    }
    // This comes after the loop so that the choices widget takes slot 3 whatever the loop put
    // there.
    p.slots[3] = kPortChoicesWidget;
    p.address = key;
    // The page's update reads `link` to find where Triangle leads, and acts only while its widget
    // has the focus.
    p.link = parent;
    p.shape = kPortPageShape;
    p.focus = kPortChoicesWidget;
    p.pending_focus = 0;
    return p;
}

bool install_port_options_page(PauseMenu& menu, const formats::OverlayImage& overlay) {
    // A second call stops here, so the Options list does not get a second link.
    if (menu.page_map.contains(kPortPage)) return true;
    const auto& a = menu.addresses.addresses;
    const auto template_page = menu.page_map.find(a[kMenuPortTemplate]);
    if (template_page == menu.page_map.end() || !menu.page_map.contains(a[kMenuOptionsPage])) return false;
    // The template is copied, and each check that can return false comes before the first change
    // to the menu.
    const PageEntry page = template_page->second;
    WidgetEntry* list = port_widget(menu, a[kMenuOptionsList]);
    if (list == nullptr || list->kind != 0) return false;
    const auto link = std::find_if(list->table.begin(), list->table.end(), [&](const formats::MenuTableEntry& e) {
        return e.kind == kPortLinkKind && e.target == a[kMenuOptionsInsertBefore];
    });
    // When no link to that target exists, `pos` is the table's size and the new entry goes at the
    // end.
    const auto pos = static_cast<size_t>(link - list->table.begin());
    const WidgetEntry* first = port_widget(menu, page.slots[0]);
    if (first == nullptr || first->kind != 1) return false;

    WidgetEntry port_list = *first;
    set_widget_word(port_list, kPanelIdTable, kPortListText);
    port_list.address = kPortListWidget;
    WidgetEntry choices;
    choices.kind = 12;
    choices.payload = {};
    // A mask of -1 allows every choice until a sync narrows it.
    for (size_t row = 0; row < kPortOptionCount; ++row) set_widget_word(choices, kPortMasksWord + row, -1);
    choices.address = kPortChoicesWidget;
    choices.on_update = kPortChoicesUpdate;
    choices.on_draw = kPortChoicesDraw;
    const PageEntry port_page = port_page_from_template(menu, kPortPage, page, a[kMenuOptionsPage]);

    // The description ids run parallel to the list's entries, so they need a new id at the same
    // position. With five entries and `pos` 2, the old ids 2 to 4 move to 3 to 5. An id that
    // cannot be read becomes 0.
    if (WidgetEntry* d = port_widget(menu, a[kMenuOptionsDescription]); d != nullptr && d->kind == 1) {
        const uint32_t base = d->payload[kPanelIdTable], stride = d->payload[kPanelIdStride];
        std::vector<uint32_t> texts;
        for (size_t i = 0; i < list->table.size(); ++i) {
            const uint32_t step = wrapping_mul(static_cast<uint32_t>(i), stride) & ~3u;
            texts.push_back(formats::overlay_u32(overlay, wrapping_add(base, step)).value_or(0));
        }
        texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(pos), std::bit_cast<uint32_t>(kPortDescriptionText));
        d->text_ids = std::move(texts);
    }
    // The list grows only after the ids were read, since that loop runs over its old size. The
    // widget map is added to later still, when the pointers into it are no longer used.
    list->table.insert(list->table.begin() + static_cast<std::ptrdiff_t>(pos), port_link_entry(kPortPage));
    menu.widget_map.insert_or_assign(kPortListWidget, std::move(port_list));
    menu.widget_map.insert_or_assign(kPortChoicesWidget, std::move(choices));
    menu.page_map.insert_or_assign(kPortPage, port_page);
    // The result stays true even when the second page cannot be installed.
    install_port_options_subpage(menu, a[kMenuSecondPortParent]);
    return true;
}

void install_port_options_subpage(PauseMenu& menu, uint32_t parent) {
    if (!menu.page_map.contains(parent)) return;
    auto& links = menu.saves_page.tables;
    const formats::MenuTableEntry* found = nullptr;
    for (const auto& list : links) {
        for (const formats::MenuTableEntry& e : list)
            if (e.kind == kPortLinkKind && e.id == kPortSubpageLinkText) {
                found = &e;
                break;
            }
        if (found != nullptr) break;
    }
    if (found == nullptr) return;
    // `found` points into one of the lists that grow below, so its target is read before any
    // `push_back`.
    const auto b = menu.page_map.find(found->target);
    if (b == menu.page_map.end()) return;
    const PageEntry sub = port_page_from_template(menu, kPortSubpage, b->second, parent);
    menu.page_map.insert_or_assign(kPortSubpage, sub);
    for (auto& list : links) {
        // A list that already has the link is left alone, which makes repeated calls harmless to
        // the lists.
        const bool linked = std::any_of(list.begin(), list.end(),
                                        [](const formats::MenuTableEntry& e) { return e.target == kPortSubpage; });
        if (!linked) list.push_back(port_link_entry(kPortSubpage));
    }
}

void port_option_set_mask(PauseMenu& menu, uint32_t option, int32_t mask) {
    WidgetEntry* w = port_choices(menu);
    if (w == nullptr) return;
    // Setting bit 0 keeps choice 0 open: a mask of 12 is stored as 13, which allows choices 0, 2
    // and 3.
    set_widget_word(*w, kPortMasksWord + at(kPortOptionRow, option), mask | 1);
}

std::optional<uint8_t> port_option_value(const PauseMenu& menu, uint32_t option) {
    const auto w = menu.widget_map.find(kPortChoicesWidget);
    if (w == menu.widget_map.end() || w->second.kind != 12) return std::nullopt;
    const size_t row = at(kPortOptionRow, option);
    // Four rows share a word, lowest byte first. Option 5 is row 6, so its value is in bits 16 to
    // 23 of the second value word.
    return static_cast<uint8_t>(w->second.payload[kPortValuesWord + row / 4] >> (8 * (row % 4)));
}

void port_option_choice_set(PauseMenu& menu, uint32_t option, uint32_t choice) {
    WidgetEntry* w = port_choices(menu);
    if (w == nullptr) return;
    const size_t row = at(kPortOptionRow, option);
    const auto count = static_cast<uint32_t>(port_option_rows()[row].choices.size());
    // A choice of 7 for a row of two becomes 1. The row's mask is not consulted here; it limits
    // only what a press of Cross can step to.
    const uint32_t value = std::min(choice, count - 1);
    uint32_t& word = w->payload[kPortValuesWord + row / 4];
    const uint32_t shift = 8 * static_cast<uint32_t>(row % 4);
    word = (word & ~(0xFFu << shift)) | value << shift;
}

// The results follow the order of the six choice texts in option 3's row, so the two must change
// together.
uint32_t port_resolution_choice(std::optional<uint32_t> height) {
    if (!height) return 0;
    switch (*height) {
        case 416: return 1;
        case 720: return 2;
        case 1080: return 3;
        case 1440: return 4;
        case 2160: return 5;
        default: return 0;
    }
}

int32_t port_antialias_mask(const std::optional<std::vector<uint32_t>>& sample_counts) {
    // Without a list the mask is 3 + 8 = 11. An empty list is different and gives 3.
    const std::vector<uint32_t> counts = sample_counts.value_or(std::vector<uint32_t>{1, 4});
    int32_t mask = 3;
    const auto has = [&](uint32_t n) { return std::find(counts.begin(), counts.end(), n) != counts.end(); };
    if (has(2)) mask |= 4;
    if (has(4)) mask |= 8;
    if (has(8)) mask |= 16;
    return mask;
}

void sync_port_options(PauseMenu& menu, const PortOptionSettings& settings) {
    // Option 3 ignores its element of `choices` and takes its value from the height.
    for (uint32_t o = 0; o < kPortOptionCount; ++o)
        port_option_choice_set(menu, o, o == 3 ? port_resolution_choice(settings.resolution_height) : settings.choices[o]);
    // Option 0's row has three choices, and mask 3 keeps Cross from reaching the last of them.
    port_option_set_mask(menu, 0, 3);
    port_option_set_mask(menu, 1, port_antialias_mask(settings.sample_counts));
}

}  // namespace qz::game
