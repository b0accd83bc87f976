// The hoverboard's own step of the board states.
#include "qz-game/src/hero/hoverboard/board_ride.hpp"

#include <algorithm>

#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/hoverboard/board_tilt.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/tick_view.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using host_words::f;
using step_helpers::toward;

constexpr Ps2Float kRideStance = f(1.2217305f);
constexpr Ps2Float kRideBoostTop = f(0.18333334f);

Ps2Float load(Ps2Float x) { return formats::ps2_to_ieee(x); }
Ps2Float store(Ps2Float x) { return formats::ps2_flush_zero(x); }
Ps2Float clamp_abs(Ps2Float x, Ps2Float limit) {
    if (limit < x) return limit;
    const Ps2Float low = formats::ps2_neg(limit);
    return x < low ? low : x;
}
// Below, by the words as signed integers: every negative value is below.
bool bits_below(Ps2Float x, Ps2Float limit) {
    return static_cast<int32_t>(x.bits) < static_cast<int32_t>(limit.bits);
}

// Tuning of the spring in stance_step: the first three go to the damped step, and snap is the
// distance from the target at which the motion ends.
struct StanceSpring {
    Ps2Float stiffness, damping, limit, snap;
};
constexpr StanceSpring kStanceCruise{f(0.007f), f(0.3f), f(0.008726647f), f(8.726647e-05f)};
constexpr StanceSpring kStanceBoost{f(0.01f), f(0.3f), f(0.011635529f), f(0.00011635528f)};

void stance_step(HeroRecord& hero, const StanceSpring& k) {
    const Ps2Float v = load(hero.board_tilt);
    Ps2Float s = store(hero.board_tilt_speed);
    formats::ps2_damped_step(kRideStance - v, k.stiffness, k.damping, k.limit, s);
    Ps2Float v2 = v + s;
    // The mask drops the sign and the lowest two bits, leaving a magnitude that compares as an
    // integer. Within the snap distance the tilt lands exactly on the target with no speed left,
    // so the spring can't keep trembling around it.
    if (((kRideStance - v2).bits & 0x7FFFFFFCu) < k.snap.bits) {
        v2 = kRideStance;
        s = ps2::kZero;
    }
    hero.board_tilt = load(v2);
    hero.board_tilt_speed = load(s);
}

// 1. Below 5.0 in x or y: back on the track at once.
bool ride_out_of_level(HeroRecord& hero, const HeroFrameArgs& args) {
    if (!bits_below(hero.position.x, f(5.0f)) && !bits_below(hero.position.y, f(5.0f))) return false;
    const BoardRespawn p = hero_board_respawn_point(hero, args.ctx());
    hero.board_heading = p.rotation.z;
    hero_set_transform(hero, args, p.position, p.rotation, 107, true);
    return true;
}

// 2. A drop of more than 0.3 under the board is a take-off.
void ride_take_off(HeroRecord& hero) {
    // Compares the ground under the board with last tick's: from 10.0 down to 9.6 is a drop of 0.4
    // and sets the flag, while a slope that falls 0.1 a tick doesn't.
    if (hero.board_in_air == 0 && f(0.3f) < load(hero.board_last_ground_height) - load(hero.ground_height))
        hero.board_in_air = 1;
    if (hero.board_in_air != 0 && hero.board_jump_frames == 0 && hero.contact_frames == 0) hero.board_in_air = 0;
    hero.board_last_ground_height = load(hero.ground_height);
}

// 3. The boost's after-image: three ghosts start while the boost climbs,
// and the trail fades once it is at its top or off.
void ride_afterimage(HeroRecord& hero, const HeroFrameArgs& args) {
    const BoardRide& r = hero.board_ride;
    const bool at_top = r.boost_speed == kRideBoostTop;
    if (r.boosting != 0 && !at_top && hero.afterimages_active == 0) hero_afterimages_add(hero, {{1, 40}, {2, 20}, {3, 10}});
    const Ps2Mat4 pose{hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2], hero.position};
    afterimage_step(hero, pose, args.anim().anim_query(), at_top || r.boosting == 0 ? 1 : 0);
}

