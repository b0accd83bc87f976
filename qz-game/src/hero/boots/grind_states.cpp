// The grind: the stall and its bounce, landing from the jumps, the jumps,
// the swing and the fall off the rail's end; the ride along the rail with
// its speed from the slope, the lean from the stick and the pull onto the
// rail point; the rail switch. The jump vector is the hero's effective
// velocity (what the knockback state starts from). Host single precision with sanitised reads
// and flushed stores; the generator and the yaw turn are the console's.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/anim/spring_targets.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

constexpr float kGsPi = 3.14159265f;
constexpr float kGsHalfPi = 1.5707964f;

Ps2Float gs_f(float v) { return Ps2Float::from_host(v); }

SplineVec gs_vec(const std::array<Ps2Float, 3>& v) { return {in(v[0]), in(v[1]), in(v[2])}; }
std::array<Ps2Float, 3> gs_store(const SplineVec& v) { return {out(v.x), out(v.y), out(v.z)}; }

float gs_len2(float x, float y) { return host::sqrt_f32(x * x + y * y); }
float gs_len3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

// A null pad reads as nothing pressed, so the states still run without input.
bool gs_pressed(const HeroFrameArgs& args, uint32_t mask, int32_t n) {
    return args.ctx().pad != nullptr && pad_history_any(*args.ctx().pad, mask, n);
}

// The held rail's points, when it is in the list.
std::optional<std::vector<SplinePoint>> gs_rail(const HeroFrameArgs& args, const std::optional<uint64_t>& path) {
    // The index is checked against the list before use, so a caller that gets a value back may
    // dereference `grind_path` and index `rails` with it. The points are built anew on each call.
    if (args.ctx().rails == nullptr || !path || *path >= args.ctx().rails->size()) return std::nullopt;
    return rail_points((*args.ctx().rails)[*path]);
}

// Brings an angle into -pi to pi by whole turns, which the differences below need before they are
// scaled or clamped: 3.5 becomes about -2.78. A NaN fails both comparisons and comes back
// unchanged.
float gs_wrap(float a) {
    while (a > kGsPi) a -= 2.0f * kGsPi;
    while (a < -kGsPi) a += 2.0f * kGsPi;
    return a;
}

// A stall: bounce off, or with the way clear and a long ride behind, hurt.
void gs_stall(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    bool clear = true;
    // The probe runs 5 units ahead along the ride's heading, 2 units above the rail point. Level
    // 16 skips it and counts as clear, so there `history` alone decides between hurt and bounce.
    if (args.ctx().level_index != 16) {
        const SplineVec r = gs_vec(b.rail_point);
        const float yaw = in(b.grind_yaw);
        const Ps2Vec from{out(r.x), out(r.y), out(r.z + 2.0f), ps2::kZero};
        const Ps2Vec to{out(r.x + 5.0f * host::cos_f32(yaw)), out(r.y + 5.0f * host::sin_f32(yaw)), out(r.z + 2.0f),
                        ps2::kZero};
        clear = step_helpers::segment(args.ctx(), from, to, 2).kind == kHitNone;
    }
    b.stall_flag = 0;
    if (clear && b.history >= 2) {
        hero_set_state(hero, args, 66, true);
        return;
    }
    // The bounce heads back against the velocity, turned by a further drawn angle bounded by 30
    // and 35 degrees, at 0.7 of the grind speed with a small hop. The draw happens on this branch
    // alone, so the hurt branch leaves the generator untouched.
    const float a = host::atan2_f32(in(hero.velocity.y), in(hero.velocity.x)) + kGsPi +
                    ps2_rand_signed(args.rng(), gs_f(0.5235988f), gs_f(0.6108652f)).to_host();
    const float s = 0.7f * in(hero.grind_speed);
    hero.effective_velocity.x = out(s * host::cos_f32(a));
    hero.effective_velocity.y = out(s * host::sin_f32(a));
    hero.effective_velocity.z = gs_f(0.075f);
    // `grind_rail_frames` counts steps off the rail. A bounce 16 or more steps after leaving it
    // raises `history` to the 2 that the hurt branch asks for, so a later stall with the way clear
    // can hurt.
    if (hero.grind_rail_frames >= 16 && b.history < 2) b.history = 2;
    hero_set_state(hero, args, 22, true);
    hero.grind_countdown_a = 70;
}

