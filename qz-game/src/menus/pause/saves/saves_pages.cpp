/*
 * Runs the save, load and new-game pages of the pause menu and draws the slot list they show. The
 * three steps share one frame routine, which starts work, waits for the card's task, and only then
 * reads the buttons. Work is handed over through the card record: a step fills in the slot and the
 * request, sets saves_busy, and a later step picks up the result. The cursor, the dialog answers
 * and the per-widget list records live in menu.saves_page, so they outlast a single step.
 * SavesPages maps handler numbers to these routines and copies their results into the menu's
 * output.
 */
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"

#include <algorithm>
#include <string>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

namespace {

enum class SavesPageKind : uint8_t { save, load, new_game };

// The close mask joins three buttons, 0x100, 0x400 and 0x800, and any one of them is enough.
constexpr uint16_t kSavesUp = 0x1000, kSavesDown = 0x4000, kSavesCross = 0x40, kSavesCircle = 0x20,
                   kSavesTriangle = 0x10, kSavesClose = 0xD00;
constexpr int32_t kSavesLastRow = memcard::kCardSlots - 1;
constexpr uint32_t kSlotBoxColour = 0x80303030;
constexpr int16_t kSlotArtGroup = wrapping_cast<int16_t>(kMenuArtSequence);
constexpr int16_t kSlotBoltGroup = 30031;

const PageEntry* saves_current_page(const PauseMenu& menu) {
    const auto it = menu.page_map.find(menu.current_page);
    return it == menu.page_map.end() ? nullptr : &it->second;
}

// 0 stands for no page to go back to, whether the current page is absent or has no link.
uint32_t saves_back_page(const PauseMenu& menu) {
    const PageEntry* page = saves_current_page(menu);
    return page == nullptr ? 0 : page->link;
}

memcard::SlotSummary& saves_summary(memcard::MemcardState& card, int32_t row) {
    return at(card.summaries, narrow<size_t>(row));
}

// The slot in the card record can lie outside the list, so callers test it here before they index
// the summaries.
bool saves_slot_has_summary(int32_t slot) { return slot >= 0 && slot <= kSavesLastRow; }

// Copies the figures the list shows out of the running game, so a slot can be brought up to date
// after a save without reading it back.
void saves_fill_summary(memcard::SlotSummary& s, const StartState& game) {
    s.level = game.current_level;
    s.bolts = game.bolts;
    s.challenge_count = game.bolt_doubling;
    s.play_time = game.entry_counter;
    s.date = game.misc_bytes_4;
}

// The whole save of the game state as it stands (empty when its sections
// cannot make a loadable file, so nothing is written over the slot).
void saves_write_whole(memcard::MemcardState& card, const StartState& game) {
    auto file = formats::write_save_file(save_file_from_records(save_level_records(game)), save_section_sizes(game));
    if (file.ok())
        card.whole_save_bytes = std::move(*file);
    else
        card.whole_save_bytes.clear();
}

void saves_request_whole_save(memcard::MemcardState& card) {
    // A request of -1 means none is waiting. One that is already waiting is not replaced.
    if (card.task_request != -1) return;
    card.task_request = memcard::kRequestWholeSave;
    card.task_request_arg = 0;
}

void save_page_work(PauseMenu& menu, const SlotListWidget& w, StartState& game) {
    SavesPagesRecord& r = menu.saves_page.pages;
    memcard::SaveProgress progress;
    progress.entries = r.level_entries_copy;
    progress.level_offsets = r.level_offsets_copy;
    progress.save_time = r.frame_save_time;
    progress.has_map_bits = 1;
    if (r.map_bits) progress.map_bits = *r.map_bits;
    memcard::memcard_prepare_whole_save(menu.saves_page.card, game, w.cursor_row, progress);
    // From here saves_busy makes the following steps wait for the task instead of reading buttons.
    r.saves_message = kTextSaving;
    r.saves_busy = 1;
}

// Prepares the new game in memory and then asks for it to be written to the chosen row. Variant 0
// starts from the template alone; any other variant goes through challenge_mode_reset, which
// carries part of the old game over.
void new_game_work(PauseMenu& menu, const SlotListWidget& w, StartState& game) {
    SavesPagesRecord& r = menu.saves_page.pages;
    memcard::MemcardState& card = menu.saves_page.card;
    const int32_t row = w.cursor_row;
    if (w.challenge_variant == 0) {
        // The restore replaces the whole game state, so the time stamp has to follow it, and the
        // file has to be built after both.
        restore_from_save_template(game, r.template_copy);
        game.misc_bytes_4 = r.frame_save_time;
        saves_write_whole(card, game);
        card.autosave_arg = 0;
        card.slot = row;
        // Level 0 stops the slot from counting as empty, which is -1, until the finished save
        // fills in the real summary.
        if (saves_slot_has_summary(row)) saves_summary(card, row).level = 0;
        card.bound = 1;
        saves_request_whole_save(card);
    } else {
        challenge_mode_reset(game, r.challenge_items, r.template_copy);
        game.misc_bytes_4 = r.frame_save_time;
        if (row >= 0) {
            card.slot = row;
            if (saves_slot_has_summary(row)) saves_summary(card, row).level = 0;
            saves_write_whole(card, game);
            card.autosave_arg = 0;
            saves_request_whole_save(card);
        }
    }
    r.saves_busy = 1;
    r.saves_message = kTextSaving;
}

// Every slot list on the dialog's page shows the row the dialog is about.
void saves_mark_dialog_rows(PauseMenu& menu, uint32_t dialog, int32_t row) {
    const auto page = menu.page_map.find(dialog);
    if (page == menu.page_map.end()) return;
    for (const uint32_t child : page->second.slots) {
        const auto e = menu.widget_map.find(child);
        // Slots holding 0, children without a widget and widgets that draw something else are
        // passed over, so no list record is created for them.
        if (child == 0 || e == menu.widget_map.end() || e->second.on_draw != kSlotListDraw) continue;
        slot_list_widget(menu, child).cursor_row = row;
    }
}

// Acts on Cross for the selected row. An empty slot needs no question, so save and new game set
// the action at once; a used slot opens a dialog first and remembers its row.
void saves_cross(SavesPageKind kind, PauseMenu& menu, SlotListWidget& w, int32_t row, SavesHubResult& out) {
    SavesPagesRecord& r = menu.saves_page.pages;
    memcard::MemcardState& card = menu.saves_page.card;
    const bool empty = saves_summary(card, row).level == -1;
    switch (kind) {
        case SavesPageKind::save:
            if (empty) {
                // This runs near the end of a step, so the next step is the one that finds action
                // 1 and does the work.
                w.action = 1;
                return;
            }
            r.dialog_kind = 0;
            menu.pending_page = r.overwrite_dialog;
            r.dialog_row = row;
            saves_mark_dialog_rows(menu, r.overwrite_dialog, row);
            return;
        case SavesPageKind::load:
            // Any negative level refuses the load silently, not just the -1 of an empty slot.
            if (saves_summary(card, row).level < 0) return;
            out.sounds.push_back(0);
            card.autosave_arg = 0;
            card.slot = row;
            // The request can be set directly because the frame routine reaches this point only
            // when no other request is waiting.
            card.task_request = memcard::kRequestLoad;
            card.task_request_arg = 0;
            r.saves_busy = 1;
            r.saves_message = kTextLoading;
            return;
        case SavesPageKind::new_game:
            if (empty) {
                w.action = 1;
                return;
            }
            if (w.challenge_variant == 0) {
                menu.pending_page = r.new_game_dialog;
                r.dialog_kind = 1;
            } else {
                menu.pending_page = r.challenge_dialog;
                r.dialog_kind = 2;
            }
            r.dialog_row = w.cursor_row;
            return;
    }
}

bool saves_dialog_says_yes(SavesPageKind kind, const SavesPagesRecord& r) {
    const auto found = r.dialog_answers.find(r.answered_dialog);
    // A dialog without a stored answer counts as answered no.
    const uint8_t answer = found == r.dialog_answers.end() ? 0 : found->second;
    if (kind == SavesPageKind::save) return r.answered_dialog == r.overwrite_dialog && answer == 1;
    // The new-game dialog takes any answer other than 0 as yes, while the other two take only 1.
    return (r.answered_dialog == r.new_game_dialog && answer != 0) ||
           (r.answered_dialog == r.challenge_dialog && answer == 1);
}

// One step of any of the three pages. It returns 1 to close the menu, -1 to close it from a page
// without a link, and 0 to stay. The order matters: pending work comes first, then the running
// task, then the buttons that leave, and the cursor last.
int32_t saves_page_frame(SavesPageKind kind, PauseMenu& menu, uint32_t widget, const SavesInput& in,
                         StartState& game, SavesHubResult& out) {
    SavesPagesRecord& r = menu.saves_page.pages;
    memcard::MemcardState& card = menu.saves_page.card;
    SlotListWidget& w = slot_list_widget(menu, widget);
    if (kind != SavesPageKind::load) {
        const PageEntry* page = saves_current_page(menu);
        // Save and new game run only while the widget has the page's focus. Without a page, only
        // widget 0 passes.
        if (page != nullptr ? page->focus != widget : widget != 0) return 0;
        // The dialog's answer counts only while the action is 0. The action becomes 2 further
        // down, so one yes starts the work once and not again on every frame.
        if (w.action == 0 && saves_dialog_says_yes(kind, r)) w.action = 1;
        if (w.action == 1) {
            if (kind == SavesPageKind::save)
                save_page_work(menu, w, game);
            else
                new_game_work(menu, w, game);
        }
        w.action = 2;
    }
    if (r.saves_busy != 0) {
        // A task state above 2 or a waiting request means the card is still at work, and the step
        // ends before any button is read.
        if (card.task_state > 2 || card.task_request != -1) return 0;
        r.saves_busy = 0;
        // A failed task marks the card record and sends the menu to its current page again. The
        // busy mark is already cleared, so the failure is handled once.
        if (card.status_code != 0) {
            card.card_flags |= kind == SavesPageKind::load ? kSlotFailedLoad : kSlotFailedSave;
            out.goto_page = menu.current_page;
            return 0;
        }
        if (kind == SavesPageKind::load) {
            card.bound = 1;
            out.loaded_game = true;
            out.start_level = game.current_level;
            out.new_game = false;
        } else {
            // Replaces the placeholder level of a new game, or the old figures of an overwritten
            // slot, with those of the game just saved.
            if (saves_slot_has_summary(card.slot)) saves_fill_summary(saves_summary(card, card.slot), game);
            if (kind == SavesPageKind::new_game) {
                out.start_level = game.current_level;
                out.new_game = true;
            }
        }
    }
    if ((in.pressed & kSavesClose) != 0 && r.no_close == 0) return 1;
    if ((in.pressed & kSavesTriangle) != 0) {
        // The page's link comes before closing, and no_close blocks only the closing. With a link
        // the step carries on, so the cursor can still move in the same frame.
        if (const uint32_t back = saves_back_page(menu); back != 0)
            menu.pending_page = back;
        else if (r.no_close == 0)
            return -1;
    }
    if (card.card_step != 1 && card.card_step != 16) {
        menu.pending_page = saves_back_page(menu);
        return 0;
    }
    // The list answers only when the card is idle and its type is 2, the same condition under
    // which draw_slot_list shows the contents.
    if (card.task_state > 2 || card.task_request != -1 || card.card_type != 2) return 0;
    uint16_t mask = kind == SavesPageKind::load ? in.pressed : in.nav;
    // This replaces the whole mask, so Cross and Circle repeat along with the directions.
    if (w.repeat_nav != 0) mask = in.repeat;
    const int32_t before = w.cursor_row;
    // The row comes from the shared cursor rather than the widget, so the pages keep a common
    // position. It stays between 0 and the last row without wrapping. With up and down together
    // the row stays put, except that row 0 moves to 1.
    int32_t row = r.saves_cursor;
    if ((mask & kSavesUp) != 0 && row > 0) --row;
    if ((mask & kSavesDown) != 0 && row < kSavesLastRow) ++row;
    r.saves_cursor = row;
    w.cursor_row = row;
    if ((mask & kSavesCross) != 0) {
        saves_cross(kind, menu, w, row, out);
    } else if (kind == SavesPageKind::new_game && (mask & kSavesCircle) != 0) {
        // Circle starts a new game without a slot: the card is unbound, two of its flags are
        // cleared, the template is restored, and no write is requested.
        card.bound = 0;
        card.card_flags &= ~uint32_t{0x6};
        restore_from_save_template(game, r.template_copy);
        out.start_level = game.current_level;
        out.new_game = true;
    }
    // The sound follows a real change of row, so pressing up on the first row is silent.
    if (w.cursor_row != before) out.sounds.push_back(1);
    return 0;
}

// Two decimal digits (more when the value needs them).
HudText saves_two_digits(int32_t v) {
    HudText t = push_number_text(v);
    // 7 becomes "07", while 123 and negative numbers stay as they are.
    if (v >= 0 && v < 10) t.insert(t.begin(), '0');
    return t;
}

// Writes one digit for each half of the byte, so 0x24 reads "24". A date byte with one decimal
// digit in each half therefore comes out as a decimal number.
void saves_push_hex_byte(HudText& t, uint8_t b) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    t.push_back(static_cast<uint8_t>(kDigits[b >> 4]));
    t.push_back(static_cast<uint8_t>(kDigits[b & 15]));
}

