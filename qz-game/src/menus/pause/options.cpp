/*
 * Every setting is reached through a console address that options_byte resolves to a byte, and the
 * two list widgets differ mainly in how they change and show that byte. An update runs once per
 * frame: it checks focus, gives back and close the first chance at the input, moves the cursor,
 * then acts on Cross. Drawing reads the same bytes again through the same lookup, so a change
 * shows at the next draw without any copy to refresh. The cheat list is built as ordinary toggle
 * entries whose addresses point at the cheat switches.
 */
#include "qz-game/src/menus/pause/options.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"

namespace qz::game {

namespace {

// The position here is the index into the options bytes, so reordering these addresses would
// attach settings to the wrong bytes.
constexpr std::array<uint32_t, 6> kOptionAddresses{0x15EDDC, 0x15EDE0, 0x15EDE4, 0x15EE1C, 0x15EE1D, 0x15EE40};

// Reads and writes share this lookup, so they cannot disagree about which byte an address names.
// With const bytes the result is a pointer to const, otherwise a writable one.
template <class Bytes>
auto* options_byte(Bytes& bytes, uint32_t address) {
    // The switches lie one byte apart: 0x15EDB3 is 3 past the base and gives cheat_switches[3].
    if (address >= kCheatSwitchAddress && address - kCheatSwitchAddress < bytes.cheat_switches.size())
        return &bytes.cheat_switches[address - kCheatSwitchAddress];
    if (address == kAudioSwitchAddress) return &bytes.audio_switch;
    for (size_t k = 0; k < kOptionAddresses.size(); ++k)
        if (kOptionAddresses[k] == address) return &bytes.options[k];
    // The cast gives the null the same pointer type as the other returns, which the deduced return
    // type requires.
    return static_cast<decltype(&bytes.audio_switch)>(nullptr);
}

// The kind must match because the meaning of the payload words and record words depends on it.
WidgetEntry* options_widget(PauseMenu& menu, uint32_t widget, uint8_t kind) {
    const auto it = menu.widget_map.find(widget);
    return it == menu.widget_map.end() || it->second.kind != kind ? nullptr : &it->second;
}

bool options_focused(const PauseMenu& menu, uint32_t widget) {
    const auto page = menu.page_map.find(menu.current_page);
    return page != menu.page_map.end() && page->second.focus == widget;
}

// Up with the cursor above the first entry, Down onto an entry whose label
// is not 0; true when the cursor moved.
bool options_move(std::vector<std::array<uint32_t, 6>>& records, uint32_t& cursor_word, size_t label,
                  uint16_t pressed) {
    // The stored word is read as signed, so 0xFFFFFFFF is -1. Working in 64 bits keeps i + 1 from
    // overflowing.
    const int64_t c = std::bit_cast<int32_t>(cursor_word);
    int64_t i = c;
    if ((pressed & kPadUp) != 0 && i > 0) i -= 1;
    // Up has already been applied, so with both pressed Down starts from the entry above and
    // normally returns to c, which counts as no move. An entry with label 0 stops Down, and from
    // -1 Down can reach entry 0.
    if ((pressed & kPadDown) != 0 && i + 1 >= 0 && std::cmp_less(i + 1, records.size()) &&
        at(at(records, static_cast<size_t>(i + 1)), label) != 0)
        i += 1;
    cursor_word = wrapping_cast<uint32_t>(i);
    return i != c;
}

// Null for a negative cursor or one past the records, as can happen when the list is empty or has
// been replaced by a shorter one.
const std::array<uint32_t, 6>* options_entry(const WidgetEntry& e, uint32_t cursor_word) {
    const int64_t c = std::bit_cast<int32_t>(cursor_word);
    return c >= 0 && std::cmp_less(c, e.records.size()) ? &e.records[static_cast<size_t>(c)] : nullptr;
}

// Each row's label at x = 12 and its value right-aligned 12 pixels in from
// the right edge, s = h / (n + 1) apart from y = s - 8.
template <class ValueText>
int32_t options_draw(const PauseMenu& menu, uint32_t widget, uint8_t kind, size_t label, size_t cursor_word,
                     const HudData& source, MenuDrawList& list, ValueText value_text) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kind) return 1;
    const WidgetEntry& e = it->second;
    if (e.records.empty()) return 2;
    const int64_t n = static_cast<int64_t>(e.records.size());
    // With h = 120 and five rows, s is 120 / 6 = 20 and the rows start at y = 12, 32, 52, 72 and
    // 92.
    const int64_t s = widget_height(e) / (n + 1);
    const int64_t w = widget_width(e);
    const int64_t cursor = widget_word(e, cursor_word);
    for (size_t i = 0; i < e.records.size(); ++i) {
        const std::array<uint32_t, 6>& r = e.records[i];
        const int32_t y = narrow<int32_t>(s - 8 + static_cast<int64_t>(i) * s);
        const HudText name = port_menu_text(source, std::bit_cast<int32_t>(r[label]));
        // The cursor is shown by the label's colour alone; the value keeps the plain colour.
        const uint32_t colour = std::cmp_equal(i, cursor) ? kMenuSelectedColour : kMenuTextColour;
        list.emplace_back(HudItem{hud_item::Text{name, 12, y, colour, 0}});
        const HudText value = port_menu_text(source, value_text(r));
        // The width is measured first because text is placed by its left edge: w = 200 and W = 40
        // give x = 148.
        const int64_t W = hud_text_width(source, kHudFontA, value);
        list.emplace_back(HudItem{hud_item::Text{value, narrow<int32_t>(w - W - 12), y, kMenuTextColour, 0}});
    }
    return 2;
}

}  // namespace

