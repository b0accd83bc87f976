// The cable slide: the grab (sequence 115) with its sparks and sound, the
// slide loop (102) with its hum and smoke, the ride along the caught path
// at a speed growing to 0.23333335, the pull of the grip point onto the
// cable, and the fall five ticks after its end. Host single precision with
// sanitised reads and flushed stores; the generator is the console's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

Ps2Float cs_f(float v) { return Ps2Float::from_host(v); }

float cs_len3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

// Called on each move of the slide loop, so it asks for the hum only when voice 0 is free (-1) and
// no start for slot 0 is already queued; otherwise the commands would stack up.
void cs_hum(HeroRecord& hero) {
    if (hero.loop_voices[0] != -1) return;
    for (const HeroSoundCommand& c : hero.sound_commands)
        if (c.kind == 0 && c.slot == 0) return;
    HeroSoundCommand c;
    c.kind = 0;
    c.sound = 0;
    c.slot = 0;
    hero.sound_commands.push_back(c);
}

// The four draws share one generator, so their order is part of the result: swapping two of them
// changes this puff and the random values drawn after it.
void cs_smoke(HeroRecord& hero, const SplineVec& g, uint32_t& seed) {
    const float angle = in(hero.boots.slide_yaw) + ps2_rand_signed(seed, ps2::kZero, cs_f(0.5235988f)).to_host();
    const float x = ps2_rand_float(seed, ps2::kZero, cs_f(0.06666667f)).to_host();
    const Ps2Float z = ps2_rand_float(seed, cs_f(0.05f), cs_f(0.083333336f));
    const Ps2Float size = ps2_rand_float(seed, cs_f(5000.0f), cs_f(30000.0f));
    SmokePuffRequest r;
    r.position = {out(g.x), out(g.y), out(g.z), hero.position.w};
    // The puff keeps 0.4 of the hero's own displacement, so it trails behind, plus a random push
    // within about 30 degrees of the slide direction.
    r.vx = out(0.4f * in(hero.frame_displacement.x) + host::cos_f32(angle) * x);
    r.vy = out(0.4f * in(hero.frame_displacement.y) + host::sin_f32(angle) * x);
    r.zero = cs_f(-0.009722222f);
    r.rise = z;
    r.life = size;
    hero.effect_requests.push_back(EffectRequest(r));
}

// Along the cable from the cursor; false when its end was reached.
bool cs_slide(HeroRecord& hero, const std::vector<SplinePoint>& path, bool closed) {
    HeroRecord::Boots& b = hero.boots;
    // This call also advances cable_path_position by the current speed, so the segment index below
    // must be read after it.
    const SplineVec p =
        spline_point_at(path, path.size(), closed, in(hero.cable_speed), hero.cable_path_position).point;
    const int32_t seg = hero.cable_path_position.index;
    const int32_t end = spline_index_step(static_cast<int32_t>(path.size()), seg, 1, closed);
    const SplinePoint& e = at(path, static_cast<size_t>(std::max<int32_t>(end, 0)));
    // Too close to the next point to give a direction. If stepping the index leads nowhere, the
    // cable is at its end and the end counter starts; otherwise the previous yaw and pitch stay in
    // use.
    if (cs_len3(e.x - p.x, e.y - p.y, e.z - p.z) < 0.001f) {
        if (end == seg) {
            hero.cable_end_frames = 1;
            return false;
        }
    } else {
        const float dx = e.x - p.x, dy = e.y - p.y;
        b.slide_yaw = out(host::atan2_f32(dy, dx));
        b.slide_pitch = out(host::atan2_f32(e.z - p.z, host::sqrt_f32(dx * dx + dy * dy)));
    }
    hero.target_heading = hero_wrap_angle(b.slide_yaw);
    formats::ps2_turn_toward(hero.target_heading, cs_f(0.018f), cs_f(0.2f), cs_f(0.10762864f), hero.rotation.z,
                             hero.yaw_speed, 0);
    // Raised after the advance, so the gain counts from the next move. From rest, 0.0025 per move
    // takes about 94 moves to reach the cap.
    hero.cable_speed = out(std::min(in(hero.cable_speed) + 0.0025f, 0.23333335f));
    // The velocity is the way from the catch point to the advanced point, so the catch point must
    // be refreshed before this function runs.
    hero.velocity.x = out(p.x - in(b.catch_point[0]));
    hero.velocity.y = out(p.y - in(b.catch_point[1]));
    hero.velocity.z = out(p.z - in(b.catch_point[2]));
    return true;
}