void saves_push_image(const HudData& source, MenuDrawList& list, int16_t group, int32_t image, int32_t x, int32_t y) {
    list.emplace_back(HudItem{hud_item::Sprite{hud_frame(source, group, image), x, y, 16, 16, 128, 0}});
}

}  // namespace

// Finds the widget's list record, or creates it on first use. The size is copied from the widget's
// rectangle only at creation, so a later change to the rectangle does not reach an existing
// record. A widget that is not in the map still gets a record, with the default size.
SlotListWidget& slot_list_widget(PauseMenu& menu, uint32_t widget) {
    auto& lists = menu.saves_page.pages.slot_lists;
    auto it = lists.find(widget);
    if (it != lists.end()) return it->second;
    SlotListWidget w;
    if (const auto e = menu.widget_map.find(widget); e != menu.widget_map.end()) {
        w.width = wrapping_cast<int32_t>(e->second.payload[kPayloadRect + 2]);
        w.height = wrapping_cast<int32_t>(e->second.payload[kPayloadRect + 3]);
    }
    return lists.emplace(widget, w).first->second;
}

int32_t save_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                       SavesHubResult& out) {
    return saves_page_frame(SavesPageKind::save, menu, widget, input, game, out);
}

int32_t load_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                       SavesHubResult& out) {
    return saves_page_frame(SavesPageKind::load, menu, widget, input, game, out);
}

