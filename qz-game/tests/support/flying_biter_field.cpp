/*
 * Gives flying biters a level of their own, with a floor they can probe, a wall to meet and a
 * patrol path. The constructor replaces the unit arena's collision, registers the animated class
 * and stores the path; biter() then turns a row into a creature in its first state. Biters start
 * without a link to the path, so a test that wants a patrol writes its number into the block after
 * biter().
 */
#include "qz-game/tests/support/flying_biter_field.hpp"

#include "qz-game/tests/support/collision_fixtures.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game::test {

namespace {

constexpr uint8_t kBiterFloorSurface = 11, kBiterWallSurface = 2;

// The floor (surface 11, which the creature's downward probes see, unlike
// the arena's surface 1) and the wall along y = 160 in two rows of quads.
formats::LevelCollision flying_biter_collision() {
    LevelBuilder b;
    b.floor(20, 39, 20, 39, 8, kBiterFloorSurface);
    for (int16_t x = 20; x <= 39; ++x) {
        const double x0 = 4.0 * x;
        // The wall is the far edge of cell row 39 (y 156..160). It is split at z 12 because cells
        // are 4 units high: layer 2 spans z 8..12 and layer 3 spans 12..16.
        b.quad({x, 39, 2}, {x0 + 4, 160, 8}, {x0, 160, 8}, {x0, 160, 12}, {x0 + 4, 160, 12}, kBiterWallSurface);
        b.quad({x, 39, 3}, {x0 + 4, 160, 12}, {x0, 160, 12}, {x0, 160, 16}, {x0 + 4, 160, 16}, kBiterWallSurface);
    }
    return b.build();
}

}  // namespace

FlyingBiterField::FlyingBiterField(int statics) : UnitArena(statics) {
    level.world->level = flying_biter_collision();
    animated(kFlyingBiterClass, 11, 20);
    GameState& g = game();
    // Grows the table when path 2 does not exist yet and never shrinks it, so other paths survive.
    if (g.path_table.size() <= static_cast<size_t>(kBiterPatrolPath)) g.path_table.resize(kBiterPatrolPath + 1);
    g.path_table[kBiterPatrolPath] = {creature_host::point(100, 100, 14), creature_host::point(110, 100, 14),
                                      creature_host::point(110, 110, 14)};
}

void FlyingBiterField::biter(uint64_t row, float x, float y, float z, bool perched) {
    namespace fbp = flying_biter_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kFlyingBiterClass;
    m.state = 0;
    m.pvars.assign(624, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, fbp::kRange, 10.0f);
    creature_host::set_pvar_f32(t, row, fbp::kAlertRange, 20.0f);
    creature_host::set_pvar_f32(t, row, fbp::kGroundSpeed, 3.0f);
    creature_host::set_pvar_f32(t, row, fbp::kApproachDegrees, 20.0f);
    pvar_write_u16(t, row, fbp::kStayPerched, perched ? 1 : 0);
    pvar_write_u16(t, row, fbp::kLeash, 6);
    // Zero would name path 0, so the absent links are written as -1.
    for (uint64_t at : {fbp::kHomePath, fbp::kPatrolPath, fbp::kRegion}) pvar_write_u32(t, row, at, 0xFFFFFFFFu);
}

}  // namespace qz::game::test
