/*
 * Works out one tick of turning and velocity for the hero from the stick, the camera and the
 * level. The entry function looks up the kind of the current state and passes the record to one
 * routine for running, falling, jumping or standing; a state with no handled kind leaves before
 * anything is changed. The routines share the hero record, where turn_remainder, ground_speed and
 * slide_velocity carry over between ticks, so the order of reads and writes matters. Speeds are
 * distances per tick. Ground kinds then get the wall slide and a downward speed, while the fall
 * and the jump apply their own gravity.
 */
#include "qz-game2/src/hero/physics/physics.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game2/src/hero/physics/angle_turn.hpp"
#include "qz-game2/src/hero/physics/movement.hpp"
#include "qz-game2/src/hero/physics/plain_queries.hpp"

namespace qz::game2 {

namespace {

using formats::Ps2Float;

constexpr float kKep2QuarterPi = 0.785398163f;
constexpr float kKep2CarrierSlack = 0.033333335f;

float kep2_ph_toward(float value, float target, float up, float down) {
    if (value < target) return std::min(value + up, target);
    return std::max(value - down, target);
}

// The ground run's wanted speed for the stick.
float kep2_ph_run_speed(const Kep2Hero& h, float m) {
    // Full stick gives 5.95 / 60 = 0.0992 per tick. State 112 takes 0.8 of that but no less than
    // 0.0417, so half stick (0.0496, then 0.0397) is raised to 0.0417.
    float speed = 5.95f * m / 60.0f;
    if (h.state == 112) speed = std::max(speed * 0.8f, 0.041666668f);
    return speed;
}

// Half the carrier's velocity once it moves faster than a slow drift.
void kep2_ph_carrier_push(Kep2Hero& h) {
    const Kep2Vec3& c = h.carrier_velocity;
    const float length = game::host::sqrt_f32(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (length > kKep2CarrierSlack) {
        h.push = {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f};
    } else {
        h.push = {0.0f, 0.0f, 0.0f};
    }
}

// Shortens v by `by` (to zero below 0.001); `flat`: its ground-plane part only.
void kep2_ph_shrink(Kep2Vec3& v, float by, bool flat) {
    const float zz = flat ? 0.0f : v[2] * v[2];
    const float length = game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + zz);
    const float shorter = length - by;
    // Also catches a zero length and a `by` longer than the vector, so the division below has a
    // length above zero and the vector does not turn round. A length of 0.05 cut by 0.0075 is
    // scaled by 0.85.
    if (shorter < 0.001f) {
        v[0] = 0.0f;
        v[1] = 0.0f;
        if (!flat) v[2] = 0.0f;
        return;
    }
    const float scale = shorter / length;
    v[0] = v[0] * scale;
    v[1] = v[1] * scale;
    if (!flat) v[2] = v[2] * scale;
}

void kep2_ph_run(Kep2Hero& h, const Kep2StepInput& in) {
    const float m = h.stick_magnitude;
    // The angle left by the previous turn step. It is read again after this tick's step, so the
    // flags work on the old angle and the speed cuts on the new one.
    float r = h.turn_remainder;
    if (h.horizontal_speed < 0.028333336f) {
        // Both flags latch: they are set while he is nearly standing and stay until little of the
        // turn is left, about 5 degrees for the turn in place and 4 for the skid. The skid needs
        // full stick and more than 120 degrees to begin.
        h.turn_in_place = 1;
        if (std::fabs(r) > 2.0943954f && m == 1.0f) h.skid = 1;
    }
    if (std::fabs(r) < 0.08726647f) h.turn_in_place = 0;
    if (std::fabs(r) < 0.06981318f) h.skid = 0;

    if (m < 0.2f) {
        h.wanted_speed = 0.0f;
        // With the stick released he goes on turning to the yaw saved on the last tick it was
        // held, taken before that tick's turn step.
        h.target_yaw = h.saved_yaw;
    } else {
        steer(h, in);
        if (h.stick_x != 0.0f || h.stick_y != 0.0f) h.wanted_speed = kep2_ph_run_speed(h, m);
        h.saved_forward_x = h.rows[0][0];
        h.saved_forward_y = h.rows[0][1];
        h.saved_forward_z = h.rows[0][2];
        h.saved_yaw = h.yaw;
    }

    float gain = 0.0f, damping = 0.0f, max_rate = 0.0f, acceleration = 0.005f;
    if (h.sub_state == 1 && h.skid == 0) {
        gain = 0.02f;
        damping = 0.17f;
        max_rate = 0.16580628f;
    } else {
        float a = 0.09308425f, b = 0.022f;
        if (m != 1.0f) {
            // Below full stick the turn limits scale with the stick: 0.8 gives a rate of 0.0512
            // and a gain of 0.016. Half stick or less sits on the lower bounds, and full stick
            // jumps to 0.0931 and 0.022.
            a = std::min(0.09308425f, std::max(0.0319977f, m * 0.0639954f));
            b = std::min(0.022f, std::max(0.01f, m * 0.02f));
        }
        max_rate = h.skid != 0 ? 0.19489513f : a;
        gain = h.skid != 0 ? 0.035f : b;
        damping = 0.18f;
        // More than 45 degrees off with less than 0.9 stick, he gains no speed until he has
        // turned, though he can still lose it.
        if (std::fabs(r) > kKep2QuarterPi && m < 0.9f) acceleration = 0.0f;
    }
    h.turn_remainder = angle_turn_step(h.target_yaw, gain, damping, max_rate, h.yaw, h.turn_rate);
    r = h.turn_remainder;

    float deceleration = 0.005555556f;
    if (h.skid != 0) {
        // The cap starts at the full running speed and drops with the angle left: 1 radian allows
        // 0.07.
        h.wanted_speed = std::min(h.wanted_speed, std::max(0.0f, 0.09916667f - 0.029178405f * std::fabs(r)));
        h.wanted_speed = h.wanted_speed * std::min(1.0f, std::max(0.2f, 2.617994f - r));
        deceleration = 0.004722222f;
    }
    if (std::fabs(r) > 0.6108653f && m < 0.75f)
        h.wanted_speed = h.wanted_speed * std::max(0.0f, 1.0f - 0.4f * std::fabs(r));
    h.ground_speed = kep2_ph_toward(h.ground_speed, h.wanted_speed, acceleration, deceleration);

    float along = h.yaw;
    if (h.turn_in_place != 0 && std::fabs(h.target_yaw - h.yaw) < kKep2Pi) along = h.target_yaw;
    h.velocity = {game::host::cos_f32(along) * h.ground_speed, game::host::sin_f32(along) * h.ground_speed, 0.0f};
}

void kep2_ph_fall(Kep2Hero& h, const Kep2StepInput& in) {
    steer(h, in);
    if (h.stick_x != 0.0f || h.stick_y != 0.0f) h.wanted_speed = kep2_ph_run_speed(h, h.stick_magnitude);
    kep2_hero_air_steer(h);
    kep2_carrier_slide(h);
    h.velocity[2] = std::max(h.velocity[2] - h.fall_gravity, -0.8333334f);
}

void kep2_ph_jump(Kep2Hero& h, const Kep2StepInput& in) {
    steer(h, in, h.air_speed);
    if (h.ticks_in_state == h.jump_hold_ticks) h.jump_start_point = h.position;
    const bool in_hold = h.ticks_in_state < h.jump_hold_ticks;
    // Landing and the hold before the rise move him as on the ground, along his yaw at
    // ground_speed. State 11 has its own motion during the hold but shares this one while landing.
    if (h.landing_ticks > 0 || (in_hold && h.state != 11)) {
        h.turn_remainder = angle_turn_step(h.target_yaw, 0.015f, 0.2f, 0.2500114f, h.yaw, h.turn_rate);
        const float c = game::host::cos_f32(h.yaw), s = game::host::sin_f32(h.yaw);
        const float speed = h.landing_ticks > 1 ? h.ground_speed * 0.4f : h.ground_speed;
        h.velocity = {c * speed, s * speed, 0.0f};
        if (h.landing_ticks != 1)
            h.ground_speed = kep2_ph_toward(h.ground_speed, h.wanted_speed, h.speed_up_limit, h.slow_down_limit);
        if (h.landing_ticks > 0) {
            kep2_ph_shrink(h.slide_velocity, h.slow_down_limit, false);
            for (size_t k = 0; k < 3; ++k) h.velocity[k] = h.velocity[k] + h.slide_velocity[k];
        }
        kep2_ph_carrier_push(h);
        if (h.state == 9 && h.ticks_in_state < h.jump_hold_ticks + 4) {
            const float boost = static_cast<float>(h.ticks_in_state) * 0.0044444446f;
            h.velocity[0] = h.velocity[0] + c * boost;
            h.velocity[1] = h.velocity[1] + s * boost;
        }
        if (h.ticks_in_state < 9 && h.stick_magnitude > 0.2f) {
            const Kep2Vec3 from{h.position[0], h.position[1], h.position[2] + 0.5f};
            const Kep2Vec3 to{from[0] + 0.95f * c, from[1] + 0.95f * s, from[2]};
            if (kep2_hit(kep2_segment_query(in.collision, from, to, kKep2ProbeMask))) h.air_control = 1;
        }
    } else if (h.state == 11) {
        h.target_yaw = h.yaw_before_jump;
        h.wanted_direction = h.jump_saved_facing;
        h.turn_remainder = angle_turn_step(h.yaw_before_jump, 0.04f, 0.2f, 0.1163553f, h.yaw, h.turn_rate);
        h.ground_speed = h.long_jump_direction == 3 ? 0.0f : h.launch_speed;
        const float goal = h.past_apex != 0 && h.anim_count < 12 ? 0.0f : 0.07f;
        h.forward_boost = kep2_ph_toward(h.forward_boost, goal, 0.0022222223f, 0.0022222223f);
        // The share of the launch along the old facing depends on its angle to the saved target
        // yaw: at 90 degrees the whole launch speed, at 30 half, at 0 or 180 none. The forward
        // boost along the target yaw is added on top.
        const float between = std::fabs(kep2_wrap_angle(h.yaw_before_jump - h.jump_saved_target_yaw));
        const float across = h.launch_speed * game::host::sin_f32(between);
        const float yc = game::host::cos_f32(h.yaw_before_jump), ys = game::host::sin_f32(h.yaw_before_jump);
        const float tc = game::host::cos_f32(h.jump_saved_target_yaw);
        const float ts = game::host::sin_f32(h.jump_saved_target_yaw);
        h.velocity[0] = yc * across + tc * h.forward_boost;
        h.velocity[1] = ys * across + ts * h.forward_boost;
        kep2_carrier_slide(h);
    } else {
        kep2_hero_air_steer(h);
    }

    // The start height follows higher ground by at most 0.1 a tick: 1.0 over ground at 1.35 goes
    // to 1.1, 1.2, 1.3, then 1.35. The limit below keeps it from passing the hero's own height.
    if (h.ground_height > h.jump_start_height)
        h.jump_start_height = std::min(h.jump_start_height + 0.1f, h.ground_height);
    h.jump_start_height = std::min(h.jump_start_height, h.position[2]);
    // From the tick after the one the rise is first given.
    const bool after_hold = h.ticks_in_state > h.jump_hold_ticks;
    // The hold leaves a small downward speed, so testing on the tick the rise is given would mark
    // the apex as passed before the climb began. State 14 waits until after tick 17.
    if (after_hold && h.velocity[2] < 0.001f && (h.state != 14 || h.ticks_in_state > 17)) {
        h.past_apex = 1;
        if (h.apex_gravity != 0.0f) h.jump_gravity = h.apex_gravity;
    }

    if (in_hold) {
        h.velocity[2] = -0.013333334f;
    } else if (h.landing_ticks > 0) {
        h.velocity[2] = -0.015f;
    } else {
        h.velocity[2] = std::max(h.velocity[2] - h.jump_gravity, -h.fall_limit);
    }

    if (h.state == 14) {
        if (h.ticks_in_state < 7) {
            const float above = h.position[2] - h.jump_start_point[2];
            const float goal = above > 2.1f ? 0.0525f : above > 1.7f ? 0.08166667f : 0.116666675f;
            if (h.velocity[2] < goal) h.velocity[2] = std::min(h.velocity[2] + 0.041666668f, goal);
        }
        return;
    }
    const bool cross = (in.pad.buttons & game::pad::kCross) != 0;
    const bool none_yet = h.rise_given == 0.0f && h.rise_pending == 0.0f;
    // The first rise is worked out even without the button; after that only holding cross adds
    // height, in equal shares over jump_cross_ticks.
    if (h.jump_height < h.jump_max_height && h.ticks_in_state <= h.jump_cross_ticks && (cross || none_yet)) {
        const float ticks = static_cast<float>(std::max(h.jump_cross_ticks, 1));
        h.jump_height = std::min(h.jump_height + (h.jump_max_height - h.jump_min_height) / ticks, h.jump_max_height);
        // Reaching a height takes a speed of sqrt(2 * gravity * height), and only the part not yet
        // given stays pending. Gravity 0.01 and height 1.28 need 0.16; with 0.15 already given,
        // 0.01 follows. It is assigned, not added, so the ticks of a hold do not pile up.
        h.rise_pending = game::host::sqrt_f32(2.0f * h.jump_gravity * h.jump_height) - h.rise_given;
    }
    if (!in_hold && h.rise_pending > 0.0f) {
        h.velocity[2] = h.velocity[2] + h.rise_pending;
        h.rise_given = h.rise_given + h.rise_pending;
        h.rise_pending = 0.0f;
    }
}

void kep2_ph_stand(Kep2Hero& h, const Kep2StepInput& in, const game::HeroAnimQuery& q, game::HeroAnimServices& anim) {
    kep2_ph_carrier_push(h);
    // The stand's motion is its slide: a stop at a ledge stops that too.
    const bool moving = h.velocity[0] != 0.0f || h.velocity[1] != 0.0f;
    kep2_hero_ledge_stop(h, in, 3.7f);
    if (moving && h.velocity[0] == 0.0f && h.velocity[1] == 0.0f) {
        h.slide_velocity[0] = 0.0f;
        h.slide_velocity[1] = 0.0f;
    }
    steer(h, in);
    float deceleration = 0.004916667f;
    if (h.state == 4) {
        if (q.target_seq == 14 || q.target_seq == 15 || h.stick_magnitude > 0.2f)
            h.turn_remainder = angle_turn_step(h.target_yaw, 0.002f, 0.07f, 0.1163553f, h.yaw, h.turn_rate);
        // Rates between zero and this limit change neither the sequence nor its speed, so the slow
        // end of a turn does not flicker between sequences. A rate of 0.05 plays at about 0.9.
        if (std::fabs(h.turn_rate) > 0.005817765f) {
            const uint8_t seq = h.turn_rate < 0.0f ? 15 : 14;
            if (q.target_seq != seq) anim.anim_start(Ps2Float::from_host(5.0f), seq, 0);
            h.anim_speed = std::clamp(std::fabs(h.turn_rate) * 18.0934f, 0.55f, 2.5f);
        } else if (h.turn_rate == 0.0f) {
            if (q.target_seq != 13) anim.anim_start(Ps2Float::from_host(7.0f), 13, 0);
            h.anim_speed = 1.0f;
        }
        deceleration = 0.0075f;
    } else if (h.state == 3) {
        // A negative slope ratio weakens the braking, -0.4 giving 0.0045; a positive one adds
        // nothing.
        deceleration = std::min(1.0f, h.slope_ratio + 1.0f) * 0.0075f;
        h.stop_deceleration = deceleration;
        if (q.active_seq == q.target_seq) {
            const float ticks_left = h.horizontal_speed / deceleration;
            if (ticks_left > 5.0f && q.to_frame < 6) {
                const float frame = kep2_host_float(q.time);
                const float frames_left =
                    frame >= 13.0f ? 13.0f + static_cast<float>(q.frame_count) - frame : 13.0f - frame;
                float step = kep2_host_float(q.rate);
                if (step == 0.0f) step = 1.0f;
                // Fits half the frames left until frame 13, counted through the wrap once it is
                // passed, into the ticks the stop still needs. From frame 4 with 12 ticks left and
                // a rate of 1 it plays at 9 * 0.5 / 12 = 0.375.
                h.anim_speed = std::min(frames_left * 0.5f / std::max(ticks_left * step, 0.000001f), 1.1f);
            } else if (q.to_frame > 6) {
                h.anim_speed = 1.0f;
            }
        }
    }
    h.ground_speed = kep2_ph_toward(h.ground_speed, 0.0f, deceleration, deceleration);
    kep2_ph_shrink(h.slide_velocity, deceleration, true);
    h.velocity = h.slide_velocity;
}

}  // namespace

int kep2_hero_physics(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    const game::HeroAnimQuery q = anim.anim_query();
    const uint8_t remembered = q.target_seq;
    const int32_t sub_state = h.sub_state;
    const std::optional<Kep2StateRow> row = kep2_state_row(h.state);
    const Kep2StateKind kind = row ? row->kind : Kep2StateKind::NotHandled;
    switch (kind) {
        case Kep2StateKind::Run: kep2_ph_run(h, in); break;
        case Kep2StateKind::Fall: kep2_ph_fall(h, in); break;
        case Kep2StateKind::Jump: kep2_ph_jump(h, in); break;
        case Kep2StateKind::Stand: kep2_ph_stand(h, in, q, anim); break;
        case Kep2StateKind::NotHandled: return 0;
    }
    if (kind == Kep2StateKind::Stand || kind == Kep2StateKind::Run) {
        kep2_hero_wall_slide(h, in, kind == Kep2StateKind::Run);
        // In the air the vertical speed starts from move_vertical and loses a little more each
        // tick; on the ground 0.015 is taken off what the state and the wall slide left.
        const bool airborne = h.airborne_ticks != 0;
        h.velocity[2] = (airborne ? h.move_vertical[2] : h.velocity[2]) - (airborne ? 0.00694444f : 0.015f);
    }
    if (h.sub_state != sub_state) h.ticks_in_sub_state = 0;
    // Asked again because the stand may have started a sequence; the answer taken at the top would
    // still show the old one.
    if (anim.anim_query().target_seq != remembered) h.ticks_in_sequence = 0;
    return 1;
}

}  // namespace qz::game2
