// The headless tick with its real stages: the tick state services over the
// game state's cell, the tick context and view, the override slots and the
// camera stage, the per-frame moby run in the moby frame hook (with the
// class updates' stand-ins), and recording fakes of the hero core, the items,
// the cheats and the follow camera. The level holds mobys for every list of
// the tick context and level cameras for every watch map.
//
//   auto level = TickLevel::make(500);
//   TickOutcome o = level->tick();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {

// Rows of the level's special mobys.
namespace tick_rows {
inline constexpr uint64_t kPlatform = 1;  // a trigger record and a trigger row
inline constexpr uint64_t kTarget = 2;    // a target header, flag 0x1000, class 520
inline constexpr uint64_t kSpecial = 3;   // class 758
inline constexpr uint64_t kFocus = 4;     // group 2's focus moby with a path at its block byte 136
inline constexpr uint64_t kFirstPlain = 5;
}  // namespace tick_rows

// What the hero frame update read through the tick view.
struct ViewReading {
    std::optional<TriggerView> platform;
    bool platform_is_trigger_row = false;
    uint64_t targets = 0;
    uint64_t special = 0;
    uint16_t target_word = 0;
    uint64_t held_slot = 0;
    bool held = false;
    std::optional<size_t> path_points;
    std::optional<ReferenceView> reference;
    std::vector<SwingTarget> swing_targets;
    std::vector<std::vector<Ps2Vec>> grind_paths;
    std::optional<TrackRecord> track;
};

// What the frame update reads through the view of its context.
ViewReading view_reading(const HeroTickContext& ctx);

struct TickLevel {
    SyntheticLevel level;
    GameStateCell cell;
    GameStateTickServices services;
    MobyRunHolder holder;
    CollisionWorld world;
    CallLog log;
    RecordingHeroCore hero{log};
    std::vector<ViewReading> readings;  // one per frame update of the hero
    RecordingCameras cameras{log};
    RecordingItems items{log};
    RecordingCheats cheats{log};
    TickStages stages{hero, cameras};
    RecordingHeroAnim anim{log};
    RecordingGameServices game_services{log};
    RecordingTickSound sound{log};
    TickHooks hooks;
    // Runs before every tick (the tick number), for a test's own edits.
    std::function<void(TickLevel&, uint64_t)> before_tick;

    explicit TickLevel(SyntheticLevel built);
    TickLevel(const TickLevel&) = delete;
    TickLevel& operator=(const TickLevel&) = delete;

    // About `mobys` mobys: the special rows, then plain ones in groups 2 and
    // 5, a quarter of them with flag 0x1000, and eight free slots.
    static std::unique_ptr<TickLevel> make(uint64_t mobys);

    Play& play() { return *level.play; }
    GameState& game() { return level.play->game; }
    TickOutcome tick();
};

void digest_fields(Digest& d, const std::unique_ptr<TickLevel>& level);

}  // namespace qz::game::test
