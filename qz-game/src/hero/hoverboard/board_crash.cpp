// The hoverboard's crash and landing checks, run first in the ride (107) and
// the ramp jump (108): a wall ahead, a collision that stopped the board, the
// water and the hazardous ground of the two race levels, leaving the level-5
// track, and the landing from a jump (clean back into the ride, or a crash).
// Console arithmetic throughout, the record's floats read with the load rule.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/hoverboard/board_ride.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using formats::ps2_to_ieee;
using host_words::f;

// The frame after which each grab's animation (105 to 108) counts as done.
constexpr std::array<float, 4> kCrashGrabEnds = {25.0f, 25.0f, 28.0f, 28.0f};

int32_t crash_bits(Ps2Float v) { return std::bit_cast<int32_t>(v.bits); }
Ps2Float crash_abs(Ps2Float v) { return Ps2Float::from_bits(ps2_to_ieee(v).bits & 0x7FFFFFFFu); }

const RaceInfo* crash_race(const HeroFrameArgs& args) {
    return args.ctx().view ? args.ctx().view->race_info() : nullptr;
}

bool crash_into(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state) {
    hero_set_state(hero, args, state, true);
    return true;
}

// The probe ahead: level from 0.75 up the hero's up axis, as far as this
// tick's velocity and 0.55 beyond it.
bool crash_wall_ahead(HeroRecord& hero, const HeroFrameArgs& args) {
    if (crash_bits(hero.along_speed_xy) < 0x3E4CCCCE) return false;
    const std::array<std::array<float, 3>, 4> m = formats::mat4_to_mat43(hero.rotation_matrix);
    const Ps2Float k = f(0.75f);
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Vec start{p.x + k * f(m[2][0]), p.y + k * f(m[2][1]), p.z + k * f(m[2][2]), p.w};
    const Ps2Vec v = to_ieee_lanes(hero.velocity);
    const Ps2Vec d = formats::vec3_set_length(v, f(0.55f));
    const Ps2Vec end{start.x + (v.x + d.x), start.y + (v.y + d.y), start.z, start.w};
    const CollisionResult hit = step_helpers::segment(args.ctx(), start, end, 2);
    if (hit.kind == kHitNone) return false;
    const BoardWallVerdict w = board_wall_verdict(hit.normal, v);
    if (!w.wall) return false;
    hero.board_ride.wall_heading = w.heading;
    if (!w.hit) return false;
    return crash_into(hero, args, ps2_to_ieee(hero.ground_distance) < ps2::kOne ? 111 : 109);
}

bool crash_stopped(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.collided == 0) return false;
    const Ps2Vec m = to_ieee_lanes(hero.frame_displacement);
    const Ps2Vec v = to_ieee_lanes(hero.velocity);
    const Ps2Float moved = formats::vec2_length(m.x, m.y);
    const Ps2Float meant = formats::vec2_length(v.x, v.y);
    if (!(moved < f(0.25f) * meant)) return false;
    return crash_into(hero, args, 109);
}

bool crash_water_or_ground(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float z = ps2_to_ieee(hero.position.z);
    if (hero.level == 5) {
        if (crash_bits(z) > 0x42759999) return false;
        hero.board_water_level = f(61.4f);
        return crash_into(hero, args, 110);
    }
    if (hero.level != 16) return false;
    if (z < f(76.0f)) {
        hero.board_water_level = f(76.0f);
        return crash_into(hero, args, 110);
    }
    if (hero.special_ground != 0 && ps2_to_ieee(hero.ground_distance) < f(0.1f)) return crash_into(hero, args, 109);
    return false;
}

