// The collision services of class code: what lies between two points, where
// the ground is below a point, which mobys are near a point. They see the
// moby table through the collision queries' moby source, take the services
// context's collision world (or the empty world), clean the query points of
// exponent-255 lanes, and reduce the query's result to what class code
// needs. The ray and the sphere turn what they hit into damage records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

class MobyClassProvider;
struct CollisionWorld;
struct GameState;
struct MobyArray;
struct MobyRoutines;
struct ServicesContext;

struct SegmentHit {
    uint64_t kind = 0;  // 0 level geometry, 1 a moby
    uint64_t slot = 0;
    Ps2Vec position{};  // w 0
    Ps2Vec normal{};    // w 0
    friend bool operator==(const SegmentHit&, const SegmentHit&) = default;
};
// The segment query reduced to what it hit; none when it hit nothing.
std::optional<SegmentHit> collision_segment_hit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to,
                                                uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index);

struct GroundBelow {
    float height = 0;
    int32_t surface = -1;  // the surface kind, -1 without a hit
    bool hit = false;
    friend bool operator==(const GroundBelow&, const GroundBelow&) = default;
};
// Straight down from (p.x, p.y, p.z + dz) (a host add) to height 0.01, flags | 2.
GroundBelow probe_ground_below(ServicesContext& ctx, const Ps2Vec& p, float dz, uint32_t flags);
// The same from the console sum p.z + dz; the hit height's word, 0 without a hit.
uint32_t probe_ground_height(ServicesContext& ctx, Ps2Float dz, const Ps2Vec& p, uint32_t flags);
// The moby's ground band: (g - 0.2, g + 0.2) around the ground found from
// 0.5 above the moby down to max(z - 16, 0.5) with flags 0x22, else (0, 0).
void moby_ground_band(ServicesContext& ctx, uint64_t slot);

// The full segment query over a table, with the given world or the empty one;
// a moby hit that takes hits (flag 0x4000) gets a ray hit record from the
// template. The result is handed back unchanged.
CollisionResult collision_ray_full(MobyArray& table, GameState& game, const MobyClassProvider& classes,
                                   const CollisionWorld* world, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags,
                                   uint64_t ignore_flag, uint64_t ignore_index, const HitTemplate& hit);
// The mobys whose collision meets the sphere; with a template, a sphere hit
// record for each of them that takes hits, in list order. The sphere query
// over the mobys is the routines' (the defaults, or the given set).
std::vector<uint64_t> collision_query_objects(MobyArray& table, GameState& game, const MobyClassProvider& classes,
                                              const CollisionWorld* world, Ps2Float radius, const Ps2Vec& centre,
                                              uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index,
                                              const std::optional<HitTemplate>& hit);
std::vector<uint64_t> collision_query_objects_with(const MobyRoutines& routines, MobyArray& table, GameState& game,
                                                   const MobyClassProvider& classes, const CollisionWorld* world,
                                                   Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                                                   uint64_t ignore_flag, uint64_t ignore_index,
                                                   const std::optional<HitTemplate>& hit);
// The same over the context's table; the number of mobys found.
uint64_t collision_query_ctx(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                             uint64_t ignore_flag, uint64_t ignore_index, const std::optional<HitTemplate>& hit);

}  // namespace qz::game
