#include "qz-game/src/menus/pause/port/port_options.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kPortLinkKind = 3;
constexpr int16_t kPortEntryText = -256;
constexpr int32_t kPortListText = -257;
constexpr int32_t kPortDescriptionText = -258;
constexpr int16_t kPortSubpageLinkText = 20258;

WidgetRecord* port_widget(PauseMenu& menu, uint32_t key) {
    const auto w = menu.widgets.find(key);
    return w == menu.widgets.end() ? nullptr : &w->second;
}

WidgetRecord* port_choices(PauseMenu& menu) {
    WidgetRecord* w = port_widget(menu, kPortChoicesWidget);
    return w != nullptr && w->kind == 12 ? w : nullptr;
}

}  // namespace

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

PageRecord port_page_from_template(const PauseMenu& menu, uint32_t key, const PageRecord& page, uint32_t parent) {
    PageRecord p;
    p.leading = page.leading;
    p.widgets = page.widgets;
    for (uint32_t& slot : p.widgets) {
        const auto w = menu.widgets.find(slot);
        if (w != menu.widgets.end() && w->second.kind == 1) {
            slot = kPortListWidget;
            break;
        }
    }
    p.widgets[3] = kPortChoicesWidget;
    p.key = key;
    p.parent = parent;
    p.fields = {127, kPortChoicesWidget};
    p.last = 0;
    return p;
}

bool install_port_options_page(PauseMenu& menu, const formats::OverlayImage& overlay) {
    if (menu.pages.contains(kPortPage)) return true;
    const auto& a = menu.addresses.addresses;
    const auto template_page = menu.pages.find(a[kMenuPortTemplate]);
    if (template_page == menu.pages.end() || !menu.pages.contains(a[kMenuOptionsPage])) return false;
    const PageRecord page = template_page->second;
    WidgetRecord* list = port_widget(menu, a[kMenuOptionsList]);
    if (list == nullptr || list->kind != 0) return false;
    const auto link = std::find_if(list->entries.begin(), list->entries.end(), [&](const ListEntry& e) {
        return e.kind == kPortLinkKind && e.target == a[kMenuOptionsInsertBefore];
    });
    const auto pos = static_cast<size_t>(link - list->entries.begin());
    const WidgetRecord* first = port_widget(menu, page.widgets[0]);
    if (first == nullptr || first->kind != 1) return false;

    WidgetRecord port_list = *first;
    port_list.text_table = kPortListText;
    port_list.key = kPortListWidget;
    WidgetRecord choices;
    choices.kind = 12;
    choices.choice_values.assign(kPortOptionCount, 0);
    choices.choice_masks.assign(kPortOptionCount, -1);
    choices.key = kPortChoicesWidget;
    choices.keys = {0x7F001000, 0x7F001004};
    const PageRecord port_page = port_page_from_template(menu, kPortPage, page, a[kMenuOptionsPage]);

    if (WidgetRecord* d = port_widget(menu, a[kMenuOptionsDescription]); d != nullptr && d->kind == 1) {
        const auto base = std::bit_cast<uint32_t>(d->text_table);
        std::vector<int32_t> texts;
        for (size_t i = 0; i < list->entries.size(); ++i) {
            const uint32_t step = wrapping_mul(static_cast<uint32_t>(i), d->stride) & ~3u;
            const uint32_t at_address = wrapping_add(base, step);
            texts.push_back(std::bit_cast<int32_t>(formats::overlay_u32(overlay, at_address).value_or(0)));
        }
        texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(pos), kPortDescriptionText);
        d->texts = std::move(texts);
    }
    list->entries.insert(list->entries.begin() + static_cast<std::ptrdiff_t>(pos),
                         ListEntry{kPortPage, kPortEntryText, kPortLinkKind, 0});
    menu.widgets.insert_or_assign(kPortListWidget, std::move(port_list));
    menu.widgets.insert_or_assign(kPortChoicesWidget, std::move(choices));
    menu.pages.insert_or_assign(kPortPage, port_page);
    install_port_options_subpage(menu, a[kMenuSecondPortParent]);
    return true;
}

void install_port_options_subpage(PauseMenu& menu, uint32_t parent) {
    if (!menu.pages.contains(parent)) return;
    const ListEntry* found = nullptr;
    for (const auto& links : menu.links) {
        for (const ListEntry& e : links)
            if (e.kind == kPortLinkKind && e.text_id == kPortSubpageLinkText) {
                found = &e;
                break;
            }
        if (found != nullptr) break;
    }
    if (found == nullptr) return;
    const auto b = menu.pages.find(found->target);
    if (b == menu.pages.end()) return;
    const PageRecord sub = port_page_from_template(menu, kPortSubpage, b->second, parent);
    menu.pages.insert_or_assign(kPortSubpage, sub);
    for (auto& links : menu.links) {
        const bool linked =
            std::any_of(links.begin(), links.end(), [](const ListEntry& e) { return e.target == kPortSubpage; });
        if (!linked) links.push_back(ListEntry{kPortSubpage, kPortEntryText, kPortLinkKind, 0});
    }
}

void port_option_set_mask(PauseMenu& menu, uint32_t option, int32_t mask) {
    WidgetRecord* w = port_choices(menu);
    if (w == nullptr) return;
    if (w->choice_masks.size() <= 8) w->choice_masks.resize(kPortOptionCount, -1);
    at(w->choice_masks, at(kPortOptionRow, option)) = mask | 1;
}

void port_option_choice_set(PauseMenu& menu, uint32_t option, uint32_t choice) {
    WidgetRecord* w = port_choices(menu);
    if (w == nullptr) return;
    const size_t row = at(kPortOptionRow, option);
    if (w->choice_values.size() <= row) return;
    const auto count = static_cast<uint32_t>(port_option_rows()[row].choices.size());
    w->choice_values[row] = narrow<uint8_t>(std::min(choice, count - 1));
}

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
    const std::vector<uint32_t> counts = sample_counts.value_or(std::vector<uint32_t>{1, 4});
    int32_t mask = 3;
    const auto has = [&](uint32_t n) { return std::find(counts.begin(), counts.end(), n) != counts.end(); };
    if (has(2)) mask |= 4;
    if (has(4)) mask |= 8;
    if (has(8)) mask |= 16;
    return mask;
}

void sync_port_options(PauseMenu& menu, const PortOptionSettings& settings) {
    for (uint32_t o = 0; o < kPortOptionCount; ++o)
        port_option_choice_set(menu, o, o == 3 ? port_resolution_choice(settings.resolution_height) : settings.choices[o]);
    port_option_set_mask(menu, 0, 3);
    port_option_set_mask(menu, 1, port_antialias_mask(settings.sample_counts));
}

}  // namespace qz::game
