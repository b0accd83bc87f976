/*
 * Fills the pause menu's lists and runs its description box, scripted text panel and picture
 * viewers, keeping their state in the widgets' payload words. The scripted text is a step machine
 * whose update and draw depend on one another: drawing measures the text and raises an end flag,
 * and the next update uses that flag to leave a scrolling step. A picture viewer first works out
 * which picture is wanted from its source flags, then moves towards it through two buffers,
 * replacing the one that is not being drawn. Entering a viewer resets that state, so it has to
 * happen before updates and draws are meaningful.
 */
#include "qz-game/src/menus/pause/pages.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "qz-formats/src/containers/global_sections.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

WidgetEntry* pages_widget(PauseMenu& menu, uint32_t widget, uint8_t kind) {
    const auto it = menu.widget_map.find(widget);
    return it == menu.widget_map.end() || it->second.kind != kind ? nullptr : &it->second;
}

// Null when the current page is unknown or its focus names no widget; the kind is left for the
// callers to check.
const WidgetEntry* pages_focus(const PauseMenu& menu) {
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) return nullptr;
    const auto w = menu.widget_map.find(page->second.focus);
    return w == menu.widget_map.end() ? nullptr : &w->second;
}

// An index outside the bytes counts as not set, so callers can pass values straight from table
// cells.
bool pages_byte_set(std::span<const uint8_t> bytes, int64_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < bytes.size() && bytes[static_cast<size_t>(index)] != 0;
}

// ---- the scripted text's steps

// What a step that starts a text shows: a single message or a list key, the
// label's caption and the step's timer.
struct ScriptStart {
    // Decides how `text` is read: as a message id when true, else as a key into the menu's
    // panel_texts.
    bool single = false;
    uint32_t text = 0;
    uint32_t label = 0;
    // Counted down by 1 per update, or by 2 with the shoulder buttons held, so 180 lasts 180 or 90
    // updates.
    int32_t timer = 0;
};

// The start made on leaving `step` for the next one, when that step starts a
// text.
std::optional<ScriptStart> script_start_after(int32_t step) {
    // The case is the step being left, not the one entered. Leaving 3 shows a single message
    // during step 4; leaving 4 starts a list that waits in step 5, scrolls in 6 and rests in 7.
    switch (step) {
        case 0: return ScriptStart{false, 0x1B9618, 20649, 180};
        case 3: return ScriptStart{true, 20693, 20692, 240};
        case 4: return ScriptStart{false, 0x1B96C8, 20694, 180};
        case 7: return ScriptStart{false, 0x1B9788, 20742, 240};
        case 10: return ScriptStart{true, 20791, 20790, 240};
        case 11: return ScriptStart{false, 0x1B9818, 20792, 180};
        case 14: return ScriptStart{true, 20803, 0, 240};
        case 15: return ScriptStart{false, 0x1B9830, 20804, 180};
        case 18: return ScriptStart{true, 20853, 0, 300};
        default: return std::nullopt;
    }
}

// Steps 3, 7, 10, 14 and 18 belong to none of these three groups: there a finished list stands
// still until the timer runs out.
bool script_waits(int32_t step) { return step == 1 || step == 5 || step == 8 || step == 12 || step == 16; }
bool script_scrolls(int32_t step) { return step == 2 || step == 6 || step == 9 || step == 13 || step == 17; }
bool script_shows_single(int32_t step) { return step == 4 || step == 11 || step == 15 || step == 19; }

// Font 0's lines, as the lists draw them.
constexpr int16_t kScriptLineHeight = 12;

// ---- the picture viewer

constexpr int32_t kPicNone = -1;

// The wanted picture of the sources that need no more than the menu, the
// game and the frame count; none ends the update unchanged.
struct PictureWish {
    bool end = false;        // end the update (nothing written but what is said)
    bool write = true;       // write the frames and the state back
    bool to_none = false;    // the switch state becomes -1
    bool from_none = false;  // -1 becomes 0
    // Held in 64 bits so that a base picture plus its offset cannot overflow; a negative value
    // means no picture is wanted.
    int64_t u = kPicNone;
};

