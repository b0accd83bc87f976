/*
 * Runs one frame of a freeze screen, the dialog that holds the game. freeze_mode_run takes the
 * screen out of its holder, steps it against the card or a card-less state, and passes the result
 * to freeze_effects_apply, which changes the play state. It then draws, and either returns the
 * next mode or puts the screen back. The steps that reach the card, the saves and the voice go
 * through the caller's FreezeRoutines.
 */
#include "qz-engine/src/menu_render/freeze.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::engine::menu_render {

namespace {

// The freeze step's answer for "no entry pose".
constexpr uint64_t kFreezeNoEntryPose = 2;
// The byte that starts the entry pose's 48-byte request.
constexpr uint8_t kFreezePoseRequest = 6;
// The race moby's state once its race is declined.
constexpr uint8_t kFreezeRaceDeclinedState = 3;

// The snapshot with the saved entry pose (when the play state holds one) and
// its request, stamped with the current tick and stored for the next tick.
void freeze_store_snapshot(gameplay::Play& play, game::HeroSnapshot snapshot) {
    // Without an entry pose the snapshot is stored as it came, and no request is queued.
    if (play.entry_pose) {
        freeze_pose_override(snapshot, *play.entry_pose);
        std::array<uint8_t, 48> request{};
        request[0] = kFreezePoseRequest;
        play.pose_requests.push_back(request);
    }
    play.game.game.hero_snapshot_cache.emplace(play.tick(), std::move(snapshot));
}

}  // namespace

// A race-quit screen also takes the race's HUD handle, time and stage as they are now; other kinds
// keep what freeze_screen_new gives them.
game::FreezeScreen freeze_record_for(const gameplay::Play& play, int32_t kind, int32_t argument, int32_t from) {
    game::FreezeScreen s = game::freeze_screen_new(kind, argument, from);
    if (kind == game::freeze_kind::kRaceQuit) {
        s.value = play.race_hud_handle;
        s.race_time = play.race_time;
        s.race_stage = play.race_stage;
    }
    return s;
}

// Fills a copy for drawing with the live race values, so the screen that is stepped and kept does
// not change. Kinds other than race quit are drawn as they are.
game::FreezeScreen freeze_record_drawn(const gameplay::Play& play, const game::FreezeScreen& screen) {
    game::FreezeScreen s = screen;
    if (s.kind != game::freeze_kind::kRaceQuit) return s;
    const game::BoardRaceState& race = play.game.tick.hero.equipment.board_race;
    s.race_position = race.race_rank;
    s.result_value = race.trick_score;
    s.stored_times = play.game.game.race_best;
    s.stored_values = play.game.game.race_record;
    s.level = game::wrapping_cast<int32_t>(play.level);
    s.race_time = play.race_time;
    s.race_stage = play.race_stage;
    return s;
}

// The first three values of `pose` are the position; the fourth is the heading and fills both
// heading fields. The copied vectors are cleared, and an override is added after those already in
// the snapshot.
void freeze_pose_override(game::HeroSnapshot& snapshot, const std::array<formats::Ps2Float, 4>& pose) {
    snapshot.posed = 1;
    snapshot.pose_position = {pose[0], pose[1], pose[2]};
    snapshot.pose_heading = {pose[3], pose[3]};
    snapshot.copied_vectors = {};
    snapshot.pose_mark = 1;
    game::HeroOverride state;
    state.kind = 0;
    state.byte_arg = 1;
    state.word_arg = 0;
    (void)game::hero_snapshot_add_override(snapshot, state);
}

