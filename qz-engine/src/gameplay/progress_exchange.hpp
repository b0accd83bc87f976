// The progress that outlives a level, kept in `StartState`, and the game
// logic's queues around the tick: the game writes the tick queued, the item
// gifts among them, the bolt count, and the cheat toggle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/start_state.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {

// The write as the log prints it: "Flag(5, 1)", "GoldBolt { level: 1, index: 2 }".
std::string game_write_text(const game::ProgressChange& write);
// One write applied to the progress record; a write whose index is out of
// range changes nothing.
void apply_game_write(game::StartState& state, const game::ProgressChange& write);

// Where the item gifts read the item tables: the data folder and the level
// start-up chose.
struct ItemTableSource {
    std::filesystem::path data_dir;
    uint32_t start_level = 0;
};

// The game state's mirrors of the progress record, rewritten from it: the
// acquired items, the 128 progress bytes, the gold-item flags, the gold-bolt
// count and flags, the per-level 16-byte blocks, the talk values and the
// planet flags.
void refresh_progress_snapshot(game::GameState& game, const game::StartState& state);

// Before the tick: the hero takes the per-item counts and the owned items of
// the start state, the game state's mirrors are refreshed and the help block
// takes the help logs.
void exchange_before_tick(const StartState& start, game::Play& play);
// After the tick: the hero's per-item counts go back to the start state when
// they differ; true when they did.
bool exchange_after_tick(StartState& start, const game::Play& play);

// Drains the game state's queued writes: applies them in queue order, then
// logs each ("interact: tick {}: game write {}") and serves the item gifts;
// then copies the game state's bolt count when it differs.
struct ProgressWrites {
    std::string lines;
    bool start_changed = false;   // a write was queued or the bolt count differed
    bool status_changed = false;  // an item gift reached the hero status
};
ProgressWrites apply_progress_writes(StartState& start, HeroStatus* status, game::GameState& game, uint64_t tick,
                                     const ItemTableSource& source);

// The cheat toggle the tick left: reset to none; a toggled cheat is recorded
// in the start state (when there is one), shown as a message and logged. A
// cheat index of 12 or more with a start state stops the program.
std::string serve_cheat_toggle(StartState* start, game::Play& play);

// The tick's steps with the progress exchange before and after the tick
// (its item counts, owned items and mirrors), the progress writes, the cheat
// toggle, the respawn, the death reload, the help machine, the help logs,
// the trace line, the hit counts, the engine requests, the death events and
// the held-item refresh built; the hero's animation entry is still the
// stand-in's.
class GameplayTickSteps final : public TickSteps {
public:
    explicit GameplayTickSteps(ItemTableSource source) : source_(std::move(source)) {}
    // The respawn of the R key (respawn.hpp); the tick keeps its counter.
    void respawn(platform::World& w, Play& play) override;
    void death_reload(platform::World& w, Play& play) override;
    void progress_before(platform::World& w, Play& play) override;
    void progress_after(platform::World& w, Play& play) override;
    // The help machine and the voice lines (help_voice.hpp), and the help
    // logs back into the start state.
    void help_and_voice(platform::World& w, Play& play, const TickResult& result) override;
    void help_log_to_start_state(platform::World& w, Play& play) override;
    // The level map's step (level_map.hpp), after a normal tick.
    void map_step(platform::World& w, Play& play, const TickResult& result) override;
    // The hit records counted (queue_steps.hpp).
    void drain_hits(platform::World& w, Play& play) override;
    // The game writes, the bolt count and the level's counter.
    void progress_writes(platform::World& w, Play& play) override;
    void trace_line(platform::World& w, Play& play) override;
    // The engine requests: water ripples and checkpoint marks.
    void water_and_checkpoints(platform::World& w, Play& play) override;
    void death_events(platform::World& w, Play& play) override;
    void hero_anim_refresh(platform::World& w, Play& play) override { stand_in_.hero_anim_refresh(w, play); }
    void held_weapon_refresh(platform::World& w, Play& play) override;

private:
    ItemTableSource source_;
    TickStepsStandIn stand_in_;
};

}  // namespace qz::engine::gameplay
