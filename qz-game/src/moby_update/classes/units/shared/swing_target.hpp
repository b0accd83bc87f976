// The swing target of built-in behaviour kind 11: a node the hero can swing
// from. Placed dormant (not drawn, not animated) while its group waits or its
// linked moby lives; once woken with no group and no living link it turns
// grey and available. An available target publishes a kind-9 scene request
// each tick the hero is not swinging (state 44), naming itself and the hero;
// class 803 also turns toward the hero and, every other tick while it is
// active, puffs a type-60 glow along its second matrix row.
//
// Private block: 48 the group (i32, -1 none), 56 the turn speed (f32), 60 the
// linked moby's row (i32, -1 none). Reads past a shorter block see zeros (it
// is grown to 64 bytes first).
//
// And the wrapped angle seek the target turns with: host single precision,
// every difference wrapped into [-pi, pi) by repeated steps of 2 pi.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace swing_target_pvar {
inline constexpr uint64_t kGroup = 48;      // i32: the group that wakes it, -1 none
inline constexpr uint64_t kTurnSpeed = 56;  // f32: the heading's speed (class 803)
inline constexpr uint64_t kLinked = 60;     // i32: the row of the linked moby, -1 none
inline constexpr uint64_t kBlock = 64;
}  // namespace swing_target_pvar

inline constexpr uint16_t kSwingTurningClass = 803;
// The scene request kind an available target publishes.
inline constexpr uint16_t kSwingSceneKind = 9;
// The hero state "Vivavezev swing".
inline constexpr uint32_t kHeroSwingState = 44;
// The glow's colour (R 128, G 128, B 64, A 96).
inline constexpr uint32_t kSwingGlowColour = 0x60408080u;

// x wrapped into [-pi, pi) by repeated subtraction (x >= pi) or addition
// (x < -pi) of 2 pi. Where a step would leave x unchanged (|x| of about 2^27
// and more, and the infinities) the loop would never end: then one reduction
// modulo 2 pi finishes (an infinity gives NaN). NaN stays NaN. Values the
// loop ends on keep the loop's bits.
float wrap_angle_repeated(float x);

// Turns `angle` toward `target` with a speed that accelerates by at most
// `acceleration` a tick up to `top_speed` and brakes by `braking` to stop on
// the target, every difference wrapped; snaps onto the target when the step
// reaches it. Both are written back. A negative limit (or a NaN one) stops
// the program with "min > max, or either was NaN".
void angle_seek_wrapped(float target, float acceleration, float braking, float top_speed, float& angle,
                        float& speed);

// Built-in kind 11.
void swing_target_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