// The flags are tested in a fixed order and the first source set wins. kSkillPoint is applied
// later by picture_update, and kKindTwo matters just for the fallback at the end.
PictureWish picture_wish(const PauseMenu& menu, const WidgetEntry& e, int64_t frames) {
    const uint32_t flags = e.payload[kPicSource];
    PictureWish w;
    if ((flags & picture_source::kFixed) != 0) {
        w.u = widget_word(e, kPicFixed);
        // A fixed picture of -1 skips the buffer switch, yet the frame count is still written.
        if (w.u == kPicNone) w.end = true;
        return w;
    }
    if ((flags & picture_source::kSelection) != 0) {
        w.u = std::bit_cast<int32_t>(menu.selection);
        return w;
    }
    if ((flags & picture_source::kCursor) != 0) {
        const std::optional<FocusedEntries> f = focused_entries(menu);
        w.u = f ? f->cursor : 0;
        return w;
    }
    if ((flags & picture_source::kSaveSlot) != 0) {
        const memcard::MemcardState& card = menu.saves_page.card;
        // Until the card's slot list is ready the viewer is switched off, and ending here leaves
        // the pictures in both buffers unchanged.
        if (!card_slot_list_ready(card)) {
            w.to_none = true;
            w.end = true;
            return w;
        }
        const WidgetEntry* focus = pages_focus(menu);
        // The slot is limited to 0 to 4, and without a focused widget slot 0 is used.
        const int32_t slot = focus == nullptr ? 0 : std::clamp(widget_word(*focus, kPicSlotWord), 0, 4);
        w.u = at(card.summaries, static_cast<size_t>(slot)).level;
        // A level of -1 switches the viewer off. Any other level lifts it from -1 to 0, from where
        // picture_switch can load again; without that lift it would stay off.
        if (w.u == kPicNone) w.to_none = true;
        else w.from_none = true;
        return w;
    }
    if ((flags & picture_source::kCellValue) != 0) {
        const std::optional<FocusedEntries> f = focused_entries(menu);
        // With no grid or icon column in focus nothing at all is written, so even the frame count
        // stands still.
        if (!f) {
            w.end = true;
            w.write = false;
            return w;
        }
        if (f->count <= 0 || f->entries->empty()) w.to_none = true;
        if (f->cursor >= 0 && static_cast<size_t>(f->cursor) < f->entries->size())
            w.u = std::bit_cast<uint16_t>((*f->entries)[static_cast<size_t>(f->cursor)][4]);
        // Read as unsigned, a cell of 0xFFFF is picture 65535 rather than -1, so it counts as
        // wanted and the picture count has to refuse it.
        return w;
    }
    if ((flags & picture_source::kTimer) != 0) {
        // As 5700 is 300 * 19, this cycles through pictures 0 to 18 with a change every 300
        // frames: frame 5699 gives 18, frame 5700 gives 19 - 19 = 0.
        w.u = frames / 300 - (frames / 5700) * 19;
        return w;
    }
    if ((flags & picture_source::kBase) != 0) {
        const auto base = menu.picture_bases.find(e.payload[kPicBaseKey]);
        w.u = 0;
        if (base != menu.picture_bases.end()) {
            const std::vector<int32_t>& offsets = base->second.offsets;
            // An entry value past the offsets uses offset 0, the base's first picture; a missing
            // base leaves picture 0.
            const int64_t offset = menu.entry_value < offsets.size() ? offsets[menu.entry_value] : 0;
            w.u = int64_t{base->second.first} + offset;
        }
        return w;
    }
    // The focused list's selected entry.
    w.u = 0;
    if (const WidgetEntry* list = focused_list_entry(menu)) {
        const int32_t cursor = widget_word(*list, 4);
        w.u = std::max(cursor, 0);
        // An entry of kind 2 shows picture 9 in place of the one numbered by its position.
        if ((flags & picture_source::kKindTwo) != 0 && static_cast<uint64_t>(w.u) < list->table.size() &&
            list->table[static_cast<size_t>(w.u)].kind == 2)
            w.u = 9;
    }
    return w;
}