// 4. The boost loop (slot 7) while boosting and the hum (slot 6) while the
// board is down, both at the hero for the board's moby.
void ride_loop_sounds(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.board_active == 0) return;
    const uint64_t owner = hero.board_moby;
    const RaceInfo* race = args.ctx().view ? args.ctx().view->race_info() : nullptr;
    const uint32_t sound = wrapping_cast<uint32_t>(int32_t{race ? race->sound_id : int16_t{439}});
    const HeroVec3 at{hero.position.x, hero.position.y, hero.position.z};
    const auto loop = [&](uint64_t slot, bool on, uint16_t variant) {
        if (on)
            hero_loop_sound_start_at(hero, slot, variant, at, sound, owner);
        else
            hero_loop_sound_stop(hero, slot);
    };
    loop(7, hero.board_ride.boosting != 0, 2);
    loop(6, hero.board_in_air == 0, 0);
}

// The board's request to the engine (kind 0) with the board moby's row.
void ride_engine_request(HeroRecord& hero, uint8_t code) {
    if (hero.board_active == 0) return;
    hero.equipment.engine_requests.push_back({0, narrow<uint32_t>(hero.board_moby), code});
}

// 7. Leaned into the ground, righted in the air (not while a grab is held).
void ride_tilt(HeroRecord& hero) {
    BoardRide& r = hero.board_ride;
    if (hero.airborne_frames == 0) {
        // At 1.0 or more from the ground the last motion direction and normal are kept, so the
        // tilt goes on aiming at the last slope ridden.
        if (bits_below(hero.ground_distance, ps2::kOne)) {
            r.board_motion_dir = formats::vec3_set_length(to_ieee_lanes(hero.effective_velocity), ps2::kOne);
            r.board_normal = formats::vec3_set_length(to_ieee_lanes(hero.ground_normal), ps2::kOne);
        }
        board_tilt_toward(hero, f(0.014544411f), f(9.696274e-7f), ps2::kZero, r.board_normal);
    } else if (r.grab_held == 0) {
        r.board_normal = {ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero};
        board_tilt_toward(hero, f(0.012120343f), f(0.2f), ps2::kZero, r.board_normal);
    }
}

// 8. The cruise and the boost make the target speed.
void ride_speed(HeroRecord& hero) {
    BoardRide& r = hero.board_ride;
    const Ps2Float c = load(r.cruise_speed);
    // From rest the cruise takes about 53 ticks to reach 0.25; after a collision it falls more
    // slowly, by about 0.0014 a tick. With the full boost the target speed is 0.25 + 0.1833 =
    // 0.4333.
    r.cruise_speed = store(hero.collided == 0 ? toward(c, f(0.25f), f(0.0047222227f))
                                              : toward(c, ps2::kZero, f(0.001388889f)));
    hero.target_speed = native::out(native::in(r.cruise_speed) + native::in(r.boost_speed));
    hero_speed_step(hero, f(0.01f), f(0.01f));
}

// 9. The heading is kept in the air, taken from the yaw on the ground.
void ride_heading(HeroRecord& hero) {
    BoardRide& r = hero.board_ride;
    if (hero.airborne_frames != 0) {
        // In the air the flight follows board_heading and not the yaw, so turning the body doesn't
        // bend the path at once. The heading is drawn toward the yaw only with no grab held and
        // with pitch and roll both under 40 degrees.
        hero_velocity_from_heading(hero, hero.board_heading);
        const Ps2Float forty = f(0.6981317f);
        if (r.grab_held == 0 && formats::ps2_abs(hero.rotation.y) < forty &&
            formats::ps2_abs(hero.rotation.x) < forty)
            formats::ps2_turn_toward(hero.board_heading, f(0.04f), f(0.3f), f(0.116355285f), hero.rotation.z,
                                     r.heading_speed, 0);
        return;
    }
    // Copied on each grounded tick, so a take-off starts with the last heading ridden and with no
    // turning speed left from the previous jump.
    hero.board_heading = hero.rotation.z;
    r.heading_speed = ps2::kZero;
    hero_velocity_from_heading(hero, f(99999.0f));
}

