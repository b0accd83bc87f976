// The moving surface of the water bodies: impulses put into the height grids,
// the propagation step that carries them to the eight neighbours of every
// point and damps them, and the tick that runs a step whenever the step
// accumulator reaches 0.9 and blends the shown grid from the last two states
// in between. Ripple zones switch groups of bodies on and off by the cuboid
// the viewer stands in and start random drips in the live ones.
//
// Console arithmetic throughout, except the drip timer's offsets (plain
// single precision).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/world/water.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

// Puts an impulse into bodies first..last-1 (cut at the body count) around
// (x, y): within `radius` cells, the impulse over the distance beyond one
// cell. Additive: added to the shown grid; otherwise the larger magnitude of
// the impulse and the newest value stays. Written into the newest grid and
// copied to the neighbours.
void water_bodies_hit(WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float radius, Ps2Float impulse, uint64_t first,
                      uint64_t last, bool additive);

// One propagation step of every live body; the newest and previous grids swap.
void water_ripple_step(WaterBodies& w);

// Once a tick: a step when the accumulator has reached one step, else the
// blend of the shown grid. True when a step ran.
bool water_bodies_tick(WaterBodies& w);

// The volume of a cuboid record of the water world.
WaterCuboidVolume cuboid_volume_of(const formats::WaterCuboid& cuboid);

// Zone switching by the viewer's cuboid, the zones' random drips, then the
// tick. The result is also the container's last result.
WaterLastResult ripple_zones_update(WaterBodies& w, const std::array<Ps2Float, 3>& viewer,
                                    std::span<const WaterCuboidVolume> cuboids, uint32_t& seed);

// Two random disturbances in every body.
void water_bodies_agitate(WaterBodies& w, uint32_t& seed);

// The body sources of the ripple-zone data: the first 32 bytes of each body
// header, then its word at 68.
std::vector<WaterBodySource> ripple_zone_sources(const formats::WaterManagerData& data);

// The container of the ripple-zone level: the bodies, zones, masks, drip
// points and fountain table of the data, the given zone cuboids, the still
// scroll of bodies 13 to 16, then two random disturbances per body.
WaterBodies ripple_zones_build(const formats::WaterManagerData& data, std::span<const int32_t> zone_cuboids,
                               const std::array<Ps2Float, 2>& light_direction, uint32_t& seed);

// The timed drip of zones 0 and 6: counts the drip timer down and, when it
// runs out, the drip point (one of the first five, jittered). The caller sets
// the new timer.
std::pair<bool, Ps2Vec> ripple_drip_timer(WaterBodies& w, int32_t zone, uint32_t& seed);

}  // namespace qz::game
