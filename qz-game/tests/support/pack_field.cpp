/*
 * Lays out a ground of normal, deadly and sunken cells and puts pack biters on it. The constructor
 * swaps this ground into the arena's world and registers the biters' animation, and biter() then
 * fills one table row at a time.
 */
#include "qz-game/tests/support/pack_field.hpp"

#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {

constexpr uint8_t kPackGround = 3, kPackDeadly = 1;

formats::LevelCollision pack_field_collision() {
    LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y) {
        for (int16_t x = 20; x <= 39; ++x) {
            // Cells are 4 units wide, so cells 36 and 37 span x 144 to 152. This patch keeps
            // height 8; only the pit drops to 4.
            const bool deadly = x >= 36 && x <= 37 && y <= 21;
            const bool pit = x >= 38 && y >= 38;
            b.floor(x, x, y, y, pit ? 4 : 8, deadly || pit ? kPackDeadly : kPackGround);
        }
    }
    return b.build();
}

}  // namespace

PackField::PackField(int statics) : UnitArena(statics) {
    level.world->level = pack_field_collision();
    animated(kPackBiterClass, 8, 32);
}

void PackField::biter(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kPackBiterClass;
    m.state = 0;
    // Zeroing the whole block discards earlier values, so the field writes have to come after it.
    m.pvars.assign(624, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, 504, 30.0f);
    creature_host::set_pvar_f32(t, row, 516, 3.0f);
    pvar_write_u16(t, row, 534, 6);
    pvar_write_u32(t, row, 540, 0xFFFFFFFFu);
    // The knock-back record's collision sphere, as the level data gives it.
    pvar_write_u32(t, row, 320, 600);
    creature_host::set_pvar_f32(t, row, 328, 0.5f);
}

}  // namespace qz::game::test