// The switch between the two buffers towards the wanted picture u (none
// when negative); n pictures can be loaded.
void picture_switch(int32_t& state, int32_t& a, int32_t& b, int64_t u, int64_t n) {
    // States 0 and 1 show nothing, 2 and 3 show a, 4 to 6 show b. A new picture therefore goes
    // into b from state 2 and into a from state 4, never into the one on display. With a = 3 and b
    // = 7 in state 2, wanting 7 goes straight to 4, while wanting 5 sets b = 5 and passes through
    // 3 first.
    const bool wanted = u >= 0;
    switch (state) {
        case 0:
            if (wanted && u < n) {
                a = narrow<int32_t>(u);
                state = 1;
            }
            return;
        case 2:
        case 6:
            // State 6 becomes 2 and handles the wish in the same update, so arriving at a costs no
            // extra frame before the next change can begin.
            state = 2;
            if (!wanted || u == a) return;
            if (u == b) state = 4;
            else if (u < n) {
                b = narrow<int32_t>(u);
                state = 3;
            }
            return;
        case 4:
            if (!wanted || u == b) return;
            if (u == a) state = 2;
            else if (u < n) {
                a = narrow<int32_t>(u);
                state = 5;
            }
            return;
        case 1:
        case 3:
        // These states last one update and ignore the wish, so a change under way is finished
        // before another starts.
        case 5: ++state; return;
        // State -1 ends here and stays as it is; leaving it takes picture_enter or a wish with
        // from_none.
        default: return;
    }
}

// The smallest power of two at or above v, at least 128.
int64_t moves_power_of_two(int64_t v) {
    // For example 300 gives 512, and 0 or a negative size gives 128.
    int64_t p = 128;
    while (p < v) p *= 2;
    return p;
}

}  // namespace

// ---- list fillers and the description box

void enter_help_history(PauseMenu& menu, uint32_t widget, int32_t count, std::span<const uint8_t> history,
                        std::span<const int32_t> help_pairs) {
    // The count is limited to 150 before it is used to reserve and to index the history.
    const size_t n = static_cast<size_t>(std::clamp(count, 0, 150));
    WidgetEntry* e = pages_widget(menu, widget, 0);
    if (e == nullptr) return;
    std::vector<formats::MenuTableEntry> entries;
    entries.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        // The history is walked from its last counted byte to its first, so the table lists it in
        // reverse.
        const uint8_t m = at(history, n - 1 - k);
        formats::MenuTableEntry entry;
        // The id is the upper half of the pair: 0x12340005 gives 0x1234. Entries with id 0 are
        // dropped, so the table can be shorter than n.
        if (m < help_pairs.size()) entry.id = std::bit_cast<int16_t>(narrow<uint16_t>(std::bit_cast<uint32_t>(help_pairs[m]) >> 16));
        entry.kind = 1;
        if (entry.id != 0) entries.push_back(entry);
    }
    e->table = std::move(entries);
}

void enter_level_table(PauseMenu& menu, uint32_t widget, uint32_t level) {
    WidgetEntry* e = pages_widget(menu, widget, 0);
    if (e == nullptr) return;
    // Levels repeat the tables after 19, so level 21 uses table 2. A table that does not exist
    // empties the list.
    const size_t k = level % 19;
    e->table = k < menu.menu_tables.size() ? menu.menu_tables[k] : std::vector<formats::MenuTableEntry>{};
}

void enter_saves_table(PauseMenu& menu, uint32_t widget, uint32_t table) {
    WidgetEntry* e = pages_widget(menu, widget, 0);
    // Unlike the level table, a number past the tables leaves the list as it was.
    if (e == nullptr || table >= menu.saves_page.tables.size()) return;
    e->table = menu.saves_page.tables[table];
}

int32_t description_box_draw(PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return 1;
    const int32_t w = widget_width(it->second), h = widget_height(it->second);
    // Stays -1 without a focused list or with its cursor outside the table, which leads to the
    // same text as an entry whose target is -1.
    int32_t c = -1;
    if (const WidgetEntry* focus = focused_list_entry(menu)) {
        const int32_t cursor = widget_word(*focus, 4);
        if (cursor >= 0 && static_cast<size_t>(cursor) < focus->table.size())
            c = std::bit_cast<int32_t>(focus->table[static_cast<size_t>(cursor)].target);
    }
    const auto centred = [&](const HudText& text, int32_t y) {
        // The x is relative to the widget: w = 200 and a text 60 wide give 100 - 30 = 70.
        const int32_t x = w / 2 - hud_text_width(source, 0, text) / 2;
        push_menu_text(list, 0, x, y, kMenuTextColour, text);
    };
    if (c == -1) {
        centred(port_menu_text(source, kDescriptionNoneId), h / 2 - 8);
        return 2;
    }
    std::array<uint32_t, 2> pair{};
    // Targets below -1 are raised to 0 and use the first pair. Past the last pair both ids stay 0.
    if (const auto k = static_cast<size_t>(std::max(c, 0)); k < menu.level_texts.size()) pair = menu.level_texts[k];
    // The two texts sit around the thirds of the height: h = 90 puts them at y = 22 and y = 52.
    centred(port_menu_text(source, std::bit_cast<int32_t>(pair[0])), h / 3 - 8);
    centred(port_menu_text(source, std::bit_cast<int32_t>(pair[1])), 2 * h / 3 - 8);
    return 2;
}

