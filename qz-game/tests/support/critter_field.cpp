/*
 * Puts critters on the unit arena: the constructor gives the critter and debris classes their
 * animation data, and each later call turns an existing row into a critter ready for its first
 * update.
 */
#include "qz-game/tests/support/critter_field.hpp"

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/critter.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game::test {

CritterField::CritterField(int statics) : UnitArena(statics) {
    animated(kCritterClass, 8, 20);
    for (uint16_t c : kCritterDebrisClasses) animated(c, 1, 4);
}

void CritterField::critter(uint64_t row, float x, float y, bool ground_only) {
    namespace crf = critter_field;
    MobyRecord& m = moby(row);
    m.class_id = kCritterClass;
    m.state = 0;
    // Sized and zeroed before the writes below, which land inside this block; fields not written
    // stay 0.
    m.pvars.assign(640, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, crf::kWalkSpeed, 3.0f);
    creature_host::set_pvar_f32(t, row, crf::kZigZag, 0.5f);
    pvar_write_u16(t, row, crf::kGroundOnly, ground_only ? 1 : 0);
    pvar_write_u16(t, row, crf::kFollowDistance, 6);
    pvar_write_u32(t, row, crf::kPath, 0xFFFFFFFFu);
    // The knock-back sphere: 600 is in 1/1024 units, about 0.59 world units, while the 0.5 written
    // at 328 is already in world units.
    pvar_write_u32(t, row, 320, 600);
    creature_host::set_pvar_f32(t, row, 328, 0.5f);
}

}  // namespace qz::game::test
