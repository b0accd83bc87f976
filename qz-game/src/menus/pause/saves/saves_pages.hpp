// The save, load and new-game pages: each is one slot-list widget over the
// five card slots. A page turns the pad into a cursor row, asks through a
// dialog page before it writes over a used slot, hands the card work to the
// memory-card task as a request, waits for it, and updates the slot's
// summary. Beside them the slot list's drawing, the challenge-mode reset
// (the inventory kept, the completion count one up) and the return to the
// save template.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

// The routines' console addresses, as the widget hubs call them.
inline constexpr uint32_t kSavePageStep = 0x296FC0;
inline constexpr uint32_t kLoadPageStep = 0x296990;
inline constexpr uint32_t kNewGamePageStep = 0x296CE0;
inline constexpr uint32_t kSlotListDraw = 0x2973E8;

inline constexpr int32_t kTextSaving = 20405;
inline constexpr int32_t kTextLoading = 20406;
inline constexpr int32_t kTextEmptySlot = 21015;
inline constexpr uint32_t kSlotFailedSave = 0x80;
inline constexpr uint32_t kSlotFailedLoad = 0x100;

// The three button masks the pages read: `pressed` closes, goes back and
// moves the load page's cursor; `nav` moves the other pages' cursors, or
// `repeat` when the widget navigates with the auto-repeat mask.
struct SavesInput {
    uint16_t pressed = 0;
    uint16_t nav = 0;
    uint16_t repeat = 0;
};

struct SavesHubResult {
    std::vector<uint8_t> sounds;  // 0 confirm, 1 cursor move
    std::optional<uint32_t> goto_page;
    std::optional<int32_t> start_level;
    bool loaded_game = false;
    bool new_game = false;
    friend bool operator==(const SavesHubResult&, const SavesHubResult&) = default;
};

// The slot-list widget's state, made from its widget entry on first use
// (its box's width and height).
SlotListWidget& slot_list_widget(PauseMenu& menu, uint32_t widget);

// 0 stay, 1 close the menu, -1 leave the page.
int32_t save_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                       SavesHubResult& out);
int32_t load_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                       SavesHubResult& out);
int32_t new_game_save_page_step(PauseMenu& menu, uint32_t widget, const SavesInput& input, StartState& game,
                                SavesHubResult& out);

// The five rows of a slot list; `longer` lengthens the rows by 9 pixels
// each. Returns 2.
int32_t draw_slot_list(PauseMenu& menu, uint32_t widget, const HudData& source, uint8_t longer, MenuDrawList& list);

// The texts of a slot's row: the play time "HH:MM" (hours capped at 99),
// the bolts capped at 9,999,999 with thousands separated by commas, the
// date "MM/DD/YY" from the clock's BCD bytes.
HudText slot_play_time_text(int32_t play_time);
HudText slot_bolts_text(int32_t bolts);
HudText slot_date_text(const memcard::ConsoleClock& date);

// A new game from the template that keeps the inventory: bolts, ammunition,
// the vendor slot list, the listed items' owned flags (ids 0 to 36), the
// item slots whose items are still owned, the levels' entry words, and the
// completion count one up.
void challenge_mode_reset(StartState& game, std::span<const int32_t> items,
                          const std::optional<std::vector<uint8_t>>& template_bytes);
// The game state's persistent part made anew from the template; without a
// template, or when it does not restore, the game state is kept.
void restore_from_save_template(StartState& game, const std::optional<std::vector<uint8_t>>& template_bytes);

// The saves routines the hubs call: the three page steps and the slot list's
// drawing; the widget's entry, leave, its own step and the ammunition count
// still do nothing (the drawing result 1).
class SavesPages final : public SavesPageRoutines {
public:
    SavesPages(StartState& game, const HudData& source) : game_(game), source_(source) {}
    void widget_enter(PauseMenu&, uint32_t) override {}
    void widget_leave(PauseMenu&, uint32_t) override {}
    bool step(uint32_t handler, PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView& game,
              PauseMenuOutput& out) override;
    int32_t draw(uint32_t handler, PauseMenu& menu, uint32_t widget, std::vector<int32_t>& item_pairs,
                 MenuDrawList& list) override;

private:
    StartState& game_;
    const HudData& source_;
};

}  // namespace qz::game
