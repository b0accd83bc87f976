/*
 * Sets up a swamp beast inside a cuboid arena and drives it tick by tick. The constructor adds the
 * arena to the level's shapes, then a beast is written into a row, with its paths and incoming
 * hits added as a test needs them. The beast finds its arena and paths through numbers in its
 * private block, so the shape and path tables must agree with what is written there. Set the beast
 * up before its paths, since its set-up clears the block.
 */
#include "qz-game/tests/support/swamp_arena.hpp"

#include <memory>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using creature_host::point;
using creature_host::set_pvar_f32;

// Overwrites the diagonal with inverse half-sizes, so none may be zero. A half-size of 40 is
// stored as 0.025, and the arena box spans 80..160 in x and y and -10..30 in z.
formats::ShapeRecord box_at(float cx, float cy, float cz, float hx, float hy, float hz) {
    formats::ShapeRecord r = cuboid_at(cx, cy, cz);
    put_shape_float(r, 64, 1.0f / hx);
    put_shape_float(r, 84, 1.0f / hy);
    put_shape_float(r, 104, 1.0f / hz);
    return r;
}

}  // namespace

SwampArena::SwampArena(int statics) : UnitArena(statics) {
    animated(kSwampBeastClass, 15, 40);
    GameState& g = game();
    // Shapes and record are both copied before the change, so any other holder of the shared
    // record keeps the old shapes.
    auto shapes = std::make_shared<formats::LevelShapes>(*g.shared_level_record->shapes);
    // Resizing first makes the pushed box land exactly at kSwampArenaCuboid; cuboids already at or
    // past that index are dropped.
    shapes->cuboids.resize(kSwampArenaCuboid);
    shapes->cuboids.push_back(box_at(120, 120, 10, 40, 40, 20));
    auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
    record->shapes = shapes;
    g.shared_level_record = record;
}

void SwampArena::beast(uint64_t row, uint8_t state, float health, int16_t maximum) {
    MobyRecord& m = moby(row);
    m.class_id = kSwampBeastClass;
    m.state = state;
    m.pvars.assign(kSwampBeastBlock, 0);
    place(row, 120, 120, 8);
    m.rotation.z = creature_host::w(0.0f);
    MobyArray& t = ctx.table;
    set_pvar_f32(t, row, beast_pv::kHealth, health);
    pvar_write_u16(t, row, beast_pv::kMaxHealth, static_cast<uint16_t>(maximum));
    pvar_write_u8(t, row, 40, 1);
    // These words must hold -1 rather than the zero left by the assign, as zero would be a valid
    // index. The path words 392, 396, 416 and 656 are among them, so calling this after
    // swamp_paths unlinks the paths.
    for (uint64_t at : {368, 372, 376, 380, 384, 388, 392, 396, 416, 424, 460, 464, 472, 476, 480, 484, 488, 492, 496,
                        504, 656, 668})
        pvar_write_u32(t, row, at, 0xffffffffu);
    pvar_write_u32(t, row, beast_pv::kArena, static_cast<uint32_t>(kSwampArenaCuboid));
    pvar_write_u16(t, row, beast_pv::kLightSlot, 0xffff);
    pvar_write_u16(t, row, beast_pv::kLightKind, 0xffff);
    pvar_write_u32(t, row, beast_pv::kMeterShown, 0xffffffffu);
    hero_at(130, 120);
}

// Rewrites the class of the moby in row from, and brings it back to state 1 if its state was 128
// or more. The hit is only submitted here, with a direction along +x wherever the two mobys stand.
void SwampArena::hit_from(uint64_t row, uint64_t from, uint16_t from_class, float strength) {
    moby(from).class_id = from_class;
    if (moby(from).state >= 128) moby(from).state = 1;
    HitTemplate h;
    h.source_kind = 1;
    h.source = from;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction = point(1, 0, 0, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

void SwampArena::swamp_paths(uint64_t row) {
    GameState& g = game();
    // Makes room up to the drop path only, so the other three path numbers must be lower. Paths
    // beyond it are cut off.
    g.path_table.resize(kSwampDropPath + 1);
    // The walk path: its corners tagged 0..3, a second point tagged 2 and an untagged one.
    g.path_table[kSwampWalkPath] = {point(100, 100, 8, 0), point(140, 100, 8, 1), point(140, 140, 8, 2),
                                    point(100, 140, 8, 3), point(120, 140, 8, 2), point(120, 100, 8, 9)};
    g.path_table[kSwampLoopPath] = {point(110, 110, 8, 0), point(120, 110, 8, 0), point(120, 116, 8, 0),
                                    point(110, 116, 8, 0)};
    g.path_table[kSwampApproachPath] = {point(130, 120, 8, 0), point(135, 120, 8, 0), point(135, 125, 8, 0)};
    g.path_table[kSwampDropPath] = {point(104, 104, 8, 1), point(136, 104, 8, 1), point(136, 136, 8, 1),
                                    point(104, 136, 8, 1)};
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, 392, static_cast<uint32_t>(kSwampWalkPath));
    pvar_write_u32(t, row, 396, static_cast<uint32_t>(kSwampLoopPath));
    pvar_write_u32(t, row, 656, static_cast<uint32_t>(kSwampApproachPath));
    pvar_write_u32(t, row, 416, static_cast<uint32_t>(kSwampDropPath));
    set_pvar_f32(t, row, 156, 3.0f);
    set_pvar_f32(t, row, 152, 1.7453293f);
    pvar_init_motion_params(moby(row).pvars, 112);
}

void SwampArena::tick_beast(uint64_t row) {
    zezadu_beast_update(ctx, row);
    // The update may itself take the beast out of play, so the state is read again afterwards and
    // a removed beast's animation is left alone.
    if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
}

}  // namespace qz::game::test
