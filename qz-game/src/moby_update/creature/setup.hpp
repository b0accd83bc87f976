// Small routines creature class updates share: the start of a jump along a
// heading, the set-up of one hopping creature family, an idle timer, a timed
// animation selector, the bounce of a thrown object off a surface and the
// choice of three corners out of four. Plain single precision except where a
// console product is named; frame counts through the frame-time factor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game {

struct ServicesContext;

// Velocity (cos a, sin a) x the planned speed with the launch speed and 1.0,
// the turn toward a + pi, the 300-frame timer at B+44, the phase rising and
// B+60 = 1; then the sequence is played from the start frame `mode` with
// the blend.
void creature_jump_start(ServicesContext& ctx, uint64_t row, uint64_t base, float heading, uint8_t sequence,
                         int32_t blend, int32_t mode);

// The hopping creature's set-up: a 128-byte block, a class sound one time in
// three, the jump record at 32 and a first jump along the reversed heading.
void creature_init(ServicesContext& ctx, uint64_t row);

// A new idle turn (degrees at 504, radians at 500, the sign flipped on bit
// 16 of the next seed) and a timer of 30 to 90 frames at 528: the timer.
int32_t creature_idle_timer_reset(ServicesContext& ctx, uint64_t row);

// What the timed animation selector asks of the class.
struct TimedAnim {
    std::function<bool(uint8_t)> is_idle;
    std::function<uint8_t()> next_idle;
    std::function<std::optional<uint8_t>(uint8_t)> follow_up;  // of an ended sequence
    uint64_t countdown_offset = 0;
    bool countdown_16 = false;  // else 32-bit
};
void creature_timed_anim(ServicesContext& ctx, uint64_t row, const TimedAnim& anim);

// The velocity at offset 0 of the block bounced off the hit: on a moby of the
// class its z speed is scaled by a random 0.9 to 1.1; else it is reflected
// and, on ground within 40 degrees of up without a surface kind, scaled by
// 1.2 (a moby) or 0.5 (the level, at rest below 0.025).
void pvar_bounce_velocity(ServicesContext& ctx, uint64_t row, const CollisionResult& hit, uint16_t class_id);

// A pooled child placed anew at the point: the record reset from its spawn
// template (scale a tenth with `shrink`), the update distance and range from
// the caller, sequence 0 at frame 0, its capture progress cleared, the
// budget shared with the parent, the hero's colours, its grid cell and its
// target header refreshed. The record's names: the update distance is the
// activation distance, the range the spawn mark, the budget the reward pool
// size, the draw override the 0x7f80 word, the bounds sequence the applied
// sequence, the light the render word.
void moby_reset_at(ServicesContext& ctx, uint64_t parent, uint64_t child, const std::array<float, 4>& at, bool shrink,
                   uint8_t update_distance, int16_t range);

// points[i], points[j], points[k]; an index of 4 or more stops the program.
std::array<std::array<float, 3>, 3> pick_three_corners(uint32_t i, uint32_t j, uint32_t k,
                                                       const std::array<std::array<float, 3>, 4>& points);

}  // namespace qz::game