// ---- the scripted text panel

bool scripted_text_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input) {
    // When opened_in_35 is set, back and close are ignored unless the whole unlock combination is
    // held.
    if (menu.opened_in_35 == 0 || (input.held & kScriptUnlockCombo) == kScriptUnlockCombo) {
        if (menu_back_or_close(menu, input, false, 0)) return true;
    }
    WidgetEntry* e = pages_widget(menu, widget, 11);
    if (e == nullptr) return false;
    auto& q = e->payload;
    int32_t step = widget_word(*e, kScriptStep);
    int32_t scroll = widget_word(*e, kScriptScroll);
    const bool fast = (input.held & kPadShoulders) == kPadShoulders;
    // The timer stops at 0 rather than going negative, which the tests for exactly 0 below depend
    // on.
    int32_t timer = std::max(strict_sub(widget_word(*e, kScriptTimer), fast ? 2 : 1), 0);
    // Scroll is kept in sixteenths of a pixel, so 10 per update moves the text 10 pixels in 16
    // updates. It uses the step as it was before this update advances it.
    if (script_scrolls(step)) scroll = strict_add(scroll, fast ? 20 : 10);
    bool end_reached = (q[kScriptEndReached] & 0xFFu) != 0;

    const int32_t before = step;
    if (step == 0 || ((step == 3 || step == 4 || step == 7 || step == 10 || step == 11 || step == 14 ||
                       step == 15 || step == 18) &&
                      timer == 0)) {
        ++step;
    } else if (script_waits(step) && timer == 0) {
        ++step;
        // Drawing can raise the flag while the list is still waiting, or have left it up from the
        // previous list. Clearing it here makes the scrolling step depend on a fresh measurement.
        end_reached = false;
    } else if (script_scrolls(step) && end_reached) {
        ++step;
        // The finished list rests for 180 before the next start, which sets its own timer.
        timer = 180;
    }
    if (step != before) {
        if (const std::optional<ScriptStart> start = script_start_after(before)) {
            q[kScriptSingle] = start->single ? 1 : 0;
            q[kScriptText] = start->text;
            scroll = 0;
            timer = start->timer;
            // The caption goes into a separate label widget; if that is absent or not of kind 1
            // the script goes on without it.
            if (WidgetEntry* label = pages_widget(menu, menu.script_label, 1)) label->payload[kPanelIdTable] = start->label;
        }
    }
    set_widget_word(*e, kScriptScroll, scroll);
    set_widget_word(*e, kScriptTimer, timer);
    set_widget_word(*e, kScriptStep, step);
    // The flag occupies the low byte alone, and the upper 24 bits are carried over.
    q[kScriptEndReached] = (q[kScriptEndReached] & ~0xFFu) | (end_reached ? 1u : 0u);
    // The panel asks to close by itself when the last message's timer has run out and opened_in_35
    // is set. Otherwise it stays at step 19.
    return step == 19 && timer == 0 && menu.opened_in_35 != 0;
}

