#include "qz-game/src/tick/hero_idle.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/tick/engine_services.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kIdleState = 47;
constexpr float kSlow = 0.17f;
constexpr float kFast = 0.3f;
constexpr float kTilt = 0.08726646f;  // 5 degrees
constexpr float kStillVector = 0.028333336f;
constexpr float kStillSpeed = 0.00083333341f;
constexpr int32_t kIdleFrames = 8;

// A console value for a host comparison: the exponent 255 as the largest
// finite value of its sign.
float host(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }

// The rest sequence of the active body and its health.
uint32_t rest_sequence(const HeroRecord& hero) {
    if (hero.active_body != 0) return 0;
    return hero.health == 1 ? 84 : 110;
}

struct Sequences {
    uint32_t current, target;
    bool blending() const { return current != target; }
};

Sequences sequences(HeroIdleContext& ctx) {
    const auto [current, target] = ctx.env.anim->sequences();
    return {current, target};
}

void start(HeroIdleContext& ctx, uint32_t sequence, uint8_t blend) {
    ctx.routines.hero_start_anim(ctx.play, *ctx.env.anim, *ctx.env.seed, sequence, blend, 0);
}

void choose_idle_animation(HeroIdleContext& ctx) {
    const HeroRecord& hero = ctx.play.tick.hero;
    const Sequences seq = sequences(ctx);
    const uint32_t n = seq.target;
    const float s = host(hero.idle.idle_speed);
    const float g = host(hero.idle.tilt_angle);
    const float p = host(formats::vec2_length(hero.idle.idle_vector[0], hero.idle.idle_vector[1]));
    const uint32_t rest = rest_sequence(hero);
    const bool settled = hero.idle.idle_frames > kIdleFrames;

    if (s < kSlow) {
        if (n == kIdleTurnSequence) {
            if (!seq.blending() && settled) start(ctx, kIdleShiftSequence, 14);
            return;
        }
        if (n == rest && !seq.blending() && g > kTilt && settled) {
            start(ctx, kIdleShiftSequence, 14);
            return;
        }
    }
    if (n != kIdleTurnSequence && s > kFast) {
        if (!seq.blending()) start(ctx, kIdleTurnSequence, 14);
    } else if (s < kSlow && !seq.blending() && p < kStillVector && g < kTilt && n == kIdleShiftSequence) {
        start(ctx, rest, 20);
    }
}

float clamp(float v, float low, float high) {
    const float raised = v > low ? v : low;
    return raised < high ? raised : high;
}

}  // namespace

uint32_t hero_idle_anim_step(HeroIdleContext& ctx) {
    HeroRecord& hero = ctx.play.tick.hero;
    if (hero.idle.idle_mode != 0 && hero.current_state == kIdleState) choose_idle_animation(ctx);
    if ((hero.current_state == 2 || hero.current_state == 126) && hero.idle.idle_mode != 0) {
        ctx.routines.hero_set_state(ctx.play, ctx.env, kIdleState, 1);
    } else if (hero.current_state == kIdleState && hero.idle.idle_mode == 0) {
        ctx.routines.hero_set_state(ctx.play, ctx.env, 2, 1);
    }
    return hero.current_state;
}

void hero_idle_speed_step(HeroIdleContext& ctx) {
    HeroRecord& hero = ctx.play.tick.hero;
    if (hero.current_state != kIdleState) return;
    const float speed = host(formats::vec2_length(hero.velocity[0], hero.velocity[1]));
    if (ctx.play.tick.pad.no_direction != 0 && speed < kStillSpeed && host(hero.idle.tilt_angle) < kTilt &&
        ctx.routines.hero_set_state(ctx.play, ctx.env, 0, 0)) {
        start(ctx, rest_sequence(hero), 17);
    }
    const uint32_t n = sequences(ctx).target;
    float k;
    if (n == kIdleTurnSequence) {
        k = clamp((1.0f - host(hero.idle.speed_input_a)) * 2.0f, 0.75f, 1.7f);
    } else if (n == kIdleShiftSequence) {
        // The exponent 255 counts as an infinity of its sign here.
        const Ps2Float b = hero.idle.speed_input_b;
        const float value = b.exponent() == 255 ? (b.negative() ? -INFINITY : INFINITY) : b.to_host();
        k = clamp(value * 10.0f, 0.3f, 1.1f);
    } else {
        return;
    }
    hero.anim_speed = formats::ps2_flush_zero(Ps2Float::from_host(k));
}

}  // namespace qz::game