// Decides what follows the ride, in order of priority: the jump, then the swing or the ride's
// sequence while the rail is held or was lost under 6 steps ago, then the fall. As the jump is
// tested first, it is still accepted on the step that would otherwise start the fall.
void gs_check_ride(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    bool stop_here = false;
    if (args.ctx().level_index == 8) {
        const float dx = in(hero.position.x) - 342.0f, dy = in(hero.position.y) - 111.1f,
                    dz = in(hero.position.z) - 42.0f;
        // Within 7 units of this point in level 8 the jump is blocked and the stop timer is
        // refreshed on each check. The swing and the fall stay possible.
        if (gs_len3(dx, dy, dz) < 7.0f) {
            b.stop_timer = 100;
            stop_here = true;
        }
    }
    if (!stop_here && gs_pressed(args, pad::kCross, 7)) {
        // While the first request is set the jump is not taken but noted in the second one, and
        // the rest of the check is skipped either way.
        if (hero.grind_requests[0] != 0)
            hero.grind_requests[1] = 1;
        else
            hero_set_state(hero, args, 41, true);
        return;
    }
    if (hero.grind_rail_frames < 6) {
        if (gs_pressed(args, pad::kSquare, 7)) {
            hero_set_state(hero, args, 43, true);
            return;
        }
        const int32_t lean = hero.grind_switch_side;
        // A lean of -1 picks the plain ride sequence for the side, 49 plus `grind_side`. Leans 0
        // to 3 pick 74 to 77, so the steep downhill lean 1 plays 75.
        const auto s = static_cast<uint8_t>(lean == -1 ? b.grind_side + 49 : lean + 74);
        // Compared with the target sequence rather than the active one, so a blend already under
        // way is not restarted on every step.
        if (args.anim().anim_query().target_seq != s) step_helpers::start(hero, args, 12.0f, s);
        b.swing_flags = 0;
        hero.grind_requests[0] = 0;
        return;
    }
    if (in(hero.ground_distance) > 8.0f) b.fall_timer = 70;
    hero_set_state(hero, args, 6, true);
    hero.grind_countdown_a = 8;
}

// Lets a swing be cut short by a jump, chained into the next swing, ended into the ride or dropped
// into the fall. The tests exclude each other in this order. A Cross press before `cancel_start`
// falls through to the later tests, while a Square press claims the step even when the frame is
// too early to chain.
void gs_check_swing(HeroRecord& hero, const HeroFrameArgs& args) {
    const WrenchSwingRow& row = wrench_swing_row(hero.wrench_combo_step);
    const float frame = in(args.anim().anim_query().time);
    if (gs_pressed(args, pad::kCross, 5) && frame >= static_cast<float>(row.cancel_start)) {
        hero_set_state(hero, args, 41, true);
    } else if (gs_pressed(args, pad::kSquare, 7)) {
        // The first swing of the combo must pass frame 23 before the next can start, the later
        // ones frame 14.
        if (frame > (hero.wrench_combo_step == 0 ? 23.0f : 14.0f)) hero_set_state(hero, args, 43, true);
    } else if (frame > static_cast<float>(row.end)) {
        hero_set_state(hero, args, 40, true);
    } else if (hero.grind_rail_frames > 5) {
        hero_set_state(hero, args, 6, true);
        hero.grind_countdown_a = 8;
    }
}

