// The ravazi trooper: its tick frame (target, alert, hits, head and body
// aim, riding, gravity, the fall check), its states, death, parking and
// respawn, and its trace lines.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <numbers>

#include <fmt/format.h>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/trace_switches.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace tf = ravazi_trooper_field;
namespace ts = ravazi_trooper_state;
namespace th = creature_host;
using TpVec = th::Vec4;

constexpr float kTpPi = std::numbers::pi_v<float>;
constexpr float kTpTwoPi = 2.0f * kTpPi;
// Fractions of pi in radians: 45, 90, 60 and 30 degrees in this order.
constexpr float kTpQuarter = 0.7853982f;
constexpr float kTpHalf = 1.5707964f;
constexpr float kTpThird = 1.0471976f;
constexpr float kTpSixth = 0.52359879f;
constexpr float kTpAirStep = 0.027777782f;  // 1/36

// The trooper's blast: no blast hit, class sound 6.
constexpr ExplosionRecord kTpBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, 6, 1};
constexpr std::array<uint16_t, 3> kTpDebris{1744, 1745, 1746};
// Riding one of these classes makes tp_ride move the whole main path as well, and tp_gravity keeps
// the ride link to them while other ground is underfoot.
constexpr std::array<uint16_t, 2> kTpPlatforms{821, 1210};

float tp_f(const MobyArray& t, uint64_t m, uint64_t at) { return th::pvar_f32(t, m, at); }
void tp_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { th::set_pvar_f32(t, m, at, v); }
int32_t tp_i(const MobyArray& t, uint64_t m, uint64_t at) { return th::pvar_i32(t, m, at); }
// The signed value is stored bit for bit, so the -1 that marks an unset link or path reads back as
// -1 through tp_i.
void tp_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
uint8_t tp_b(const MobyArray& t, uint64_t m, uint64_t at) { return th::pvar_u8(t, m, at); }
int32_t tp_frames(const ServicesContext& ctx, int32_t n) { return th::scaled_frames(ctx, n); }

// Into -pi..pi by one turn either way; NaN counts as too large.
float tp_wrap(float x) {
    // Only one turn is taken off: 200 degrees becomes -160, but an input beyond three half turns
    // would still lie outside the range.
    if (!(x <= kTpPi)) return x - kTpTwoPi;
    if (x < -kTpPi) return x + kTpTwoPi;
    return x;
}
// A difference folded into 0..pi.
float tp_fold(float d) {
    // The size of the smaller angle between two headings: 350 degrees gives 10. The input must be
    // within one full turn either way, as a larger one would give a negative result.
    const float a = th::abs_by_compare(d);
    return a < kTpPi ? a : kTpTwoPi - a;
}
// The limit l must not be negative. NaN fails both comparisons and comes back unchanged.
float tp_clamp(float v, float l) { return v < -l ? -l : (v > l ? l : v); }

TpVec tp_pos(const MobyArray& t, uint64_t m) { return th::vec(t[m].position); }
float tp_heading(const MobyArray& t, uint64_t m) { return th::f(t[m].rotation.z); }
float tp_angle_to(const TpVec& from, const TpVec& to) { return creature_angle_to(from[0], from[1], to[0], to[1]); }

// Play n with a ten-frame blend, or the same unless n is current.
void tp_play(ServicesContext& ctx, uint64_t m, uint8_t n) { moby_play_anim(ctx, m, n, 0, tp_frames(ctx, 10)); }
// The test is on the target sequence, so one that is still blending in is not started again when a
// state asks for it on every tick.
void tp_play_new(ServicesContext& ctx, uint64_t m, uint8_t n) {
    if (ctx.table[m].anim.target_sequence != n) tp_play(ctx, m, n);
}
bool tp_wrapped(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }

// ---- Paths -------------------------------------------------------------------------

struct TpPath {
    // The index is kept even when it is unusable, so test valid before indexing the path table
    // with it.
    bool valid = false;
    int32_t index = -1;
};

// The range test that the path helpers rely on: tp_points hands out a pointer only when valid was
// set here.
TpPath tp_path(const ServicesContext& ctx, int32_t index) {
    return {index >= 0 && static_cast<uint64_t>(index) < ctx.game.path_table.size(), index};
}
TpPath tp_main(const ServicesContext& ctx, uint64_t m) { return tp_path(ctx, tp_i(ctx.table, m, tf::kMainPath)); }
const PathPoints* tp_points(const ServicesContext& ctx, const TpPath& p) {
    return p.valid ? &ctx.game.path_table[static_cast<uint64_t>(p.index)] : nullptr;
}
// Point i of the path, the zero vector when it has none.
TpVec tp_point(const ServicesContext& ctx, const TpPath& p, int64_t i) {
    const PathPoints* l = tp_points(ctx, p);
    if (l == nullptr || i < 0 || static_cast<uint64_t>(i) >= l->size()) return {0, 0, 0, 0};
    return th::vec((*l)[static_cast<uint64_t>(i)]);
}
// The last index, -1 without a valid path.
int64_t tp_last(const ServicesContext& ctx, const TpPath& p) {
    const PathPoints* l = tp_points(ctx, p);
    // An empty path gives -1 too, so a test of the form counter >= last holds at once for both a
    // missing and an empty path.
    return l == nullptr ? -1 : static_cast<int64_t>(l->size()) - 1;
}

// The answer of tp_path_nearest. Without found, the point and segment are just zeros and must not
// be used as a place on the path.
struct TpNearest {
    bool found = false;
    TpVec point{};
    int32_t segment = 0;
};

// The path is copied into host floats on every call, so the result follows points that tp_ride has
// moved. The returned point has w set to 0, not the path's own w.
TpNearest tp_path_nearest(const ServicesContext& ctx, const TpPath& p, const TpVec& at) {
    const PathPoints* l = tp_points(ctx, p);
    if (l == nullptr) return {};
    std::vector<SplinePoint> pts;
    pts.reserve(l->size());
    for (const Ps2Vec& q : *l) pts.push_back({th::f(q.x), th::f(q.y), th::f(q.z), th::f(q.w)});
    const std::optional<SplineNearest> n =
        spline_nearest(pts, pts.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{at[0], at[1], at[2]});
    if (!n) return {};
    return {true, {n->point.x, n->point.y, n->point.z, 0.0f}, n->index};
}

// Reads kMainPath, so that field must be set first. Without a usable path tp_point yields the zero
// vector, and the bounds test in ravazi_trooper_update, which wants 2 to 1021 on each axis, then
// removes the trooper on a later tick.
void tp_place_at_start(ServicesContext& ctx, uint64_t m) {
    const TpVec p = tp_point(ctx, tp_main(ctx, m), 0);
    ctx.table[m].position = th::words(p);
}

// ---- Small shared steps ------------------------------------------------------------------

bool tp_mission_done(const ServicesContext& ctx, uint64_t m) {
    return level_request_pending(ctx, ctx.table[m].respawn_group);
}

