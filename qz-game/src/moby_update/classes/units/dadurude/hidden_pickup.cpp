// The level-11 hidden pickup (see hidden_pickup.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

// Runs a pickup from its state byte: the start tick either removes it or prepares it for waiting,
// and the collectable state measures the hero's distance until the collect step takes over. That
// step records the item, queues the flow and help requests and despawns the moby last.
constexpr int32_t kHiddenPickupHelpText = 11000;
constexpr uint64_t kHiddenPickupHelpSlot = 58;

void hidden_pickup_collect(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    constexpr uint32_t item = kDadurudeHiddenPickupItem;
    g.change_log.push_back({ProgressKind::Owned, 1, 0, item, 0});
    // The log entries are written in any case; the table entry only when the table is long enough
    // to hold the item.
    if (item < g.owned_items.size()) at(g.owned_items, item) = 1;
    g.change_log.push_back({ProgressKind::Acquired, 1, 0, item, 0});
    level_request_5(ctx);
    help_offer(g, kHiddenPickupHelpText, kHiddenPickupHelpSlot);
    despawn_moby(ctx, row);
}

}  // namespace

void dadurude_hidden_pickup_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    switch (m.state) {
        case 0: {
            // Without an inventory the neutral view stands in, so the read below needs no null
            // test.
            const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
            if (inv.item_byte(kDadurudeHiddenPickupItem) != 0) {
                despawn_moby(ctx, row);
                return;
            }
            m.state = 1;
            m.flags = static_cast<uint16_t>(m.flags | 0x1u);
            // Applied once, as this tick also leaves state 0.
            m.position.z = Ps2Float::from_host(m.position.z.to_host() + 0.75f);
            return;
        }
        case kDadurudeHiddenPickupCollectable:
            // Height is ignored, so the hero may be above or below the pickup.
            if (moby_hero_distance_xy(row, ctx.table, ctx.hero) < 2.0f) hidden_pickup_collect(ctx, row);
            return;
        default: return;
    }
}

}  // namespace qz::game
