/*
 * Moves the hero through one frame of a jump. hero_jump_motion chooses a ground or an air phase
 * from the frame count, the launch frame and the landed counter, sets the horizontal velocity
 * there, switches gravity for the descent and then lets hero_jump_vertical set the vertical speed.
 * Velocity, ground_speed, jump_gravity and the pending and given launch speeds live in the hero
 * record and carry over between frames, so the steps depend on their order. The other functions
 * serve single states or bodies: boost curves, hits, climbing, leaning and the water splash.
 */
#include "qz-game/src/hero/jump/jump_motion.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/idle.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

using formats::ps2_abs;
using formats::ps2_int_to_float;
using formats::vec2_length;

namespace {

using host_words::f;

// Traced in 3600ths: 151 for five frames, 0 for 27, then 22 rising by 2 to 32 over six frames. The
// fourth entry keeps that 32 and falls by 3 to 17. The last starts at 0 and grows by 2 on each
// further frame, because step_boost_curve does not leave the last entry.
constexpr std::array<PackBoostEntry, 5> kCurveA = {{
    {151.0f, 0.0f, 5}, {0.0f, 0.0f, 27}, {22.0f, 2.0f, 6}, {kKeepAcceleration, -3.0f, 6}, {0.0f, 2.0f, 99}}};
constexpr std::array<PackBoostEntry, 1> kCurveB = {{{48.0f, 0.0f, 1000}}};
// Every change is 0, so each entry holds one acceleration. The first pulls down for nine frames
// before the push begins.
constexpr std::array<PackBoostEntry, 8> kCurveC = {{{-27.0f, 0.0f, 9},
                                                    {40.0f, 0.0f, 1},
                                                    {55.0f, 0.0f, 1},
                                                    {75.0f, 0.0f, 1},
                                                    {90.5f, 0.0f, 9},
                                                    {75.0f, 0.0f, 4},
                                                    {40.0f, 0.0f, 3},
                                                    {0.0f, 0.0f, 100}}};

bool cross_held(const HeroTickContext& ctx) { return ctx.pad && (ctx.pad->buttons & pad::kCross) != 0; }

// Advances the boost by one frame and adds its acceleration to the vertical speed. The place in
// the curve is kept in the hero record as entry, frames spent in it and current acceleration, so
// it must be called once per boosted frame. A starting entry of -1 enters entry 0 on the first
// call.
void step_boost_curve(HeroRecord& hero) {
    const std::span<const PackBoostEntry> curve = pack_boost_curve(hero.state);
    const int32_t last = static_cast<int32_t>(curve.size()) - 1;
    const int32_t old_frames = hero.pack_boost_entry_frames;
    hero.pack_boost_entry_frames = strict_add(old_frames, 1);
    int32_t i = hero.pack_boost_entry;
    const auto entry = [&](int32_t k) -> const PackBoostEntry& { return at(curve, static_cast<size_t>(k)); };
    // The frame that enters an entry counts as its first: with frames = 5 the entry acts on the
    // entering call and four more, and the call that would raise the count to 5 moves on. The
    // entry's change is therefore applied one time fewer than its frames.
    if (i >= 0 && (strict_add(old_frames, 1) < entry(i).frames || i == last)) {
        hero.pack_boost_accel =
            native::out(native::in(hero.pack_boost_accel) + entry(i).change * (1.0f / 3600.0f));
    } else {
        // Entries without a positive length are passed over within the same frame, though their
        // start value still replaces the acceleration. The test against last keeps the index
        // inside the curve.
        do {
            i = strict_add(i, 1);
            hero.pack_boost_entry = i;
            hero.pack_boost_entry_frames = 0;
            if (entry(i).start != kKeepAcceleration) hero.pack_boost_accel = native::out(entry(i).start / 3600.0f);
        } while (entry(i).frames <= 0 && i != last);
    }
    hero.velocity.z = native::out(native::in(hero.velocity.z) + native::in(hero.pack_boost_accel));
}

}  // namespace