std::optional<uint8_t> read_setting_byte(const MenuSettingBytes& bytes, uint32_t address) {
    if (const uint8_t* b = options_byte(bytes, address)) return *b;
    return std::nullopt;
}

void write_setting_byte(MenuSettingBytes& bytes, uint32_t address, uint8_t value) {
    if (uint8_t* b = options_byte(bytes, address)) *b = value;
}

bool toggle_list_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuSettingBytes& bytes,
                        PauseMenuOutput& out) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return false;
    // The delay runs down before the focus test, so it also expires while another widget has the
    // focus. A delay of 3 swallows three calls and the fourth handles input.
    uint32_t& delay = at(it->second.payload, kToggleDelayWord);
    if (std::bit_cast<int32_t>(delay) > 0) {
        delay = wrapping_sub(delay, 1u);
        return false;
    }
    if (!options_focused(menu, widget)) return false;
    if (menu_back_or_close(menu, input, false, 0)) return true;
    // The entry is looked up again, with its kind checked, after menu_back_or_close has had the
    // menu by mutable reference.
    WidgetEntry* e = options_widget(menu, widget, kWidgetToggleList);
    if (e == nullptr) return false;
    uint32_t& cursor = at(e->payload, kToggleCursorWord);
    // The move comes before Cross, so pressing both in one frame toggles the entry just reached.
    const bool moved = options_move(e->records, cursor, kToggleLabel, input.pressed);
    if ((input.pressed & kPadCross) != 0) {
        out.sound_events.push_back(0);
        if (const std::array<uint32_t, 6>* r = options_entry(*e, cursor)) {
            // An entry with this flag leaves its byte alone; the press is merely counted under
            // unhandled_events.
            if (((*r)[kToggleFlags] & kToggleNoAction) != 0) {
                ++menu.unhandled_events[kEventCheatToggle];
            } else if ((*r)[kToggleAddress] != 0) {
                const std::optional<uint8_t> v = read_setting_byte(bytes, (*r)[kToggleAddress]);
                // A byte of 5 becomes 0, not 4 or 1, since any non-zero value counts as on.
                write_setting_byte(bytes, (*r)[kToggleAddress], !v || *v == 0 ? 1 : 0);
            }
        }
    }
    if (moved) out.sound_events.push_back(1);
    return false;
}