void tp_despawn(ServicesContext& ctx, uint64_t m, std::string_view reason) {
    // The trace text reads the moby's record, so it is put together before the despawn.
    if (trace_respawn()) {
        const std::string line = trooper_deleted_text(ctx, m, reason) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    despawn_moby(ctx, m);
}

// Callers often follow this with tp_try_turn, which may replace the state at once. The idle state
// set here is then what the turn remembers as the state it came from.
void tp_enter_idle(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = ts::kIdle;
    tp_play_new(ctx, m, 0);
}

// Starts a turn on the spot and returns true when the state was changed to kTurning; the caller
// must then leave the state alone. A target has to be found and within 20 units even when the
// angle is that of a waypoint.
bool tp_try_turn(ServicesContext& ctx, uint64_t m, float angle, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    if (tgt.found == 0) return false;
    // While the link names a class 822 moby, turns are refused unless its scene_state is 4. A
    // negative or out-of-range link does not block them.
    const int32_t train = tp_i(t, m, tf::kTrainLink);
    if (train >= 0 && static_cast<uint64_t>(train) < t.size()) {
        const MobyRecord& r = t[static_cast<uint64_t>(train)];
        if (r.class_id == 822 && r.scene_state != 4) return false;
    }
    // Up to 45 degrees no turn starts. From 45 to 90 it starts only with the turn lock run out and
    // sequence 1 not playing, and above 90 neither matters. With the lock at 30, a difference of
    // 60 degrees is refused and one of 100 is taken.
    const float d = tp_fold(angle - tp_heading(t, m));
    if (d < kTpQuarter || tp_b(t, m, tf::kTurnLock) != 0) {
        if (d <= kTpHalf) return false;
    } else if (d <= kTpHalf && t[m].anim.target_sequence == 1) {
        return false;
    }
    // Written as a negated comparison so that a NaN distance also refuses the turn.
    if (!(creature_host::flat_gap(tp_pos(t, m), th::vec(tgt.position)) < 20.0f)) return false;
    // The limit is 67.5 degrees. The sequence chosen here also selects the damping in
    // tp_state_turn, which turns only under sequence 1 or 9.
    if (d > 1.1780972f) {
        tp_play(ctx, m, 1);
        t[m].anim.speed = ps2::kOne;
    } else {
        tp_play(ctx, m, 9);
    }
    tp_setf(t, m, tf::kTurnGoal, angle);
    // The present state must be saved before it is overwritten: tp_state_turn reads scene_state to
    // know where to go back to.
    t[m].scene_state = t[m].state;
    t[m].state = ts::kTurning;
    return true;
}

float tp_target_angle(const MobyArray& t, uint64_t m, const TargetPick& tgt) {
    return tp_angle_to(tp_pos(t, m), th::vec(tgt.position));
}

// Picks the waypoint to run to from the target and stores its index in kMainCounter. The waypoints
// are visited from index 0 in strides of kFleeStep, and the one nearest to the trooper is left out
// so that he really moves.
void tp_pick_flee_point(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    TargetPick tgt;
    creature_find_target(tgt, ctx, m, tp_f(t, m, tf::kRange), {}, 0, 0);
    const TpPath path = tp_main(ctx, m);
    const TpNearest n = tp_path_nearest(ctx, path, tp_pos(t, m));
    const int32_t start = n.found ? n.segment : tp_i(t, m, tf::kMainCounter);
    // Cleared before the early return, so a missing or empty path leaves the counter at 0 instead
    // of an old index.
    tp_seti(t, m, tf::kMainCounter, 0);
    const PathPoints* l = tp_points(ctx, path);
    if (l == nullptr || l->empty()) return;
    const int64_t u = static_cast<int64_t>(l->size());
    // The byte is signed: 255 means a stride of -1.
    const int64_t step = static_cast<int8_t>(tp_b(t, m, tf::kFleeStep));
    const TpVec here = tp_pos(t, m);
    const TpVec target = th::vec(tgt.position);
    const float a_t = tp_angle_to(here, target);
    float best_d = 0.0f, best_a = 0.0f;
    int64_t best = 0, counter = 0;
    // The walk ends when it comes back to index 0, and the bound stops it if that never happens.
    // With 5 points and a stride of 2 it visits 0, 2, 4, 1, 3; with 6 points and the same stride
    // just 0, 2, 4.
    for (int64_t k = 0; k < 2 * std::max<int64_t>(1, u) + 1; ++k) {
        const int64_t c = counter;
        if (c != start) {
            const TpVec p = tp_point(ctx, path, c);
            const float ang = tp_fold(tp_angle_to(here, p) - a_t);
            const float dist = creature_host::gap3(target, p);
            // A point at least 90 degrees off the target's direction is judged by its distance to
            // the target: the closest one that is still 16 or more away wins, and below 16 the
            // farther wins. Distances 12, 30, 20, 14 are settled as 12, then 30, then 20, which
            // stays. A point on the target's side is taken only when its angle beats that of the
            // best so far.
            const bool take = ang >= kTpHalf ? ((dist >= 16.0f && (best_d < 16.0f || dist < best_d)) ||
                                                (dist < 16.0f && best_d < dist))
                                             : best_a < ang;
            if (take) {
                best_d = dist;
                best_a = ang;
                best = c;
            }
        }
        // The remainder is taken twice because it can be negative in C++: from 0 with 5 points and
        // a stride of -7 the first gives -2 and the second 3.
        counter = (((c + step + u) % u) + u) % u;
        if (counter == 0) break;
    }
    tp_seti(t, m, tf::kMainCounter, narrow<int32_t>(best));
}

// The advance at a waypoint: the next flee point or waypoint (true, state 7
// follows), or the end of the main path (false: back to idle).
bool tp_advance(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    // Mode 0 picks flee points and has no end; any other mode goes through the main path in order.
    if (tp_i(t, m, tf::kPathMode) == 0) {
        tp_pick_flee_point(ctx, m);
        return true;
    }
    const int32_t c = tp_i(t, m, tf::kMainCounter);
    // False is returned even when the turn is started, since the state is already settled here and
    // the caller must not start a run over it.
    if (c >= tp_last(ctx, tp_main(ctx, m))) {
        tp_enter_idle(ctx, m);
        tp_try_turn(ctx, m, tp_target_angle(t, m, tgt), tgt);
        return false;
    }
    tp_seti(t, m, tf::kMainCounter, strict_add(c, 1));
    return true;
}

void tp_start_run(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = ts::kRun;
    tp_play_new(ctx, m, 1);
}

// Starts a run when the target is within the retreat range and less than 10 above or below. Unlike
// tp_advance it leaves the state as it is at the end of the main path, so aiming or shooting
// simply goes on there.
void tp_retreat_check(ServicesContext& ctx, uint64_t m, float s, float dz) {
    MobyArray& t = ctx.table;
    if (dz >= 10.0f || s >= tp_f(t, m, tf::kRetreat)) return;
    if (tp_i(t, m, tf::kPathMode) != 0) {
        const int32_t c = tp_i(t, m, tf::kMainCounter);
        if (c >= tp_last(ctx, tp_main(ctx, m))) return;
        tp_seti(t, m, tf::kMainCounter, strict_add(c, 1));
    } else {
        tp_pick_flee_point(ctx, m);
    }
    tp_start_run(ctx, m);
}

// Either bit counts, so the callers go on to their next waypoint after kFacingAway just as after
// kArrived.
bool tp_arrived(uint32_t r) { return (r & (walk_bits::kArrived | walk_bits::kFacingAway)) != 0; }

uint32_t tp_goto(ServicesContext& ctx, uint64_t m, const TpVec& goal) {
    std::array<float, 4> out{};
    const uint32_t r = creature_goto_point(ctx, m, tf::kWalk, goal, out);
    th::set_pvar_vec(ctx.table, m, tf::kWalkOut, out);
    return r;
}

// One tick along a path; true only once its last point is reached. counter_at names the counter to
// use, so the main and the approach path keep separate progress.
bool tp_walk_path(ServicesContext& ctx, uint64_t m, const TpPath& path, uint64_t counter_at) {
    MobyArray& t = ctx.table;
    const TpNearest n = tp_path_nearest(ctx, path, tp_pos(t, m));
    // The counter is raised to the nearest segment but not lowered, so a trooper who got ahead
    // does not run back: with the counter at 1 and segment 3 nearest he heads for point 3.
    if (n.found && tp_i(t, m, counter_at) < n.segment) tp_seti(t, m, counter_at, n.segment);
    const int32_t i = tp_i(t, m, counter_at);
    const uint32_t r = tp_goto(ctx, m, tp_point(ctx, path, i));
    if (!tp_arrived(r)) return false;
    if (i >= tp_last(ctx, path)) return true;
    tp_seti(t, m, counter_at, strict_add(i, 1));
    return false;
}

// ---- The states -----------------------------------------------------------------------

void tp_close_step(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = ts::kMelee;
    tp_play_new(ctx, m, 2);
}

// Two behaviours share this state. With a valid approach path the trooper is held at its start
// until something sets him off. Without one he takes up his guard, turns, starts the ambush run,
// aims or strikes, depending on the target's distance s and height difference.
void tp_state_idle(ServicesContext& ctx, uint64_t m, float s, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    if (tp_wrapped(t, m) && t[m].anim.current_sequence != 0) tp_play(ctx, m, 0);
    const TpVec here = tp_pos(t, m);
    const TpVec target = th::vec(tgt.position);
    const TpPath approach = tp_path(ctx, tp_i(t, m, tf::kApproach));
    if (!approach.valid) {
        // A guard link comes before any reaction to the target. tp_state_guard resets it to -1
        // when it ends, or the two states would hand over to each other for good.
        if (tp_i(t, m, tf::kGuard) != -1) {
            tp_play(ctx, m, 0);
            t[m].state = ts::kGuard;
            return;
        }
        const float dz = th::abs_by_compare(target[2] - here[2]);
        const float sight = tp_f(t, m, tf::kRange), ambush = tp_f(t, m, tf::kAmbush);
        if (s < sight || s < ambush) {
            if (tp_try_turn(ctx, m, tp_angle_to(here, target), tgt)) return;
            if (dz < 4.0f && s < ambush) {
                // Zeroing the range makes the ambush happen once, as a distance is not below 0.
                // The flag stays set so that a later kRun is turned into kMainRun by tp_state_run.
                tp_setf(t, m, tf::kAmbush, 0.0f);
                pvar_write_u16(t, m, tf::kAmbushFlag, 1);
                t[m].state = ts::kMainRun;
                tp_play_new(ctx, m, 1);
            }
        }
        // Within 3.5 units on the plane and 3 in height the trooper strikes; otherwise he may aim
        // when the target is in range and less than 10 above or below.
        if (s >= 3.5f || dz >= 3.0f) {
            if (dz >= 10.0f || s >= sight) return;
            // The delay counts down only while the target is in range. A value of 3 holds the
            // trooper for two ticks, going to 2 and then 1, and the third tick clears it and goes
            // on to the aim test.
            const uint16_t delay = pvar_read_u16(t, m, tf::kDelay);
            if (delay >= 2) {
                pvar_write_u16(t, m, tf::kDelay, static_cast<uint16_t>(delay - 1));
                return;
            }
            pvar_write_u16(t, m, tf::kDelay, 0);
            // Aiming needs the target within 45 degrees of the heading and always_active set. With
            // the delay now at 0, this is tested again on each tick in range.
            if (tp_fold(tp_heading(t, m) - tp_angle_to(here, target)) >= kTpQuarter || t[m].always_active == 0) return;
            t[m].state = ts::kAim;
            tp_play_new(ctx, m, 3);
            return;
        }
        tp_close_step(ctx, m);
        return;
    }
    // Waiting at the approach path's start.
    const TpVec first = tp_point(ctx, approach, 0), second = tp_point(ctx, approach, 1);
    // Set again on each waiting tick, so gravity, rides or pushes cannot shift the trooper off the
    // path's start before he sets off.
    t[m].position = th::words(first);
    t[m].rotation.z = th::w(tp_angle_to(first, second));
    const uint8_t group = t[m].group;
    const int32_t cuboid = tp_i(t, m, tf::kTrigger);
    // Any one of four things starts the run: an active member of his group, the target inside the
    // trigger cuboid, the mission being done, or the target within the approach range and 4 units
    // of height. Group 255 and cuboid -1 mean none.
    const bool starts = (group != 255 && group_has_active_member(ctx, group)) ||
                        (cuboid != -1 && point_in_level_cuboid(ctx, cuboid, {target[0], target[1], target[2]})) ||
                        tp_mission_done(ctx, m) ||
                        (s < tp_f(t, m, tf::kApproachRange) && th::abs_by_compare(target[2] - first[2]) < 4.0f);
    if (!starts) return;
    tp_seti(t, m, tf::kApproachCounter, 0);
    t[m].state = ts::kApproachRun;
    tp_play_new(ctx, m, 1);
}

// Stays on guard until the guarded moby is gone or sequence 10, started by a near target, has
// played through. Then the guard link is cleared for good and a delay of 60 scaled frames holds
// back the first aim from idle.
void tp_state_guard(ServicesContext& ctx, uint64_t m, float s, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    const TpVec here = tp_pos(t, m), target = th::vec(tgt.position);
    if (s < tp_f(t, m, tf::kRange) && th::abs_by_compare(target[2] - here[2]) < 4.0f &&
        t[m].anim.target_sequence != 10) {
        tp_play(ctx, m, 10);
        return;
    }
    const int32_t guard = tp_i(t, m, tf::kGuard);
    // A negative link counts as not live and so ends the guard. The index is cast only when it is
    // not negative.
    const bool live = moby_is_live(t, guard >= 0, guard >= 0 ? static_cast<uint64_t>(guard) : 0);
    if (live && !(t[m].anim.current_sequence == 10 && tp_wrapped(t, m))) {
        tp_try_turn(ctx, m, tp_angle_to(here, target), tgt);
        return;
    }
    t[m].state = ts::kIdle;
    tp_play(ctx, m, 0);
    pvar_write_u16(t, m, tf::kDelay, wrapping_cast<uint16_t>(tp_frames(ctx, 60)));
    tp_seti(t, m, tf::kGuard, -1);
}

void tp_state_aim(ServicesContext& ctx, uint64_t m, float s, float target_z) {
    MobyArray& t = ctx.table;
    if (tp_wrapped(t, m)) {
        t[m].state = ts::kShoot;
        // The count must be zeroed on entry: tp_state_shoot will not leave at the end of a round
        // until tp_fire has raised it.
        pvar_write_u8(t, m, tf::kShots, 0);
        if (t[m].anim.target_sequence != 4) moby_play_anim(ctx, m, 4, 0, 0);
        return;
    }
    const float dz = th::abs_by_compare(target_z - th::f(t[m].position.z));
    if (s < 3.5f && dz < 3.0f) tp_close_step(ctx, m);
    else tp_retreat_check(ctx, m, s, dz);
}

// Fires one shot from joint 0 towards the target's aim point, held to 30 degrees either side of
// the heading.
void tp_fire(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, tf::kShots, static_cast<uint8_t>(tp_b(t, m, tf::kShots) + 1));
    const HostVec4 muzzle = moby_joint_world(ctx, m, 0);
    const TpVec aim = th::vec(tgt.aim_point);
    const TpVec d{aim[0] - muzzle[0], aim[1] - muzzle[1], aim[2] - muzzle[2], aim[3] - muzzle[3]};
    const float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    TpVec v{0, 0, 0, d[3]};
    // A target exactly at the muzzle would divide by zero; the velocity then stays zero.
    if (sq != 0.0f) {
        const float k = 0.100000009f / host::sqrt_f32(sq);
        // The vector is scaled to length 0.1 and its vertical part halved. An offset of (3, 0, 4)
        // has length 5, so k is 0.02 and the velocity (0.06, 0, 0.04).
        v = {d[0] * k, d[1] * k, d[2] * k * 0.5f, d[3]};
    }
    float a = creature_angle_of(v[0], v[1]);
    const float heading = tp_heading(t, m);
    const float off = tp_wrap(a - heading);
    if (off > kTpSixth || off < -kTpSixth) {
        a = tp_wrap(off > kTpSixth ? heading + kTpSixth : heading - kTpSixth);
        // Outside the cone the shot is rebuilt along its edge at the same 0.1 a tick (6 / 60) and
        // without a vertical part. With the heading at 0 and the target at 50 degrees it leaves at
        // 30, level.
        v = {host::cos_f32(a) * (1.0f / 60.0f) * 6.0f, host::sin_f32(a) * (1.0f / 60.0f) * 6.0f, 0.0f, d[3]};
    }
    // The flash is drawn ahead of the muzzle, where the shot will be after ten frames scaled by
    // the frame time factor.
    const float k = ps2_mul(ctx.game.frame_time_factor, Ps2Float::from_host(10.0f)).to_host();
    const std::array<Ps2Float, 3> flash{th::w(muzzle[0] + k * v[0]), th::w(muzzle[1] + k * v[1]),
                                        th::w(muzzle[2] + k * v[2])};
    spawn_particle_type44_burst(ctx, m, flash, Type44BurstOffset{});
    trooper_spawn_shot(ctx, a, 0.100000009f, 0.75f, th::words(v), th::words(muzzle), m, 130);
}

