/*
 * Keeps the hero's state, animation and playback speed matched to a slippery floor while state 47
 * lasts. slippery_walk_check runs the animation step, which picks a sequence and then enters or
 * leaves state 47 by the floor byte. slippery_walk_stop runs the speed step, which may drop a
 * still hero to state 0 and then sets anim_speed from the target sequence. Both wrap the same hero
 * record and one shared routines object in a short-lived context, so nothing is remembered here
 * between calls.
 */
#include "qz-game/src/tick/hero_idle.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kIdleState = 47;
// A stick length from 0.17 to 0.3 inclusive starts no sequence, so a stick hovering around one
// threshold does not flip the animation back and forth.
constexpr float kSlow = 0.17f;
constexpr float kFast = 0.3f;
constexpr float kTilt = 0.08726646f;  // 5 degrees
constexpr float kStillVector = 0.028333336f;
constexpr float kIdleStillSpeed = 0.00083333341f;
constexpr int32_t kIdleFrames = 8;

// A console value for a host comparison: the exponent 255 as the largest
// finite value of its sign.
float comparable(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }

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
    const HeroAnimQuery q = ctx.args.anim().anim_query();
    return {q.active_seq, q.target_seq};
}

void start(HeroIdleContext& ctx, uint32_t sequence, uint8_t blend) {
    ctx.routines.start_anim(ctx.hero, ctx.args, sequence, blend);
}

class CoreIdleRoutines final : public HeroIdleRoutines {
public:
    bool set_state(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, uint8_t flag) override {
        return hero_set_state(hero, args, state, flag != 0);
    }
    void start_anim(HeroRecord& hero, const HeroFrameArgs& args, uint32_t sequence, uint8_t blend) override {
        hero_start_anim(hero, args, ps2_int_to_float(blend), wrapping_cast<uint8_t>(sequence), 0);
    }
};

// Works as a small state machine on the target sequence. A pushed stick leads to 55, a released
// stick leads from 55 to 109, and 109 returns to rest once the hero is slow on nearly level
// ground. Rest goes to 109 by itself on a tilt. No start is made during a blend, and both moves
// into 109 also need more than 8 frames in the state.
void choose_idle_animation(HeroIdleContext& ctx) {
    const HeroRecord& hero = ctx.hero;
    const Sequences seq = sequences(ctx);
    const uint32_t n = seq.target;
    const float s = comparable(hero.stick_magnitude);
    const float g = comparable(hero.ground_slope);
    const float p = comparable(formats::vec2_length(hero.effective_velocity_xy.x, hero.effective_velocity_xy.y));
    const uint32_t rest = rest_sequence(hero);
    const bool settled = hero.state_frames > kIdleFrames;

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

float clamp_low_first(float v, float low, float high) {
    // The raise comes first, and a NaN fails its comparison, so it comes out as the low bound.
    const float raised = v > low ? v : low;
    return raised < high ? raised : high;
}

}  // namespace

HeroIdleRoutines& hero_idle_routines() {
    static CoreIdleRoutines routines;
    return routines;
}

uint32_t hero_idle_anim_step(HeroIdleContext& ctx) {
    HeroRecord& hero = ctx.hero;
    // The animation is chosen before the state moves, so a hero who enters state 47 below gets no
    // choice from this function until the next call.
    if (hero.on_slippery_floor != 0 && hero.state == kIdleState) choose_idle_animation(ctx);
    if ((hero.state == 2 || hero.state == 126) && hero.on_slippery_floor != 0) {
        ctx.routines.set_state(hero, ctx.args, kIdleState, 1);
    } else if (hero.state == kIdleState && hero.on_slippery_floor == 0) {
        ctx.routines.set_state(hero, ctx.args, 2, 1);
    }
    return hero.state;
}

void hero_idle_speed_step(HeroIdleContext& ctx) {
    HeroRecord& hero = ctx.hero;
    if (hero.state != kIdleState) return;
    const float speed = comparable(formats::vec2_length(hero.velocity.x, hero.velocity.y));
    const bool no_direction = ctx.args.context && ctx.args.ctx().pad && ctx.args.ctx().pad->no_direction != 0;
    // set_state stands last in the chain: it is tried only when the other conditions hold, and a
    // refusal also skips the rest animation. Without a context or pad the hero counts as steered
    // and stays in state 47.
    if (no_direction && speed < kIdleStillSpeed && comparable(hero.ground_slope) < kTilt &&
        ctx.routines.set_state(hero, ctx.args, 0, 0)) {
        start(ctx, rest_sequence(hero), 17);
    }
    // Queried afresh, since the start above may have changed the target.
    const uint32_t n = sequences(ctx).target;
    float k;
    if (n == kIdleTurnSequence) {
        // A ratio of 0.5 gives speed 1.0; ratio 0 gives 2.0, cut to 1.7, and ratio 1 gives 0,
        // raised to 0.75.
        k = clamp_low_first((1.0f - comparable(hero.slide_forward_ratio)) * 2.0f, 0.75f, 1.7f);
    } else if (n == kIdleShiftSequence) {
        // The exponent 255 counts as an infinity of its sign here.
        const Ps2Float b = hero.frame_speed;
        const float value = b.exponent() == 255 ? (b.negative() ? -INFINITY : INFINITY) : b.to_host();
        // A frame speed of 0.05 gives 0.5; the infinities end at 1.1 and 0.3.
        k = clamp_low_first(value * 10.0f, 0.3f, 1.1f);
    } else {
        return;
    }
    hero.anim_speed = formats::ps2_flush_zero(Ps2Float::from_host(k));
}

void slippery_walk_check(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroIdleContext ctx{hero, args, hero_idle_routines()};
    hero_idle_anim_step(ctx);
}

void slippery_walk_stop(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroIdleContext ctx{hero, args, hero_idle_routines()};
    hero_idle_speed_step(ctx);
}

}  // namespace qz::game
