// The level-18 grind-rail junction switch ("U581 582", class 582). Where the
// start of one grind path lies on the end of another (closer than 0.5 in
// space) the two form a junction; the hero's rail catch only takes a path
// whose sphere holds him, so at each junction the switch gives the sphere
// radius back to the path whose start is nearer the hero across the ground
// and sets the other's to 0, every tick, except at a junction the hero is
// grinding on. Every tick it also asks the hero for the widened rail catch
// (request 5). On its first tick it finds up to four junctions, sets the
// paired paths' radii to 0 and places up to two hidden class-806 markers at
// the centres of two level cuboids.
//
// Block (grown to 72 bytes every tick): junction slot k at 8k: path A (its
// start at the junction, i32) and at 8k + 4 path B (its end there); at
// 8k + 32 and 8k + 36 their radii taken at set-up; 64 and 68 the markers'
// cuboids (negative: none). A slot the set-up leaves without a junction
// names path -1 twice and so switches nothing. States: 0 set-up, 1 running.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaRailsClass = 582;
inline constexpr uint16_t kVuduzaRailsMarkerClass = 806;

namespace vuduza_rails_pvar {
inline constexpr uint64_t kPathA = 0, kPathB = 4, kRadiusA = 32, kRadiusB = 36, kSlotStride = 8;
inline constexpr uint64_t kFirstMarker = 64, kSecondMarker = 68;
inline constexpr uint64_t kBlock = 72;
inline constexpr uint32_t kSlots = 4;
}  // namespace vuduza_rails_pvar

namespace vuduza_rails_state {
inline constexpr uint8_t kSetup = 0, kRunning = 1;
}  // namespace vuduza_rails_state

// "U581 582".
void vuduza_rails_update(ServicesContext& ctx, uint64_t row);

// Path p's sphere radius becomes v in the level's grind paths (the unit's own
// copy once it writes), and the change goes into the first free path-change
// slot of this tick's hero snapshot (none when all eight are used). A path
// outside the list is skipped.
void vuduza_rails_write_radius(ServicesContext& ctx, int32_t p, formats::Ps2Float v);

}  // namespace qz::game
