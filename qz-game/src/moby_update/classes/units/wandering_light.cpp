/*
 * Runs a light that fades between up to four stored colours in random order, dims near the edge of
 * its reach, and shows through an entry in the game state's light_slots. State 0 checks the colour
 * count and scales the colours once; state 1 then does the work of a tick. It first settles
 * whether the hero is near and whether the linked moby still stands, then advances the fade, then
 * writes the entry. The entry's index is kept in the moby's pvars, with -1 for none, so a path
 * that stops the light has to release it before leaving.
 */
#include "qz-game/src/moby_update/classes/units/wandering_light.hpp"

#include <algorithm>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kWanderHalfPi = 1.5707964f;

int32_t wander_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

void wander_set(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}

void wander_write_vec(MobyArray& t, uint64_t slot, uint64_t offset, const std::array<float, 4>& v) {
    pvar_write_vec4(t, slot, offset, Ps2Vec{f(v[0]), f(v[1]), f(v[2]), f(v[3])});
}

// Gives the held slot back (its active word cleared for indices below 8).
void wander_release(ServicesContext& ctx, uint64_t slot) {
    namespace wp = wandering_light_pvar;
    // The -1 check lets this be called on tick after tick while the hero is away: after the first
    // call there is nothing left to give back.
    const int32_t held = wander_i32(ctx.table, slot, wp::kSlot);
    if (held == -1) return;
    if (held >= 0 && held < 8) at(ctx.game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
    wander_set(ctx.table, slot, wp::kSlot, -1);
}

}  // namespace

// The clamp keeps the read inside the four stored colours, so a count of 6 with index 5 reads the
// fourth one.
std::array<float, 4> wandering_light_colour(const MobyArray& table, uint64_t slot, int32_t i) {
    const Ps2Vec v = pvar_read_vec4(table, slot, wandering_light_pvar::kColours + 16 * static_cast<uint64_t>(std::clamp(i, 0, 3)));
    return {h(v.x), h(v.y), h(v.z), h(v.w)};
}