void tp_state_shoot(ServicesContext& ctx, uint64_t m, float s, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    if (anim_frame_reached(ctx, m, 8.0f)) tp_fire(ctx, m, tgt);
    const TpVec here = tp_pos(t, m), target = th::vec(tgt.position);
    const float dz = th::abs_by_compare(target[2] - here[2]);
    const float a_t = tp_angle_to(here, target);
    // Until the sequence wraps, a near target interrupts the round with a turn or a strike and a
    // farther one can only set off a retreat. The choices below belong to the end of a round.
    if (!tp_wrapped(t, m)) {
        if (s >= 3.5f || dz >= 3.0f) {
            tp_retreat_check(ctx, m, s, dz);
            return;
        }
        if (tp_try_turn(ctx, m, a_t, tgt)) return;
        tp_close_step(ctx, m);
        return;
    }
    if (tp_b(t, m, tf::kShots) == 0) return;
    if (dz < 4.0f && s < tp_f(t, m, tf::kAmbush)) {
        tp_setf(t, m, tf::kAmbush, 0.0f);
        t[m].state = ts::kMainRun;
        tp_play_new(ctx, m, 1);
    }
    if (tp_try_turn(ctx, m, a_t, tgt)) return;
    if (dz < 10.0f && s < tp_f(t, m, tf::kRange)) {
        const uint16_t delay = pvar_read_u16(t, m, tf::kDelay);
        if (delay >= 2) {
            pvar_write_u16(t, m, tf::kDelay, static_cast<uint16_t>(delay - 1));
        } else {
            pvar_write_u16(t, m, tf::kDelay, 0);
            // Facing within 5 degrees, with the delay run out and always_active set, keeps the
            // state, so another round follows.
            if (tp_fold(tp_heading(t, m) - a_t) < 0.08726646f && t[m].always_active != 0) return;
        }
    }
    if (s < 3.5f && dz < 3.0f) tp_close_step(ctx, m);
}

