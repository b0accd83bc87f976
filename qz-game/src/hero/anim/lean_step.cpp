// The lean of the hero's body into turns: targets for the spine, neck, head
// and arm springs from the remaining turn and the speed, by the kind of
// motion (glide and hover, walk and run, falls and jumps). Host single
// precision with sanitised reads and flushed stores.
#include <algorithm>
#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/spring_targets.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;
using spring_targets::clampf;
using spring_targets::set_rates;

// Corrects by one turn only, enough for the difference of two angles that each lie in [-pi, pi].
float wrap_once(float a) {
    if (a > host::kPi) return a - host::kTwoPi;
    if (a < -host::kPi) return a + host::kTwoPi;
    return a;
}

void set_impulse(JointSpring& s, size_t axis, float value) { s.angle_impulse[axis] = out(value); }

// The arm and back springs follow the lean: 11 by -0.35 e, 12 to 14 by -0.3 e.
void arms_follow(HeroRecord& hero, float e) {
    set_impulse(hero.spring_bank[11], 2, -0.35f * e);
    for (size_t i = 12; i <= 14; ++i) set_impulse(hero.spring_bank[i], 2, -0.3f * e);
}

// Writes the glide and hover targets and returns the clamped lean e. The same turn leans a hover
// half as much: t = 0.5 gives e = 0.4 there and 0.8 otherwise.
float air_lean(HeroRecord& hero, float t, float v) {
    std::array<JointSpring, 17>& b = hero.spring_bank;
    const bool hover = hero.state == 129;
    const float limit = hover ? 1.1f : 1.25f, scale = hover ? 0.8f : 1.6f;
    set_rates(b[0], 0.008f, 0.08f);
    set_rates(b[1], 0.015f, 0.08f);
    set_rates(b[2], 0.015f, 0.08f);
    set_rates(b[3], 0.008f, 0.1f);
    const float e = clampf(t * scale, -limit, limit);
    // The clamps let the outer springs saturate before e does: with e = 0.8, -0.416 is cut to
    // -0.28 and the head's 0.96 to 0.6.
    set_impulse(b[0], 0, clampf(-0.52f * e, -0.28f, 0.28f));
    set_impulse(b[3], 2, clampf(1.2f * e, -0.6f, 0.6f));
    set_impulse(b[1], 2, 0.58f * e);
    set_impulse(b[2], 0, -0.28f * e);
    set_impulse(b[3], 1, std::min(0.2f, 0.2f * std::fabs(e)));
    set_impulse(b[3], 0, 0.16f * std::fabs(e));
    if (hover) {
        float r;
        // Below this speed the displacement gives no dependable heading, so the turn lean written
        // above stays on axis 0.
        if (v > 0.008333334f) {
            const float heading = host::angle_of(in(hero.frame_displacement.y), in(hero.frame_displacement.x));
            const float a = wrap_once(heading - in(hero.rotation.z));
            const float v3 = 3.0f * v;
            // Replaces the turn lean on axis 0 with a tilt from the motion: the sideways part goes
            // here and the forward part to axis 1. Straight ahead at v = 0.1, r is 0.3 and the
            // final target 0.178.
            set_impulse(b[0], 0, clampf(-host::sin_f32(a) * v3, -0.43633232f, 0.43633232f));
            r = clampf(v3 * host::cos_f32(a), -0.43633232f, 0.43633232f);
        } else {
            // Keeps the target already set this tick, or zero if none was, since the spring step
            // clears it.
            r = in(b[0].angle_impulse[1]);
        }
        set_impulse(b[0], 1, wrap_once(r - 0.12217305f));
    }
    arms_follow(hero, e);
    return e;
}

float walk_lean(HeroRecord& hero, float t, float v) {
    std::array<JointSpring, 17>& b = hero.spring_bank;
    const float g = clampf(t, -1.4f, 1.4f);
    for (size_t i = 0; i < 3; ++i) set_rates(b[i], 0.04f, 0.2f);
    set_rates(b[3], 0.02f, 0.2f);
    if (hero.state_phase == 1) {
        // Speed scales spring 0 alone, reaching full effect at 0.095; the other springs follow the
        // turn even at a standstill.
        const float l = clampf(v / 0.095f, 0.0f, 1.0f);
        const float ag = std::fabs(g);
        set_impulse(b[0], 0, -0.14f * g * l);
        set_impulse(b[1], 2, 0.16f * g);
        set_impulse(b[2], 0, -0.12f * g);
        set_impulse(b[3], 0, 0.16f * ag);
        set_impulse(b[3], 1, -0.15f * ag);
        set_impulse(b[3], 2, 0.65f * g);
        for (size_t i = 12; i <= 14; ++i) set_impulse(b[i], 2, -0.3f * g);
        set_impulse(b[11], 1, 0.35f * ag);
        set_impulse(b[11], 2, -0.35f * g);
        set_impulse(b[12], 1, 0.2f * ag);
        return g;
    }
    const float l = clampf(0.5f * t, -0.8f, 0.8f);
    // A square that keeps its sign, so small turns hardly lean: t = 0.2 gives 0.0125, t = 1.0
    // gives 0.3125, and the most is 0.8.
    const float e = 1.25f * std::fabs(l) * l;
    set_impulse(b[1], 2, e);
    set_impulse(b[3], 2, e);
    set_impulse(b[3], 1, 0.25f * std::fabs(e));
    arms_follow(hero, e);
    return e;
}

float fall_jump_lean(HeroRecord& hero, float t) {
    std::array<JointSpring, 17>& b = hero.spring_bank;
    const float g = clampf(t, -1.4f, 1.4f);
    // Spring 0 gets rates but no target here, so it eases back unless another step drives it.
    for (size_t i = 0; i < 3; ++i) set_rates(b[i], 0.04f, 0.2f);
    set_rates(b[3], 0.02f, 0.2f);
    set_impulse(b[11], 2, -0.35f * g);
    set_impulse(b[1], 2, 0.29f * g);
    set_impulse(b[2], 0, -0.27f * g);
    set_impulse(b[3], 2, 0.87f * g);
    for (size_t i = 12; i <= 14; ++i) set_impulse(b[i], 2, -0.3f * g);
    return g;
}

}  // namespace

// Returns the signed lean used, or 0 with no spring touched when no motion applies. States 8, 129
// and 2 are tested before state_kind, so they keep their own lean whatever the kind is. The
// targets last for one spring step, so this has to run on each tick the lean should hold.
float hero_lean_step(HeroRecord& hero) {
    const float t = in(hero.turn_remaining), v = in(hero.along_speed_xy);
    if (hero.state == 8 || hero.state == 129) return air_lean(hero, t, v);
    if (hero.state == 2) return walk_lean(hero, t, v);
    if (hero.state_kind == 2 || hero.state_kind == 4) return fall_jump_lean(hero, t);
    return 0.0f;
}

}  // namespace qz::game