int32_t new_game_save_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                                SavesHubResult& out) {
    return saves_page_frame(SavesPageKind::new_game, menu, widget, input, game, out);
}

// The time counts sixtieths of a second: 3600 to the minute and 216000 to the hour. A value of
// 1000000 gives 4 hours and 277 - 240 = 37 minutes, shown as "04:37".
HudText slot_play_time_text(int32_t play_time) {
    const int32_t hours = play_time / 216000;
    const int32_t minutes = strict_sub(play_time / 3600, strict_mul(hours, 60));
    // Only the displayed hours are capped, after the minutes were worked out, so 100 hours and 5
    // minutes shows as "99:05".
    HudText t = saves_two_digits(std::min(hours, 99));
    t.push_back(':');
    const HudText m = saves_two_digits(minutes);
    t.insert(t.end(), m.begin(), m.end());
    return t;
}

HudText slot_bolts_text(int32_t bolts) {
    const HudText digits = push_number_text(std::min(bolts, 9999999));
    // The sign is set aside so that it does not count as a digit when the commas are placed.
    const size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
    HudText t(digits.begin(), digits.begin() + narrow<std::ptrdiff_t>(sign));
    const size_t n = digits.size() - sign;
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits still to come form whole groups of three: 1234567
        // becomes "1,234,567". The test on i keeps a six-digit number from starting with one.
        if (i != 0 && (n - i) % 3 == 0) t.push_back(',');
        t.push_back(digits[sign + i]);
    }
    return t;
}