void tp_state_melee(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    const float f = moby_anim_frame(ctx, m);
    const TpVec target = th::vec(tgt.position);
    const float a = tp_angle_to(tp_pos(t, m), target);
    // The turn comes first, and the heading is read afterwards, so the strike test below uses this
    // tick's facing.
    moby_turn_damped(ctx, m, a, 0.03f, 0.3f, 0.3f, tf::kTurnRate);
    const TpVec here = tp_pos(t, m);
    const float heading = tp_heading(t, m);
    // The blow lands only between frames 25 and 31, with the target within 3.5 units, 2 in height
    // and 15 degrees of the heading. A hit is submitted on each tick that meets all of these.
    if (f >= 25.0f && f <= 31.0f && th::abs_by_compare(here[2] - target[2]) < 2.0f && creature_host::flat_gap(here, target) < 3.5f &&
        tp_fold(a - heading) < 0.2617994f) {
        // Without a found target its index must not be used to address a hit.
        if (tgt.found != 0) {
            const float cx = host::cos_f32(heading), cy = host::sin_f32(heading);
            const float l = host::sqrt_f32(cx * cx + cy * cy);
            HitTemplate hit;
            hit.source_kind = 1;
            hit.source = m;
            hit.direction = {th::w(cx / l), th::w(cy / l), ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
            hit.hit_kind = 0x00010001;
            hit.strength = ps2::kOne;
            hit.direction_present = 0;
            hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
            hit.byte_a = 0;
            hit.byte_b = 1;
            damage_submit(t, ctx.game.damage_table, tgt.index, hit);
        }
        return;
    }
    if (!tp_wrapped(t, m)) return;
    // After the blow the trooper makes off. A false result means that tp_advance has already put
    // him in idle or in a turn.
    if (tp_advance(ctx, m, tgt)) tp_start_run(ctx, m);
}

void tp_state_run(ServicesContext& ctx, uint64_t m, float s, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    // The ambush was triggered earlier, so the run changes to the main path. Sequence 1 is already
    // playing and needs no new start.
    if (pvar_read_u16(t, m, tf::kAmbushFlag) != 0) {
        t[m].state = ts::kMainRun;
        return;
    }
    const TpVec goal = tp_point(ctx, tp_main(ctx, m), tp_i(t, m, tf::kMainCounter));
    // The turn is towards the waypoint, not the target, so the trooper faces where he is about to
    // run.
    if (tp_try_turn(ctx, m, tp_angle_to(tp_pos(t, m), goal), tgt)) return;
    if (!tp_arrived(tp_goto(ctx, m, goal))) return;
    const float dz = th::abs_by_compare(th::f(tgt.position.z) - th::f(t[m].position.z));
    // On arrival he keeps running only while the target is still within the retreat range;
    // otherwise he settles and faces it.
    if (dz >= 10.0f || s >= tp_f(t, m, tf::kRetreat)) {
        tp_enter_idle(ctx, m);
        tp_try_turn(ctx, m, tp_target_angle(t, m, tgt), tgt);
        return;
    }
    if (tp_advance(ctx, m, tgt)) tp_start_run(ctx, m);
}

void tp_state_path_runs(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    if (t[m].state == ts::kMainRun) {
        if (!tp_walk_path(ctx, m, tp_main(ctx, m), tf::kMainCounter)) return;
        tp_enter_idle(ctx, m);
        tp_try_turn(ctx, m, tp_target_angle(t, m, tgt), tgt);
        return;
    }
    if (!tp_walk_path(ctx, m, tp_path(ctx, tp_i(t, m, tf::kApproach)), tf::kApproachCounter)) return;
    // Clearing the path marks the approach as used. With it still set, tp_state_idle would put him
    // back at its start.
    tp_seti(t, m, tf::kApproach, -1);
    tp_enter_idle(ctx, m);
    if (tp_i(t, m, tf::kGuard) == -1) {
        tp_try_turn(ctx, m, tp_target_angle(t, m, tgt), tgt);
    } else {
        tp_play(ctx, m, 0);
        t[m].state = ts::kGuard;
    }
}

// The ground below the segment's top, raised by 5.
float tp_ledge_ground(ServicesContext& ctx, uint64_t m, float raise) {
    const TpVec p = tp_pos(ctx.table, m);
    const CollisionResult r =
        collision_segment_query(ctx, th::point(p[0], p[1], p[2] + raise, p[3]), th::point(p[0], p[1], 0.01f, p[3]),
                                0x22, 0, 0);
    // The callers compare this with the trooper's height to see whether he is more than 5 above
    // the ground. Over ground at 40 the limit is 45, so a height of 46 is a drop and 44 is not.
    // With nothing below, the ground counts as 0.
    return r.kind == kHitNone ? 5.0f : th::f(r.point.z) + 5.0f;
}

bool tp_state_knocked(ServicesContext& ctx, uint64_t m, const TargetPick& tgt) {
    MobyArray& t = ctx.table;
    uint32_t r = 0;
    if (pvar_read_u16(t, m, tf::kMotionPhase) == jump_phase::kLanded) {
        t[m].anim.speed = ps2::kOne;
        // After landing the jump is no longer stepped; the end of the animation is passed on as
        // bit 0x40, so both cases share the test for the end below.
        r = tp_wrapped(t, m) ? 0x40u : 0u;
    } else {
        r = creature_jump_step(ctx, m, tf::kMotion);
    }
    // A hit calls off a waiting approach, so idle will not pull the trooper back to the start of
    // that path.
    tp_seti(t, m, tf::kApproach, -1);
    if ((r & 0x40u) == 0) {
        if (th::f(t[m].position.z) < 5.0f || (r & 0x20u) != 0) {
            // The blow-up may remove the moby, so the tick ends here without touching it again.
            trooper_blow_up(ctx, m, 0);
            return false;
        }
    } else if (tp_advance(ctx, m, tgt)) {
        tp_start_run(ctx, m);
    }
    // Tested last on purpose: a trooper knocked over an edge falls even if a run or idle was just
    // chosen for him.
    if (tp_ledge_ground(ctx, m, 2.5f) < th::f(t[m].position.z)) {
        push_moby_event(ctx, 10, 33, m);
        tp_play(ctx, m, 11);
        t[m].state = ts::kFalling;
    }
    return true;
}

bool tp_state_fall(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float g = tp_f(t, m, tf::kGravity);
    TpVec v = th::pvar_vec(t, m, tf::kMotion);
    // The horizontal speed that the fall tends to; after a landing it is 0.
    float h = pvar_read_u16(t, m, tf::kMotionPhase) == jump_phase::kLanded ? 0.0f : tp_f(t, m, tf::kAirSpeed);
    const float c = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    const float step = tp_f(t, m, tf::kAirStep);
    // The speed moves towards h by at most one step a tick. From 0.10 with h at 0.033 and a step
    // of 1/36 it drops to about 0.072.
    if (th::abs_by_compare(h - c) > step) h = h - c <= 0.0f ? c - step : c + step;
    // Without horizontal speed there is no direction to scale, and dividing by c would fail.
    if (c == 0.0f) {
        v[0] = 0.0f;
        v[1] = 0.0f;
    } else {
        v[0] = v[0] * (h / c);
        v[1] = v[1] * (h / c);
    }
    v[2] = v[2] - g;
    th::set_pvar_vec(t, m, tf::kMotion, v);
    const float off = tp_f(t, m, tf::kBodyHeight);
    const TpVec old = tp_pos(t, m);
    TpVec next{old[0] + v[0], old[1] + v[1], old[2] + v[2], old[3] + v[3]};
    const int32_t radius = tp_i(t, m, tf::kRadius);
    TpVec centre{next[0], next[1], next[2] + off, next[3]};
    if (host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > static_cast<float>(radius)) {
        const CollisionResult seg = collision_segment_query(ctx, th::point(old[0], old[1], old[2] + off, old[3]),
                                                            th::words(centre), 0x24, 1, m);
        if (seg.kind != kHitNone) centre = th::vec(seg.point);
    }
    // The radius is kept in 1/1024 units: the 716 from tp_init is about 0.7. The sphere is centred
    // at body height, not at the feet.
    const CollisionResult probe =
        collision_probe_ctx(ctx, th::words(centre), th::w(static_cast<float>(radius) / 1024.0f), 0x24, 1, m);
    // A wall corrects x and y only; the height keeps the plain fall, so contact cannot hold the
    // trooper up.
    if (probe.kind != kHitNone && (probe.has_push_out & 1u) != 0)
        next = {th::f(probe.push_out.x), th::f(probe.push_out.y), old[2] + v[2], next[3]};
    t[m].position = th::words(next);
    if (next[2] < 5.0f) {
        trooper_blow_up(ctx, m, 0x200);
        return false;
    }
    return true;
}

void tp_state_turn(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float goal = tp_f(t, m, tf::kTurnGoal);
    const uint8_t seq = t[m].anim.target_sequence;
    // Each turning sequence has its own damping. Under any other sequence nothing turns, which
    // makes the call harmless from the falling state.
    if (seq == 1) moby_turn_damped(ctx, m, goal, 0.09f, 0.27f, 0.15f, tf::kTurnRate);
    else if (seq == 9) moby_turn_damped(ctx, m, goal, 0.01f, 0.3f, 0.2f, tf::kTurnRate);
    else return;
    // The turn is finished within 2 degrees of the goal.
    if (tp_fold(tp_heading(t, m) - goal) >= 0.034906585f) return;
    // The lock lasts 60 scaled frames and keeps tp_try_turn from answering differences of up to 90
    // degrees straight away.
    pvar_write_u8(t, m, tf::kTurnLock, wrapping_cast<uint8_t>(tp_frames(ctx, 60)));
    const uint8_t back = t[m].scene_state;
    // Only the two runs are resumed. A turn begun from any other state, such as shooting, ends in
    // idle with a delay of 10 scaled frames before aiming.
    if (back == ts::kRun || back == ts::kMainRun) {
        if (back == ts::kRun) tp_pick_flee_point(ctx, m);
        t[m].state = back;
        tp_play_new(ctx, m, 1);
        if (seq == 1) t[m].anim.speed = ps2::kOne;
        return;
    }
    tp_enter_idle(ctx, m);
    pvar_write_u16(t, m, tf::kDelay, wrapping_cast<uint16_t>(tp_frames(ctx, 10)));
}

// ---- Life and death ----------------------------------------------------------------------

void tp_park(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].kept_in_grid = 0;
    t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kSimple | moby_flag::kNoAnimAdvance);
}

