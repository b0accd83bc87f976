/*
 * Lays out a small scene in which biters can lurk, swim along a path and ride a moving carrier.
 * The constructor fills the regions and the carrier once, biter() then turns a row into a fresh
 * biter, and a test drives frames with step() and carrier_step(). The two steps are independent,
 * so the test decides which of them runs first in a frame.
 */
#include "qz-game/tests/support/dadurude_biter_field.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/biter.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace {
constexpr uint64_t kBiterCarrierRecord = 160;
constexpr float kBiterCarrierShift = 0.01f;
}  // namespace

DadurudeBiterField::DadurudeBiterField() : UnitArena(8) {
    animated(kDadurudeBiterClass, 8, 30);
    GameState& g = game();
    // Entries 2 and 3 are assigned below and need the table to be this long; entries already in
    // slots 0 and 1 survive the resize.
    g.path_table.resize(4);
    const auto at = [](float x, float y, float z) { return creature_host::point(x, y, z, 0); };
    g.path_table[kBiterLurkRegion] = {at(110, 116, 8), at(110, 112, 8)};
    g.path_table[kBiterSwimRegion] = {at(130, 96, 8.5f), at(140, 96, 8.5f), at(140, 106, 8.5f), at(130, 106, 8.5f)};
    MobyRecord& c = moby(kBiterCarrier);
    c.class_id = 901;
    c.state = 1;
    c.flags = static_cast<uint16_t>(c.flags | moby_flag::kTarget);
    c.pvars.assign(256, 0);
    place(kBiterCarrier, 104, 104, 7);
    // Indices 0, 5 and 10 are the diagonal of the first three rows of four, so those twelve words
    // form identity rows.
    for (uint64_t k = 0; k < 12; ++k) c.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    // The word at 8 holds the record's offset, so the shift lands at 160 + 16 = 176, inside the
    // 256-byte block.
    pvar_write_u32(ctx.table, kBiterCarrier, 8, uint32_t(kBiterCarrierRecord));
    creature_host::set_pvar_f32(ctx.table, kBiterCarrier, kBiterCarrierRecord + 16, kBiterCarrierShift);
}

void DadurudeBiterField::biter(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kDadurudeBiterClass;
    m.state = 0;
    // Clearing the whole block first resets a reused row and leaves every field not written below
    // at 0.
    m.pvars.assign(kDadurudeBiterBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    namespace p = dadurude_biter_pvar;
    pvar_write_u32(t, row, p::kTerritory, uint32_t(kUnitTerritory));
    pvar_write_u32(t, row, p::kLurkRegion, 0xFFFFFFFFu);
    creature_host::set_pvar_f32(t, row, p::kSight, 10.0f);
    pvar_write_u32(t, row, p::kCarrier, 0xFFFFFFFFu);
}

void DadurudeBiterField::step(uint64_t row) {
    if (moby(row).state >= moby_state::kRemovedStatic) return;
    dadurude_biter_update(ctx, row);
    // The state is read again because the update may have removed the row, and a removed row must
    // not be animated.
    if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
}

void DadurudeBiterField::carrier_step() {
    MobyRecord& c = moby(kBiterCarrier);
    // Uses the same constant as the record, so the real movement and the shift the record
    // announces agree.
    c.position.x = creature_host::w(c.position.x.to_host() + kBiterCarrierShift);
}

}  // namespace qz::game::test