void wandering_light_update(ServicesContext& ctx, uint64_t slot) {
    namespace wp = wandering_light_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < wp::kBlock) return;
    const int32_t count = wander_i32(t, slot, wp::kCount);
    const float reach = h(pvar_read_word(t, slot, wp::kReach));
    if (t[slot].state == 0) {
        if (count < 2) {
            despawn_moby(ctx, slot);
            return;
        }
        for (int32_t i = 0; i < std::min(count, 4); ++i) {
            std::array<float, 4> c = wandering_light_colour(t, slot, i);
            // A factor of 1/256: a stored 128 becomes 0.5. This happens in place, so it must run
            // once; moving to state 1 below ensures that.
            for (float& lane : c) lane = lane * 0.00390625f;
            wander_write_vec(t, slot, wp::kColours + 16 * static_cast<uint64_t>(i), c);
        }
        wander_set(t, slot, wp::kSlot, -1);
        // The moby has to be active slightly before its light can be seen: a reach of 20.0 gives
        // 24, which lifts an activation distance of 10 and leaves one of 40 alone.
        const int32_t range = saturating_add(saturating_cast<int32_t>(reach), int32_t{4});
        MobyRecord& m = t[slot];
        if (static_cast<int32_t>(m.activation_distance) < range) m.activation_distance = wrapping_cast<uint8_t>(range);
        m.state = 1;
        return;
    }
    if (t[slot].state != 1) return;

    const Ps2Vec at_light = t[slot].position;
    const Ps2Vec hero = ctx.hero.position;
    const float dx = h(at_light.x) - h(hero.x), dy = h(at_light.y) - h(hero.y);
    const float g = host::sqrt_f32(dx * dx + dy * dy);
    bool near = g < reach;
    const int32_t trigger = wander_i32(t, slot, wp::kTrigger);
    // With a trigger cuboid set, the hero must be both within reach and inside the cuboid.
    if (trigger != -1 && near) near = pvar_cuboid_holds_hero(ctx, slot, wp::kTrigger);

    const int32_t linked = wander_i32(t, slot, wp::kLinked);
    // A link of -1 means the light stands alone. Otherwise it ends with its linked moby, and the
    // slot is released first, or the entry would stay active with no moby to clear it.
    if (linked != -1 &&
        (linked < 0 || static_cast<uint64_t>(linked) >= t.size() || (t[static_cast<uint64_t>(linked)].state & 0x80u) != 0)) {
        wander_release(ctx, slot);
        despawn_moby(ctx, slot);
        return;
    }
    // Leaving before the countdown pauses the fade, so it goes on from the same point when the
    // hero comes back.
    if (!near) {
        wander_release(ctx, slot);
        return;
    }

    int32_t left = wander_i32(t, slot, wp::kCountdown);
    if (left >= 2) {
        left = left - 1;
    } else {
        left = ps2_rand_range(ctx.seed, wander_i32(t, slot, wp::kLeast), wander_i32(t, slot, wp::kMost));
        wander_set(t, slot, wp::kDuration, left);
        const int32_t from = wander_i32(t, slot, wp::kTo);
        wander_set(t, slot, wp::kFrom, from);
        // The step is at least 1 and less than count, so the new colour differs from the present
        // one: with count 4, from 3 and a step of 2 give (3 + 2) % 4 = 1.
        const int32_t k = ps2_rand_range(ctx.seed, 1, strict_sub(count, 1));
        pvar_write_u32(t, slot, wp::kEasing, pvar_read_u32(t, slot, wp::kEasing) ^ 1u);
        wander_set(t, slot, wp::kTo, strict_rem(strict_add(from, k), count));
    }
    wander_set(t, slot, wp::kCountdown, left);

    const int32_t duration = wander_i32(t, slot, wp::kDuration);
    const float a = static_cast<float>(strict_sub(duration, left)) / static_cast<float>(duration) * 3.14159265f * 0.5f;
    const bool easing = pvar_read_u32(t, slot, wp::kEasing) != 0;
    const std::array<float, 4> from = wandering_light_colour(t, slot, wander_i32(t, slot, wp::kFrom));
    const std::array<float, 4> to = wandering_light_colour(t, slot, wander_i32(t, slot, wp::kTo));
    // The easing flag flips with each new leg. Set, the weight is a cosine falling from 1 on the
    // old colour, a slow start; clear, it is a sine rising towards the new one, a slow finish.
    // Halfway through, the first has covered about 0.29 of the change and the second about 0.71.
    const float w = easing ? host::sin_f32(a + kWanderHalfPi) : host::sin_f32(a);
    const std::array<float, 4>& ca = easing ? to : from;
    const std::array<float, 4>& cb = easing ? from : to;
    std::array<float, 4> colour{};
    for (size_t i = 0; i < 4; ++i) at(colour, i) = at(ca, i) + w * (at(cb, i) - at(ca, i));
    // Full strength holds up to three quarters of the reach, then falls linearly to nothing: with
    // reach 20 and distance 17.5 the factor is 0.5.
    const float inner = 0.75f * reach;
    if (g > inner) {
        const float k = 1.0f - (g - inner) / (reach - inner);
        for (float& lane : colour) lane = lane * k;
    }
    wander_write_vec(t, slot, wp::kCurrent, colour);

    const float radius = h(pvar_read_word(t, slot, wp::kRadius));
    const std::array<uint32_t, 8> entry = {f(colour[0]).bits, f(colour[1]).bits, f(colour[2]).bits, f(colour[3]).bits,
                                           at_light.x.bits,   at_light.y.bits,   at_light.z.bits,   f(radius).bits};
    const int32_t held = wander_i32(t, slot, wp::kSlot);
    if (held == -1) {
        // When no slot is free the index stays -1, so the insert is tried again on the next near
        // tick.
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, entry, ctx.game.load_extra);
        wander_set(t, slot, wp::kSlot, taken ? static_cast<int32_t>(*taken) : -1);
    } else if (held >= 0 && held < 8) {
        LightSlot& s = at(ctx.game.light_slots.slots, static_cast<uint64_t>(held));
        s.state = 1;
        for (size_t k = 0; k < 4; ++k) s.colour[k] = entry[k];
        for (size_t k = 0; k < 4; ++k) s.sphere[k] = Ps2Float::from_bits(entry[4 + k]);
    }
}

}  // namespace qz::game
