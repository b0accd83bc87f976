// The game tick: one console frame of play over a level's play state, in the
// console game's order of steps. It is the only entry through which the
// engine drives play; everything it needs arrives as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/hud/cheats.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/tick/engine_requests.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/src/tick/tick_stages.hpp"

namespace qz::game {

struct CollisionWorld;

// The routines of the neighbouring parts of the game logic that the tick
// calls: the built ones, and stand-ins for those still to come.
struct TickRoutines {
    HeroCoreRoutines* hero = nullptr;
    CameraRoutines* cameras = nullptr;
    ItemRoutines* items = nullptr;
    CheatRoutines* cheats = nullptr;
    TickStageRoutines* stages = nullptr;
    // Absent: the hero's engine requests are dropped each tick.
    EngineRequestHandler* engine_requests = nullptr;
};

const TickRoutines& default_tick_routines();

// Advances one frame. `pad_report` is the 18-byte report, absent when no pad
// is connected. Not re-entrant.
TickOutcome game_tick(Play& play, std::optional<std::span<const uint8_t>> pad_report, const CollisionWorld& world,
                      HeroAnimServices& anim, TickHooks& hooks, GameServices& services, TickAudioHook* audio,
                      TickSoundServices& sound);
TickOutcome game_tick_with(const TickRoutines& routines, Play& play, std::optional<std::span<const uint8_t>> pad_report,
                           const CollisionWorld& world, HeroAnimServices& anim, TickHooks& hooks,
                           GameServices& services, TickAudioHook* audio, TickSoundServices& sound);

// The tick's block of the play state, at level start (seed 1234) and after a
// death reload (the seed the play state held). The follow camera is made
// with `camera` and the block keeps it.
TickState tick_state_new(const HeroSource& source, MobyArray table, uint64_t hero_row, const TickOptions& options,
                         Ps2Float level_value, uint32_t seed, const CameraSettings& camera = CameraSettings{});
TickState tick_state_new_with(const TickRoutines& routines, const HeroSource& source, MobyArray table,
                              uint64_t hero_row, const TickOptions& options, Ps2Float level_value, uint32_t seed,
                              const CameraSettings& camera = CameraSettings{});

// The row the hero controls: the body's row while another body is active,
// else the hero's moby row.
uint64_t controlled_row(const TickState& tick);

}  // namespace qz::game
