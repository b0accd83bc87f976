/*
 * Builds a small pool arena with one swamp creature and its surface moby, then lets a test move
 * the hero or the water, raise the creature's head, hit it and step it tick by tick. The
 * constructor lays out the regions, the home cuboid and the creature's block; the helpers change
 * that layout in place between ticks. A tick hands control to the creature's update with `states`
 * as its state handler, and digest() folds the outcome into one number for comparison.
 */
#include "qz-game/tests/support/swamp_pool.hpp"

#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {
namespace swamp_pool_ch = creature_host;
}  // namespace

void RecordingSwampStates::run(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    // The call is stored before the action runs, so it holds the state the handler found even when
    // `act` changes it.
    calls.push_back({moby, ctx.table[moby].state, sense});
    if (act) act(ctx, moby, sense);
}

SwampPool::SwampPool() : ArenaRig(6, SyntheticLevelBuilder().dynamic_slots(8)) {
    using swamp_pool_ch::point;
    animated(kSwampCreatureClass, 14, 10);
    GameState& g = game();
    g.path_table = {
        {point(126, 126, 4), point(146, 126, 4), point(146, 146, 4), point(126, 146, 4)},
        {point(120, 120, 4), point(152, 120, 4), point(152, 152, 4), point(120, 152, 4)},
    };
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {cuboid_at(140, 136, 5)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    g.shared_level_record = record;
    MobyRecord& m = moby(kSwampPoolRow);
    m.class_id = kSwampCreatureClass;
    m.state = 0;
    // The block is sized and zeroed before the set_i calls below, which write into it; assigning
    // it after them would wipe their values.
    m.pvars.assign(kSwampCreatureBlock, 0);
    place(kSwampPoolRow, 136, 136, 5);
    moby(kSwampPoolSurfaceRow).state = 1;
    place(kSwampPoolSurfaceRow, 136, 136, 6);
    // The regions index path_table and the home indexes the cuboids, so 0, 1 and 0 depend on the
    // order of the lists above; the surface is a table row.
    set_i(swamp_pv::kRoam, 0);
    set_i(swamp_pv::kHunt, 1);
    set_i(swamp_pv::kHomeCuboid, 0);
    set_i(swamp_pv::kSurface, static_cast<int32_t>(kSwampPoolSurfaceRow));
}

float SwampPool::pf(uint64_t at) { return swamp_pool_ch::pvar_f32(ctx.table, kSwampPoolRow, at); }
void SwampPool::set_f(uint64_t at, float v) { swamp_pool_ch::set_pvar_f32(ctx.table, kSwampPoolRow, at, v); }
void SwampPool::set_i(uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, kSwampPoolRow, at, static_cast<uint32_t>(v));
}

void SwampPool::hero_at(float x, float y, float z) {
    ctx.hero.position = swamp_pool_ch::point(x, y, z, 1);
    ctx.hero.head_point = swamp_pool_ch::point(x, y, z + 1, 1);
    ctx.hero.look_point = swamp_pool_ch::point(x, y, z + 0.5f, 1);
    if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
}

void SwampPool::surface_at(float z) {
    place(kSwampPoolSurfaceRow, 136, 136, z);
    if (moby(kSwampPoolSurfaceRow).kept_in_grid != 0) follow(kSwampPoolSurfaceRow);
}

void SwampPool::head_raised() {
    level.level.classes->data[kSwampCreatureClass] = moved_joint_class();
    game().class_joints[kSwampCreatureClass] = {{0}};
    MobyRecord& m = me();
    m.scale = swamp_pool_ch::w(8.0f);
    // Cleared with a diagonal of 1, the matrix is an identity: it adds no turn or offset, and the
    // size comes from the scale.
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = swamp_pool_ch::w(1.0f);
}

void SwampPool::water_sheet() {
    moby(kSwampPoolSurfaceRow).class_id = kSwampPoolSheetClass;
    solid(kSwampPoolSurfaceRow, 6.0f);
    ClassCollisionSpec sheet;
    sheet.vertices = {{-4096, -4096, 0}, {4096, -4096, 0}, {-4096, 4096, 0}, {4096, 4096, 0}};
    // The last two triangles repeat the first two with the opposite winding, so the sheet has
    // faces both upwards and downwards. 4096 stands for 4 units, 1024 to the unit.
    sheet.faces = {{0, 1, 2, 0}, {1, 3, 2, 0}, {0, 2, 1, 0}, {1, 2, 3, 0}};
    // The shared map is const, so the sheet goes into a copy that replaces it, with the other
    // classes' meshes carried over.
    ClassCollisionMap map = *game().class_collisions;
    map[kSwampPoolSheetClass] = read_class_collision(sheet);
    game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
}

void SwampPool::strike(float strength, uint8_t weight, float along) {
    pvar_write_u8(ctx.table, kSwampPoolRow, swamp_pv::kHealth + 8, weight);
    HitTemplate h;
    h.hit_kind = 0x10000;
    h.strength = swamp_pool_ch::w(strength);
    h.direction_present = 1;
    // `along` is x against a fixed z of 1: the default gives (1, 0, 1) and -1 gives (-1, 0, 1), so
    // the hit points upwards either way.
    h.direction = swamp_pool_ch::point(along, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, kSwampPoolRow, h);
}

void SwampPool::tick() {
    zezadu_swamp_tick(ctx, kSwampPoolRow, states);
    // The update can remove the creature; a state from kRemovedStatic up then skips the animation.
    if (me().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kSwampPoolRow);
}

uint64_t SwampPool::digest() const {
    Digest d;
    const MobyRecord& m = ctx.table[kSwampPoolRow];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.damage_slot, m.anim.target_sequence,
          m.colour);
    d.add(ctx.table[kSwampPoolSurfaceRow].position);
    const GameState& g = ctx.game;
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(s.posed, s.pose_position, s.pose_heading);
    }
    if (g.water_state.water_bodies)
        for (const WaterBody& b : g.water_state.water_bodies->bodies) d.add(b.words);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    d.add(g.particle_types.failed, ctx.seed, ctx.frame);
    return d.finish();
}

}  // namespace qz::game::test
