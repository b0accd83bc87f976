// The two lifts of level 13 that carry the hero between two heights A and B,
// with a side camera while he rides and a looping travel sound.
//
// "U477 1270" (class 1270), the tilt lift: rolls over by half a turn as it
// travels; the hero's view lock is released 70 scaled frames after arrival.
// "U449 21" (classes 21 and 244), the plain lift: does not roll; after a
// ride the hero must step off (or move more than 1.1 away) before it can be
// boarded again.
//
// Block (at least 128 bytes, the tilt lift 136, else the unit does
// nothing): 32 the platform
// motion record (rewritten every tick for the hero code), 96 height A, 100
// height B, 104 travel speed, 108 travel voice (-1 none), 112 camera blend,
// 116 blend speed, 120 glow phase, 124 the tilt lift's base roll in degrees
// or the plain lift's armed byte, 132 the tilt lift's view-lock countdown.
// The group-control byte is the ride mode: 0 no rider, 2 or 3 the travel
// state chosen at boarding, 1 riding. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ServicesContext;

namespace zidedi_lift_pvar {
inline constexpr uint64_t kMotion = 32;
inline constexpr uint64_t kHeightA = 96;
inline constexpr uint64_t kHeightB = 100;
inline constexpr uint64_t kSpeed = 104;
inline constexpr uint64_t kVoice = 108;
inline constexpr uint64_t kBlend = 112;
inline constexpr uint64_t kBlendSpeed = 116;
inline constexpr uint64_t kGlow = 120;
inline constexpr uint64_t kBaseRoll = 124;  // tilt lift, f32 degrees
inline constexpr uint64_t kArmed = 124;     // plain lift, byte
inline constexpr uint64_t kViewLock = 132;  // tilt lift, i32
inline constexpr uint64_t kBlock = 128;
// The tilt lift's block holds its countdown word too.
inline constexpr uint64_t kTiltBlock = 136;
}  // namespace zidedi_lift_pvar

namespace zidedi_lift_state {
inline constexpr uint8_t kStart = 0, kBlendIn = 1, kToA = 2, kToB = 3, kAtA = 4, kAtB = 5, kArrivedA = 6,
                         kArrivedB = 7;
}

inline constexpr uint16_t kZidediTiltLiftClass = 1270;
inline constexpr uint16_t kZidediLiftClass = 21;
inline constexpr uint16_t kZidediLargeLiftClass = 244;

// The side camera: its point, the value d, a fifth value (0) and the angle
// toward the hero's camera focus point.
struct ZidediLiftCamera {
    float x = 0, y = 0, z = 0, d = 0, e = 0, angle = 0;
    friend bool operator==(const ZidediLiftCamera&, const ZidediLiftCamera&) = default;
};

// The tilt lift's roll: base degrees turned to radians plus (1 - (z - B) /
// (A - B)) half turns, wrapped once into -pi..pi. Equal heights count as a
// fraction of 0.
float zidedi_tilt_lift_roll(float base_degrees, float z, float a, float b);

// The side camera, on the side of travel toward B (odd states and ride
// modes above 1) or toward A: the tilt lift's from its world-matrix rows
// with d its roll, the plain lift's from its heading (2.0 out and 1.2 up for
// class 21, 2.5 and 1.5 for the others) with d 0.
ZidediLiftCamera zidedi_tilt_lift_camera_point(const MobyArray& table, const HeroRecord& hero, uint64_t row);
ZidediLiftCamera zidedi_lift_camera_point(const MobyArray& table, const HeroRecord& hero, uint64_t row);

// "U477 1270".
void zidedi_tilt_lift_update(ServicesContext& ctx, uint64_t row);
// "U449 21".
void zidedi_lift_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
