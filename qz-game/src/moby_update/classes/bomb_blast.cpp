/*
 * Spends a bomb's blast ticks: each tick hides the moby, hits the area around it with a radius
 * that grows with the tick count, and after the last tick removes the moby. The moby's unit byte
 * is the only state kept from tick to tick; the radius is worked out afresh from it and from the
 * hero's upgrade byte.
 */
#include "qz-game/src/moby_update/classes/bomb_blast.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kBlastHiddenFlags = 0x41;
constexpr float kBlastStartRadius = 0.5f;
constexpr float kBlastReach = 3.0f;
constexpr float kBlastUpgradedReach = 6.0f;
constexpr float kBlastTicks = 15.0f;
constexpr int32_t kBlastHitKind = 0x830000;
// The hero's upgrade byte of the bomb glove.
constexpr size_t kBlastUpgradeItem = 10;

}  // namespace

float bomb_blast_radius(uint8_t tick, bool upgraded) {
    const float reach = upgraded ? kBlastUpgradedReach : kBlastReach;
    // The start radius is taken off twice and added back once, so the ring ends half a unit short
    // of the reach. Tick 6 without the upgrade gives 6 / 15 * 2 + 0.5 = 1.3.
    return static_cast<float>(tick) / kBlastTicks * (reach - kBlastStartRadius - kBlastStartRadius) +
           kBlastStartRadius;
}

bool bomb_blast_upgraded(const HeroRecord& hero) {
    return qz::at(hero.equipment.aim.item_upgrade, kBlastUpgradeItem) != 0;
}

void bomb_blast_step(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.flags = static_cast<uint16_t>(m.flags | kBlastHiddenFlags);
    const uint8_t tick = m.scene_state;
    const bool upgraded = bomb_blast_upgraded(ctx.hero);
    AreaHit hit;
    hit.source = row;
    hit.strength = Ps2Float::from_host(2.0f);
    hit.push_size = 1.0f;
    hit.push_height = 1.0f;
    hit.flags = kBlastHitKind;
    hit.reaction_class = 2;
    hit.severity = 1;
    const Ps2Vec at = m.position;
    area_hit(ctx, Ps2Float::from_host(bomb_blast_radius(tick, upgraded)), at, hit);
    const uint8_t next = static_cast<uint8_t>(tick + 1);
    // Looked up by row again, so this write does not lean on m after the hits have run.
    ctx.table[row].scene_state = next;
    if (next > kBombBlastLastTick) despawn_moby(ctx, row);
}

void GrowingBombBlast::bomb_blast_step(ServicesContext& ctx, uint64_t row) { qz::game::bomb_blast_step(ctx, row); }

}  // namespace qz::game