HudText slot_date_text(const memcard::ConsoleClock& date) {
    HudText t;
    saves_push_hex_byte(t, date[6]);
    t.push_back('/');
    saves_push_hex_byte(t, date[5]);
    t.push_back('/');
    saves_push_hex_byte(t, date[7]);
    return t;
}

// Draws a box for every slot and fills it in only when the card can be read. With longer at 0 the
// rows start at 4, 79, 154 and so on, 75 apart; each unit of longer adds 9.
int32_t draw_slot_list(PauseMenu& menu, uint32_t widget, const HudData& source, uint8_t longer, MenuDrawList& list) {
    const memcard::MemcardState& card = menu.saves_page.card;
    const SlotListWidget& w = slot_list_widget(menu, widget);
    // While a task runs, only the plain boxes appear. An idle card of another type still shows the
    // selection, but no contents.
    const bool idle = card.task_state < 3 && card.task_request == -1;
    const bool ready = idle && card.card_type == 2;
    const int32_t row_step = strict_add(75, strict_mul(9, int32_t{longer}));
    const int32_t right = strict_sub(w.width, 3);
    for (int32_t i = 0; i <= kSavesLastRow; ++i) {
        const int32_t y = strict_add(4, strict_mul(i, row_step));
        const bool selected = i == w.cursor_row;
        if (idle && selected) {
            // The second rectangle is 3 pixels smaller on every side, so the first remains visible
            // as a border around the row.
            list.emplace_back(menu_draw::FilledRect{0, y - 4, w.width, y + 52, kMenuSelectedColour});
            list.emplace_back(menu_draw::FilledRect{3, y - 1, right, y + 49, menu.saves_page.pages.row_colour});
        }
        list.emplace_back(menu_draw::FilledRect{3, y - 1, right, y + 49, kSlotBoxColour});
        if (!ready) continue;
        const memcard::SlotSummary& s = at(card.summaries, narrow<size_t>(i));
        // Only -1 is drawn as empty. A slot with the placeholder level 0 is drawn like a used one.
        if (s.level == -1) {
            const HudText empty = port_menu_text(source, kTextEmptySlot);
            const int32_t x = strict_sub(w.width / 2, hud_text_width(source, kHudFontCaption, empty) / 2);
            push_menu_text(list, kHudFontCaption, x, y + 16, kMenuTextColour, empty);
            continue;
        }
        const uint32_t colour = selected ? kMenuSelectedColour : kMenuTextColour;
        saves_push_image(source, list, kSlotArtGroup, 3, 4, y);
        push_menu_text(list, kHudFontCaption, 22, y, colour, slot_play_time_text(s.play_time));
        if (s.challenge_count != 0) {
            saves_push_image(source, list, kSlotArtGroup, 4, 78, y);
            push_menu_text(list, kHudFontCaption, 96, y, colour, push_number_text(std::min(s.challenge_count, 99)));
        }
        saves_push_image(source, list, kSlotBoltGroup, 15, 4, y + 16);
        push_menu_text(list, kHudFontCaption, 22, y + 16, colour, slot_bolts_text(s.bolts));
        saves_push_image(source, list, kSlotArtGroup, 2, 4, y + 32);
        push_menu_text(list, kHudFontCaption, 22, y + 32, colour, slot_date_text(s.date));
    }
    return 2;
}