std::span<const PackBoostEntry> pack_boost_curve(uint32_t state) {
    if (state == 13) return kCurveA;
    if (state == 15) return kCurveB;
    return kCurveC;
}

// The higher the hero already is above the launch point, the smaller the lift. With dz = 2.4 and
// no ready thruster the result is 0.0525; with the thruster ready and glide_enabled set, 2.4 falls
// in the middle band and gives 0.0817 * 1.25, about 0.102.
Ps2Float double_jump_lift(const HeroRecord& hero, Ps2Float dz) {
    const bool ready = thruster_ready(hero);
    Ps2Float t;
    if (ready && hero.glide_enabled != 0) {
        t = dz > f(2.7f) ? f(0.05483333f) : dz < f(2.1000001f) ? f(0.11666667f) : f(0.081666663f);
    } else {
        t = dz > f(2.0999999f) ? f(0.0525f) : dz < f(1.7000002f) ? f(0.11666667f) : f(0.081666663f);
    }
    if (ready) t = t * f(1.25f);
    return t;
}

// Works in three stages: lift or launch speed is added first, the crouch then overrides it before
// the launch frame, and otherwise gravity and the speed limits apply. It reads jump_gravity as the
// caller left it, so a change of gravity must come before the call.
void hero_jump_vertical(HeroRecord& hero, const HeroTickContext& ctx) {
    const uint32_t st = hero.state;
    const int32_t frames = hero.state_frames;
    const int32_t launch = hero.jump_low_capsule_frame;
    if (st == 14) {
        const Ps2Float t = double_jump_lift(hero, hero.position.z - hero.jump_launch_point.z);
        // The lift only raises the speed, by at most 0.0417 a frame during frames 0 to 7; a hero
        // already rising faster than the target keeps his speed. Gravity below still applies in
        // the same frame.
        if (frames < 8 && hero.velocity.z < t)
            hero.velocity.z = hero.velocity.z + std::min(t - hero.velocity.z, f(0.041666664f));
    } else {
        // Hold to jump higher.
        const bool cross = cross_held(ctx);
        const bool pending = hero.jump_pending_speed != ps2::kZero && hero.jump_pending_speed != -ps2::kZero;
        const bool given = hero.jump_given_speed != ps2::kZero && hero.jump_given_speed != -ps2::kZero;
        // With nothing pending and nothing given yet, the height grows one step without the
        // button, so even a tap gets a launch speed. After that only a held cross or state 18 lets
        // it grow, and both signed zeros count as no speed.
        const bool may_grow = pending ? (cross || st == 18) : (cross || st == 18 || !given);
        if (may_grow && hero.jump_height < hero.jump_max_height && frames <= 15) {
            const Ps2Float step = (hero.jump_max_height - hero.jump_base_height) /
                                  ps2_int_to_float(int32_t{hero.jump_hold_steps});
            hero.jump_height = std::min(hero.jump_height + step, hero.jump_max_height);
            // The speed that reaches height h under gravity g is sqrt(2 * h * g). The pending
            // speed becomes that total less what was already given: for h = 2 and g = 0.01 the
            // total is 0.2, and with 0.18 given only 0.02 is pending. Growing the height after the
            // launch thus tops up the speed instead of launching again.
            const Ps2Float s = formats::ps2_sqrt((hero.jump_height + hero.jump_height) * hero.jump_gravity);
            const Ps2Float p = hero.jump_pending_speed;
            hero.jump_pending_speed = p + ((s - hero.jump_given_speed) - p);
        }
        // The launch.
        if (frames >= launch && hero.jump_pending_speed > ps2::kZero) {
            // Given and pending must change together here, since their sum is the total launch
            // speed the growth step above calculates with.
            hero.velocity.z = hero.velocity.z + hero.jump_pending_speed;
            hero.jump_given_speed = hero.jump_given_speed + hero.jump_pending_speed;
            hero.jump_pending_speed = ps2::kZero;
        }
        // The pack boost.
        if (hero.pack_boost_active != 0 && hero.pack_boost_start <= frames && frames < hero.pack_boost_end)
            step_boost_curve(hero);
    }
    // The first ten frames of these two states get neither the crouch speed nor gravity, so the
    // vertical speed stays as it is at this point.
    if ((st == 28 || st == 76) && frames < 10) return;
    if (frames < launch) {
        hero.velocity.z = f(-0.013333334f);
        return;
    }
    // Gravity may not bring the speed more than 0.1 below the effective vertical velocity. If the
    // hero is held up, with a speed of -0.5 but an effective one of 0, the result is -0.1, so no
    // long fall speed builds up while he does not really fall.
    hero.velocity.z = std::max(hero.velocity.z - hero.jump_gravity, hero.effective_velocity.z - f(0.1f));
    const Ps2Float terminal = f(-0.8333334f);
    if (hero.velocity.z < terminal) hero.velocity.z = terminal;
}