// Early in a grind jump with the stick across the rail: the first rail
// found beside the held one, 2 to 4.25 away, becomes the held rail.
bool gs_rail_switch(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    // Limits a switch to the first steps of a jump that is still rising, and to one switch at a
    // time: `switching` stays set until `gs_ride` clears it.
    if (!(hero.state_frames <= 9 && b.descending == 0 && hero.jump_block == 0 && in(hero.stick_magnitude) > 0.5f &&
          b.switching == 0))
        return false;
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    const Ps2Float r = b.grind_yaw;
    // The stick must lie within 70 degrees of square to the rail. A stick 30 degrees off the
    // rail's heading is 60 from square and passes; one 15 degrees off is 75 from square and fails.
    if (!(std::fabs(formats::angle_diff_abs(hero.target_heading, r).to_host() - kGsHalfPi) < 1.2217305f))
        return false;
    float side = in(r) + kGsHalfPi;
    // Picks whichever perpendicular of the rail is on the stick's side, so the probes go straight
    // sideways even when the stick is slanted.
    if (formats::angle_diff_abs(hero.target_heading, out(side)).to_host() > kGsHalfPi) side = in(r) - kGsHalfPi;
    const std::optional<std::vector<SplinePoint>> held = gs_rail(args, hero.grind_path);
    if (!held || args.ctx().rails == nullptr) return false;
    for (const float d : {2.0f, 2.75f, 3.5f, 4.25f}) {
        // A fresh copy of the cursor for each distance, so probing leaves the held position as it
        // was.
        SplineCursor cursor = hero.grind_path_position;
        const SplineSample here = spline_point_at(*held, held->size(), hero.grind_path_mode != 0, 0.0f, cursor);
        const native::V3 m = native::in3(hero.frame_displacement);
        // Past the rail's end there is no rail point to probe from, so the base becomes the hero's
        // position carried on by 48 steps of its present motion.
        const SplineVec base = here.end != 0 ? SplineVec{in(hero.position.x) + 48.0f * m.x,
                                                         in(hero.position.y) + 48.0f * m.y,
                                                         in(hero.position.z) + 48.0f * m.z}
                                             : here.point;
        const SplineVec probe{base.x + d * host::cos_f32(side), base.y + d * host::sin_f32(side), base.z};
        const RailHit h = rail_find(*args.ctx().rails, probe, args.ctx().level_index, hero.state_kind,
                                    hero.grind_request_countdown != 0, true, *hero.grind_path);
        // Kind 2 means no rail at this distance. The other kinds are kept as `grind_path_mode`,
        // where non-zero marks a closed rail.
        if (h.kind == 2) continue;
        // The held rail must be saved before it is replaced below: `grind_state_move` goes on
        // tracking it through these fields and blends from it to the new one.
        b.prev_path = hero.grind_path;
        b.prev_position = hero.grind_path_position;
        b.prev_kind = hero.grind_path_mode;
        b.prev_point = b.rail_point;
        hero.grind_switch_from = {b.rail_point[0], b.rail_point[1]};
        hero.grind_path = h.path;
        hero.grind_path_mode = h.kind;
        const std::vector<SplinePoint> next = rail_points((*args.ctx().rails)[h.path]);
        const SplineVec at{in(hero.position.x), in(hero.position.y), in(hero.position.z)};
        // The search is given the hero's position, not the probe. If it finds nothing, the old
        // rail point and cursor stay in place.
        if (const auto n = spline_nearest(next, next.size(), h.kind != 0, 999.0f, 2.0f, 0.0f, at)) {
            b.rail_point = gs_store(n->point);
            hero.grind_path_position = {n->index, n->distance};
        }
        hero.grind_switch_to = {b.rail_point[0], b.rail_point[1]};
        b.switch_ticks = 0;
        b.switching = 1;
        hero_set_state(hero, args, 42, true);
        return true;
    }
    return false;
}

// The fall of a grind jump: the landing frames spread over the ticks to the
// rail's height (30 off the rail); nothing under one tick.
void gs_fall_anim_speed(HeroRecord& hero, const HeroFrameArgs& args, bool on_rail) {
    const int32_t ticks =
        on_rail ? formats::ps2_float_to_int(
                      hero_fall_ticks(hero, args, gs_f(60.0f), hero.jump_gravity, hero.boots.rail_point[2]))
                : 30;
    // The tick count becomes the time the remaining frames are spread over, so zero or less would
    // leave no span for them and the speed is kept as it was.
    if (ticks < 1) return;
    hero_anim_speed_from_motion(hero, hero.jump_land_anim_time, formats::ps2_int_to_float(ticks), gs_f(0.5f),
                                gs_f(0.25f), args.anim().anim_query());
}

// The rise: the apex frames over the ticks the climb has left, while the
// jump's sequence plays without a blend.
void gs_rise_anim_speed(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    if (q.active_seq != q.target_seq) return;
    // Upward speed over the gravity per step gives the steps left to the top of the jump.
    const int32_t ticks = formats::ps2_float_to_int(hero.velocity.z / hero.jump_gravity);
    hero_anim_speed_from_motion(hero, hero.jump_apex_anim_time, formats::ps2_int_to_float(ticks), gs_f(0.5f),
                                gs_f(0.25f), q);
}

// Runs a grind jump from the rise to one of three ends: back on the rail, on the ground, or a fall
// below the rail. `descending` and `landing_phase` carry the progress between calls, and
// `grind_state_move` reads the latter to turn from jump motion to the ride.
void gs_check_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    const int32_t t = hero.jump_hold_steps;
    const bool on_rail = hero.grind_rail_frames == 0;
    const float rail_z = in(b.rail_point[2]);
    // The rise counts as over once the hold steps have passed and the climb has all but stopped.
    // From then on `gs_rail_switch` refuses a new rail.
    if (hero.state_frames > t && in(hero.velocity.z) < 0.001f) b.descending = 1;
    if (hero.state_frames >= t + 9 || b.descending != 0) {
        if (b.descending != 0 && b.landing_phase == 0) gs_fall_anim_speed(hero, args, on_rail);
        // Touchdown, when the next step would pass through the rail. The vertical speed is cut to
        // reach its height exactly: at 10.2 with speed -0.4 over a rail at 10.0 the step would end
        // at 9.8, so the speed becomes -0.2.
        if (on_rail && in(hero.ground_distance) < 0.5f && in(hero.position.z) + in(hero.velocity.z) < rail_z) {
            hero.velocity.z = out(rail_z - in(hero.position.z));
            b.landing_phase = 1;
            hero.anim_speed = ps2::kOne;
        }
        // More than half a unit below the rail point the rail is missed and the jump becomes a
        // fall, whether or not the hero still follows the rail.
        if (in(hero.position.z) - rail_z < -0.5f) {
            hero_set_state(hero, args, 6, true);
            b.fall_timer = 70;
            hero.grind_countdown_a = 8;
            return;
        }
    } else {
        gs_rise_anim_speed(hero, args);
    }
    if (b.landing_phase != 0) {
        b.landing_phase += 1;
        // The count set to 1 above becomes 2 in the same call and passes 2 on a later one, which
        // leaves a step between touching the rail and riding it.
        if (b.landing_phase > 2) {
            // The state is written directly, so nothing that `hero_set_state` does on an entry
            // happens here. The ride sequence is therefore started by hand.
            hero.state = 40;
            step_helpers::start(hero, args, 7.0f, static_cast<uint8_t>(b.grind_side + 49));
        }
    } else if (!on_rail && hero.airborne_frames == 0 && b.descending != 0 && hero_set_state(hero, args, 0, false)) {
        step_helpers::start(hero, args, 6.0f, 12, 4);
    }
}