// 10. Steering toward the slewed stick's direction from the view.
void ride_steer(HeroRecord& hero, const HeroFrameArgs& args) {
    BoardRide& r = hero.board_ride;
    // A grab in the air hands the stick to ride_grab_spin. Clearing the speeds and the slewed
    // stick here makes steering start from rest when the grab is let go.
    if (hero.contact_frames != 0 && r.grab_held != 0) {
        r.heading_speed = ps2::kZero;
        hero.yaw_speed = ps2::kZero;
        r.steer_stick = {};
        return;
    }
    const std::array<Ps2Float, 2> s = stick_slew(r.steer_stick, hero, f(0.17f));
    const Ps2Float a = ps2_atan2(formats::ps2_neg(s[1]), s[0]);
    hero.target_heading = hero_wrap_angle(args.ctx().camera_yaw() + a);
    if (!(f(0.2f) < hero.stick_magnitude)) return;
    const bool air = hero.contact_frames != 0;
    // Radians a tick, scaled by the stick: at full stick about 2.8 degrees on the ground and 1.7
    // in the air, at half stick half of that.
    const Ps2Float limit = hero.stick_magnitude * (air ? f(0.029088823f) : f(0.049450997f));
    const Ps2Float k = air ? f(0.0037f) : f(0.005f);
    // Saved because the turn below changes yaw_speed. In the air board_heading is then turned with
    // its own copy of the same starting speed, so yaw_speed is advanced once a tick, not twice.
    const Ps2Float speed_before = hero.yaw_speed;
    if (hero.riding != 0)
        hero_turn_to_input(hero, k, f(0.3f), limit);
    else
        formats::ps2_turn_toward(hero.target_heading, k, f(0.3f), limit, hero.rotation.z, hero.yaw_speed, 0);
    if (hero.airborne_frames != 0) {
        Ps2Float speed = speed_before;
        formats::ps2_turn_toward(hero.target_heading, k, f(0.3f), limit, hero.board_heading, speed, 0);
    }
}

}  // namespace

// 11. C at once, A accumulated, B.
void board_lean_step(HeroRecord& hero) {
    std::array<BoardLean, 3>& l = hero.board_ride.leans;
    const float t = f(0.2f) <= hero.stick_magnitude ? native::in(load(hero.yaw_speed)) : 0.0f;
    const auto put = [](Ps2Float& slot, float v) { slot = native::out(v); };
    BoardLean& c = l[2];
    c.stiffness = f(0.02f);
    c.damping = f(0.2f);
    put(c.target[1], -22.0f * t);
    put(c.target[2], 37.0f * t);
    if (t > 0.0f) put(c.target[0], -22.0f * t);
    BoardLean& a = l[0];
    a.stiffness = f(0.002f);
    a.damping = f(0.1f);
    // This lean builds up over ticks instead of following the turn directly: at t = 0.02 it moves
    // by 0.22 a tick and reaches the limit of about 38 degrees on the fourth. With t at 0 it stays
    // where it is.
    put(a.target[0], std::clamp(native::in(a.target[0]) - 11.0f * t, -0.6632251f, 0.6632251f));
    BoardLean& b = l[1];
    b.stiffness = f(0.012f);
    b.damping = f(0.22f);
    put(b.target[0], -10.0f * t);
    put(b.target[1], 25.0f * t);
    b.target[2] = ps2::kZero;
    b.target[3] = ps2::kZero;
}