// Air motion of the long jumps. State 10 flies on the external displacement, while state 16 steers
// its speed along base_angles.z; neither writes the vertical speed here.
void hero_pack_long_jump_motion(HeroRecord& hero, const HeroFrameArgs&) {
    if (hero.state == 10) {
        hero_external_push(hero, f(0.7f), ps2::kZero);
        hero.push_velocity = hero.external_displacement;
        hero.ground_speed = hero.along_speed_xy;
        return;
    }
    if (hero.state != 16) return;
    if (hero.state_frames < 55) {
        hero.target_speed = hero.thruster_jump_speed;
    } else {
        // From frame 55 the gravity eases toward 0.00833 and hero_jump_vertical uses it in the
        // same frame. The descent switch in hero_jump_motion comes later and replaces it when a
        // descent gravity is set.
        approach_by_step(f(0.008333334f), f(0.0019444445f), hero.jump_gravity);
        hero.target_speed = f(0.058333334f);
    }
    hero_speed_step(hero, f(0.012222222f), f(0.0125f));
    const formats::Ps2SinCos b = formats::ps2_sincos(hero.base_angles.z);
    hero.velocity.x = ps2::kZero + hero.ground_speed * b.cos;
    hero.velocity.y = ps2::kZero + hero.ground_speed * b.sin;
}

// Queues a knock request for each moby of class 500 to 540 around a point 0.8 ahead of the hero
// and 0.3 up along his own axes. It acts only in state 16, after frame 8 and before animation time
// 28.
void hero_thruster_jump_hits(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float anim_time) {
    if (hero.state != 16 || !(anim_time < f(28.0f)) || hero.state_frames <= 8 || !ctx.query) return;
    const Ps2Mat34 rows = sanitize_mat3x4_ps2(
        {hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]});
    const auto along = [&](const Ps2Vec& r, Ps2Float k) { return Ps2Vec{r.x * k, r.y * k, r.z * k, {}}; };
    const Ps2Vec a = along(rows[0], f(0.8f)), b = along(rows[1], ps2::kZero), c = along(rows[2], f(0.3f));
    const Ps2Vec q{hero.position.x + a.x + b.x + c.x, hero.position.y + a.y + b.y + c.y,
                   hero.position.z + a.z + b.z + c.z, hero.position.w};
    const std::vector<uint64_t> hits = collision_query_mobys_sphere(*ctx.query, q, f(0.9f), 0, 0, 0);
    for (const uint64_t handle : hits) {
        if (!ctx.mobys || handle >= ctx.mobys->size()) continue;  // the record query answers "none"
        const MobyRecord& m = (*ctx.mobys)[handle];
        if (m.state == moby_state::kFree || m.class_id < 500 || m.class_id > 540) continue;
        MobyRequest r;
        r.kind = 2;
        r.knock = MobyKnock{ctx.world, ctx.mobys, formats::ps2_vec_scale(hero.frame_displacement, f(7.0f)), 65536,
                            ps2::kOne};
        // The push vector is the frame displacement times 7, but its w must be the unscaled one,
        // so it is put back after the scaling.
        r.knock->push.w = hero.frame_displacement.w;
        r.word_a = 1;
        r.word_b = handle;
        hero.moby_requests.push_back(r);
    }
}