// Applies the step's answers one by one. The tests are independent, so one result can trigger
// several of them, in the order written here.
void freeze_effects_apply(gameplay::Play& play, game::PauseMenu* menu, const game::FreezeStepResult& r,
                          uint64_t frame, FreezeRoutines& routines, std::string& out) {
    if (r.pause_kind == 1 && menu) menu->freeze_value = r.pause_value;
    if (r.race_over != 0) {
        const uint64_t tick = play.tick();
        // The tick before the current one, held at 0: tick 10 gives 9, and tick 0 stays 0 where an
        // unsigned subtraction would wrap.
        play.race_quit = {1, tick == 0 ? 0 : tick - 1, 2};
    }
    // An entry_pose of 2 skips the block. Both 0 and 1 store the snapshot, but 0 leaves the
    // finished counters alone.
    if (r.entry_pose != kFreezeNoEntryPose) {
        freeze_store_snapshot(play, game::hero_snapshot_build(play.game.tick.hero));
        if (r.hud_stop != 0) play.race_hud_handle = -1;
        // Two finished counters: another index is left alone.
        const bool counted = r.entry_pose != 0 && r.counter_index < play.finished_counters.size();
        if (counted) {
            uint32_t& counter = at(play.finished_counters, r.counter_index);
            counter = game::strict_add(counter, 1u);
        }
        // The resource counter's update: the HUD's item meter back (event 7).
        game::push_hud_event(play.game.game.hud_asks, game::HudCommand{game::hud_command::kUnhideItem});
        out += fmt::format(
            "menus: frame {}: Quit Race: HUD handle {} stopped, finished counter {}, update_resource_counter, "
            "HeroTeleport(entry pose)\n",
            frame, r.hud_stop != 0 ? fmt::format("{}", r.hud_value) : "none",
            counted ? fmt::format("{} + 1", r.counter_index) : "unchanged");
    }
    if (r.race_declined != 0) {
        play.race_stage = game::strict_sub(play.race_stage, int16_t{1});
        game::MobyArray& table = play.game.tick.mobys;
        // The moby index is optional and is checked against the table's present size before use;
        // when it does not fit, the stage still drops and the line is still logged.
        if (play.race_moby && *play.race_moby < table.size()) table[*play.race_moby].state = kFreezeRaceDeclinedState;
        out += fmt::format("menus: frame {}: Quit Race? no: the race stage \u2212 1, the race moby +0xbc = 3\n", frame);
    }
    if (r.quit != 0) {
        // Sets the low bit and keeps the others: 0x04 becomes 0x05.
        play.quit_flags |= 1;
        out += fmt::format("menus: frame {}: Quit? yes: 0x14095f |= 1\n", frame);
    }
    if (r.giant_quit != 0) {
        game::MobyArray& table = play.game.tick.mobys;
        if (play.giant_moby && *play.giant_moby < table.size()) {
            game::MobyRecord& giant = table[*play.giant_moby];
            giant.kept_in_grid = 0;
            giant.flags = static_cast<uint16_t>(giant.flags | 0x0001u);
        }
        game::HeroSnapshot snapshot = game::hero_snapshot_build(play.game.tick.hero);
        game::HeroOverride end_body;
        end_body.kind = 6;
        end_body.byte_arg = 0;
        end_body.word_arg = 4;
        (void)game::hero_snapshot_add_override(snapshot, end_body);
        // The kind 6 override is already in the snapshot here, so the entry pose's override, when
        // there is one, comes after it.
        freeze_store_snapshot(play, std::move(snapshot));
        out += fmt::format("menus: frame {}: Giant Zinko's Quit? yes: the body left, HeroTeleport(entry pose)\n", frame);
    }
    if (r.fade_present != 0 || r.video_present != 0)
        out += fmt::format(
            "menus: frame {}: the 60 Hz test: FadeToBlack {}, 0x16040c = {} (PAL only: no video mode switch on NTSC)\n",
            frame, r.fade_present != 0 ? fmt::format("{}", r.fade_value) : "none",
            r.video_present != 0 ? fmt::format("{}", r.video_mode) : "none");
    // The page is loaded with the card's image and saved_state is set before the level exit is
    // queued, so the exit is queued with the save already marked.
    if (r.save_now != 0) {
        routines.saves_page_load(routines.card_save_image().image);
        play.saved_state = 1;
        routines.queue_level_exit(play, 0);
    }
    if (r.queue_save != 0) routines.queue_save_request(play);
    if (r.stop_voice != 0) routines.stop_scene_voice();
}

// None means that the dialog stays open; a value is the mode to go to, 0 when there was no screen
// at all.
std::optional<uint8_t> freeze_mode_run(gameplay::Play& play, std::optional<game::FreezeScreen>& screen,
                                       game::PauseMenu* menu, uint32_t pressed, uint64_t frame,
                                       FreezeRoutines& routines, game::MenuDrawList& layers, std::string& out) {
    // Empties the caller's screen at once. It is put back at the end if the dialog is still open,
    // so a closed one needs no clearing.
    std::optional<game::FreezeScreen> taken = std::exchange(screen, std::nullopt);
    if (!taken) return uint8_t{0};
    std::optional<game::FreezeStepResult> on_card = routines.card_freeze_step(*taken, pressed, play.level);
    // When the card step gives no answer, the same screen is stepped against a fresh card-less
    // state that lives for this call alone.
    if (!on_card) {
        game::memcard::MemcardState fresh = game::memcard::memcard_state_new();
        on_card = game::freeze_screen_step(*taken, pressed, fresh, play.level);
    }
    const game::FreezeStepResult r = *on_card;
    // Applied before the record to draw is made, so that the picture shows the new values: a
    // declined race at stage 3 is drawn with stage 2.
    freeze_effects_apply(play, menu, r, frame, routines, out);
    // The card page is drawn before the dim layer is added, so the dim follows it in the list.
    if (taken->kind == game::freeze_kind::kCardDialog && menu) routines.draw_card_page(*menu, layers);
    layers.push_back(game::menus::menu_draw::Dim{kFreezeDimAlpha});
    const game::FreezeScreen drawn = freeze_record_drawn(play, *taken);
    // Drawing is offered to the card's routine first and falls back to the plain one when that
    // answers false. This also happens on the frame that closes the dialog.
    if (!routines.card_freeze_menu_step(drawn, frame)) routines.freeze_menu_step(drawn, frame);
    if (r.closed != 0) {
        out += fmt::format("menus: frame {}: the dialog closed: mode {}\n", frame, r.result);
        return gameplay::menu_mode_from_int(r.result);
    }
    screen = std::move(taken);
    return std::nullopt;
}

}  // namespace qz::engine::menu_render