// The hurt hop over the rail. It ends in the ride when flag 2 of the animation query is set or
// when the hero, coming down, is within 0.3 of the rail point's height.
void gs_check_hurt(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    b.stall_flag = 0;
    const HeroAnimQuery q = args.anim().anim_query();
    const float vz = in(hero.velocity.z);
    // `grind_state_move` takes 0.006388889 from the upward speed per step, so the quotient is the
    // steps left to the top: a speed of 0.1 gives 15.65, cut to 15.
    if (vz > 0.0f)
        hero_anim_speed_from_motion(hero, gs_f(9.0f), gs_f(host::trunc_f32(vz / 0.006388889f)), gs_f(0.5f),
                                    gs_f(-1.0f), q);
    if ((q.flags & 2) != 0 || (vz < 0.0f && std::fabs(in(hero.position.z) - in(b.rail_point[2])) < 0.3f))
        hero_set_state(hero, args, 40, true);
}

// Keeps the grind's loop sounding in the ride and the swing, and ends it in the jumps and the hurt
// state. It runs on every move, so both branches must bear repeating without queuing the same
// command twice.
void gs_sound(HeroRecord& hero) {
    const uint32_t s = hero.state;
    if (s == 41 || s == 42 || s == 66) {
        // The voice is forgotten as its command is queued, so the following steps of the same jump
        // find -1 and queue nothing.
        const int32_t voice = std::exchange(hero.loop_voices[0], -1);
        if (voice == -1) return;
        HeroSoundCommand c;
        c.voice = voice;
        if (hero.boots.sound_mode == 1) {
            c.kind = 4;
            c.owner = hero.boots.sound_arg;
        } else {
            c.kind = 2;
        }
        hero.sound_commands.push_back(c);
        return;
    }
    hero.boots.sound_mode = 0;
    if (hero.loop_voices[0] != -1) return;
    // A start already queued for this slot counts as playing, which covers the steps before a
    // voice number has been filled in.
    for (const HeroSoundCommand& c : hero.sound_commands)
        if (c.kind == 0 && c.slot == 0) return;
    HeroSoundCommand c;
    c.kind = 0;
    c.sound = 0;
    c.slot = 0;
    hero.sound_commands.push_back(c);
}

// One smoke request of the rail's sparks: the draws in their order.
void gs_sparks(HeroRecord& hero, uint32_t& seed) {
    // Four draws are taken from the shared generator on each call, and reordering or skipping one
    // would shift all the draws that follow.
    const float angle = in(hero.boots.grind_yaw) + ps2_rand_signed(seed, ps2::kZero, gs_f(0.5235988f)).to_host();
    const float speed = ps2_rand_float(seed, gs_f(0.06666667f), gs_f(0.11666667f)).to_host();
    const Ps2Float z = ps2_rand_float(seed, gs_f(0.05f), gs_f(0.083333336f));
    const Ps2Float size = ps2_rand_float(seed, gs_f(5000.0f), gs_f(30000.0f));
    SmokePuffRequest r;
    r.position = hero.position;
    r.vx = out(host::cos_f32(angle) * speed);
    r.vy = out(host::sin_f32(angle) * speed);
    r.zero = gs_f(-0.008333334f);
    r.rise = z;
    r.life = size;
    hero.effect_requests.push_back(EffectRequest(r));
}

// Toward the target by at most `up` upward and `down` downward.
float gs_toward(float v, float target, float up, float down) {
    // The limits keep the last step from overshooting: 0.199 toward 0.2 with a step of 0.004 ends
    // at 0.2, not 0.203.
    if (v < target) return std::min(v + up, target);
    return std::max(v - down, target);
}