void zinko_climb_motion(HeroRecord& hero, Ps2Float anim_time) {
    // Speed builds up toward 0.0333 until time 15 and is then taken back toward 0 until time 18.
    // At 0.00222 a call the full speed needs 15 calls. Outside this window the speed stays as it
    // is and still drives the velocity.
    if (anim_time >= f(5.0f) && anim_time <= f(18.0f)) {
        const Ps2Float target = anim_time <= f(15.0f) ? f(0.033333335f) : ps2::kZero;
        approach_by_step(target, f(0.0022222223f), hero.climb_push_speed);
    }
    const formats::Ps2SinCos y = formats::ps2_sincos(hero.rotation.z);
    hero.velocity.x = hero.climb_push_speed * y.cos;
    hero.velocity.y = hero.climb_push_speed * y.sin;
}

// Turns the remaining turn angle into spring impulses, which are assigned rather than added. In
// state 79 an angle of 0.5 gives c = 0.8, so the impulses made from c lean with the turn, while
// those made from m are the same for left and right. A state matching no branch leaves the old
// impulses in place.
void zinko_lean_step(HeroRecord& hero) {
    const float a = native::in(hero.turn_remaining);
    const float s = native::in(hero.along_speed_xy);
    auto& bank = hero.body_spring_bank;
    const auto put = [](Ps2Float& slot, float v) { slot = native::out(v); };
    if (hero.state == 79) {
        const float c = std::clamp(1.6f * a, -1.25f, 1.25f);
        put(bank[2].angle_impulse[0], std::clamp(-0.52f * c, -0.28f, 0.28f));
        put(bank[1].angle_impulse[2], std::clamp(1.7f * c, -0.7f, 0.7f));
        put(bank[0].angle_impulse[2], 0.58f * c);
        const float m = c < 0 ? -c : c;
        put(bank[1].angle_impulse[1], std::min(0.2f * m, 0.2f));
        put(bank[1].angle_impulse[0], 0.16f * m);
    } else if (hero.state == 68) {
        float c = std::clamp(0.5f * a, -0.7f, 0.7f);
        // A signed square: small turns lean little and the direction is kept. An angle of 1 gives
        // 0.5 and then 0.3125, and the clamp at 0.7 limits the result to 0.6125.
        c = (c < 0 ? -c : c) * c * 1.25f;
        put(bank[0].angle_impulse[2], c);
        const float k = std::clamp(s / 0.050000004f, 0.0f, 1.0f);
        put(bank[2].angle_impulse[0], -0.3f * c * k);
        put(bank[0].angle_impulse[0], -0.35f * c);
        put(bank[1].angle_impulse[1], 0.25f * (c < 0 ? -c : c));
        put(bank[1].angle_impulse[2], 1.35f * c);
    } else if (hero.state_kind == 4 || hero.state_kind == 2) {
        const float c = std::clamp(a, -1.4f, 1.4f);
        put(bank[0].angle_impulse[2], 0.29f * c);
        put(bank[1].angle_impulse[2], 0.87f * c);
    }
}

