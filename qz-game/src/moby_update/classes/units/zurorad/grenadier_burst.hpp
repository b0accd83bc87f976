// The killed grenadier's end: once its death knock-back has played out the
// body freezes and dissolves, grey smoke strewn along fourteen segments
// between fixed body points and two soft puffs at each segment's ends, and
// the grenadier is removed, all within the one tick.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The number of body points and of segments.
inline constexpr uint64_t kGrenadierBurstPoints = 24, kGrenadierBurstSegments = 14;

// The world position (x, y, z, 1) of body point k of the grenadier: its
// frame's three rows weighted by the point's lanes, then its position.
std::array<float, 4> grenadier_burst_point(const ServicesContext& ctx, uint64_t moby, uint64_t k);

// The burst itself: the animation stopped, state 100, the smoke and the
// puffs along the body, and the removal.
void grenadier_burst_now(ServicesContext& ctx, uint64_t moby);

// State 99's tick: the knock-back stepped; when it ends, the burst and the
// removal. False when the grenadier was removed (its tick ends there).
bool grenadier_death_burst(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