// Moves the position itself toward the cable, while the velocity carries the ride along it. The
// pull builds up from 0.7 of its last value plus 0.05 of the gap: a gap of 0.4 from rest gives
// 0.02, and a gap of 0.38 after that gives 0.033.
void cs_pull(HeroRecord& hero, const SplineVec& g) {
    const HeroRecord::Boots& b = hero.boots;
    float dx = in(b.catch_point[0]) - g.x, dy = in(b.catch_point[1]) - g.y, dz = in(b.catch_point[2]) - g.z;
    const float v = cs_len3(dx, dy, dz);
    float y = std::clamp(0.7f * in(hero.cable_follow_speed) + 0.05f * v, -0.16666667f, 0.16666667f);
    // Limits the step to the gap so the hero cannot overshoot the cable.
    y = std::clamp(y, -v, v);
    // When the step would leave almost nothing of the gap, the pull drops to zero and the position
    // holds for this move; a gap of 0.001 is thus left alone instead of jittering.
    if (std::fabs(v - y) < 0.0016666667f) y = 0.0f;
    const float pull = std::min(v, y);
    hero.cable_follow_speed = out(pull);
    // The test against zero keeps the division valid when the grip is already on the cable.
    if (v > pull && v > 0.0f) {
        const float k = pull / v;
        dx *= k;
        dy *= k;
        dz *= k;
    }
    hero.position.x = out(in(hero.position.x) + dx);
    hero.position.y = out(in(hero.position.y) + dy);
    hero.position.z = out(in(hero.position.z) + dz);
}

}  // namespace

void cable_slide_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    if (q.target_seq == 115) {
        const float frame = in(q.time);
        // True only when playback crossed frame 11 in the last advance: at 11.4 with a delta of
        // 0.5 it fires, at 11.9 with the same delta it does not. The sound and sparks therefore
        // come once per grab.
        if (frame > 11.0f && in(q.time_delta) >= frame - 11.0f) {
            HeroSoundCommand c;
            c.kind = 1;
            c.sound = 13;
            hero.sound_commands.push_back(c);
            spawn_spark_burst(hero, args.rng(), hero.boots.catch_point, 4);
        }
        // The loop 102 started here is what turns on the hum and smoke in the move.
        if ((q.flags & 2) != 0) step_helpers::start(hero, args, 30.0f, 102);
    }
    // The move sets the counter to 1 at the cable's end and adds one per call, so the hero coasts
    // for five more calls before state 6.
    if (hero.cable_end_frames > 5) {
        hero_set_state(hero, args, 6, true);
        hero.grind_countdown_b = 8;
    }
}

void cable_slide_move(HeroRecord& hero, const HeroFrameArgs& args) {
    const SplineVec g = hero_grip_point(hero);
    const HeroAnimQuery q = args.anim().anim_query();
    if (q.target_seq == 102) {
        cs_hum(hero);
        if ((hero.step_count & 1) != 0) cs_smoke(hero, g, args.rng());
    }
    const std::vector<formats::GrindPath>* rails = args.ctx().rails;
    // Without a usable path the velocity and position stay as they are; hum and smoke have already
    // been handled.
    if (rails == nullptr || rails->empty() || !hero.cable_path || *hero.cable_path >= rails->size()) return;
    const std::vector<SplinePoint> path = rail_points((*rails)[*hero.cable_path]);
    const bool closed = hero.cable_path_mode != 0;
    // The cursor is placed anew from the grip point on each move, so the ride follows where the
    // hero really hangs. With nothing in range, the old catch point and cursor remain.
    if (const auto n = spline_nearest(path, path.size(), closed, 999.0f, 8.0f, 2.5f, g)) {
        hero.boots.catch_point = {out(n->point.x), out(n->point.y), out(n->point.z)};
        hero.cable_path_position = {n->index, n->distance};
    }
    // Past the end the hero keeps the effective velocity with gravity added and is no longer drawn
    // to the cable.
    if (hero.cable_end_frames != 0) {
        hero.velocity = hero.effective_velocity;
        hero.velocity.z = out(in(hero.velocity.z) - 0.006666667f);
        hero.cable_end_frames = strict_add(hero.cable_end_frames, 1);
        return;
    }
    // On the call that finds the end, the pull is skipped and the velocity keeps its last value.
    if (!cs_slide(hero, path, closed)) return;
    cs_pull(hero, g);
}

void boots_state_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t s = hero.state;
    if ((s >= 40 && s <= 43) || s == 66) {
        grind_state_check(hero, args);
    } else if (s == 116) {
        cable_slide_check(hero, args);
    } else if (s == 63) {
        magnet_walk_check(hero, args);
    } else if (s == 112 || s == 113) {
        // The Reradazozi wrench swing ends after its row's last frame, the
        // hop after frame 25.
        const float frame = in(args.anim().anim_query().time);
        const float last = s == 112 ? static_cast<float>(wrench_swing_row(hero.wrench_combo_step).end) : 25.0f;
        if (frame > last) hero_set_state(hero, args, 0, true);
    }
}

// The swing 112 and hop 113 have no path to ride, so they use the ordinary ground movement.
bool boots_state_move(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t s = hero.state;
    if ((s >= 40 && s <= 43) || s == 66) {
        grind_state_move(hero, args);
        return true;
    }
    if (s == 116) {
        cable_slide_move(hero, args);
        return true;
    }
    if (s == 63) {
        magnet_walk_move(hero, args);
        return true;
    }
    if (s == 112 || s == 113) {
        hero_ground_move_step(hero, args);
        return true;
    }
    return false;
}

// Despite the names, these two forward every boots state, including the cable slide and the
// magnetic walk.
void grind_logic(HeroRecord& hero, const HeroFrameArgs& args) { boots_state_check(hero, args); }
bool grind_motion(HeroRecord& hero, const HeroFrameArgs& args) { return boots_state_move(hero, args); }

}  // namespace qz::game