// The last step of each death. Without a train link the moby is despawned; with one it goes back
// to the start of its path and is parked for another use. Callers must end their tick afterwards.
void tp_finish_death(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (tp_i(t, m, tf::kTrainLink) == -1) {
        tp_despawn(ctx, m, "blown up without a train link");
        return;
    }
    tp_place_at_start(ctx, m);
    th::set_pvar_vec(t, m, tf::kWalkOut, {0, 0, 0, 0});
    tp_setf(t, m, tf::kFallSpeed, 0.0f);
    t[m].state = ts::kParked;
    tp_park(ctx, m);
}

bool tp_state_dying(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, tf::kMotion);
    pvar_write_u8(t, m, tf::kDyingTicks, static_cast<uint8_t>(tp_b(t, m, tf::kDyingTicks) + 1));
    const float g = tp_ledge_ground(ctx, m, 0.5f);
    const bool ended = (r & 0x60u) != 0;
    if (ended && g < th::f(t[m].position.z) && t[m].scene_state != 11) {
        push_moby_event(ctx, 10, 0, m);
        t[m].scene_state = 11;
    }
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    if ((r & 0x01u) != 0) pvar_write_u8(t, m, tf::kDyingTicks, 0);
    if (!ended) {
        // Falling below height 5 while still in flight skips the blast and debris of
        // trooper_blow_up, but is reported as a destruction all the same.
        if (th::f(t[m].position.z) < 5.0f) {
            moby_on_destroyed(ctx, m, 0, -1);
            tp_finish_death(ctx, m);
            return false;
        }
        return true;
    }
    trooper_blow_up(ctx, m, 0);
    return false;
}

