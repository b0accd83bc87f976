// The crawler's locomotion (level 6): it walks floors, walls and ceilings
// with no Euler rotation of its own. Its world matrix rows are its forward,
// side and up axes; these routines turn the rows toward the surface under
// it, move it with a pull toward that surface and push it out of the level,
// land it, and list the gadgetbots it may go for.
//
// Plain single precision in the order written; the console's addition only
// for the landing probe's start.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace crawler_pvar {
inline constexpr uint64_t kTarget = 0x1c0;       // u32: the target's row + 1
inline constexpr uint64_t kTargetState = 0x1c4;  // u32: 2 = none
inline constexpr uint64_t kChaseOffset = 0x1d4;  // f32, radians
inline constexpr uint64_t kSpeed = 0x1e4;        // f32: units per second
inline constexpr uint64_t kAlert = 0x1e8;        // i16 timer
inline constexpr uint64_t kWallRegion = 0x1ec;   // i32: -1 none
inline constexpr uint64_t kLeapRange = 0x244;    // f32
}  // namespace crawler_pvar

// The normal of the surface met one up-axis length above to one below the
// crawler; its up axis as it is when nothing is met.
Ps2Vec crawler_surface_normal(ServicesContext& ctx, uint64_t row);

// A tenth of the way (a spherical blend) from the crawler's rows toward the
// frame standing on `normal` and facing `facing` along the surface.
void crawler_align(MobyArray& table, uint64_t row, const Ps2Vec& normal, const Ps2Vec& facing);

// Aligned to the surface under it, one tick's walk along its forward axis at
// its speed.
void crawler_walk(ServicesContext& ctx, uint64_t row, const Ps2Vec& facing, bool in_region);

// The move by the velocity and a sixtieth of a unit toward the surface, cut
// at the level on a long step, pushed out of it, and kept off the walls of
// its region when asked.
void crawler_step(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, bool in_region);

// State 7 on the ground below, the landing sequence shown from its end.
void crawler_land(ServicesContext& ctx, uint64_t row);

// One tick of the chase after the target (states 9 and 10): the walk toward
// it, then the strike when it is near; with the region flag, the leap when a
// wall of the region stands close on the way, and the end of the hunt when
// the alert runs out; without it, the end of the hunt when the target has
// gone and it is out of reach.
void crawler_chase(ServicesContext& ctx, uint64_t row, bool in_region);

// The gadgetbots among rows [first, end) that are up and about (not in set-up,
// sealed, knocked or gone), in row order.
std::vector<uint64_t> crawler_bot_candidates(const ServicesContext& ctx, uint64_t first, uint64_t end);

}  // namespace qz::game
