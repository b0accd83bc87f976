/*
 * Builds the collision, class and creature rows that the level-10 brawler tests run on. The
 * constructor replaces the unit arena's collision with its own and registers the class and its
 * spawn template; brawler() then turns a row into a fresh creature, and step() runs one tick of
 * it. f() and setf() reach the same parameter block that brawler() fills, so a test adjusts values
 * after brawler(), which zeroes the block.
 */
#include "qz-game/tests/support/dodiv_brawler_field.hpp"

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {

formats::LevelCollision dodiv_brawler_collision() {
    LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y) {
        for (int16_t x = 20; x <= 39; ++x) {
            // Cells are 4 units wide: cells 34..37 by 30..33 are x 136..152, y 120..136.
            const bool pit = x >= 34 && x <= 37 && y >= 30 && y <= 33;
            b.floor(x, x, y, y, pit ? 4 : 8, pit ? 2 : 3);
        }
    }
    // The wall at x = 84 over y 120..128, z 8..12, facing +x.
    for (int16_t y = 30; y <= 31; ++y) {
        const double y0 = 4.0 * y, y1 = y0 + 4.0;
        b.quad({21, y, 2}, {84, y1, 8}, {84, y0, 8}, {84, y0, 12}, {84, y1, 12});
    }
    return b.build();
}

}  // namespace

DodivBrawlerField::DodivBrawlerField(int statics) : UnitArena(statics) {
    level.world->level = dodiv_brawler_collision();
    animated(kDodivBrawlerClass, 15, 24);
    MobySpawnTemplate tpl;
    tpl.scale = creature_host::w(1.25f);
    level.level.classes->templates[kDodivBrawlerClass] = tpl;
}

void DodivBrawlerField::brawler(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kDodivBrawlerClass;
    m.state = 0;
    m.pvars.assign(kDodivBrawlerBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8.0f);
    MobyArray& t = ctx.table;
    namespace p = dodiv_brawler_pvar;
    creature_host::set_pvar_f32(t, row, p::kTopSpeed, 3.0f);
    creature_host::set_pvar_f32(t, row, p::kOffsetWidth, 10.0f);
    pvar_write_u32(t, row, p::kArea, 0xFFFFFFFFu);
    pvar_write_u32(t, row, p::kLongestPause, 30);
    pvar_write_u32(t, row, p::kLinked, 0xFFFFFFFFu);
}

void DodivBrawlerField::step(uint64_t row) {
    // The update itself may remove the row, so the state is tested again before the animation
    // advances.
    if (moby(row).state >= moby_state::kRemovedStatic) return;
    dodiv_brawler_update(ctx, row);
    if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
}

float DodivBrawlerField::f(uint64_t row, uint64_t at) { return creature_host::pvar_f32(ctx.table, row, at); }
void DodivBrawlerField::setf(uint64_t row, uint64_t at, float v) { creature_host::set_pvar_f32(ctx.table, row, at, v); }

}  // namespace qz::game::test