namespace {

// 12. The stick spins the rider about the grab's pivot.
void ride_grab_spin(HeroRecord& hero) {
    BoardRide& r = hero.board_ride;
    hero.yaw_speed = ps2::kZero;
    const std::array<float, 3>& p = qz::at(kBoardGrabPivots, size_t{hero.board_trick} & 3u);
    const std::array<Ps2Float, 2> s = stick_slew(r.spin_stick, hero, f(0.2f));
    // At full stick this is about 0.2036 radians a tick, so a full turn takes about 31 ticks.
    const float roll = native::in(s[0]) * -0.016666668f * 12.217304f;
    const float pitch = native::in(s[1]) * -0.016666668f * 12.217304f;
    hero.board_spin_angles[0] = native::out(native::in(hero.board_spin_angles[0]) + roll);
    hero.board_spin_angles[1] = native::out(native::in(hero.board_spin_angles[1]) + pitch);
    hero_rotate_about(hero, {native::out(roll), native::out(pitch), ps2::kZero}, {f(p[0]), f(p[1]), f(p[2])});
}

// 15-16. The board's gravity, the pull down near the ground, and never
// below the ground.
void ride_vertical(HeroRecord& hero) {
    const Ps2Float g = store(hero.board_gravity);
    const Ps2Float m = hero.effective_velocity.z;
    Ps2Float w = (hero.collided != 0 ? hero.effective_velocity_z.z : m) - g;
    if (hero.airborne_frames == 0) {
        // On the ground the downward speed is held back: when already descending, the floor is the
        // present speed, so gravity doesn't pile up tick after tick; otherwise it is 1.5 times
        // gravity. With m = 0, gravity 0.01 and a collided speed of -0.1, w = -0.11 is raised to
        // -0.015.
        const Ps2Float floor = m.negative() && !m.is_zero() ? m : f(-1.5f) * g;
        if (w < floor) w = floor;
    }
    // Applied after the floor, so the floor can't cancel it. It holds the board down over short
    // gaps of up to four airborne frames, but not during a jump, which it would otherwise pull
    // back.
    if (hero.airborne_frames <= 4 && hero.board_jump_frames == 0 && hero.ground_distance < ps2::kHalf)
        w = w - f(0.005555556f);
    hero.velocity.z = w;
    if (hero.position.z < hero.ground_height) hero.position.z = hero.ground_height;
}

// 17. The mobys ahead of the body that the board runs into: the boost pads
// (133) and the classes 500 to 540 are told of the push. The probe leaves
// from the body's centre, the point the step tail keeps 0.7 up the hero's
// up axis.
void ride_bumps(HeroRecord& hero, const HeroTickContext& ctx) {
    if (!ctx.query) return;
    const Ps2Vec& body = hero.head_point;
    const Ps2Vec ahead = formats::ps2_vec_scale(hero.effective_velocity, f(3.0f));
    // The probe sits where the body would be in three ticks at this speed, so the push is asked
    // for before the board arrives.
    const Ps2Vec c{body.x + ahead.x, body.y + ahead.y, body.z + ahead.z, ps2::kZero};
    const std::vector<uint64_t> hits = collision_query_mobys_sphere(*ctx.query, c, f(0.7f), 0, 0, 0);
    if (hits.empty()) return;
    const Ps2Vec push = formats::ps2_vec_scale(hero.effective_velocity, f(7.0f));
    for (const uint64_t row : hits) {
        int32_t class_id = -1;
        if (ctx.mobys && row < ctx.mobys->size() && (*ctx.mobys)[row].state != moby_state::kFree)
            class_id = (*ctx.mobys)[row].class_id;
        if (class_id != 133 && (class_id < 500 || class_id > 540)) continue;
        MobyRequest r;
        r.kind = 2;
        r.knock = MobyKnock{ctx.world, ctx.mobys, push, 0x10000, ps2::kOne};
        r.word_a = 1;
        r.word_b = row;
        hero.moby_requests.push_back(r);
    }
}

// The boost step comes before ride_speed, which adds the boost to the target speed, and the lean
// follows the steering because it reads the yaw speed left there. The after-image and the loop
// sounds run before the boost step and so go by last tick's boosting flag.
void ride_step(HeroRecord& hero, const HeroFrameArgs& args) {
    // A rider put back on the track skips the rest of the tick, so ride_ticks doesn't count it and
    // the race isn't stepped.
    if (ride_out_of_level(hero, args)) return;
    ride_take_off(hero);
    ride_afterimage(hero, args);
    ride_loop_sounds(hero, args);
    const uint32_t held = step_helpers::held(args);
    BoardRide& r = hero.board_ride;
    r.grab_held = (held & 0x0Fu) != 0 && hero.board_jump_frames != 0 ? 1 : 0;
    board_boost_step(hero, held);
    if (r.boosting != 0) ride_engine_request(hero, 1);
    ride_tilt(hero);
    ride_speed(hero);
    ride_heading(hero);
    ride_steer(hero, args);
    board_lean_step(hero);
    if (hero.airborne_frames != 0 && r.grab_held != 0) ride_grab_spin(hero);
    r.ride_ticks = strict_add(r.ride_ticks, 1);
    const RaceInfo* race = args.ctx().view ? args.ctx().view->race_info() : nullptr;
    if (board_race_runs(hero, race)) board_race_step(hero, args, *race);
    ride_vertical(hero);
    ride_bumps(hero, args.ctx());
}

// The crash: braking, falling, and the crash animation's speed by the fall.
void crash_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float s = toward(formats::vec2_length(hero.velocity.x, hero.velocity.y), ps2::kZero, f(0.004166667f));
    hero.velocity = vec2_set_length(hero.velocity, s);
    // The same 0.0075 goes into the fall forecast on the next line, so the two must change
    // together.
    hero.velocity.z = hero.effective_velocity_z.z - f(0.0075f);
    const Ps2Float ticks = load(hero_fall_ticks(hero, args, f(60.0f), f(0.0075f), f(-1.0f)));
    const int32_t t = formats::ps2_float_to_int(ticks);
    const HeroAnimQuery q = args.anim().anim_query();
    // The animation's time 16 is fitted to the end of the fall. With no fall left, or within 1 of
    // that point, there is nothing to fit and it plays at normal speed.
    if (t == 0 || f(16.0f) - q.time <= ps2::kOne) {
        hero.anim_speed = ps2::kOne;
    } else {
        hero_anim_speed_from_motion(hero, f(16.0f), formats::ps2_int_to_float(t), ps2::kHalf, f(-1.0f), q);
        if (hero.anim_speed < f(0.33f)) hero.anim_speed = f(0.33f);
        if (f(1.2f) < hero.anim_speed) hero.anim_speed = f(1.2f);
        if (hero.ground_distance < ps2::kHalf && hero.anim_speed < ps2::kOne) hero.anim_speed = ps2::kOne;
    }
    board_straighten(hero);
}

}  // namespace