// The layers laid over the ride: the body spring of joint 24 leans into the
// curve ahead (its x angle) and, on the rail, takes the motion's elevation
// (its y angle); the attachment springs of a held item follow the lean in
// the ride sequences.
constexpr size_t kGrindLeanSpring = 15;

void gs_lean_layer(HeroRecord& hero, const std::vector<SplinePoint>& rail) {
    HeroRecord::Boots& b = hero.boots;
    // The lean waits for more than 90 ticks of `landing_ticks`, leaving the spring alone until
    // then.
    if (b.landing_ticks <= 90) return;
    const bool closed = hero.grind_path_mode != 0;
    // The distance covered in 30 steps at the present speed, so the lean looks further ahead the
    // faster the ride.
    const float w = 30.0f * in(hero.grind_speed);
    const float dir = static_cast<float>(hero.grind_direction);
    SplineCursor c1 = hero.grind_path_position, c2 = hero.grind_path_position;
    // Two samples 0.1 apart give the rail's direction there. The cursors are copies, so looking
    // ahead does not move the hero along the rail. On an open rail whose end lies within the
    // look-ahead the spring keeps its last target.
    const SplineSample a = spline_point_at(rail, rail.size(), closed, dir * w, c1);
    const SplineSample e = spline_point_at(rail, rail.size(), closed, dir * (w + 0.1f), c2);
    if (!closed && (a.end != 0 || e.end != 0)) return;
    // `ps2_atan2` takes x first, while `host::atan2_f32` takes y first.
    const Ps2Float toward = ps2_atan2(out(e.point.x - a.point.x), out(e.point.y - a.point.y));
    // A rail that turns by 90 degrees ahead gives 0.37 * 1.5708, a lean of about 0.58. The limit
    // of 45 degrees is reached for turns beyond about 122 degrees.
    float lean = std::clamp(0.37f * gs_wrap(in(b.grind_yaw) - in(toward)), -0.7853982f, 0.7853982f);
    if (b.grind_side == 1) lean = -lean;
    JointSpring& s = hero.spring_bank[kGrindLeanSpring];
    spring_targets::set_rates(s, 0.03f, 0.2f);
    s.angle_impulse[0] = out(lean);
}

void gs_pitch_layer(HeroRecord& hero) {
    using formats::ps2_add;
    using formats::ps2_mul;
    const Ps2Vec& m = hero.frame_displacement;
    const Ps2Float across = formats::ps2_sqrt(ps2_add(ps2_mul(m.x, m.x), ps2_mul(m.y, m.y)));
    // Elevation of the hero's last motion: zero when level, positive when climbing.
    hero.spring_bank[kGrindLeanSpring].angle_impulse[1] = ps2_atan2(across, m.z);
}

// Sets the spring targets for sequences 49, 74 and 75. In any other sequence the rates are still
// set, but the last targets stay.
void gs_item_layers(HeroRecord& hero, uint8_t sequence) {
    if (hero.equipment.attach_slots.empty()) return;
    std::array<JointSpring, 3>& slots = hero.item_spring_bank;
    spring_targets::set_rates(slots[0], 0.017f, 0.3f);
    spring_targets::set_rates(slots[1], 0.027f, 0.3f);
    spring_targets::set_rates(slots[2], 0.027f, 0.3f);
    const float x = in(hero.boots.lean_angle);
    float first, second;
    if (sequence == 49 || sequence == 74) {
        first = gs_wrap(x - 0.8203047f);
        second = x / 1.7f + 0.7330383f;
    } else if (sequence == 75) {
        first = x + 0.13962634f;
        second = x * 0.5f - 0.06981317f;
    } else {
        return;
    }
    slots[0].angle_impulse[0] = out(first);
    slots[1].angle_impulse[0] = out(second);
}