// Drawing also changes state: it raises the end flag in the payload. A scrolling step cannot end
// unless this has run since the flag was cleared.
int32_t scripted_text_draw(PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    WidgetEntry* e = pages_widget(menu, widget, 11);
    if (e == nullptr) return 1;
    auto& q = e->payload;
    const int32_t step = widget_word(*e, kScriptStep);
    const int32_t x = widget_x(*e), y = widget_y(*e), w = widget_width(*e), h = widget_height(*e);
    const int32_t s = widget_word(*e, kScriptScroll);
    const bool single = q[kScriptSingle] != 0;
    std::vector<uint32_t> ids;
    // Formed in 64 bits: a long list scrolled far runs past what a text
    // box holds (such a text lies far outside the panel and is not pushed).
    int64_t Y = 0;
    if (step >= 1 && step <= 18 && !script_shows_single(step)) {
        if (single) {
            ids.push_back(q[kScriptText]);
        } else if (const auto texts = menu.panel_texts.find(q[kScriptText]); texts != menu.panel_texts.end()) {
            ids = texts->second;
        }
        // Scroll is turned into whole pixels here: s = 160 moves the list up by 10.
        Y = int64_t{y} + 4 - s / 16;
    } else if (script_shows_single(step)) {
        if (q[kScriptSingle] == 1) ids.push_back(q[kScriptText]);
        Y = int64_t{y} + 32;
    } else {
        return 2;
    }
    for (const uint32_t id : ids) {
        const HudText text = port_menu_text(source, std::bit_cast<int32_t>(id));
        const bool placed = Y >= INT16_MIN && Y <= INT16_MAX;
        TextBox box;
        box.clip_top = narrow<int16_t>(strict_add(y, 4));
        box.clip_bottom = narrow<int16_t>(strict_sub(strict_add(y, h), 4));
        box.left = narrow<int16_t>(x);
        box.right = narrow<int16_t>(strict_add(x, w));
        box.x = narrow<int16_t>(strict_add(x, w / 2));
        box.y = placed ? static_cast<int16_t>(Y) : int16_t{0};
        box.line_height = kScriptLineHeight;
        box.flags = kTextBoxCentreX;
        // Wrapping works on a copy, so the layout below uses the box as set up while the height
        // comes from the copy.
        TextBox measured = box;
        wrap_text_lines(measured, text, -1, at(source.fonts, 0), true);
        hud_item::CaptionText c;
        c.text = text;
        c.layout = {box.clip_top, box.clip_bottom, box.left, box.right, box.x, box.y, 0, 0};
        c.size = box.line_height;
        c.style = box.flags;
        c.zero = (s / 16) % 16;
        c.colour = kMenuTextColour;
        c.font = 0;
        if (placed) list.emplace_back(HudItem{std::move(c)});
        // The height is added even for a text that was not pushed; otherwise the following texts
        // and the end test would be too high.
        Y += int64_t{measured.height} + 10;
    }
    // Y is now 10 below the last text. With y = 40 and h = 200 the flag rises once Y is under 216,
    // so a short list can raise it before it has scrolled at all.
    if (!script_shows_single(step) && Y + 24 < int64_t{y} + h) q[kScriptEndReached] |= 1u;
    return 2;
}

// ---- the picture viewers

uint32_t section_image_count(uint32_t key) {
    if (key == kDebugFontSection) return 900;
    const auto& sections = formats::global_sections();
    const auto first = std::find_if(sections.begin(), sections.end(),
                                    [key](const formats::GlobalSection& s) { return s.toc_offset == key; });
    // A key of no section gives 0 pictures, and picture_switch then loads nothing new.
    if (first == sections.end()) return 0;
    uint64_t count = first->count;
    // Sections whose tables follow one another directly count as one, at 8 bytes an entry: a table
    // at 0x100 with 4 entries is continued by one at 0x120. The sum is formed in 64 bits so it
    // cannot wrap into a false match.
    for (auto s = first; s + 1 != sections.end() && (s + 1)->toc_offset == uint64_t{s->toc_offset} + 8 * uint64_t{s->count};
         ++s)
        count += (s + 1)->count;
    return narrow<uint32_t>(count);
}

std::optional<FocusedEntries> focused_entries(const PauseMenu& menu) {
    const WidgetEntry* f = pages_focus(menu);
    if (f == nullptr) return std::nullopt;
    // The entries pointer refers to the widget's own cells and lasts only as long as they do. A
    // grid's count comes from a payload word and may differ from the number of cells, so index
    // against the vector's size.
    if (f->kind == kWidgetGrid) return FocusedEntries{&f->cells, widget_word(*f, 12), widget_word(*f, 13)};
    if (f->kind == kWidgetIconColumn)
        return FocusedEntries{&f->cells, widget_word(*f, 7), static_cast<int64_t>(f->cells.size())};
    return std::nullopt;
}

bool card_slot_list_ready(const memcard::MemcardState& card) {
    return card.status_code == 2 && card.card_step <= 2 && card.task_request < 0;
}

void picture_enter(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return;
    WidgetEntry& e = it->second;
    if (e.kind == 16) {
        set_widget_word(e, kPicSwitch, 0);
        // With both buffers at -1 no wanted picture matches one left from an earlier visit, so the
        // first has to be loaded anew.
        set_widget_word(e, kPicA, kPicNone);
        set_widget_word(e, kPicB, kPicNone);
        set_widget_word(e, kPicFrames, 0);
    } else if (e.kind == 17) {
        e.payload[0] = 0;
    }
}

