// Moving mobys through the level without passing through it: a move with a
// look-ahead segment, sphere push-outs and a ground probe; a walker's step
// checked against climbs, drops, walls and ceilings; and a velocity bounced
// off a surface normal. Plain IEEE single precision in the order written;
// the queries are the moby services' segment and sphere queries.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

using HostPoint4 = std::array<float, 4>;

// Result bits of moby_move_collide.
namespace move_bits {
inline constexpr uint32_t kCorrected = 0x1;  // moved by the look-ahead segment or a push-out
inline constexpr uint32_t kGround = 0x2;     // ground under the feet
inline constexpr uint32_t kSteep = 0x4;      // that ground is steeper than 0.5 radians
}  // namespace move_bits

// Moves the moby by the displacement and corrects the result against the
// level and the other mobys; on return the displacement holds the motion
// made. Flag 0x10 adds the query flag 0x20 to every query.
uint32_t moby_move_collide(ServicesContext& ctx, uint64_t moby, float probe_height, float radius, float depth,
                           HostPoint4& displacement, uint32_t flags);

struct GroundStepParams {
    float step_height = 0;  // above the feet, where the probes start
    float radius = 0;       // the body's radius
    float max_climb = 0;    // the largest height change between the position and the ground of the step
    float max_slope = 0;    // radians from which a surface is a wall
    friend bool operator==(const GroundStepParams&, const GroundStepParams&) = default;
};

// Checks a walker's proposed step (or, without one, its current position):
// 1 when it stands as proposed, 0 when anything was rejected, slid or pushed.
// Flag 0x1 allows drops deeper than max_climb; flag 0x2 skips the wall probes.
uint32_t creature_ground_step(ServicesContext& ctx, uint64_t moby, const GroundStepParams& params,
                              HostPoint4& current, HostPoint4* proposed, uint32_t flags);

// v bounced off the surface of normal n when it goes into or along it.
std::array<float, 3> reflect_off_normal(const std::array<float, 3>& v, const std::array<float, 3>& n);

// The angle between the normal and the vertical: atan2(sqrt(nx^2 + ny^2), nz),
// 0 when both are exactly 0.
float surface_slope(float nx, float ny, float nz);

}  // namespace qz::game
