/*
 * Prepares a carrier and its turrets once, then drives the turrets each tick while it holds. The
 * state byte picks the step: set-up gives the turrets their health and resets the shared console
 * words, holding counts up the wake word and calls carrier_turrets_step, and the beaten state
 * calls level_global_sync. Set-up ends by switching to holding, so the turrets are first stepped
 * on the next tick.
 */
#include "qz-game/src/moby_update/classes/units/rerer_carrier.hpp"

#include <bit>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/carrier_turrets.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace cb = carrier_block;
namespace fs = falling_slots;

constexpr uint32_t kMinusOneBits = 0xBF800000u;

void carrier_set_up(ServicesContext& ctx, uint64_t row) {
    ctx.game.console_globals[turret_words::kTurretsBeaten] = 0;
    for (uint32_t i = 0; i < kCarrierTurretCount; ++i) {
        // Two lookups lead to a turret: its part number, then the moby index stored for that part.
        // If either is out of range the turret is skipped. The block is extended first so that the
        // health has room.
        const uint32_t q = pvar_read_u32(ctx.table, row, cb::turret_part(i));
        if (q >= kCarrierPartCount) continue;
        const int32_t t = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, cb::part_moby(q)));
        if (t < 0 || uint64_t(t) >= ctx.table.size()) continue;
        pvar_extend(ctx.table, uint64_t(t), turret_block::kLength);
        pvar_write_f32(ctx.table, uint64_t(t), turret_block::kHealth, host_words::f(kCarrierTurretStrength));
    }
    ctx.game.console_globals[fs::kFirstBlock] = kMinusOneBits;
    for (uint32_t j = 0; j < fs::kCount; ++j) ctx.game.console_globals[fs::kSlotWords + 4 * j] = 0;
    pvar_write_u16(ctx.table, row, cb::kHitPoints, kRererCarrierHitPoints);
    ctx.table[row].state = rerer_carrier_state::kHolding;
}

}  // namespace

void rerer_carrier_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, kRererCarrierBlock);
    switch (ctx.table[row].state) {
    case rerer_carrier_state::kSetUp:
        carrier_set_up(ctx, row);
        break;
    case rerer_carrier_state::kHolding: {
        uint32_t& wake = ctx.game.console_globals[turret_words::kTurretsWake];
        wake = strict_add(wake, 1u);
        carrier_turrets_step(ctx, row);
        break;
    }
    case rerer_carrier_state::kBeaten:
        level_global_sync(ctx, row);
        break;
    default:
        break;
    }
}

}  // namespace qz::game
