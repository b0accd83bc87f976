// When a game tick runs and running it: the frame's tick budget, the one tick
// of a fixed step with everything it carries back into the engine, and the
// count of fixed steps in which no menu held the game.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <array>

#include "platform/src/app.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/view/play_view.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kTickBudgetSystem{"tick_budget_system"};
inline constexpr platform::SystemLabel kGameplayTickSystem{"gameplay_tick_system"};
using system_labels::kTickCountSystem;

// 1 in frame-exact mode; otherwise 1 when the frame lasted at most 1/60 s
// and 1/576000 s, else 2.
uint32_t tick_budget_for(bool deterministic, double frame_seconds);

// The one way to the game logic's tick; tests put a recording stand-in here.
using GameTickFn = std::function<game::TickOutcome(
    game::Play& play, std::optional<std::span<const uint8_t>> pad_report, const game::CollisionWorld& world,
    game::HeroAnimServices& anim, game::TickHooks& hooks, game::GameServices& services, game::TickAudioHook* audio,
    game::TickSoundServices& sound)>;
struct GameTickSlot {
    GameTickFn call;
};
// The slot that calls the game logic's own tick.
GameTickSlot game_tick_slot();

struct PadScript;
struct MenuMode;
// The play script's time while no menu record counts it: the tick counter
// less one (0 before the first tick). A menu record made later starts its
// frame counter there, so that the script goes on where it was.
uint64_t play_script_time(uint64_t tick_counter);
// The pad the game logic sees: the script's (the tick number the menu's
// counter, else the tick counter less one), else the live pad while the
// game camera is active, else the neutral pad.
game::PadFrame choose_pad_frame(const PadScript* script, const MenuMode* menu, uint64_t tick_counter,
                                bool game_camera_active, const game::PadFrame& live);

// A float as messages print it: a non-finite one as the largest finite
// float of its sign.
float finite_or_largest(float v);
// "[x, y, z]" with two decimals.
std::string position_text(const std::array<float, 3>& p);

void tick_budget_system(platform::World& world);
void gameplay_tick_system(platform::World& world);
void tick_count_system(platform::World& world);

inline constexpr platform::SystemLabel kPlayFrameViewSystem{"play_frame_view_system"};
struct Play;
// What the frame's renderers and reports read of the play state: the tick
// counter, the hero's position (a non-finite component as the largest
// finite float of its sign) and the game's octant override.
PlayFrameView play_frame_view_of(const Play& play);
// Once a frame after the game ticks: PlayFrameView follows the play state
// (rewritten only when it changed), and goes with it.
void play_frame_view_system(platform::World& world);

}  // namespace qz::engine::gameplay
