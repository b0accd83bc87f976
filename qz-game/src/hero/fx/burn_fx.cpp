/*
 * Queues smoke puffs and flame bursts on the hero's effect request list, with values drawn from
 * the caller's seed. The burn bounce runs two countdowns kept in the hero record, one for smoke
 * and one for flames, and reloads each with a random length when it fires; the ring has no
 * countdown and queues its flames on each call. Each draw steps the shared seed, so moving or
 * dropping one changes the values of those after it.
 */
#include "qz-game/src/hero/fx/burn_fx.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

namespace {

using host_words::f;

// A life in thousandths, truncated into the 16-bit range.
int16_t life_of(Ps2Float l) {
    // The clamp comes before the conversion, so the value always fits the 16-bit result. A draw of
    // 7350 becomes 7.35 and is stored as 7.
    Ps2Float v = l / f(1000.0f);
    if (v < f(-32768.0f)) v = f(-32768.0f);
    if (f(32767.0f) < v) v = f(32767.0f);
    return narrow<int16_t>(ps2_float_to_int(v));
}

// The angle of a stepped seed: (12-bit field - 2048) pi / 2048.
Ps2Float angle_of(uint32_t stepped) {
    // The field runs 0 to 4095, so the angle covers -pi up to just under pi; a field of 3072 gives
    // 1024 pi / 2048, a quarter turn.
    const Ps2Float m = ps2_int_to_float(static_cast<int32_t>(rand_field12(stepped)) - 2048) * ps2::kPi;
    return ps2_scale_down<11>(m);
}

// The heading a quarter turn left of the yaw, wrapped into -pi..pi (host floats).
float quarter_left(Ps2Float yaw) {
    constexpr float kPi = 3.14159265f;
    float a = ps2_to_ieee(yaw).to_host() + kPi / 2.0f;
    // One turn of correction is enough for a yaw already within -pi..pi: 3.0 gives 4.571, which
    // wraps to -1.712.
    if (a >= kPi || a != a)
        a -= 2.0f * kPi;
    else if (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

}  // namespace

EffectRequest smoke_puff_request(const Ps2Vec& position, Ps2Float vx, Ps2Float vy, Ps2Float life) {
    return SmokePuffRequest{position, vx, vy, ps2::kZero, f(-0.0022222223f), life};
}

EffectRequest flame_request(const FlameValues& s) {
    FlameRequest r;
    r.random = s.random;
    r.position = s.position;
    r.velocity = {s.velocity.x, s.velocity.y, s.velocity.z};
    r.colour = s.colour;
    r.life_a = s.life_a;
    r.life_b = s.life_b;
    return r;
}

void hero_burn_bounce_fx(HeroRecord& hero, uint32_t& seed) {
    const Ps2Vec p = to_ieee_lanes(hero.position);
    // A countdown already at zero fires at once; otherwise it is stepped and fires on reaching
    // zero. The test also keeps the unsigned subtraction from passing below zero.
    bool smoke = hero.burn_smoke_countdown == 0;
    if (!smoke) {
        hero.burn_smoke_countdown = strict_sub(hero.burn_smoke_countdown, uint16_t{1});
        smoke = hero.burn_smoke_countdown == 0;
    }
    if (smoke) {
        const formats::Ps2SinCos a = formats::ps2_sincos(Ps2Float::from_host(quarter_left(hero.rotation.z)));
        const Ps2Float s = ps2_rand_float(seed, f(0.0033333336f), f(0.011666667f));
        const Ps2Float life = ps2_rand_float(seed, f(5000.0f), f(30000.0f));
        hero.effect_requests.push_back(smoke_puff_request(p, s * a.cos, s * a.sin, life));
        const uint32_t next = rand_next(seed);
        // A reload of 2 puffs on the second call from now, 3 on the third.
        hero.burn_smoke_countdown = rand_bit16(next) ? 3 : 2;
    }

    if (hero.burn_flame_countdown != 0) {
        hero.burn_flame_countdown = strict_sub(hero.burn_flame_countdown, uint16_t{1});
        if (hero.burn_flame_countdown != 0) return;
    }
    Ps2Float share = ps2_int_to_float(strict_sub(40, hero.state_frames)) / f(40.0f);
    if (share < ps2::kZero) share = ps2::kZero;
    if (ps2::kOne < share) share = ps2::kOne;
    int32_t alpha = ps2_float_to_int(share * f(240.0f));
    // The flames get fainter as the state ages: at state frame 0 the 240 is cut to 160, frame 20
    // gives 120, and from frame 40 on the floor of 32 holds.
    alpha = alpha < 32 ? 32 : alpha > 160 ? 160 : alpha;
    const uint32_t colour = rgba(240, 192, 0, static_cast<uint32_t>(alpha));
    for (int n = 0; n < 57; ++n) {
        const Ps2Float l1 = ps2_rand_float(seed, f(4200.0f), f(7350.0f));
        const Ps2Float l2 = ps2_rand_float(seed, f(21000.0f), f(31500.002f));
        const Ps2Float sp = ps2_rand_float(seed, f(0.0025f), f(0.0095f));
        const uint32_t first = rand_next(seed);
        const uint32_t second = rand_next(seed);
        // The result is unused, but the step moves the seed on for the draws that follow.
        rand_next(seed);
        const formats::Ps2SinCos az = formats::ps2_sincos(angle_of(first));
        const formats::Ps2SinCos el = formats::ps2_sincos(angle_of(second));
        FlameValues flame;
        flame.random = second;
        flame.position = p;
        flame.velocity = {sp * az.cos * el.cos, sp * az.sin * el.cos, sp * el.sin, ps2::kZero};
        flame.colour = colour;
        flame.life_a = life_of(l1);
        flame.life_b = life_of(l2);
        hero.effect_requests.push_back(flame_request(flame));
    }
    const uint32_t next = rand_next(seed);
    // A remainder of 0 to 4 plus 3, so the next burst comes 3 to 7 calls later.
    hero.burn_flame_countdown = static_cast<uint16_t>(rand_field15(next) % 5 + 3);
}

void hero_burn_flames(HeroRecord& hero, uint32_t& seed, Ps2Float height) {
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Float z = hero.level == 6 ? p.z : height;
    for (int n = 0; n < 10; ++n) {
        const Ps2Float l1 = ps2_rand_float(seed, f(4200.0f), f(7350.0f));
        const Ps2Float l2 = ps2_rand_float(seed, f(21000.0f), f(31500.002f));
        const Ps2Float sp = ps2_rand_float(seed, f(0.0025f), f(0.011666667f));
        const formats::Ps2SinCos az = formats::ps2_sincos(angle_of(rand_next(seed)));
        // About 20 to 80 degrees above the horizontal, so these flames start upward, while the
        // bounce draws its elevation from the full circle.
        const formats::Ps2SinCos el = formats::ps2_sincos(ps2_rand_float(seed, f(0.34906584f), f(1.3962634f)));
        const Ps2Float rad = ps2_rand_float(seed, f(0.05f), hero.collision_radius + f(0.2f));
        // The request carries the seed as it stands after the radius draw; the seed is then
        // stepped once more before the next flame.
        const uint32_t m = seed;
        rand_next(seed);
        FlameValues flame;
        flame.random = m;
        flame.position = {p.x + rad * az.cos, p.y + rad * az.sin, z, p.w};
        flame.velocity = {sp * az.cos * el.cos, sp * az.sin * el.cos, sp * el.sin, ps2::kZero};
        flame.colour = rgba(240, 192, 0, 112);
        flame.life_a = life_of(l1);
        flame.life_b = life_of(l2);
        hero.effect_requests.push_back(flame_request(flame));
    }
}

}  // namespace qz::game