void picture_update(PauseMenu& menu, uint32_t widget, const MenuGameView& game) {
    WidgetEntry* e = pages_widget(menu, widget, 16);
    if (e == nullptr) return;
    const int32_t frames = wrapping_add(widget_word(*e, kPicFrames), int32_t{1});
    PictureWish wish = picture_wish(menu, *e, frames);
    // This return precedes every write, so the increased frame count is discarded too.
    if (!wish.write) return;
    int32_t state = widget_word(*e, kPicSwitch);
    if (wish.to_none) state = kPicNone;
    else if (wish.from_none && state == kPicNone) state = 0;
    if (!wish.end) {
        if ((e->payload[kPicSource] & picture_source::kSkillPoint) != 0) {
            // Picture 30 stands in for a skill point whose byte is not set and for numbers above
            // 31. A negative wish is left alone so that it still means no picture.
            if (wish.u > 31) wish.u = 30;
            else if (wish.u >= 0 && !pages_byte_set(game.skill_points, wish.u)) wish.u = 30;
        }
        int32_t a = widget_word(*e, kPicA), b = widget_word(*e, kPicB);
        picture_switch(state, a, b, wish.u, section_image_count(e->payload[kPicSection]));
        set_widget_word(*e, kPicA, a);
        set_widget_word(*e, kPicB, b);
    }
    // State and frames are written even when the wish ended the update, which is how switching to
    // -1 takes effect.
    set_widget_word(*e, kPicSwitch, state);
    set_widget_word(*e, kPicFrames, frames);
}

int32_t picture_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game, MenuDrawList& list) {
    WidgetEntry* e = pages_widget(menu, widget, 16);
    if (e == nullptr) return 1;
    const int32_t state = widget_word(*e, kPicSwitch);
    if (state < 2) return 1;
    // In states 5 and 6 buffer a already holds the next picture's number, so b has to be drawn
    // until the state returns to 2.
    const int32_t picture = state >= 4 && state <= 6 ? widget_word(*e, kPicB) : widget_word(*e, kPicA);
    if ((e->payload[kPicSource] & picture_source::kCursor) != 0) {
        const std::optional<FocusedEntries> f = focused_entries(menu);
        // For this source the picture number is also the index of its cell. It is checked again
        // because the focus may have moved to a shorter list since the picture was chosen.
        if (!f || picture < 0 || static_cast<size_t>(picture) >= f->entries->size()) return 1;
        const formats::OverlayRow10& cell = (*f->entries)[static_cast<size_t>(picture)];
        const int64_t item = cell[3];
        // Cell word 2 selects the table: non-zero looks up the level flags up to item 127, zero
        // the owned items up to 36. Negative items count as not owned.
        const bool owned = cell[2] != 0 ? item <= 127 && pages_byte_set(game.level_flags, item)
                                        : item <= 36 && pages_byte_set(game.owned, item);
        if (!owned) return 1;
    }
    push_section_picture(list, e->payload[kPicSection], picture, {0, 0, widget_width(*e), widget_height(*e)},
                         {widget_word(*e, kPicSize), widget_word(*e, kPicSize + 1)}, kMenuPlainColour);
    return 16;
}

int32_t moves_picture_draw(PauseMenu& menu, uint32_t widget, MenuDrawList& list) {
    WidgetEntry* e = pages_widget(menu, widget, 17);
    // Nothing is drawn until word 0 has passed 3; picture_enter puts it back to 0.
    if (e == nullptr || widget_word(*e, 0) <= 3) return 0;
    const int64_t w = widget_width(*e), h = widget_height(*e);
    const int64_t W2 = moves_power_of_two(w);
    // The height is then halved until the area fits 131072, but not below 128. A widget of 512 by
    // 416 starts as 512 by 512 and ends as 512 by 256, giving X = 0 and Y = 80.
    int64_t H2 = moves_power_of_two(h);
    while (W2 * H2 > 131072 && H2 > 128) H2 = std::max<int64_t>(H2 / 2, 128);
    const int32_t X = narrow<int32_t>((w - W2) / 2), Y = narrow<int32_t>((h - H2) / 2);
    const int64_t first = menu.entry_value;
    push_section_picture(list, kHelpMovesSection, first, {X, Y, 256, 256}, {256, 256}, kMenuPlainColour);
    // The image is two pictures side by side, and the right half is stored 6 after the left: entry
    // value 2 draws pictures 2 and 8.
    push_section_picture(list, kHelpMovesSection, first + 6, {strict_add(X, 256), Y, 256, 256}, {256, 256},
                         kMenuPlainColour);
    return 8;
}

}  // namespace qz::game