void tp_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].shadow_byte = 28;
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[m].colour = t[ctx.hero_slot].colour;
        t[m].render_word = t[ctx.hero_slot].render_word;
    }
    pvar_write_u32(t, m, 208, 640);
    constexpr std::array<float, 9> kWalkWords{1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.10000001f};
    for (uint64_t k = 0; k < kWalkWords.size(); ++k) tp_setf(t, m, 212 + 4 * k, qz::at(kWalkWords, k));
    tp_setf(t, m, 248, 3.1415927f);
    // Uses word 244, which the loop above has just set to 0.1, so it must stay after it. At a
    // frame time factor of 1 the result is 1.5.
    tp_setf(t, m, 252, ps2_mul(ctx.game.frame_time_factor, Ps2Float::from_host(15.0f)).to_host() * tp_f(t, m, 244));
    pvar_write_u32(t, m, 264, 9);
    pvar_write_u32(t, m, 268, 0x3ae4c38au);
    pvar_write_u32(t, m, 272, 0x3b64c38au);
    pvar_write_u32(t, m, 276, 0x3d567751u);
    tp_setf(t, m, tf::kHealth, 3.0f);
    // The whole-number copy is what the respawn case puts back into kHealth.
    pvar_write_u16(t, m, tf::kMaxHealth, 3);
    pvar_write_u8(t, m, 40, 2);
    pvar_write_u8(t, m, 41, 1);
    tp_setf(t, m, 48, 1.75f);
    tp_setf(t, m, tf::kBodyHeight, 0.7f);
    pvar_write_u32(t, m, tf::kRadius, 716);
    tp_setf(t, m, tf::kAirSpeed, 0.0f);
    pvar_write_u8(t, m, 88, 10);
    pvar_write_u8(t, m, 90, 12);
    th::set_pvar_vec(t, m, tf::kWalkOut, {0, 0, 0, 0});
    t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected);
    pvar_write_u16(t, m, tf::kDelay, 0);
    // Must come before tp_place_at_start, which finds its path through kMainPath.
    tp_seti(t, m, tf::kMainPath, tp_i(t, m, tf::kLevelPath));
    tp_seti(t, m, tf::kMainCounter, 0);
    tp_place_at_start(ctx, m);
    t[m].state = ts::kIdle;
    auto& globals = ctx.game.console_globals;
    const auto slot = globals.find(kTrooperSlotGlobal);
    const uint32_t n = slot == globals.end() ? 0 : slot->second;
    pvar_write_u16(t, m, tf::kDrawCopy, t[m].spawn_mark);
    globals[kTrooperSlotGlobal] = n + 1;
    // Troopers are spread over eight slots in the order they are set up. The tenth has n = 9 and
    // gets slot 1, so its fall check runs when the frame number modulo 8 is 1.
    pvar_write_u16(t, m, tf::kShotSlot, static_cast<uint16_t>(n & 7u));
    pvar_write_u8(t, m, tf::kTurnLock, 0);
    const TpPath path = tp_main(ctx, m);
    if (path.valid) {
        PathPoints& l = ctx.game.path_table[static_cast<uint64_t>(path.index)];
        // The distance to the next point is kept in w of the shared path table. Adding to i
        // instead of subtracting from the size keeps short and empty paths from wrapping the
        // unsigned bound.
        for (uint64_t i = 0; i + 2 < l.size(); ++i)
            l[i].w = th::w(creature_host::gap3(th::vec(l[i]), th::vec(l[i + 1])));
    }
    // With an approach path as well, the trooper starts in idle instead, and tp_state_path_runs
    // puts him on guard when that run ends.
    if (tp_i(t, m, tf::kGuard) != -1 && tp_i(t, m, tf::kApproach) == -1) {
        tp_play(ctx, m, 0);
        t[m].state = ts::kGuard;
    }
}

// The hit of the tick taken in: damage, death, a knock-back or a flinch.
void tp_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), tf::kHealth, 0, 4);
    // A dying trooper takes no more hits, so his launch and flash are not started over.
    if (r.record.source_kind == kNoHitKind || r.response == 1 || t[m].state == ts::kDying) return;
    const float health = tp_f(t, m, tf::kHealth) - th::f(r.damage);
    tp_setf(t, m, tf::kHealth, health);
    const CreatureKnock k = creature_knock_of(r);
    const LaunchPush push{k.x, k.y, k.z, k.marked};
    const uint32_t code = r.step;
    // Step code 1 kills whatever health is left.
    if (health <= 0.0f || code == 1) {
        tp_setf(t, m, tf::kAirStep, kTpAirStep);
        const float angle = knockback_launch(t, m, tf::kMotion, push, 0.011111112f, 4.0f, 3.0f, false);
        creature_jump_start(ctx, m, tf::kMotion, angle, 7, 5, 2);
        tp_setf(t, m, 192, 10.0f);
        tp_setf(t, m, 196, 20.0f);
        tp_setf(t, m, tf::kAirSpeed, 0.033333335f);
        pvar_write_u8(t, m, tf::kDyingTicks, 0);
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        pvar_write_u8(t, m, tf::kFlashLength, 250);
        t[m].state = ts::kDying;
        push_moby_event(ctx, 3, 0, m);
        if (t[m].anim.target_sequence != 7) moby_play_anim(ctx, m, 7, 0, tp_frames(ctx, 6));
    } else if (code == 3 || code == 7 || code == 8 || code == 4 || code == 5) {
        pvar_write_u8(t, m, tf::kFlashLength, 120);
        tp_setf(t, m, tf::kAirStep, kTpAirStep);
        const float angle = knockback_launch(t, m, tf::kMotion, push, 0.022222225f, 2.0f, 2.5f, false);
        // Codes 4 and 5 use sequence 6 and the smaller hit values; 3, 7 and 8 use sequence 5.
        const bool light = code == 4 || code == 5;
        creature_jump_start(ctx, m, tf::kMotion, angle, light ? 6 : 5, 5, light ? 2 : 0);
        tp_setf(t, m, tf::kHitA, light ? 5.0f : 6.0f);
        tp_setf(t, m, tf::kHitB, light ? 10.0f : 13.0f);
        t[m].state = ts::kKnocked;
        push_moby_event(ctx, 1, 0, m);
    } else if (code == 6) {
        pvar_write_u8(t, m, tf::kFlashLength, 120);
        tp_setf(t, m, tf::kAirStep, kTpAirStep);
        const float angle = knockback_launch(t, m, tf::kMotion, push, 0.022222225f, 2.0f, 2.5f, true);
        // If he faces within 60 degrees of the push, he is turned to face against it: with a push
        // at 0 and a heading of 20 degrees he ends up at 180. The horizontal speed for this code
        // is halved.
        if (tp_fold(tp_heading(t, m) - angle) < kTpThird) t[m].rotation.z = th::w(tp_wrap(angle + kTpPi));
        creature_jump_start(ctx, m, tf::kMotion, angle, 5, 5, 0);
        moby_set_anim_frame(ctx, m, 5, 5);
        tp_setf(t, m, tf::kHitA, 14.0f);
        tp_setf(t, m, tf::kHitB, 28.0f);
        t[m].state = ts::kKnocked;
        push_moby_event(ctx, 1, 0, m);
    } else if (code == 12 || code == 13) {
        // These two codes only set the flash length; the state and motion go on as before.
        pvar_write_u8(t, m, tf::kFlashLength, 120);
    }
    creature_flash_start(ctx, m, tf::kFlash);
}

void tp_aim_head_and_body(ServicesContext& ctx, uint64_t m, float s) {
    MobyArray& t = ctx.table;
    if (!(s < 24.0f || t[m].always_active != 0)) return;
    const uint8_t st = t[m].state;
    if (st == ts::kTurning) {
        // During a turn the remaining angle is shared out, a quarter to the head and the rest to
        // the body. At 40 degrees that is 10 and 30; at 120 it is 30 and 90, which the clamp below
        // cuts to 45.
        const float d = tp_wrap(tp_f(t, m, tf::kTurnGoal) - tp_heading(t, m));
        tp_setf(t, m, tf::kHeadYaw, 0.25f * d);
        tp_setf(t, m, tf::kBodyYaw, 0.75f * d);
    }
    tp_setf(t, m, tf::kHeadYaw, tp_clamp(tp_f(t, m, tf::kHeadYaw), kTpQuarter));
    tp_setf(t, m, tf::kBodyYaw, tp_clamp(tp_f(t, m, tf::kBodyYaw), kTpQuarter));
    joint_manip_update(ctx, m, m, tf::kHeadManip, 2, th::w(0.03f), th::w(0.3f));
    joint_manip_update(ctx, m, m, tf::kBodyManip, 3, th::w(0.03f), th::w(0.3f));
}

void tp_ride(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t ride = tp_i(t, m, tf::kRide);
    // A link out of range or to a moby in state 253 or above is dropped before it is used as an
    // index.
    if (ride < 0 || static_cast<uint64_t>(ride) >= t.size() || t[static_cast<uint64_t>(ride)].state >= 253) {
        tp_seti(t, m, tf::kRide, -1);
        return;
    }
    const MobyRecord& p = t[static_cast<uint64_t>(ride)];
    const std::optional<TriggerFrame> frame = moby_trigger_frame(p);
    if (!frame) return;
    const TpPath path = tp_main(ctx, m);
    // The waypoints move with the platform, so the trooper's path stays in place relative to it.
    // Each w is kept because tp_init stores segment lengths there.
    if ((p.class_id == kTpPlatforms[0] || p.class_id == kTpPlatforms[1]) && path.valid) {
        for (Ps2Vec& q : ctx.game.path_table[static_cast<uint64_t>(path.index)]) {
            const Pose moved = trigger_frame_carry(*frame, Pose{{th::f(q.x), th::f(q.y), th::f(q.z)}, {}});
            q = {th::w(moved.position[0]), th::w(moved.position[1]), th::w(moved.position[2]), q.w};
        }
    }
    MobyRecord& me = t[m];
    const Pose moved = trigger_frame_carry(
        *frame, Pose{{th::f(me.position.x), th::f(me.position.y), th::f(me.position.z)},
                     {th::f(me.rotation.x), th::f(me.rotation.y), th::f(me.rotation.z)}});
    me.position = {th::w(moved.position[0]), th::w(moved.position[1]), th::w(moved.position[2]), me.position.w};
    me.rotation = {th::w(moved.angles[0]), th::w(moved.angles[1]), th::w(moved.angles[2]), me.rotation.w};
}