bool option_list_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuSettingBytes& bytes,
                        PauseMenuOutput& out) {
    if (!options_focused(menu, widget) || menu.widget_map.find(widget) == menu.widget_map.end()) return false;
    if (menu_back_or_close(menu, input, false, 0)) return true;
    WidgetEntry* e = options_widget(menu, widget, kWidgetOptionList);
    if (e == nullptr) return false;
    uint32_t& cursor = at(e->payload, kOptionCursorWord);
    if (options_move(e->records, cursor, kOptionLabel, input.pressed)) out.sound_events.push_back(1);
    const std::array<uint32_t, 6>* r = options_entry(*e, cursor);
    // Without a text for value 0 the entry has no values to step through, and Cross is ignored
    // without a sound.
    if (r == nullptr || (*r)[0] == 0) return false;
    // n counts the texts up to the first 0, so texts {a, b, 0, c} give n = 2 and the fourth is not
    // reached by stepping.
    uint32_t n = 1;
    while (n < 4 && (*r)[n] != 0) ++n;
    // With n = 3 a byte of 2 goes to 0, and an out-of-range 7 gives 8 % 3 = 2, so one press brings
    // it back into range.
    if ((input.pressed & kPadCross) != 0 && (*r)[kOptionAddress] != 0) {
        // An address of no byte steps nothing (its write would be ignored).
        if (const std::optional<uint8_t> v = read_setting_byte(bytes, (*r)[kOptionAddress]))
            write_setting_byte(bytes, (*r)[kOptionAddress], narrow<uint8_t>((uint32_t{*v} + 1) % n));
        out.sound_events.push_back(0);
    }
    return false;
}

int32_t toggle_list_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuSettingBytes& bytes,
                         MenuDrawList& list) {
    return options_draw(menu, widget, kWidgetToggleList, kToggleLabel, kToggleCursorWord, source, list,
                        [&](const std::array<uint32_t, 6>& r) {
                            // An address that names no byte shows the off text.
                            const std::optional<uint8_t> v = read_setting_byte(bytes, r[kToggleAddress]);
                            return std::bit_cast<int32_t>(v && *v != 0 ? r[kToggleOnText] : r[kToggleOffText]);
                        });
}

int32_t option_list_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuSettingBytes& bytes,
                         MenuDrawList& list) {
    return options_draw(menu, widget, kWidgetOptionList, kOptionLabel, kOptionCursorWord, source, list,
                        [&](const std::array<uint32_t, 6>& r) {
                            // Values 0 to 3 index the texts directly. Anything from 4 up must not,
                            // as word 4 is the label and word 5 the address, so it asks for text 0
                            // instead.
                            const uint8_t v = read_setting_byte(bytes, r[kOptionAddress]).value_or(0);
                            return v < 4 ? std::bit_cast<int32_t>(r[v]) : 0;
                        });
}

std::vector<CheatDescription> found_cheats(std::span<const CheatDescription> descriptions,
                                           const MenuSettingBytes& bytes) {
    std::vector<CheatDescription> out;
    for (const CheatDescription& d : descriptions)
        if (d.cheat < bytes.cheat_found.size() && bytes.cheat_found[d.cheat] != 0) out.push_back(d);
    return out;
}

std::vector<std::array<uint32_t, 6>> cheat_list_entries(std::span<const CheatDescription> found) {
    std::vector<std::array<uint32_t, 6>> out;
    // The word order is that of a toggle entry. Cheat 3 gets address 0x15EDB3, which options_byte
    // maps back to its switch, and flags of 0 let Cross flip it.
    for (const CheatDescription& d : found)
        out.push_back({std::bit_cast<uint32_t>(d.text), narrow<uint32_t>(kCheatSwitchAddress + d.cheat),
                       uint32_t{kCheatOnText}, uint32_t{kCheatOffText}, 0, 0});
    return out;
}

void enter_cheat_list(PauseMenu& menu, uint32_t widget, const MenuSettingBytes& bytes) {
    const std::vector<std::array<uint32_t, 6>> entries = cheat_list_entries(found_cheats(menu.cheat_descriptions, bytes));
    // The records are replaced whole but the cursor word is kept, so it may lie past a shorter
    // list; options_entry then yields no entry.
    if (WidgetEntry* e = options_widget(menu, widget, kWidgetToggleList)) e->records = entries;
}

}  // namespace qz::game
