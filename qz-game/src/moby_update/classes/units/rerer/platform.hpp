// The hovering platforms of the rerer level (class 240) that the hero rides.
// Each picks one of five modes from its placement: it flies a path with its
// thrusters firing, swings between the first two points of a path (ridden
// or upright), hangs still, or bobs on another moby's height; a rider makes
// it dip and tilt toward him. While its guard moby or guard group lives it
// only hovers with its thrusters firing. Every tick it publishes its motion
// at 96 for its riders. States 3, 5, 6 and 8 (pauses, rising away, tumbling
// down) are entered from outside. Plain single precision, but for the
// heading's console-float turn.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

namespace rerer_platform_pvar {
inline constexpr uint64_t kFlags = 62;         // u16: bits 0 and 3 set in modes 0 and 1, bit 0 cleared in mode 4
inline constexpr uint64_t kVelocity = 64;      // vec4 per tick
inline constexpr uint64_t kMotion = 96;        // the motion record: turn of the tick, then the move at 112
inline constexpr uint64_t kPoint = 160;        // i32: the path point last reached
inline constexpr uint64_t kStep = 164;         // i8: 1 or 2
inline constexpr uint64_t kPathPlusOne = 176;  // i32: 0 = none
inline constexpr uint64_t kPath = 180;         // i32 (level): negative = none
inline constexpr uint64_t kCruise = 208;       // f32 (level): units a second
inline constexpr uint64_t kAcceleration = 212; // f32 (level): units a second squared
inline constexpr uint64_t kPhase = 216;        // f32: the swing phase
inline constexpr uint64_t kGuardGroup = 220;   // i32 (level): -1 = none
inline constexpr uint64_t kPause = 224;        // i32 (level): ticks of states 3 and 5
inline constexpr uint64_t kMode = 228;         // i32 (level): 0..4
inline constexpr uint64_t kTumbleX = 232;      // f32 (level)
inline constexpr uint64_t kTumbleY = 236;      // f32 (level)
inline constexpr uint64_t kHeightRef = 240;    // i32 (level): the moby a bobbing platform rides on
inline constexpr uint64_t kTurnRate = 248;     // f32: the heading's turn speed
inline constexpr uint64_t kGuard = 252;        // i32 (level): the guard moby
inline constexpr uint64_t kBlock = 256;        // shorter: the platform does nothing
}  // namespace rerer_platform_pvar

namespace rerer_platform_state {
inline constexpr uint8_t kStart = 0, kStill = 1, kSwing = 2, kSwingPause = 3, kUpright = 4, kUprightPause = 5,
                         kRising = 6, kFlight = 7, kTumble = 8, kBobbing = 9;
}

inline constexpr uint16_t kRererPlatformClass = 240;

// "U424 240".
void rerer_platform_update(ServicesContext& ctx, uint64_t slot);

// The first tick of a moving mode: the grid byte, path step 1, the path
// number + 1 from the level's path (0 when negative), point 0 and the
// default cruise speed and acceleration where those are 0.
void rerer_platform_setup(uint8_t grid, MobyArray& table, uint64_t slot, float speed, float acceleration);

// Two thruster puffs (flame and smoke at each nozzle); nothing while the
// moby is not active.
void rerer_platform_exhaust(ServicesContext& ctx, uint64_t slot);

// The pause of states 3 and 5: counts the timer down; at its end swaps the
// path step and goes to `next`.
void rerer_platform_pause(MobyArray& table, uint64_t slot, uint8_t next);

// Whether the hero rides the platform: hanging on it in the ledge climb
// (state 28 or the ledge phase), else standing on it and not in the air.
bool rerer_platform_ridden(const HeroRecord& hero, uint64_t slot);

// The tilt (x, y) a rider gives: his offset turned by -heading, (y / -3,
// x / 3); (0, 0) without a rider.
std::array<float, 2> rerer_platform_tilt(const HeroRecord& hero, const MobyArray& table, uint64_t slot, bool riding);

// The swing factor of a phase (about (1 + sin phase) / 2, from 0 to 1), in
// the steps the platforms and arcs take.
float rerer_platform_swing_factor(float phase);

// Point k of path n (zero past the end or without the path).
Ps2Vec rerer_platform_path_point(const GameState& game, int64_t n, int64_t k);

// The point f of the way from the path's first point to its second; the
// moby's position without a path.
Ps2Vec rerer_platform_swing_point(const MobyArray& table, const GameState& game, uint64_t slot, float factor);

// Steers toward `target` (arriving: from rest, braking in time), tilts
// toward the target rotation by a fifteenth a tick and turns the heading.
void rerer_platform_move(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& rotation,
                         const Ps2Vec& target, bool arrive);

}  // namespace qz::game
