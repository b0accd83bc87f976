// The freeze mode of the menus (mode 4): a freeze screen's record built over
// the mode it came from, and each run of the open screen: its step against
// the card (or a fresh card state), the effects of the step carried out on
// the play state in their fixed order (the pause value, the race ending,
// the entry pose, the declined race, the quit flag, the giant's quit, the
// 60 Hz test, the save from the card, the automatic save, the voice), the
// card dialog's page over the pause page, the darkening layer, the dialog's
// drawing and, when the dialog closed, the mode it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"

namespace qz::game {
struct PauseMenu;
}
namespace qz::engine::gameplay {
struct Play;
}

namespace qz::engine::menu_render {

// The darkening a freeze screen draws over the frozen frame.
inline constexpr int32_t kFreezeDimAlpha = 64;

// The freeze record for `kind` over the mode `from` (an integer mode): a
// race-quit prompt (kind 0) takes the race's HUD handle, time and stage from
// the play state.
game::FreezeScreen freeze_record_for(const gameplay::Play& play, int32_t kind, int32_t argument, int32_t from);

// The copy of a race screen (kind 0) that is drawn: the race fields of this
// frame filled in (the hero's finishing place and trick score from his race
// record, the best times and results of both races from the game state, the
// level, the race's time and stage from the play state); any other kind as
// it is.
game::FreezeScreen freeze_record_drawn(const gameplay::Play& play, const game::FreezeScreen& screen);

// What a freeze run calls beyond the play state.
class FreezeRoutines {
public:
    virtual ~FreezeRoutines() = default;
    // One step against the slot's card; none when the slot is empty.
    virtual std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                                   uint32_t level) = 0;
    virtual saves::CardSaveImage card_save_image() = 0;
    // The saves page takes the game from the card's image (none: nothing).
    virtual void saves_page_load(const std::optional<std::vector<uint8_t>>& image) = 0;
    virtual void queue_level_exit(gameplay::Play& play, int32_t value) = 0;
    // The automatic save of the level being played (slot 0, no target level).
    virtual void queue_save_request(gameplay::Play& play) = 0;
    // Releases the scene audio's voice (with an audio state).
    virtual void stop_scene_voice() = 0;
    // The pause menu's page drawn into `layers` with the card lent to it.
    virtual void draw_card_page(game::PauseMenu& menu, game::MenuDrawList& layers) = 0;
    // The dialog's drawing on the slot's card; false (nothing drawn) without one.
    virtual bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) = 0;
    // The dialog's drawing on a fresh card state.
    virtual void freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) = 0;
};

// The pose override: the snapshot places the hero at `pose` (x, y, z,
// heading) with his motion at rest, and asks for the state change
// {kind 0, argument 1, state 0}.
void freeze_pose_override(game::HeroSnapshot& snapshot, const std::array<formats::Ps2Float, 4>& pose);

// The step's effects on the play state (and the pause menu, when there is
// one), in their order; the lines they print are appended to `out`.
void freeze_effects_apply(gameplay::Play& play, game::PauseMenu* menu, const game::FreezeStepResult& r,
                          uint64_t frame, FreezeRoutines& routines, std::string& out);

// One run of the freeze mode with the frame's new presses. The screen is
// taken out of `screen` and put back unless its dialog closed. Answers the
// mode to enter (0 without a screen, else the closing result's mode) or none
// to stay in the freeze mode.
std::optional<uint8_t> freeze_mode_run(gameplay::Play& play, std::optional<game::FreezeScreen>& screen,
                                       game::PauseMenu* menu, uint32_t pressed, uint64_t frame,
                                       FreezeRoutines& routines, game::MenuDrawList& layers, std::string& out);

}  // namespace qz::engine::menu_render