// One step of the ride, also used once a jump has touched down. `p` is the rail one step on and
// `rail_point` the place nearest the hero: their difference becomes the velocity, while the gap
// from hero to rail is closed directly in the position. The speed computed here takes effect on
// the next move, since `p` was already found with the old one.
void gs_ride(HeroRecord& hero, const HeroFrameArgs& args, const std::vector<SplinePoint>& rail, const SplineVec& p) {
    HeroRecord::Boots& b = hero.boots;
    b.switching = 0;
    const SplineVec rp = gs_vec(b.rail_point);
    // The lean from the stick: a side lean asked for, or with the item-use
    // block the body's lean toward the stick.
    Ps2Float lean_target = ps2::kZero;
    if (b.item_use_block == 0 && in(hero.stick_magnitude) > 0.5f) {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        const float across = std::fabs(formats::angle_diff_abs(hero.target_heading, b.grind_yaw).to_host() - kGsHalfPi);
        if (across < 1.2217305f) {
            const float cam = gs_wrap(in(hero.target_heading) - in(args.ctx().camera_yaw()));
            // Lean 2 is for a stick within 45 degrees of the camera's left or right, 3 for one
            // more toward or away from it. `grind_state_move` clears both at the start of each
            // step, so they last just as long as the stick is held.
            hero.grind_switch_side = std::fabs(std::fabs(cam) - kGsHalfPi) < 0.7853982f ? 2 : 3;
        }
    } else if (b.item_use_block != 0 && in(hero.stick_magnitude) > 0.2f) {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        lean_target =
            out(std::clamp(gs_wrap(in(hero.target_heading) - in(b.grind_yaw)), -0.7853982f, 0.7853982f));
    }
    // Runs on every path, so without a lean target the angle eases back to zero.
    formats::ps2_turn_toward(lean_target, gs_f(0.015f), gs_f(0.3f), ps2::kZero, b.lean_angle, b.lean_rate, 0);
    // The level part of the speed.
    hero.grind_entry_speed = out(gs_toward(in(hero.grind_entry_speed), 0.20000002f, 0.004166667f, 0.004166667f));
    // The slope part.
    SplineCursor ahead = hero.grind_path_position;
    // Samples the rail 0.3 ahead in the direction of travel, so a positive angle means uphill
    // whichever way the rail is ridden.
    const SplineVec q = spline_point_at(rail, rail.size(), hero.grind_path_mode != 0,
                                        static_cast<float>(hero.grind_direction) * 0.3f, ahead)
                            .point;
    const float s = host::atan2_f32(q.z - rp.z, gs_len2(q.x - rp.x, q.y - rp.y));
    int32_t& lean = hero.grind_switch_side;
    const bool sideways = lean == 2 || lean == 3;
    float e;
    // Uphill slows and downhill speeds up more strongly: 15 degrees up aims for about -0.021, 15
    // degrees down for about 0.1. Each lean is entered at a steeper angle than it is left at (15
    // and 8 degrees up, 11 and 7 down), so the sequence does not flicker near a limit. A side lean
    // from the stick keeps the slope leans from being entered.
    if (s > 0.0f) {
        e = 1.9098593f * s * 0.016666668f * -2.5f;
        if (s > 0.2617994f && !sideways) lean = 0;
        if (s < 0.13962634f && lean == 0) lean = -1;
    } else {
        e = -2.864789f * s * 0.016666668f * 8.0f;
        if (s < -0.19198622f && !sideways) lean = 1;
        if (s > -0.12217305f && lean == 1) lean = -1;
    }
    // The slope part rises four times as fast as it falls, so speed gained downhill lingers after
    // the rail levels out.
    const float delta =
        std::clamp(gs_toward(in(hero.grind_slope_speed), e, 0.0022222223f, 0.00055555557f), -0.041666668f,
                   0.20000002f);
    hero.grind_slope_speed = out(delta);
    // The slope can bring the ride to a halt but not turn it back. With both parts at their limit
    // of 0.2 the speed tops out at 0.4.
    hero.grind_speed = out(std::max(0.0f, delta + in(hero.grind_entry_speed)));
    // Along the rail.
    hero.velocity = {out(p.x - rp.x), out(p.y - rp.y), out(p.z - rp.z), hero.velocity.w};
    // The pull onto the rail point.
    const SplineVec pos{in(hero.position.x), in(hero.position.y), in(hero.position.z)};
    float dx = rp.x - pos.x, dy = rp.y - pos.y, dz = rp.z - pos.z;
    const float h = gs_len3(dx, dy, dz);
    // The pull carries over 0.7 of its last value, so it builds up softly: at a gap of 1 from rest
    // it is 0.03, then at a gap of 0.97 it is 0.021 + 0.0291, about 0.05. The next clamp keeps it
    // from exceeding the gap itself.
    float pull = std::clamp(0.7f * in(b.pull_rate) + 0.03f * h, -0.116666675f, 0.116666675f);
    pull = std::clamp(pull, -h, h);
    if (std::fabs(h - pull) < 0.0011666667f) pull = 0.0f;
    pull = std::min(pull, h);
    b.pull_rate = out(pull);
    // Scales the offset down to the length of the pull. The test against zero also keeps the
    // division from running when the hero is exactly on the point.
    if (h > pull && h > 0.0f) {
        const float k = pull / h;
        dx *= k;
        dy *= k;
        dz *= k;
    }
    float nz = pos.z + dz;
    // Close to the ground a hero still under the rail point is lifted to its height at once
    // instead of by the pull.
    if (rp.z > nz && in(hero.ground_distance) < 1.0f) nz = rp.z;
    hero.position = {out(pos.x + dx), out(pos.y + dy), out(nz), hero.position.w};
    // The result is dropped, but the draw advances the shared generator, so removing it would
    // change every later draw.
    if (hero.state == 43 && hero.state_frames < 20)
        (void)ps2_rand_signed(args.rng(), gs_f(0.34906584f), gs_f(0.6108652f));
}

}  // namespace