void tp_gravity(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t st = t[m].state;
    // A range test on the numeric order of the states: those from kFalling to kParked get no
    // gravity here. Adding or renumbering states can change who falls.
    if (st >= ts::kFalling && st <= ts::kParked) return;
    // The fall speed grows by the same amount each tick, to about 0.0082 on the third, until
    // ground is met.
    const float v = st == ts::kKnocked ? 0.0f : tp_f(t, m, tf::kFallSpeed) + 0.0027222226f;
    tp_setf(t, m, tf::kFallSpeed, v);
    const TpVec p = tp_pos(t, m);
    // The segment starts 2.5 above the new height, so ground up to that much higher is still found
    // and lifts the trooper onto it.
    const CollisionResult r = collision_segment_query(ctx, th::point(p[0], p[1], p[2] - v + 2.5f, p[3]),
                                                      th::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    const float ground = r.kind == kHitNone ? 0.0f : th::f(r.point.z);
    const float z = p[2] - v;
    if (ground <= z) {
        t[m].position.z = th::w(z);
        // A gap of more than 5 to the ground becomes a real fall. Its motion starts with the speed
        // already gained, so the descent goes on without a jump.
        if (z - ground > 5.0f) {
            moby_play_anim(ctx, m, 11, 0, tp_frames(ctx, 10));
            t[m].state = ts::kFalling;
            th::set_pvar_vec(t, m, tf::kMotion, {0.0f, 0.0f, -v, 0.0f});
            pvar_write_u32(t, m, tf::kGravity, 0x3bb26751u);
        }
        return;
    }
    if (r.kind == kHitMoby && r.moby_index < t.size() && moby_has_trigger_record(t[r.moby_index])) {
        // Ground that is a moby with a trigger record becomes the ride, and tp_ride carries the
        // trooper along from the next tick.
        tp_seti(t, m, tf::kRide, narrow<int32_t>(static_cast<int64_t>(r.moby_index)));
    } else {
        const int32_t ride = tp_i(t, m, tf::kRide);
        if (ride >= 0 && static_cast<uint64_t>(ride) < t.size()) {
            const uint16_t c = t[static_cast<uint64_t>(ride)].class_id;
            if (c != kTpPlatforms[0] && c != kTpPlatforms[1]) tp_seti(t, m, tf::kRide, -1);
        }
    }
    t[m].position.z = th::w(ground);
    // Reset on contact, as otherwise the speed would build up while he walks on level ground.
    tp_setf(t, m, tf::kFallSpeed, 0.0f);
}

void tp_fall_check(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (tp_b(t, m, tf::kMissionWait) != 0) return;
    const TpVec here = tp_pos(t, m);
    if (!(creature_host::flat_gap(here, th::vec(ctx.hero.position)) < 70.0f)) return;
    // One tick in eight for each trooper, as the search along the path is costly to do every time.
    if (ctx.frame % 8 != pvar_read_u16(t, m, tf::kShotSlot)) return;
    const TpNearest n = tp_path_nearest(ctx, tp_main(ctx, m), here);
    // The limit lies 10 below the nearest point of the path: on a path at height 60 the trooper
    // blows up below 50. Without a path only the fixed floor of 5 counts.
    const float limit = (n.found ? n.point[2] : 0.0f) - 10.0f;
    if (here[2] < 5.0f || here[2] < limit) trooper_blow_up(ctx, m, 0x200);
}

// The trooper's dispatch: false when the tick ends with the state.
bool tp_dispatch(ServicesContext& ctx, uint64_t m, float s, const TargetPick& tgt) {
    // A false result means the moby may be despawned or parked, so the caller must skip the rest
    // of its tick.
    MobyArray& t = ctx.table;
    switch (t[m].state) {
    case ts::kInit: tp_init(ctx, m); return true;
    case ts::kIdle: tp_state_idle(ctx, m, s, tgt); return true;
    case ts::kGuard: tp_state_guard(ctx, m, s, tgt); return true;
    case ts::kAim: tp_state_aim(ctx, m, s, th::f(tgt.position.z)); return true;
    case ts::kShoot: tp_state_shoot(ctx, m, s, tgt); return true;
    case ts::kMelee: tp_state_melee(ctx, m, tgt); return true;
    case ts::kRun: tp_state_run(ctx, m, s, tgt); return true;
    case ts::kMainRun:
    case ts::kApproachRun: tp_state_path_runs(ctx, m, tgt); return true;
    case ts::kKnocked: return tp_state_knocked(ctx, m, tgt);
    case ts::kFalling:
        if (!tp_state_fall(ctx, m)) return false;
        tp_state_turn(ctx, m);
        return true;
    case ts::kTurning: tp_state_turn(ctx, m); return true;
    case ts::kDying: return tp_state_dying(ctx, m);
    case ts::kParked:
        // Repeated on each tick while parked, which holds the trooper at the start of his path;
        // this case does not change the state.
        moby_play_anim(ctx, m, 0, 0, 10);
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        tp_place_at_start(ctx, m);
        tp_park(ctx, m);
        return true;
    case ts::kRespawn: {
        if (tp_mission_done(ctx, m)) {
            tp_despawn(ctx, m, "respawn state 0xf with its mission done");
            return false;
        }
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
        // Undoes tp_park: the grid byte comes back from the class template, the two parking flags
        // are cleared and kCollected is set again.
        t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        t[m].flags = static_cast<uint16_t>((t[m].flags & ~(moby_flag::kSimple | moby_flag::kNoAnimAdvance)) |
                                           moby_flag::kCollected);
        tp_setf(t, m, tf::kHealth, static_cast<float>(pvar_read_u16(t, m, tf::kMaxHealth)));
        tp_place_at_start(ctx, m);
        t[m].state = ts::kIdle;
        return true;
    }
    default: return true;
    }
}

// Keeps a decimal point in the text: 3 becomes 3.0 and 1e+20 becomes 1.0e+20, while inf and nan
// stay as they are.
std::string tp_float(float v) {
    std::string s = fmt::format("{}", v);
    if (s.find_first_of(".ein") != std::string::npos) {
        const uint64_t e = s.find('e');
        if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
        return s;
    }
    return s + ".0";
}

std::string tp_head(const ServicesContext& ctx, uint64_t m) {
    const MobyRecord& r = ctx.table[m];
    return fmt::format("respawn trace: tick {}: trooper 574 moby {} (spawn id {}, mission {}, train link {})", ctx.frame,
                       m, r.spawn_id, r.respawn_group, tp_i(ctx.table, m, tf::kTrainLink));
}

}  // namespace