// The pair keeps the slewed stick as (y, x) while the result is (x, y), and x runs against
// stick[0]. Each axis moves by at most one step a tick: with 0.17 a full push from rest takes six
// ticks, with 0.2 five. The pair belongs to the caller, so steering and spinning keep separate
// states.
std::array<Ps2Float, 2> stick_slew(std::array<Ps2Float, 2>& pair, const HeroRecord& hero, Ps2Float step) {
    const Ps2Float sx = load(store(hero.stick[0]));
    const Ps2Float sy = load(store(hero.stick[1]));
    const auto unit = [](Ps2Float v) { return clamp_abs(v, ps2::kOne); };
    const Ps2Float x = unit(toward(load(pair[1]), formats::ps2_neg(sx), step));
    const Ps2Float y = unit(toward(load(pair[0]), sy, step));
    pair = {store(y), store(x)};
    return {pair[1], pair[0]};
}

// A boost runs on the timer or the meter. The timer alone is enough, pressed or not; the meter
// counts only while the button is held or boost_hold is running.
void board_boost_step(HeroRecord& hero, uint32_t held) {
    BoardRide& r = hero.board_ride;
    const bool pressed = (held & kBoardBoostButton) != 0 || r.boost_hold != 0;
    bool boost;
    if (pressed) {
        boost = r.boost_timer != 0 || r.boost_meter != 0;
        if (boost && r.boost_hold != 0) r.boost_hold -= 1;
    } else {
        boost = r.boost_timer != 0;
    }
    if (!boost) {
        r.boosting = 0;
        stance_step(hero, kStanceCruise);
        r.boost_speed = store(toward(load(r.boost_speed), ps2::kZero, f(0.002777778f)));
        return;
    }
    // Set only on the tick a boost starts, so a short tap keeps boosting after the release until
    // the hold has counted down, as long as the timer or the meter lasts.
    if (r.boosting == 0) r.boost_hold = kBoardBoostHold;
    r.boosting = 1;
    stance_step(hero, kStanceBoost);
    r.boost_speed = store(toward(load(r.boost_speed), kRideBoostTop, f(0.005555556f)));
    // The timer is spent before the meter, so a timed boost costs no meter.
    if (r.boost_timer > 0)
        r.boost_timer -= 1;
    else
        r.boost_meter = std::max(r.boost_meter - 1, 0);
}

