/*
 * Carries out small steps on a hero record or a follow camera, and builds the taunt mask from a
 * list of records. The fade and the request queue keep their progress in the record between calls,
 * so their callers only have to call again each tick. The fade works on console floats with bit
 * tests for arrival, while the hand model is scaled in host floats.
 */
#include "qz-game/src/hero/tick_side.hpp"

#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

namespace {

// A 64-bit request word packs two floats, the first in its low half. An area query's point takes x
// and y from word_a, then z and w from word_b.
Ps2Float low_float(uint64_t word) { return Ps2Float::from_bits(static_cast<uint32_t>(word & 0xFFFFFFFFu)); }
Ps2Float high_float(uint64_t word) { return Ps2Float::from_bits(static_cast<uint32_t>(word >> 32)); }

// The difference limited to -rate..rate; a zero difference against a zero
// rate passes unchanged.
Ps2Float limited(Ps2Float d, Ps2Float rate) {
    if (d.exponent() == 0 && rate.exponent() == 0) return d;
    if (rate < d) return rate;
    const Ps2Float low = formats::ps2_neg(rate);
    if (d < low) return low;
    return d;
}

// The value stepped toward the goal; false when the sum is not finite (then
// the largest float of its sign is stored).
bool step_toward(Ps2Float& v, Ps2Float goal, Ps2Float rate) {
    // Limiting the difference first stops an overshoot: 0.9 toward 1.0 at rate 0.25 adds 0.1, not
    // 0.25.
    const Ps2Float next = v + limited(goal - v, rate);
    if (next.exponent() == 255) {
        v = ps2_to_ieee(next);
        return false;
    }
    v = next;
    return true;
}

}  // namespace

void hero_flush_moby_requests(HeroRecord& hero, const MobyArray& table, uint64_t hero_slot, GameServices& services) {
    // The queue is emptied before any service runs, so a request added during the loop lands in a
    // fresh list and cannot disturb this iteration.
    const std::vector<MobyRequest> requests = std::exchange(hero.moby_requests, {});
    for (const MobyRequest& r : requests) {
        // Requests behind the end marker are dropped, since the queue has already been emptied.
        if (r.kind == ~uint64_t{0}) break;
        if (r.kind == 2) {
            services.moby_shadow_slot(table, r.word_b, r.payload, r.word_a);
            continue;
        }
        const Ps2Vec point{low_float(r.word_a), high_float(r.word_a), low_float(r.word_b), high_float(r.word_b)};
        services.moby_area_query(table, r.value_a, point, Ps2Float::from_bits(r.value_b), 1, hero_slot, r.kind,
                                 r.payload, r.source);
    }
}

void hero_fade_step(HeroRecord& hero, Ps2Float& value) {
    if (hero.fade_active != 1) return;
    Ps2Float v = ps2_flush_zero(value);
    const Ps2Float rate = ps2_flush_zero(hero.fade_rate);
    switch (hero.fade_stage) {
        case 0:
            // The stage advances on an exact 1.0. At rate 0.25 from 0 that takes four ticks, then
            // one tick passes in stage 1; a zero rate stays here for good.
            if (step_toward(v, ps2::kOne, rate) && v.bits == ps2::kOne.bits) hero.fade_stage = 1;
            value = v;
            break;
        case 1: hero.fade_stage = 2; break;
        case 2:
            // The sign is masked off so that negative zero also ends the fade. The stage stays at
            // 2, so starting another fade needs it set back to 0.
            if (step_toward(v, ps2::kZero, rate) && (v.bits & ps2::kMagnitude) == 0) hero.fade_active = 0;
            value = v;
            break;
        default: break;
    }
}

void hero_switch_pulse_follow(HeroRecord& hero) {
    if (hero.switch_pulse_follow != 1 || !hero.held_item) return;
    const float s = native::in(hero.switch_pulse_scale);
    // The rows shrink by the square of the pulse, so 0.5 gives 0.25, but the cap keeps a pulse
    // above 1 from enlarging them.
    const float k = s < 1.0f ? s : 1.0f;
    const float hx = native::in(hero.head_point.x), hy = native::in(hero.head_point.y);
    HeldItem& item = *hero.held_item;
    for (size_t row = 0; row < 2; ++row) {
        Ps2Vec& r = item.held_item_rows[row];
        for (Ps2Float* c : {&r.x, &r.y, &r.z}) *c = native::out(native::in(*c) * k * k);
    }
    for (size_t axis = 0; axis < 2; ++axis) {
        const float h = axis == 0 ? hx : hy;
        Ps2Float& p = item.held_item_position[axis];
        float q = (native::in(p) - h) * s + h;
        // The offset from the head is scaled twice, without the cap: head 2, position 4 and pulse
        // 0.5 give 3, then 2.5.
        q = (q - h) * s + h;
        p = native::out(q);
    }
}

std::vector<uint8_t> taunt_mask_from_records(std::span<const std::array<Ps2Float, 2>> records) {
    std::vector<uint8_t> mask;
    mask.reserve(records.size());
    for (const std::array<Ps2Float, 2>& r : records) {
        const int32_t x = saturating_cast<int32_t>(r[0].to_host() * 10.0f);
        const int32_t y = saturating_cast<int32_t>(r[1].to_host() * 10.0f);
        mask.push_back(x == 30 && y == 30 ? 1 : 0);
    }
    return mask;
}

void reset_from_spawn_point(FollowCamera& camera, FollowCameraLevelSet set) {
    camera.level_cameras = std::move(set.cameras);
    camera.level_camera_handle = std::move(set.handle);
    camera.level_camera_extra = std::move(set.extra_handle);
    camera.level_camera_values = set.values;
    camera.level_views = std::move(set.level_views);
    // Replacing the whole life record has to come before the mode is set, or the 2 would be lost.
    camera.life = FollowCameraLife{};
    camera.life.mode = 2;
}

}  // namespace qz::game