// Chooses the state for this step from the motion so far. The hurt state goes first because it is
// exempt from the stall test, and a stall overrides whatever the ride, swing or jump would decide.
void grind_state_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t state = hero.state;
    if (state == 66) {
        gs_check_hurt(hero, args);
        return;
    }
    const float motion = gs_len2(in(hero.frame_displacement.x), in(hero.frame_displacement.y));
    const float speed = gs_len2(in(hero.velocity.x), in(hero.velocity.y));
    // A stall is moving less than half as far, on the level, as the velocity asked: with a speed
    // of 0.2, a motion of 0.08 is under 0.1 and counts. At zero speed the comparison fails, so
    // standing still is no stall by itself.
    if (motion < 0.5f * speed || hero.boots.stall_flag != 0) {
        gs_stall(hero, args);
        return;
    }
    // A jump that has a grind request goes straight to the ride once it is less than 0.35 above
    // the rail point, provided it was off the rail for more than 5 steps or carries the jump flag.
    if ((state == 41 || state == 42) && hero.grind_request != 0 &&
        (hero.grind_rail_frames > 5 || hero.grind_jump_flag != 0) &&
        in(hero.position.z) - in(hero.boots.rail_point[2]) < 0.35f) {
        hero_set_state(hero, args, 40, true);
        return;
    }
    if (state == 40) {
        gs_check_ride(hero, args);
        return;
    }
    if (state == 43) {
        gs_check_swing(hero, args);
        return;
    }
    if (state == 41 && gs_rail_switch(hero, args)) return;
    gs_check_jump(hero, args);
}

