// The flow current (class 679): an invisible current made of up to 24 of
// the level's splines. While the hero is in phase 16 and within the capture
// distance of the nearest of them, it writes into this frame's hero snapshot
// the velocity that carries him along that spline, the heading and pitch,
// the speed and a pull back toward the spline, which his movement follows.
// On level 1 the speed falls as the distance left to the spline's end does.
// Plain single precision; no random draws.
//
// Private block (at least 116 bytes, else nothing happens): 0..92 the spline
// list (i32 each; a first entry of -1 disables the moby), 96 target speed
// (f32), 100 capture distance (f32), 104 prepared (u32), 112 spline count
// (i32, used clamped to 0..24; 0 disables the moby).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace flow_pvar {
inline constexpr uint64_t kList = 0, kTargetSpeed = 96, kCapture = 100, kPrepared = 104, kCount = 112,
                          kBlock = 116;
}  // namespace flow_pvar

inline constexpr uint16_t kFlowClass = 679;
inline constexpr uint32_t kFlowHeroKind = 16;

// Kind 10.
void flow_update(ServicesContext& ctx, uint64_t slot);

// The i32 words 0 .. count-1 of the private block, those wholly inside it.
std::vector<int32_t> pvar_word_list(const MobyArray& table, uint64_t slot, uint64_t count);

// Each point's fourth word becomes the distance from it to the next point
// (the last point: to the first), sqrt(dz^2 + (dy^2 + dx^2)); x, y and z stay.
void spline_with_lengths(std::span<SplinePoint> points);
inline void flow_prepare_spline(std::vector<SplinePoint>& points) { spline_with_lengths(points); }

// The sum of the fourth words of points first .. last-1, from -0.0; -0.0
// when first >= last.
float spline_path_length(int64_t first, int64_t last, std::span<const SplinePoint> points);

// One step of the pull spring: f = (-p) a - b v + v, clamped to [-c, c]
// when c > 0 and then to [-|p|, |p|]; v = f and p += f, both 0 once
// |p| < c / 100.
struct FlowSpring {
    float position = 0.0f;
    float velocity = 0.0f;
    friend bool operator==(const FlowSpring&, const FlowSpring&) = default;
};
FlowSpring flow_spring_step(float a, float b, float c, FlowSpring s);

}  // namespace qz::game