void restore_from_save_template(StartState& game, const std::optional<std::vector<uint8_t>>& template_bytes) {
    if (!template_bytes) return;
    // The new state is built from the current game's section lists and moved in only when that
    // succeeds, so a missing or bad template leaves the game unchanged.
    auto fresh = game_state_from_save_template(game.global_sections, game.level_sections,
                                               formats::Bytes(template_bytes->data(), template_bytes->size()));
    if (fresh.ok()) game = std::move(*fresh);
}

void challenge_mode_reset(StartState& game, std::span<const int32_t> items,
                          const std::optional<std::vector<uint8_t>>& template_bytes) {
    // A full copy is needed because the restore overwrites everything; each value below is brought
    // back from it.
    const StartState old = game;
    restore_from_save_template(game, template_bytes);
    game.gold_weapon_flags = old.gold_weapon_flags;
    game.bolts = old.bolts;
    game.ammo = old.ammo;
    game.quick_select = old.quick_select;
    game.quick_select_aux = old.quick_select_aux;
    // Ids outside the item table are skipped. Items not on the list keep whatever the template
    // gave them.
    for (const int32_t id : items)
        if (id >= 0 && std::cmp_less(id, kProgressItems))
            at(game.owned_items, narrow<size_t>(id)) = at(old.owned_items, narrow<size_t>(id));
    // The old levels are indexed by the new count, so both states must have the same levels.
    for (size_t l = 0; l < game.levels.size(); ++l) game.levels[l].entry_word = old.levels[l].entry_word;
    for (size_t k = 0; k < game.new_item_slots.size(); ++k) {
        const auto item = wrapping_cast<uint32_t>(old.new_item_slots[k]);
        // This reads the ownership just restored, so it has to follow the item loop. A slot whose
        // item was not carried over becomes 0, and a negative entry turns into a huge number and
        // is dropped as well.
        const bool kept = item < kProgressItems && at(game.owned_items, item) != 0;
        game.new_item_slots[k] = kept ? old.new_item_slots[k] : 0;
    }
    if (old.end_flag_a != 0) {
        game.end_flag_a = old.end_flag_a;
        game.end_mode = 5;
    }
    // Tested second, so when both flags are set the mode ends as 8 and both flags are kept.
    if (old.end_flag_b != 0) {
        game.end_flag_b = old.end_flag_b;
        game.end_mode = 8;
    }
    game.reset_halfword = 0;
    // Counts up from the old value, since the restore has replaced the current one. The slot list
    // shows this number as the challenge count.
    game.bolt_doubling = strict_add(old.bolt_doubling, 1);
}