// Moves the hero for one step: finds the nearest point on the rail, advances along it, turns the
// hero and then hands over to jump, hurt or ride motion. The nearest point must be refreshed
// first, as the velocity and the pull are measured from it.
void grind_state_move(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroRecord::Boots& b = hero.boots;
    const uint32_t state = hero.state;
    // Stops at the maximum instead of wrapping, since a return to zero would make the tests
    // against 30 and 90 pass as if the grind had just begun.
    b.landing_ticks = b.landing_ticks == UINT16_MAX ? b.landing_ticks : static_cast<uint16_t>(b.landing_ticks + 1);
    gs_sound(hero);
    if (state == 40 || state == 43) gs_sparks(hero, args.rng());
    b.item_use_block = hero.held_item_id != 12 && !hero.equipment.attach_slots.empty() && hero.item_pose_active != 0
                           ? 1
                           : 0;
    // Clears last step's side lean. `gs_ride` sets it again if the stick still asks for it, and
    // `gs_check_ride` reads the result.
    if (hero.grind_switch_side == 2 || hero.grind_switch_side == 3) hero.grind_switch_side = -1;
    // Tracking the held rail (and during a switch the one left).
    const std::optional<std::vector<SplinePoint>> rail = gs_rail(args, hero.grind_path);
    const std::optional<std::vector<SplinePoint>> prev = b.switching != 0 ? gs_rail(args, b.prev_path) : std::nullopt;
    const SplineVec pos{in(hero.position.x), in(hero.position.y), in(hero.position.z)};
    if (rail)
        if (const auto n = spline_nearest(*rail, rail->size(), hero.grind_path_mode != 0, 999.0f, 2.0f, 2.5f, pos)) {
            b.rail_point = gs_store(n->point);
            hero.grind_path_position = {n->index, n->distance};
        }
    if (prev)
        if (const auto n = spline_nearest(*prev, prev->size(), b.prev_kind != 0, 999.0f, 2.0f, 2.5f, pos)) {
            b.prev_point = gs_store(n->point);
            b.prev_position = {n->index, n->distance};
        }
    // The rail lost.
    const bool follow = hero.grind_rail_frames == 0 &&
                        (in(hero.ground_distance) <= 0.87f || state == 41 || state == 66 || b.switching != 0 ||
                         b.landing_ticks <= 30);
    if (!follow || !rail) {
        // Off the rail the jumps keep their horizontal velocity and update the vertical part. The
        // other states take the effective velocity with a little downward speed added.
        if (state == 41 || state == 42) {
            hero_jump_vertical(hero, args.ctx());
        } else {
            hero.velocity = hero.effective_velocity;
            hero.velocity.z = out(in(hero.velocity.z) - 0.006666667f);
        }
        // This count drives the 6-step grace in `gs_check_ride` and the limits in the other
        // checks.
        hero.grind_rail_frames = strict_add(hero.grind_rail_frames, 1);
        return;
    }
    // Follow.
    const float speed = state == 66 ? in(hero.grind_hurt_speed) : in(hero.grind_speed);
    const float step = static_cast<float>(hero.grind_direction) * speed;
    const bool closed = hero.grind_path_mode != 0;
    // The held cursor itself is passed, not a copy, so this call is what carries the hero along
    // the rail. The segment read below depends on it having run.
    const SplineVec p = spline_point_at(*rail, rail->size(), closed, step, hero.grind_path_position).point;
    std::optional<SplineVec> p_prev;
    // The rail being left advances by the same step, so the blend runs between two moving points.
    if (prev) p_prev = spline_point_at(*prev, prev->size(), b.prev_kind != 0, step, b.prev_position).point;
    gs_lean_layer(hero, *rail);
    if (state == 40 || state == 43) gs_pitch_layer(hero);
    gs_item_layers(hero, args.anim().anim_query().target_seq);
    // The direction ahead.
    const int32_t seg = hero.grind_path_position.index;
    const int32_t n = spline_index_step(static_cast<int32_t>(rail->size()), seg, hero.grind_direction, closed);
    // The next control point in the direction of travel. The index is held at zero or above before
    // the lookup.
    const SplinePoint& np = at(*rail, static_cast<size_t>(std::max<int32_t>(n, 0)));
    // A point this close gives no usable direction, so the old yaw and pitch are kept. If it is
    // also the last one of an open rail, the ride ends: the count of 1 makes the next move take
    // the off-rail branch.
    if (gs_len3(np.x - p.x, np.y - p.y, np.z - p.z) < 0.001f) {
        if (!closed && n == seg) {
            hero.grind_rail_frames = 1;
            return;
        }
    } else {
        b.grind_yaw = out(host::atan2_f32(np.y - p.y, np.x - p.x));
        b.grind_pitch = out(host::atan2_f32(np.z - p.z, gs_len2(np.x - p.x, np.y - p.y)));
    }
    hero.target_heading = hero_wrap_angle(formats::ps2_add(b.grind_yaw, hero.grind_angle_offset));
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, gs_f(0.015f), gs_f(0.15f), gs_f(0.10471976f));
    else
        formats::ps2_turn_toward(hero.target_heading, gs_f(0.015f), gs_f(0.15f), gs_f(0.10471976f), hero.rotation.z,
                                 hero.yaw_speed, 0);
    const SplineVec rp = gs_vec(b.rail_point);
    // Before touchdown the hero follows the rail in x and y but is free in height. Once
    // `landing_phase` is set the jump falls through to the ride.
    if (((state == 41 || state == 42) && b.landing_phase == 0) || state == 66) {
        const int32_t k = b.switch_ticks;
        if (b.switching != 0 && k < 49) {
            // Crosses to the new rail in steps of 1/48. With `switch_ticks` at 23 the factor is
            // 24/48 and the target lies midway between the two rails. The velocity is the way from
            // the present position to that target.
            const float f = static_cast<float>(k + 1) / 48.0f;
            // Without the old rail's points, its last stored point stands still as the start of
            // the blend.
            const SplineVec from = p_prev ? *p_prev : gs_vec(b.prev_point);
            hero.velocity.x = out(from.x + f * (p.x - from.x) - pos.x);
            hero.velocity.y = out(from.y + f * (p.y - from.y) - pos.y);
            // Adds the new rail's own climb for the step and 1/48 of the height between the rails:
            // a rail 2.4 higher lifts the hero 0.05 per step, on top of the jump.
            float z = pos.z + (p.z - rp.z) + f * (p.z - from.z) - (static_cast<float>(k) / 48.0f) * (p.z - from.z);
            if (z < rp.z && k < 48) z = rp.z;
            hero.position.z = out(z);
            b.switch_ticks = k + 1;
        } else {
            hero.velocity.x = out(p.x - rp.x);
            hero.velocity.y = out(p.y - rp.y);
            // Drift from the rail is corrected by at most 1/60 per step: a gap of 0.05 is scaled
            // by a third, a smaller one than 1/60 is closed at once. The division runs only for
            // gaps above the limit, so a zero gap is no special case.
            const float tx = rp.x - pos.x, ty = rp.y - pos.y, t = gs_len2(tx, ty), most = 1.0f / 60.0f;
            const float k2 = t > most ? most / t : 1.0f;
            hero.position.x = out(pos.x + tx * k2);
            hero.position.y = out(pos.y + ty * k2);
            // Adds the rail's climb over the step, so the jump's height is measured against the
            // rail and not the ground it started from.
            hero.position.z = out(pos.z + p.z - rp.z);
        }
        if (state == 66) {
            // The hurt hop has its own gravity and skips the jump's vertical motion.
            // `gs_check_hurt` divides by the same number, so the two must change together.
            hero.velocity.z = out(in(hero.velocity.z) - 0.006388889f);
            return;
        }
        hero_jump_vertical(hero, args.ctx());
        return;
    }
    gs_ride(hero, args, *rail, p);
}

}  // namespace qz::game
