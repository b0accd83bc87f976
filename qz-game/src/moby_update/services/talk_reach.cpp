/*
 * Sets how far a talking character can be reached and drops it onto the floor. The reach depends
 * on the hero's position against a level cuboid, while the floor comes from a vertical collision
 * probe. Each writes a single value: the radius word of the private block, or the moby's height.
 */
#include "qz-game/src/moby_update/services/talk_reach.hpp"

#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

// A negative index, an absent level record or an index with no cuboid answers false before the box
// test is run.
bool talk_reach_hero_in(const ServicesContext& ctx, int32_t index) {
    const GameState& g = ctx.game;
    if (index < 0 || !g.shared_level_record) return false;
    if (formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, index) == nullptr) return false;
    return point_in_hero_joint_box(ctx, ctx.hero.position, index);
}

}  // namespace

void moby_joint_on_screen(ServicesContext& ctx, uint64_t row, uint64_t block, uint64_t cuboid_offset, float radius) {
    // The block is not grown: the radius and the cuboid word must lie in it.
    const std::vector<uint8_t>& b = ctx.table[row].pvars;
    (void)at(b, block + 15);
    (void)at(b, cuboid_offset + 3);
    const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, cuboid_offset));
    // The byte is tested first, so the cuboid is not looked up for a block whose byte 8 differs
    // from 1.
    const bool wide = at(b, block + 8) == 1 && talk_reach_hero_in(ctx, cuboid);
    pvar_write_f32(ctx.table, row, block + 12, Ps2Float::from_host(wide ? 255.0f : radius));
}

void moby_settle_ground(ServicesContext& ctx, uint64_t row, float up, float down) {
    // The probe is vertical, at the moby's own x and y. At height 10 with up 2 and down 3 it runs
    // from 12 to 7.
    const Ps2Vec p = ctx.table[row].position;
    const float z = p.z.to_host();
    const CollisionResult hit =
        collision_segment_query(ctx, Ps2Vec{p.x, p.y, Ps2Float::from_host(z + up), Ps2Float{}},
                                Ps2Vec{p.x, p.y, Ps2Float::from_host(z - down), Ps2Float{}}, 2, 0, 0);
    if (hit.kind == kHitNone) return;
    // Just z is written, so the character never slides sideways while settling.
    ctx.table[row].position.z = Ps2Float::from_host(creature_host::finite_or_limit(hit.point.z.to_host()));
}

}  // namespace qz::game