void hero_water_jump_prestep(HeroRecord& hero, const HeroFrameArgs& args) {
    // Equality with frame 20 makes the splash a single event per stay in the state. A test with >=
    // would queue it again on each later frame.
    if (hero.state_frames == 20) {
        hero_splash(hero, args.rng(), 3, 16, true);
        CommandRecord splash;
        splash.kind = 1;
        splash.flag = 1;
        splash.sound = 3;
        splash.count = 16;
        hero.command_records.push_back(splash);
        CommandRecord ripple;
        ripple.kind = 0;
        ripple.values = {formats::ps2_to_ieee(hero.position.x), formats::ps2_to_ieee(hero.position.y), f(0.4f),
                         f(0.35f)};
        hero.command_records.push_back(ripple);
    }
    const HeroAnimQuery q = args.anim().anim_query();
    if (q.time >= f(4.0f) && q.time <= f(7.0f)) hero_bubbles(hero, args.rng(), &args.anim(), 7, 0);
}

// The time is a parameter so that hero_ledge_motion can hand over the query it already made. The
// result is true on every path.
bool hero_jump_motion(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float anim_time) {
    const HeroTickContext& ctx = args.ctx();
    const uint32_t st = hero.state;
    const int32_t frames = hero.state_frames;
    const int32_t launch = hero.jump_low_capsule_frame;
    // 1-2. The stick and the launch point.
    if (hero.slippery_jump != 0 && hero.on_slippery_floor != 0) {
        hero.target_speed = hero.ground_speed;
    } else {
        hero_stick_heading(hero, ctx, hero.jump_air_speed);
    }
    // Taken before this frame's movement. double_jump_lift gets the height gained since this
    // point.
    if (frames == launch) hero.jump_launch_point = hero.position;
    // 3. The phase.
    const bool landed = hero.jump_landed_frames != 0;
    // These states count as on the ground only once landed. The others also do so before the
    // launch: with a launch frame of 4, frames 0 to 3 use the ground phase and frame 4 the air
    // phase.
    const bool late_ground = st == 11 || st == 12 || st == 16 || st == 17 || st == 28 || st == 76;
    const bool ground = late_ground ? landed : (frames < launch || landed);
    if (ground && hero.slippery_jump != 0) {
        slippery_motion(hero, args);
        if (st == 10 && frames <= 9 && hero.forward_speed < f(0.11666667f)) {
            const formats::Ps2SinCos y = formats::ps2_sincos(hero.rotation.z);
            hero.velocity.x = hero.velocity.x + f(0.011666667f) * y.cos;
            hero.velocity.y = hero.velocity.y + f(0.011666667f) * y.sin;
            hero.effective_velocity_xy = hero.velocity;
        }
    } else if (ground) {
        hero_turn_fixed(hero, f(0.015f), f(0.2f), f(0.25016385f));
        const Ps2Float v = hero.ground_speed;
        // From the second landed frame the velocity is built from 40 percent of the speed, and the
        // full value is restored right after. Without the restore the factor would compound each
        // frame: 0.1 would go to 0.04, then 0.016.
        if (hero.jump_landed_frames > 1) hero.ground_speed = v * f(0.4f);
        hero_velocity_from_heading(hero, f(99999.0f));
        hero.ground_speed = v;
        // The first landed frame keeps its speed unchanged; the easing toward the target starts on
        // the next one.
        if (hero.jump_landed_frames != 1) {
            const Ps2Float step = ps2_abs(v) < ps2_abs(hero.target_speed) ? hero.jump_speed_up : hero.jump_speed_down;
            approach_by_step(hero.target_speed, step, hero.ground_speed);
        }
        if (hero.gravity_mode_request != 0) hero.ground_speed = ps2::kZero;
        if (landed) {
            if (ctx.pad && ctx.pad->no_direction != 0 && hero.special_ground != 0) hero.ground_speed = ps2::kZero;
            const Ps2Float length = vec2_length(hero.push_velocity.x, hero.push_velocity.y);
            // The leftover push fades by jump_speed_down per frame, so 0.05 with a step of 0.01
            // becomes 0.04, and is dropped once its length is below about 0.001. The max keeps the
            // length from turning negative.
            if (length >= Ps2Float::from_bits(0x3A831270u)) {
                hero.push_velocity.z = ps2::kZero;
                hero.push_velocity =
                    vec2_set_length(hero.push_velocity, std::max(length - hero.jump_speed_down, ps2::kZero));
                hero.velocity.x = hero.velocity.x + hero.push_velocity.x;
                hero.velocity.y = hero.velocity.y + hero.push_velocity.y;
                hero.velocity.z = hero.velocity.z + hero.push_velocity.z;
            } else {
                hero.push_velocity = {};
            }
        }
        hero_external_push(hero, f(0.5f), f(1.0f / 60.0f) + f(1.0f / 60.0f));
        const auto boost = [&](Ps2Float per_frame) {
            const formats::Ps2SinCos b = formats::ps2_sincos(hero.base_angles.z);
            // The addition grows with the frame number: frame 0 adds nothing, and frame 5 of state
            // 10 adds about 0.074.
            const Ps2Float k = ps2_int_to_float(frames) * per_frame;
            hero.velocity.x = hero.velocity.x + b.cos * k;
            hero.velocity.y = hero.velocity.y + b.sin * k;
        };
        if (st == 9 && frames < strict_add(launch, 4)) boost(f(0.0044444446f));
        if (st == 10 && frames <= 33) boost(f(0.014722222f));
        if (frames <= 9 && hero.stick_magnitude >= Ps2Float::from_bits(0x3E4CCCCEu)) {
            const formats::Ps2SinCos y = formats::ps2_sincos(hero.rotation.z);
            const Ps2Float z = hero.position.z + f(0.5f);
            const Ps2Vec from{hero.position.x, hero.position.y, z, {}};
            const Ps2Vec to{hero.position.x + f(0.85f) * y.cos, hero.position.y + f(0.85f) * y.sin, z, {}};
            if (hero_segment_query(ctx, from, to, 4).kind != kHitNone) hero.jump_wall_brake = 1;
        }
    } else {
        if (st == 10 || st == 16) {
            hero_pack_long_jump_motion(hero, args);
        } else if (st == 17 || st == 28) {
            wall_jump_climb_steer(hero, args, anim_time);
        } else if (st == 76) {
            zinko_climb_motion(hero, anim_time);
        } else {
            hero_air_control(hero, args);
        }
        if (st == 18 && vec2_length(hero.velocity.x, hero.velocity.y) > f(0.06166667f))
            hero.velocity = vec2_set_length(hero.velocity, f(0.061666671f));
    }
    // 7. The tail.
    if (hero.jump_ref_height < hero.ground_height)
        hero.jump_ref_height = std::min(hero.jump_ref_height + f(0.1f), hero.ground_height);
    if (hero.position.z < hero.jump_ref_height) hero.jump_ref_height = hero.position.z;
    if (frames > launch && hero.velocity.z < f(0.001f) &&
        (hero.pack_boost_active == 0 || frames > hero.pack_boost_end)) {
        // The speed tested is still the one from before this frame's vertical step. The flag stays
        // set here and also opens the ledge search in ledge_detect; a descent gravity of zero
        // means the gravity is not changed.
        hero.jump_capsule_hold = 1;
        if (hero.jump_descent_gravity != ps2::kZero) hero.jump_gravity = hero.jump_descent_gravity;
    }
    hero_thruster_jump_hits(hero, ctx, anim_time);
    if (hero.active_body == 0) {
        hero_lean_step(hero);
    } else if (hero.active_body == 1) {
        zinko_lean_step(hero);
    }
    // The vertical step must follow the gravity switch, and the probe must follow the vertical
    // step, because it predicts the path from velocity.z and jump_gravity.
    hero_jump_vertical(hero, ctx);
    air_ledge_and_wall_probe(hero, args);
    return true;
}

bool hero_jump_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    return hero_jump_motion(hero, args, args.anim().anim_query().time);
}

void hero_water_exit_prestep(HeroRecord& hero, const HeroFrameArgs& args) { hero_water_jump_prestep(hero, args); }

}  // namespace qz::game