// The nearest track point, and on level 5 whether the board has left the
// track: far from that point and well below it and the point before.
bool crash_off_track(HeroRecord& hero, const HeroFrameArgs& args) {
    const RaceInfo* race = crash_race(args);
    if (hero.contact_frames != 0 || hero.board_on_course == 0 || !race) return false;
    const std::vector<Ps2Vec>& points = race->track_points;
    const native::V3 h = native::in3(hero.position);
    std::vector<PolylinePoint> copy;
    copy.reserve(points.size());
    for (const Ps2Vec& p : points) copy.push_back({native::in(p.x), native::in(p.y), native::in(p.z), native::in(p.w)});
    const size_t m = narrow<size_t>(nearest_point_index(copy, 0.0f, {h.x, h.y, h.z, 0.0f}));
    hero.board_nearest_index = narrow<int16_t>(m);
    // Without track points there is no point to leave.
    if (hero.level != 5 || points.empty()) return false;
    const size_t n = points.size();
    const native::V3 p = native::in3(points[(m + n - 1) % n]);
    const native::V3 q = native::in3(points[m]);
    const float dx = q.x - h.x, dy = q.y - h.y;
    if (!(host::sqrt_f32(dx * dx + dy * dy) > 4.0f && std::min(p.z, q.z) - h.z > 0.5f)) return false;
    return crash_into(hero, args, 109);
}

}  // namespace

BoardWallVerdict board_wall_verdict(const Ps2Vec& normal, const Ps2Vec& velocity) {
    BoardWallVerdict out;
    const Ps2Float slope = ps2_atan2(normal.z, formats::vec2_length(normal.x, normal.y));
    if (slope <= f(1.2217305f)) return out;
    out.wall = true;
    out.heading = ps2_to_ieee(hero_wrap_angle(ps2_atan2(normal.x, normal.y) + ps2::kPi));
    Ps2Float a = crash_abs(ps2_atan2(velocity.x, velocity.y) - out.heading);
    if (ps2::kPi <= a) a = ps2::kTwoPi - a;
    out.hit = a <= f(0.7853981f);
    return out;
}

bool board_step(HeroRecord& hero, const HeroFrameArgs& args) {
    if (crash_wall_ahead(hero, args) || crash_stopped(hero, args) || crash_water_or_ground(hero, args) ||
        crash_off_track(hero, args))
        return true;
    // A fall onto the ground: the riding animation takes over from the
    // jump's early frames.
    HeroAnimQuery q = args.anim().anim_query();
    if (hero.contact_frames == 0 && hero.board_in_air != 0 && hero.board_jump_frames == 0 &&
        (q.target_seq == 127 || q.target_seq == 85) && q.to_frame <= 12)
        step_helpers::start(hero, args, 7.0f, hero.board_weapon_charges != 0 ? 127 : 85, 14);
    const bool still_up = hero.contact_frames != 0;
    // The landing from a jump.
    if (hero.board_jump_frames == 0) return false;
    const Ps2Float ground = ps2_to_ieee(hero.ground_height);
    const bool touching = hero.collided != 0 &&
                          crash_abs(ps2_to_ieee(hero.collision_point.z) - ground) <= f(0.049999997f);
    if (!touching && still_up) return false;
    if (!(ps2_to_ieee(hero.velocity.z) < ps2::kZero)) return false;
    q = args.anim().anim_query();
    const bool grab_unfinished = q.target_seq >= 105 && q.target_seq <= 108 &&
                                 q.time < f(kCrashGrabEnds[hero.board_trick & 3u]);
    const Ps2Float tilt = f(1.0471976f);
    const bool clean = crash_abs(hero.rotation.y) <= tilt && crash_abs(hero.rotation.x) <= tilt &&
                       formats::angle_diff_abs(ps2_to_ieee(hero.rotation.z), ps2_to_ieee(hero.board_heading)) <=
                           f(1.3962634f) &&
                       !grab_unfinished;
    if (!clean) return crash_into(hero, args, 109);
    if (const RaceInfo* race = crash_race(args); race && race->scoring == 1) {
        if (hero.level == 5 && hero.board_tricks_count == 4 && hero.board_max_spins > 3 && race->award_block == 0) {
            BoardCommand award;
            award.kind = 5;
            award.value = 7;
            hero.board_commands.push_back(award);
        }
        hero.board_jump_score = 0;
    }
    q = args.anim().anim_query();
    if (hero.state == 108) {
        hero_set_state(hero, args, 107, false);
        board_anim_start(hero, args, q.target_seq);
        return true;
    }
    board_anim_start(hero, args, q.target_seq);
    return false;
}

}  // namespace qz::game
