/*
 * Sets up an arena for two kinds of unit, the nest creature and the swooper. The constructor
 * prepares what they share in the game state: animated classes, a six-point path and a patrol
 * cuboid. Each placing method then fills one row, first through `nest_field_common`, which clears
 * the variable block, and then with its own fields; the reverse order would wipe them.
 */
#include "qz-game/tests/support/nest_field.hpp"

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

namespace nfp = dodiv_creature_pvar;
using creature_host::point;
using creature_host::set_pvar_f32;

void nest_field_common(NestField& f, uint64_t row, uint16_t class_id) {
    MobyRecord& m = f.moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.pvars.assign(nfp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    MobyArray& t = f.ctx.table;
    set_pvar_f32(t, row, nfp::kRange, 12.0f);
    // All bits set reads as -1 when taken as a signed word.
    pvar_write_u32(t, row, nfp::kArea, 0xFFFFFFFFu);
    pvar_write_u32(t, row, nfp::kDormantArea, 0xFFFFFFFFu);
    // The flight record's collision sphere, as the level data gives it.
    pvar_write_u32(t, row, nfp::kFlight + 32, 600);
    set_pvar_f32(t, row, nfp::kFlight + 40, 0.5f);
}

}  // namespace

NestField::NestField(int statics) : UnitArena(statics) {
    animated(kDodivNestCreatureClass, 6, 32);
    animated(kDodivSwooperClass, 6, 32);
    GameState& g = game();
    g.path_table.resize(3);
    g.path_table[kNestPath] = {point(100, 106, 11, 0), point(106, 112, 12, 1), point(114, 114, 12, 2),
                               point(120, 108, 12, 0.5f), point(122, 100, 12, 3), point(116, 94, 12, 4)};
    // Record and shapes are copied, changed and put back, so other holders of the old pointers do
    // not see the new cuboid. Both must already exist, as they are dereferenced here.
    auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    shapes->cuboids.resize(kNestPatrolCuboid + 1);
    formats::ShapeRecord box = cuboid_at(130, 130, 10);
    put_shape_float(box, 64, 0.1f);
    put_shape_float(box, 84, 0.1f);
    put_shape_float(box, 104, 0.25f);
    shapes->cuboids[kNestPatrolCuboid] = box;
    record->shapes = shapes;
    g.shared_level_record = record;
}

void NestField::nest_creature(uint64_t row, float x, float y, int32_t path) {
    nest_field_common(*this, row, kDodivNestCreatureClass);
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, nfp::kMode, 1);
    set_pvar_f32(t, row, nfp::kDormantRange, 8.0f);
    // The cast keeps the bits, so a negative path number survives as a signed word.
    pvar_write_u32(t, row, nfp::kPath, static_cast<uint32_t>(path));
    for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(t, row, nfp::kWake + 4 * k, 0xFFFFFFFFu);
    // Resting in the nest: sequence 0 runs, so a creature woken from outside
    // sees its sequence end.
    moby_play_anim(ctx, row, 0, 0, 0);
}

// Path, dormant range and wake words are not written here and stay at the zeros of the cleared
// block.
void NestField::swooper(uint64_t row, float x, float y, uint32_t mode, float z) {
    nest_field_common(*this, row, kDodivSwooperClass);
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, nfp::kMode, mode);
    pvar_write_u32(t, row, nfp::kCuboid, static_cast<uint32_t>(kNestPatrolCuboid));
}

}  // namespace qz::game::test