// Fills the launch fields of the motion block at offset and returns the angle of the push;
// creature_jump_start is called afterwards with that angle. g is the fall per tick and must not be
// 0.
float knockback_launch(MobyArray& t, uint64_t moby, uint64_t offset, const LaunchPush& push, float g, float h, float c,
                       bool halve) {
    tp_setf(t, moby, offset + 16, g);
    float l = host::sqrt_f32(h * g);
    // The time to rise and come back down at launch speed l. For a death, g = 1/90 and h = 4 give
    // l of about 0.211 and a time of about 38 ticks.
    const float time = 2.0f * l / g;
    // The factor is half of the 1/36 air step. With c = 3 and 38 ticks the speed is about 0.079 +
    // 0.527 = 0.606.
    float speed = c / time + time * 0.013888891f;
    if (halve) speed = speed * 0.5f;
    tp_setf(t, moby, offset + 24, speed);
    tp_setf(t, moby, offset + 28, l);
    pvar_write_u32(t, moby, offset + 36, 9);
    pvar_write_u8(t, moby, offset + 61, 0);
    const float angle = creature_angle_of(push.x, push.y);
    // A marked push also scales the launch, upwards by its z and along the ground by its planar
    // length. An unmarked one gives only the direction.
    if (push.marked) {
        l = l * push.z;
        speed = speed * host::sqrt_f32(push.x * push.x + push.y * push.y);
        tp_setf(t, moby, offset + 24, speed);
        tp_setf(t, moby, offset + 28, l);
    }
    return angle;
}

bool group_has_active_member(const ServicesContext& ctx, uint8_t group) {
    if (group == 255) return false;
    for (uint64_t k : group_members(ctx, group)) {
        if (k >= ctx.table.size()) continue;
        const MobyRecord& r = ctx.table[k];
        // States with the top bit set are passed over before the class tests.
        if ((r.state & 0x80u) != 0) continue;
        if ((r.class_id == 573 && r.state == 5) || (r.class_id == kRavaziTrooperClass && r.state == 9)) return true;
    }
    return false;
}

bool moby_is_live(const MobyArray& t, bool present, uint64_t index) {
    if (!present || index >= t.size()) return false;
    return !moby_state::is_removed(t[index].state);
}

std::string trooper_deleted_text(const ServicesContext& ctx, uint64_t moby, std::string_view reason) {
    const MobyRecord& r = ctx.table[moby];
    const TpVec p = th::vec(r.position);
    return fmt::format("{} deleted ({}) at [{}, {}, {}, {}] in state 0x{:x}", tp_head(ctx, moby), reason, tp_float(p[0]),
                       tp_float(p[1]), tp_float(p[2]), tp_float(p[3]), r.state);
}

std::string trooper_blew_up_text(const ServicesContext& ctx, uint64_t moby, uint32_t death_bits) {
    const MobyRecord& r = ctx.table[moby];
    const TpVec p = th::vec(r.position);
    const TpVec h = th::vec(ctx.hero.position);
    return fmt::format("{} blew up at ({:.1f}, {:.1f}, {:.1f}) in state 0x{:x}, death bits 0x{:x}; Brannik at [{}, {}, {}]",
                       tp_head(ctx, moby), p[0], p[1], p[2], r.state, death_bits, tp_float(th::finite_or_limit(h[0])),
                       tp_float(th::finite_or_limit(h[1])), tp_float(th::finite_or_limit(h[2])));
}

// The order matters: the trace, the blast and the debris need the trooper's last pose and state,
// and tp_finish_death at the end either despawns him or moves him to the start of his path.
void trooper_blow_up(ServicesContext& ctx, uint64_t moby, uint32_t death_bits) {
    if (trace_respawn()) {
        const std::string line = trooper_blew_up_text(ctx, moby, death_bits) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    MobyArray& t = ctx.table;
    const TpVec p = tp_pos(t, moby);
    explode_at(ctx, kTpBlast, moby, th::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
    for (uint16_t c : kTpDebris) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, moby, c, t[moby].position, t[moby].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    moby_on_destroyed(ctx, moby, std::bit_cast<int32_t>(death_bits), -1);
    tp_finish_death(ctx, moby);
}

void ravazi_trooper_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < tf::kSize) return;
    // 2.
    TargetPick tgt;
    // The search uses the range stored on the tick before, because kRange is only written further
    // down.
    creature_find_target(tgt, ctx, m, tp_f(t, m, tf::kRange), {}, 0, 0);
    const TpVec start = tp_pos(t, m);
    // 3.
    pvar_ensure_write_f32(ctx, th::w(2.5f), m, tf::kHeadManip);
    // 4.
    if (tp_b(t, m, tf::kMissionWait) == 1) {
        // While the wait byte is 1 nothing else of the tick runs. Once the mission is done the
        // trooper is taken out of the grid and parked, and the byte stays set.
        if (!tp_mission_done(ctx, m)) return;
        t[m].kept_in_grid = 0;
        t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kSimple | moby_flag::kNoAnimAdvance);
        return;
    }
    // 5.
    constexpr uint16_t kParkFlags = moby_flag::kSimple | moby_flag::kNoAnimAdvance;
    // Flow mode 2 sets the parking flags on every trooper that gets this far. In other modes they
    // are taken off again, except in kParked, which needs them.
    if (ctx.game.flow_mode == 2) t[m].flags = static_cast<uint16_t>(t[m].flags | kParkFlags);
    else if (t[m].state != ts::kParked) t[m].flags = static_cast<uint16_t>(t[m].flags & ~kParkFlags);
    // 6.
    const auto outside = [](float v) { return !(v >= 2.0f && v <= 1021.0f); };
    if (outside(start[0]) || outside(start[1]) || outside(start[2]) ||
        (tp_i(t, m, tf::kLevelPath) == -1 && t[m].state != ts::kDying)) {
        tp_despawn(ctx, m, "out of the map bounds or without a path");
        return;
    }
    // 7.
    if (tp_i(t, m, tf::kAlertRequest) != 0) {
        // The request is used up once and becomes a timer of 240 scaled frames. While the timer is
        // 2 or more the range is 5 longer than kSight.
        tp_seti(t, m, tf::kAlertRequest, 0);
        pvar_write_u16(t, m, tf::kAlertTimer, wrapping_cast<uint16_t>(tp_frames(ctx, 240)));
    }
    float range = tp_f(t, m, tf::kSight);
    const uint16_t alert = pvar_read_u16(t, m, tf::kAlertTimer);
    if (alert >= 2) {
        pvar_write_u16(t, m, tf::kAlertTimer, static_cast<uint16_t>(alert - 1));
        range = range + 5.0f;
    } else {
        pvar_write_u16(t, m, tf::kAlertTimer, 0);
    }
    // Written before the hit and state steps, so the states of this tick already work with the new
    // range.
    tp_setf(t, m, tf::kRange, range);
    // 8 to 10.
    tp_take_hit(ctx, m);
    // 11.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, tf::kFlash);
    const uint8_t lock = tp_b(t, m, tf::kTurnLock);
    if (lock != 0) pvar_write_u8(t, m, tf::kTurnLock, static_cast<uint8_t>(lock - 1));
    // 12.
    const TpVec target = th::vec(tgt.position);
    const float s = creature_host::flat_gap(start, target);
    // This relies on kMelee coming after the other standing states in numeric order. The yaw
    // written here is clamped in tp_aim_head_and_body.
    if (t[m].state <= ts::kMelee && (s < 24.0f || t[m].always_active != 0) && s < tp_f(t, m, tf::kRange)) {
        // With both at the same spot there is no direction, so the body is set straight.
        const bool same = start[0] == target[0] && start[1] == target[1];
        tp_setf(t, m, tf::kBodyYaw, same ? 0.0f : tp_wrap(host::atan2_f32(target[1] - start[1], target[0] - start[0]) -
                                                          tp_heading(t, m)));
    }
    tp_aim_head_and_body(ctx, m, s);
    // 13.
    if (!tp_dispatch(ctx, m, s, tgt)) return;
    // A state may have removed the moby although its dispatch returned true; riding and gravity
    // must not touch it then.
    if (t[m].state >= 253) return;
    // 14.
    if (t[m].always_active != 0 && creature_host::gap3(tp_pos(t, m), th::vec(ctx.hero.position)) < 36.0f) moby_ground_band(ctx, m);
    // 15 to 17.
    tp_ride(ctx, m);
    // Gravity follows the ride, so the feet are set on the ground at the carried place, and the
    // fall check then sees the final height of the tick.
    tp_gravity(ctx, m);
    tp_fall_check(ctx, m);
}

}  // namespace qz::game