void board_straighten(HeroRecord& hero) {
    const Ps2Float most = f(0.10181332f);
    for (Ps2Float* angle : {&hero.rotation.y, &hero.rotation.x}) {
        // Wrapping picks the short way back to zero, at most about 5.8 degrees a tick: 0.25 goes
        // to 0.148, 0.046 and then 0. The yaw is left alone.
        const Ps2Float d = hero_wrap_angle(ps2::kZero - *angle);
        *angle = hero_wrap_angle(*angle + clamp_abs(d, most));
    }
}

void hero_rotate_about(HeroRecord& hero, const std::array<Ps2Float, 3>& delta, const std::array<Ps2Float, 3>& pivot) {
    const Ps2Mat4 before = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
    const Ps2Vec local{pivot[0], pivot[1], pivot[2], ps2::kZero};
    // The pivot's place in the world is noted before the turn, and the position is then set so
    // that the same local point lands there again; the pivot stays still and the hero swings
    // around it.
    const Ps2Vec world = formats::vec3_add(hero.position, formats::mat4_mul_vec4(before, local));
    const auto d = euler_to_rows(delta[0], delta[1], delta[2]);
    Ps2Mat4 turn{};
    for (size_t i = 0; i < 3; ++i) turn[i] = {d[i][0], d[i][1], d[i][2], ps2::kZero};
    turn[3] = {ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
    const Ps2Mat4 after = mat4_transform_rows(turn, before);
    const Ps2Vec e = matrix_to_euler(after);
    hero.rotation = {e.x, e.y, e.z, hero.rotation.w};
    const Ps2Vec moved = formats::mat4_mul_vec4(after, local);
    hero.position = formats::vec3_sub(world, moved);
}

// Adds the shortened push to the velocity, so the caller must have set this tick's velocity first;
// state 110 zeroes it just before. Below 0.001 the push is dropped and nothing is added.
void hero_drift_decay(HeroRecord& hero, Ps2Float amount) {
    Ps2Vec& d = hero.push_velocity;
    const Ps2Float len = formats::vec2_length(d.x, d.y);
    if (len < f(0.001f)) {
        d = {};
        return;
    }
    Ps2Float shorter = len - amount;
    if (shorter < ps2::kZero) shorter = ps2::kZero;
    d = vec2_set_length(d, shorter);
    d.z = ps2::kZero;
    hero.velocity = formats::vec3_add(hero.velocity, d);
}

void board_anim_start(HeroRecord& hero, const HeroFrameArgs& args, uint8_t current) {
    // With either of the two animations already playing nothing is restarted, even if the weapon
    // charges have changed since.
    if (current == 127 || current == 85) return;
    step_helpers::start(hero, args, 7.0f, hero.board_weapon_charges != 0 ? 127 : 85, 14);
}

bool board_state_step(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 107:
        case 108: ride_step(hero, args); break;
        case 109:
            ride_engine_request(hero, 2);
            crash_step(hero, args);
            break;
        case 110:
            ride_engine_request(hero, 2);
            hero.velocity = {};
            hero_drift_decay(hero, f(0.00125f));
            hero_bob_spring_step(hero);
            board_straighten(hero);
            break;
        case 111: {
            hero.velocity = {};
            board_straighten(hero);
            const Ps2Float d = hero_wrap_angle(load(hero.board_ride.wall_heading) - hero.rotation.z);
            // Turns toward the wall heading the short way by at most about 8.3 degrees a tick, so
            // a half turn takes 22 ticks.
            hero.rotation.z = hero_wrap_angle(hero.rotation.z + clamp_abs(d, f(0.14545825f)));
            break;
        }
        default: break;
    }
    return true;
}

// The board states' motion step is the board's own step.
bool board_motion(HeroRecord& hero, const HeroFrameArgs& args) { return board_state_step(hero, args); }

}  // namespace qz::game