// Picks the step by handler number and adds its results to the output; fields without a result are
// left as they were. False means either an unknown handler or a step that wants the menu to stay
// open.
bool SavesPages::step(uint32_t handler, PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView&,
                      PauseMenuOutput& out) {
    const SavesInput in{input.pressed, input.repeat, input.repeat2};
    SavesHubResult result;
    int32_t answer = 0;
    switch (handler) {
        case kSavePageStep: answer = save_page_step(menu, widget, in, game_, result); break;
        case kLoadPageStep: answer = load_page_step(menu, widget, in, game_, result); break;
        case kNewGamePageStep: answer = new_game_save_page_step(menu, widget, in, game_, result); break;
        default: return false;
    }
    out.sound_events.insert(out.sound_events.end(), result.sounds.begin(), result.sounds.end());
    if (result.goto_page) out.saves_goto_page = result.goto_page;
    if (result.start_level) out.saves_start_level = result.start_level;
    if (result.loaded_game) out.saves_loaded_game = 1;
    if (result.new_game) out.saves_new_game = 1;
    // Leaving a page that has no page to go back to closes the menu.
    return answer != 0;
}

int32_t SavesPages::draw(uint32_t handler, PauseMenu& menu, uint32_t widget, std::vector<int32_t>&,
                         MenuDrawList& list) {
    // Any other handler gets 1 and draws nothing.
    if (handler != kSlotListDraw) return 1;
    return draw_slot_list(menu, widget, source_, 0, list);
}

}  // namespace qz::game
