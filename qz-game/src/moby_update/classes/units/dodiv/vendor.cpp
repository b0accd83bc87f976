/*
 * Sells two unlocks, one after the other, for bolts to a hero standing close in front of the
 * vendor. Each update first counts down a cooldown and then acts on the moby's state. State 0
 * makes the offer, and a confirmed purchase marks the unlock in the level bytes, takes the bolts
 * and sets state 1. State 1 waits for flow mode 2 to end, shows a thank-you message, starts the
 * cooldown and returns to state 0. The level bytes decide which offer comes next, so they must be
 * written before the state goes back.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/vendor.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dvn_pv = dodiv_vendor_pvar;

constexpr Ps2Float dvn_c(float v) { return Ps2Float::from_host(v); }
constexpr Ps2Float kDvnFront = dvn_c(1.5707964f);
constexpr Ps2Float kDvnReach = dvn_c(4.0f);
constexpr uint32_t kDvnConfirm = 0x10;
constexpr int32_t kDvnOwner = 1;
constexpr int32_t kDvnThanks = 10012;
constexpr uint32_t kDvnThanksTicks = 180;
constexpr uint64_t kDvnUnlockBytes = 128;
constexpr uint8_t kDvnSideKind = 10;

int32_t dvn_i32(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }

// A byte beyond the array reads as 0, meaning not yet sold.
uint8_t dvn_unlock(const GameState& g, uint64_t i) { return i < g.level_bytes.size() ? g.level_bytes[i] : 0; }

// The heading difference folded into [0, pi].
Ps2Float dvn_fold(Ps2Float a) {
    while (a > ps2::kPi) a = (a - ps2::kPi) - ps2::kPi;
    while (a < -ps2::kPi) a = (a + ps2::kPi) + ps2::kPi;
    return ps2_abs(a);
}

// True within a quarter turn either side of the facing and less than 4 away, with height ignored.
// Folding matters at the wrap: a heading of 3.0 and a bearing of -3.0 differ by 6.0, which folds
// to about 0.28 and counts as in front.
bool dvn_in_front(const ServicesContext& ctx, const MobyRecord& me) {
    const Ps2Float dx = ctx.hero.position.x - me.position.x, dy = ctx.hero.position.y - me.position.y;
    const Ps2Float a = ps2_atan2(dx, dy);
    if (!(dvn_fold(me.rotation.z - a) < kDvnFront)) return false;
    return ps2_sqrt(dx * dx + dy * dy) < kDvnReach;
}

void dvn_offer(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const GameState& g = ctx.game;
    if (!dvn_in_front(ctx, t[m]) || dvn_i32(t, m, dvn_pv::kCooldown) != 0 || g.flow_mode == 2) return;
    // Set before the unlocks are looked at, so it also happens when both offers are sold.
    interact_set_value(ctx, m, 1);
    if (g.level_bytes.size() < 5 || dvn_unlock(g, kDodivVendorFirst.unlock) == 0) {
        dodiv_vendor_purchase(ctx, m, kDodivVendorFirst);
    } else if (g.level_bytes.size() > 5 && dvn_unlock(g, kDodivVendorSecond.unlock) != 0) {
        return;
    } else {
        dodiv_vendor_purchase(ctx, m, kDodivVendorSecond);
    }
}

void dvn_after_sale(ServicesContext& ctx, uint64_t m) {
    GameState& g = ctx.game;
    if (g.flow_mode == 2) return;
    level_request_5(ctx);
    // 10012 while byte 5 is clear or missing, 10013 once it is set.
    const int32_t text = g.level_bytes.size() < 6 ? kDvnThanks : kDvnThanks + (dvn_unlock(g, 5) != 0 ? 1 : 0);
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = text;
    g.message_frames = kDvnThanksTicks;
    // Holds back the next offer for 240 scaled frames.
    pvar_write_u32(ctx.table, m, dvn_pv::kCooldown,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 240)));
    ctx.table[m].state = 0;
}

}  // namespace

void dodiv_vendor_purchase(ServicesContext& ctx, uint64_t slot, const DodivVendorOffer& offer) {
    GameState& g = ctx.game;
    // The price must be below the bolts: with exactly the price nothing is sold.
    if (g.bolts <= offer.price) {
        show_message_text(g, kDvnOwner, offer.too_poor_text);
        return;
    }
    // A result of 0 ends the attempt here, so the confirm button counts only when the offer text
    // was accepted for display.
    if (show_message_text(g, kDvnOwner, offer.offer_text) == 0) return;
    if ((g.pad_bits & kDvnConfirm) == 0) return;
    // Grown before the write below, and only when shorter, so existing unlocks are kept.
    if (g.level_bytes.size() < kDvnUnlockBytes) g.level_bytes.resize(kDvnUnlockBytes, 0);
    at(g.level_bytes, offer.unlock) = 1;
    g.change_log.push_back({ProgressKind::Flag, 1, 0, offer.unlock, 0});
    g.change_log.push_back({ProgressKind{kDvnSideKind}, 0, wrapping_cast<int32_t>(offer.side_word), 0, 0});
    g.side_word = offer.side_word;
    hero_snapshot_refresh(ctx).side_word = offer.side_word;
    // Cannot go below zero, because the price was checked to be less than the bolts.
    g.bolts = g.bolts - offer.price;
    level_request_0(ctx, offer.flow_value, 0);
    // Hands over to dvn_after_sale, which runs from the next update on.
    ctx.table[slot].state = 1;
}

void dodiv_vendor_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dvn_pv::kBlock);
    const int32_t cooldown = dvn_i32(t, slot, dvn_pv::kCooldown);
    // Counted down before the state is handled, so the tick that brings it from 1 to 0 can already
    // make an offer. Negative values become 0.
    pvar_write_u32(t, slot, dvn_pv::kCooldown, wrapping_cast<uint32_t>(cooldown >= 2 ? cooldown - 1 : 0));
    switch (t[slot].state) {
        case 0: dvn_offer(ctx, slot); break;
        case 1: dvn_after_sale(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
