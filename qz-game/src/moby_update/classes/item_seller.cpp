/*
 * Runs a seller through one state per tick, held in the moby's state byte, with the offer index
 * and the script's answer in its private block. A class-304 seller goes from choosing to offering,
 * sells once the answer is acceptance, and rests after telling the level; other classes wait for
 * ownership and despawn. Ownership is read from the game state's item bytes, which a sale sets, so
 * a sale made by one seller also ends the wait of the others offering that item.
 */
#include "qz-game/src/moby_update/classes/item_seller.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {


constexpr uint32_t kSellerNoOffer = 0xffffffffu;
constexpr uint16_t kSellerItemSold = 4;
constexpr uint8_t kSellerHudItem = 2;
constexpr float kSellerReach = 1.9f;

// An index past the end of the list counts as not owned, so a short list cannot stop an offer from
// being made.
bool seller_owns(const ServicesContext& ctx, uint8_t item) {
    const std::vector<uint8_t>& owned = ctx.game.owned_items;
    return item < owned.size() && at(owned, item) != 0;
}

// The sale: the item's owned and new bytes (the tick's mirrors, so the
// change records carry them into the progress the next tick starts from),
// the HUD and the engine told, the price taken and the dialogue closed.
void seller_sell(ServicesContext& ctx, uint64_t slot, uint8_t item) {
    GameState& g = ctx.game;
    if (item < g.owned_items.size()) at(g.owned_items, item) = 1;
    g.change_log.push_back({ProgressKind::Acquired, 1, 0, item, 0});
    if (item < ctx.hero.owned_items.size()) at(ctx.hero.owned_items, item) = 1;
    g.change_log.push_back({ProgressKind::Owned, 1, 0, item, 0});
    g.sellers.hud_requests.push_back({kSellerHudItem, item});
    // Leaving the offering state here keeps the accepted answer, still in the private block, from
    // selling the item again on the next tick.
    ctx.table[slot].state = seller_state::kSold;
    const std::vector<PriceRecord>& prices = g.level_tables->price_table;
    // An item without a price record costs 0 bolts.
    const int32_t price = item < prices.size() ? int32_t{at(prices, item).second_price()} : 0;
    g.bolts = strict_sub(g.bolts, price);
    g.item_events.push_back({kSellerItemSold, item, slot});
    flow_close_help(g.help_state);
}

}  // namespace

std::optional<uint8_t> item_seller_offer_item(uint32_t offer) {
    // The bound also turns the no-offer word 0xffffffff into none, so callers need no separate
    // test for it. Offer 3 gives item 16.
    if (offer >= kSellerItems.size()) return std::nullopt;
    return at(kSellerItems, offer);
}

void item_seller_update(ServicesContext& ctx, uint64_t slot) {
    // The offer word fills bytes 64 to 67, so a shorter block skips this test. Even offers despawn
    // while the booths' enable word is 0; odd ones stay.
    if (ctx.table[slot].pvars.size() >= seller_pvar::kSize) {
        const uint32_t offer = pvar_read_u32(ctx.table, slot, seller_pvar::kOffer);
        if (offer != kSellerNoOffer && offer % 2 == 0 && ctx.game.booths.enable_word == 0) {
            despawn_moby(ctx, slot);
            return;
        }
    }
    switch (ctx.table[slot].state) {
        case seller_state::kChoose: {
            if (ctx.table[slot].class_id != kSellerClass) {
                ctx.table[slot].state = seller_state::kWaitOwned;
                break;
            }
            const std::optional<uint8_t> item = item_seller_offer_item(pvar_read_u32(ctx.table, slot, seller_pvar::kOffer));
            // Ownership comes first: the script is fetched only for an item not yet owned, and a
            // result of -1 sends the seller straight to done.
            const bool owned = item && seller_owns(ctx, *item);
            ctx.table[slot].state =
                owned || interact_script_fetch(ctx, slot, 0) == -1 ? seller_state::kDone : seller_state::kOffering;
            break;
        }
        case seller_state::kOffering: {
            // Written before the interaction step and again every offering tick, so the step runs
            // with the reach in place.
            pvar_write_f32(ctx.table, slot, seller_pvar::kReach, Ps2Float::from_host(kSellerReach));
            moby_interact_step(ctx, slot, 0);
            const std::optional<uint8_t> item = item_seller_offer_item(pvar_read_u32(ctx.table, slot, seller_pvar::kOffer));
            const int16_t answer = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, slot, seller_pvar::kAnswer));
            if (item && answer == kSellerAccepted) seller_sell(ctx, slot, *item);
            break;
        }
        case seller_state::kWaitOwned: {
            const std::optional<uint8_t> item = item_seller_offer_item(pvar_read_u32(ctx.table, slot, seller_pvar::kOffer));
            if (item && seller_owns(ctx, *item)) despawn_moby(ctx, slot);
            break;
        }
        case seller_state::kSold:
            // The seller stays in this state while the freeze word is set; the change to done then
            // makes the level request a single one.
            if (ctx.game.sellers.freeze_word == 0) {
                level_request_5(ctx);
                ctx.table[slot].state = seller_state::kDone;
            }
            break;
        default: break;  // 3 done, and states no seller takes
    }
}

}  // namespace qz::game
