// The swamp's riding floats (class 1069): platforms the hero stands on. A
// float rocks in place until its group is signalled, then, after its own
// delay, tilts over and sinks fifteen units below its rest height. One
// marked to come back waits (for its linked moby, when it has one) and comes
// up again: it bobs about its rest height, splashes when it crosses it,
// sinks slowly under a rider, leans toward him and hands its motion to the
// hero. One not marked to come back is removed once sunk, and a float whose
// group the level has already removed starts out sunk. Plain single
// precision, but for the phase draws (console products) and the rigid
// motion of the carry (double precision).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace riding_float_pvar {
inline constexpr uint64_t kWord32 = 32, kByte36 = 36, kByte37 = 37, kByte40 = 40, kShort62 = 62;
inline constexpr uint64_t kMotion = 96;       // the motion record: rotation change, then position change at 112
inline constexpr uint64_t kLink = 160;        // i32: the linked moby (negative or past the table: none)
inline constexpr uint64_t kBaseX = 164;       // float: rotation x at the start
inline constexpr uint64_t kBaseY = 168;       // float: rotation y at the start
inline constexpr uint64_t kCounter = 172;     // i32: the delay, later the rider timer
inline constexpr uint64_t kSpeed = 176;       // float: vertical speed
inline constexpr uint64_t kSinking = 180;     // float: sinking acceleration (x 1/3600 a tick)
inline constexpr uint64_t kRest = 184;        // float: rest height
inline constexpr uint64_t kComesBack = 188;   // byte: 0 removed once sunk
inline constexpr uint64_t kDelay = 189;       // byte: ticks after the group's signal
inline constexpr uint64_t kLeader = 190;      // byte: signals the group and sets off the linked moby
inline constexpr uint64_t kLinkValue = 191;   // byte: handed to the linked moby
inline constexpr uint64_t kPhaseA = 192, kPhaseB = 196;
inline constexpr uint64_t kSplashWait = 200;  // i32: -1 at the start
inline constexpr uint64_t kLastZ = 204;       // float: z at the end of the last tick
inline constexpr uint64_t kBlock = 208;
}  // namespace riding_float_pvar

// The states.
namespace riding_float_state {
inline constexpr uint8_t kStart = 0, kAfloat = 1, kDelay = 2, kSinking = 3, kUnder = 4, kBobbing = 5;
}

inline constexpr uint16_t kRidingFloatClass = 1069;

// "U255 1069".
void riding_floats_update(ServicesContext& ctx, uint64_t slot);

// The rocking pose: the base rotation plus a degree times the sine and
// cosine of the counter's phases.
void riding_floats_rock(uint64_t slot, MobyArray& table);

// Carries the hero with a platform that turned from `old_rotation` to
// `new_rotation` about its position: the hero snapshot's carry offset
// becomes where the rigid motion takes him, less where he is, `height` more
// in z (the offset's fourth value his own).
void riding_carry_hero(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& old_rotation,
                       const std::array<float, 3>& new_rotation, float height);

// body + M(new) M(old)^T (point - body) with M(r) = Rz Ry Rx in double
// precision, each coordinate made single before the body's is added.
std::array<float, 3> rotate_between_eulers(const std::array<float, 3>& point, const std::array<float, 3>& body,
                                           const std::array<float, 3>& old_rotation,
                                           const std::array<float, 3>& new_rotation);

}  // namespace qz::game
