// What the creature units of the early levels share on top of the creature
// toolkit: the tick's hit record, the knock-back a hit carries, the target
// record written into the private block, the bite sphere at a joint, the
// end of a rig hold, and a few small steps. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

// The target record's status word with no target.
inline constexpr uint32_t kNoTarget = 2;

// The moby's hit of this tick: the damage entry its slot names when that
// entry is its own and carries a live-hit bit (0x330000); an entry without
// one clears the slot. No hit is a record of hit kind 2.
DamageRecord creature_hit_record(ServicesContext& ctx, uint64_t moby);
// The same with the creature's own live-hit bits (0xB30000 for some).
DamageRecord creature_hit_record(ServicesContext& ctx, uint64_t moby, uint32_t live_bits);

// The direction a reaction hands on (zero for hit kind 2) and whether its
// fourth lane is the strength marker.
struct CreatureKnock {
    float x = 0, y = 0, z = 0;
    bool marked = false;
};
CreatureKnock creature_knock_of(const HitReaction& r);

// atan2(y, x), 0 when both are 0.
float creature_angle_of(float x, float y);
// The same for the direction from (x0, y0) to (x1, y1).
float creature_angle_to(float x0, float y0, float x1, float y1);

// 0 <= n < the path table's size.
bool region_index_valid(const GameState& game, int32_t n);
// The points of path n as host points.
std::vector<PolylinePoint> region_points(const GameState& game, int32_t n);

// The target search written at `base`: the four vectors, base + 64 the
// target's index + 1 (else the hero's, else 0) and base + 68 the status; the
// hero's position stands in for the position without a target. Returns the
// search's own record (its zero position without a target).
TargetPick creature_target_record(ServicesContext& ctx, uint64_t moby, float range, bool region_valid, int32_t region,
                            uint64_t base);

// The hold of states that other code enters (the capture of the gadget):
// non-zero on the tick it lets go.
uint32_t creature_rig_update(ServicesContext& ctx, uint64_t moby, uint64_t base);
// The hold's end for a hover zapper: back to its return state (3) at hover
// height 4.0 with a bob of 0.5, sequence 2 (blend 3) unless it is requested,
// the 16-bit word 200 cleared. A block shorter than 564 bytes is left alone.
// It is the capture's release of a kind-6 creature (release_reset_kind6): a
// zapper whose class the level maps to kind 6 leaves the vortex by it.
void creature_rig_exit_zapper(ServicesContext& ctx, uint64_t moby);

// Unless the current sequence is s: s from frame 0 with a blend of n scaled frames.
void anim_unless_current(ServicesContext& ctx, uint64_t moby, uint8_t s, int32_t n);

// The 3-D distance from the moby to the context's hero (view) position.
float creature_distance_to_view(const ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
