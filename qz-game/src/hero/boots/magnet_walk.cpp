// The magnetic walk (state 63): held to a magnetic floor by the Reradazozi
// the hero walks slowly, never faster than 0.058333337 a tick, stops when
// the stick points more than 70 degrees away from his facing, crouches on
// a shoulder button, hops on cross, falls when high over the ground and
// goes back to standing when the stick is let go after 30 ticks. Host
// single precision with sanitised reads and flushed stores; the speed step,
// the heading velocity and the turns are the hero core's.
#include <algorithm>
#include <cmath>
#include <limits>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/idle.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

constexpr float kMwPi = 3.14159265f;
constexpr float kMwStopAngle = 1.2217305f;  // 70 degrees
constexpr float kMwTiltLimit = 0.7853982f;  // 45 degrees

Ps2Float mw_f(float v) { return Ps2Float::from_host(v); }

// A rotation angle beyond the tilt limit (a non-finite one counts).
bool mw_tilted(Ps2Float angle) {
    const float a = angle.to_host();
    return !std::isfinite(a) || std::fabs(a) > kMwTiltLimit;
}

// The idle sequence he stands in: none of his own while a body is active,
// the weary one at one hit point, the alternative one on slippery floors.
uint8_t mw_idle_sequence(const HeroRecord& hero) {
    if (hero.active_body != 0) return 0;
    if (hero.health == 1) return 84;
    return hero.on_slippery_floor != 0 ? 110 : 0;
}

}  // namespace

void magnet_walk_check(HeroRecord& hero, const HeroFrameArgs& args) {
    // The animation follows the walking speed, never slower than half.
    float rate = 27.0f * in(hero.ground_speed);
    if (!(rate >= 0.5f)) rate = 0.5f;
    hero.anim_speed = out(std::min(rate, std::numeric_limits<float>::max()));
    if ((step_helpers::held(args) & step_helpers::kShoulder) != 0) {
        hero_set_state(hero, args, 4, true);
        return;
    }
    if (step_helpers::pressed(args, pad::kCross, 7)) {
        hero_set_state(hero, args, 113, true);
        return;
    }
    const float height = in(hero.ground_distance);
    if (hero.airborne_frames >= 5 && height >= 0.8000001f) {
        hero_set_state(hero, args, 6, true);
        return;
    }
    hero.magnet_timer = 40;
    if (mw_tilted(hero.rotation.x) || mw_tilted(hero.rotation.y)) hero.tilt_timer = 40;
    if (hero.airborne_frames != 0 && hero.grounded_frames == 0) {
        hero_set_state(hero, args, 2, true);
        return;
    }
    if (hero.airborne_frames >= 8 && height > 1.0f) {
        hero_set_state(hero, args, 2, true);
        return;
    }
    if (args.anim().anim_query().target_seq != 91) step_helpers::start(hero, args, 8.0f, 91);
    const PadState* pad = step_helpers::pad_of(args);
    if (pad != nullptr && pad->no_direction == 1 && hero.state_frames >= 30 && hero_set_state(hero, args, 0, false)) {
        hero.landing_vector = {};
        step_helpers::start(hero, args, 15.0f, mw_idle_sequence(hero));
    }
}

void magnet_walk_move(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    float t = std::max(0.058333337f * in(hero.target_speed), 0.033333335f);
    // The stick against his facing: past 70 degrees he stops at once,
    // within it the speed falls off over the last 30 degrees.
    const Ps2Mat3 e = euler_to_mat3(hero.rotation);
    const native::V3 s = native::in3(hero.input_direction);
    const native::V3 row0{in(e[0][0]), in(e[0][1]), in(e[0][2])};
    const native::V3 row1{in(e[1][0]), in(e[1][1]), in(e[1][2])};
    const float k = std::fabs(host::atan2_f32(native::dot(s, row1), native::dot(s, row0)));
    if (k > kMwStopAngle)
        t = 0.0f;
    else
        t = t * std::min(1.0f, 2.0f * (kMwStopAngle - k));
    hero.target_speed = out(t);
    const float j = in(hero.stick_magnitude) + 0.35f;
    const float a = 0.025f * j;
    float limit = j * 0.08726647f;
    if (!(limit < kMwPi && limit >= -kMwPi)) {
        limit = host::fmod_f32(limit + kMwPi, 2.0f * kMwPi);
        if (limit < 0.0f) limit += 2.0f * kMwPi;
        limit -= kMwPi;
    }
    hero_turn_fixed(hero, out(a), mw_f(0.3f), out(limit));
    hero_speed_step(hero, mw_f(0.0020833334f), mw_f(0.0023611111f));
    hero_velocity_from_heading(hero, mw_f(99999.0f));
    // Carried, he takes the carried place and stands; in the air he falls
    // from the jump vector (the effective velocity).
    if (hero.carry_word != 0) {
        hero.position = hero.carried_position;
        hero.ground_distance = ps2::kZero;
        hero.airborne_frames = 0;
        hero.velocity = hero_move_vector(hero, hero.velocity, mw_f(0.015f));
    } else if (hero.airborne_frames != 0) {
        hero.velocity = hero_move_vector(hero, hero.effective_velocity, mw_f(0.006666667f));
    } else {
        hero.velocity = hero_move_vector(hero, hero.velocity, mw_f(0.015f));
    }
}

}  // namespace qz::game
