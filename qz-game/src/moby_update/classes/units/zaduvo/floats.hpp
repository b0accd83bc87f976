// The zaduvo riding floats: platforms that rest at a base height, bobbing
// and wobbling. While the hero stands on one it sinks steadily and tilts
// toward his side, carrying him with it; some 30 ticks after he has left it
// levels out and rises back. It sounds when he lands, when it sinks past a
// depth below its base and when it rises back past it. The float (class
// 664) rests 0.3 below where it was placed; the sunken float (1293, 1320),
// when linked to a moby, waits 5.0 below, tilted at random, until that moby
// is removed, then rises (faster and levelling harder while deep) and
// floats. Plain single precision, but for the tilt's console-float turns.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zaduvo_floats_pvar {
inline constexpr uint64_t kMotion = 32;    // the motion record: turn of the tick, then the move at 48
inline constexpr uint64_t kTiltX = 96;     // f32; 100 about y, 104 and 108 the lanes never turned
inline constexpr uint64_t kTiltY = 100;
inline constexpr uint64_t kTiltSpeedX = 112;
inline constexpr uint64_t kTiltSpeedY = 116;
inline constexpr uint64_t kStarted = 128;  // u32
inline constexpr uint64_t kBase = 132;     // f32: the base height
inline constexpr uint64_t kAboard = 136;   // i32: ticks the float still counts as ridden
inline constexpr uint64_t kLink = 140;     // i32 (level, 1293 only): the linked moby, -1 none
inline constexpr uint64_t kWobblePhase = 144, kWobbleDirection = 148, kBobPhase = 152, kBobOffset = 156;
inline constexpr uint64_t kBlock = 160;
}  // namespace zaduvo_floats_pvar

namespace zaduvo_floats_state {
inline constexpr uint8_t kStart = 0, kWaitingBelow = 1, kFloating = 2;
}

// A float's settings: twelve values, rates per second.
struct ZaduvoFloatSettings {
    float wobble_phase_rate, wobble_direction_rate, tilt_per_unit, sink_speed, rise_rate;
    float ridden_spring, ridden_damping, ridden_limit, free_spring, free_damping, free_limit;
    float sound_depth;
};
// The sunken float's (A) and the float's (B).
extern const ZaduvoFloatSettings kZaduvoFloatsSunken;
extern const ZaduvoFloatSettings kZaduvoFloatsResting;

// "U307 664".
void zaduvo_floats_update(ServicesContext& ctx, uint64_t slot);
// "U316 1293".
void zaduvo_floats_sunken_update(ServicesContext& ctx, uint64_t slot);

// One tick of a riding float; with `start` set it lowers itself by 0.3 and
// takes its base on its first call.
void zaduvo_floats_ride(ServicesContext& ctx, uint64_t slot, const ZaduvoFloatSettings& s, bool start);

// One console-float turn of the tilt angle kept at `angle_at` with its
// speed at `speed_at`.
void zaduvo_floats_turn_angle(ServicesContext& ctx, uint64_t slot, float target, float spring, float damping,
                              float limit, uint64_t angle_at, uint64_t speed_at);

}  // namespace qz::game
