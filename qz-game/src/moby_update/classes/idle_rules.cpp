/*
 * Builds each idle rule from one shared builder, which pairs a way to pick the next variation with
 * the matching way to end it and adds the countdown's offset and width.
 */
#include "qz-game/src/moby_update/classes/idle_rules.hpp"

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// The lambdas hold ctx by reference, so the returned record must not be used after that context is
// gone.
TimedAnim idle_rule(ServicesContext& ctx, bool two, uint64_t offset, bool countdown_16) {
    TimedAnim r;
    r.is_idle = anim_is_idle;
    if (two) {
        r.next_idle = [&ctx] { return anim_pick_variation(ctx); };
        r.follow_up = [&ctx](uint8_t s) { return anim_end_to_idle(ctx, s); };
    } else {
        // Makes no random draw, so this rule leaves the seed as it was.
        r.next_idle = [] { return uint8_t{1}; };
        r.follow_up = [&ctx](uint8_t s) { return anim_end_one_to_idle(ctx, s); };
    }
    r.countdown_offset = offset;
    r.countdown_16 = countdown_16;
    return r;
}

}  // namespace

bool anim_is_idle(uint8_t sequence) { return sequence == 0; }

// The shift binds before the mask: a draw of 0x00018000 gives 1, and 0x0002FFFF gives 2.
uint8_t anim_pick_variation(ServicesContext& ctx) { return (rand_next(ctx.seed) >> 16 & 1u) == 0 ? 2 : 1; }

std::optional<uint8_t> anim_end_to_idle(ServicesContext&, uint8_t sequence) {
    if (sequence != 0) return uint8_t{0};
    return std::nullopt;
}

std::optional<uint8_t> anim_end_one_to_idle(ServicesContext&, uint8_t sequence) {
    // Sequence 2 yields no follow-up here, while anim_end_to_idle would return 0 for it.
    if (sequence == 1) return uint8_t{0};
    return std::nullopt;
}

TimedAnim idle_rule_two_variations_u16(ServicesContext& ctx) { return idle_rule(ctx, true, 362, true); }
TimedAnim idle_rule_one_variation_u16(ServicesContext& ctx) { return idle_rule(ctx, false, 370, true); }
TimedAnim idle_rule_two_variations_u32(ServicesContext& ctx) { return idle_rule(ctx, true, 324, false); }
TimedAnim idle_rule_one_variation_u32(ServicesContext& ctx) { return idle_rule(ctx, false, 340, false); }

}  // namespace qz::game
