// The dodiv brawler's tick: the item lock and the alert, its hits, the
// target it tracks, its scale and head, the strike readiness, the states,
// gravity and its shadow; the knock-away, the fall and the explosion.
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dbp = dodiv_brawler_pvar;
namespace dbs = dodiv_brawler_state;
namespace dbh = creature_host;
using DbVec = dbh::Vec4;

// The angle constants hold radians although some are named for degrees: kDbFifty, kDbFortyFive and
// kDbTwenty are 50, 45 and 20 degrees, and kDbTurnStep is 6 degrees.
constexpr float kDbPi = 3.1415927f;
constexpr float kDbTwoPi = 6.2831855f;
constexpr float kDbHalfPi = 1.5707964f;
constexpr float kDbSixtieth = 0.016666668f;
constexpr float kDbTurnStep = 0.10471976f;
constexpr float kDbFifty = 0.8726646f;
constexpr float kDbFortyFive = 0.7853982f;
constexpr float kDbTwenty = 0.34906584f;
constexpr float kDbLimit = 3.4028235e38f;
constexpr uint16_t kDbCurtainClass = 794;
constexpr uint16_t kDbSmallTargetClass = 857;
constexpr uint32_t kDbHitBits = 0xB30000u;

DbVec db_pos(const MobyArray& t, uint64_t m) { return dbh::vec(t[m].position); }
float db_heading(const MobyArray& t, uint64_t m) { return dbh::f(t[m].rotation.z); }
float db_f(const MobyArray& t, uint64_t m, uint64_t at) { return dbh::pvar_f32(t, m, at); }
void db_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { dbh::set_pvar_f32(t, m, at, v); }
uint32_t db_u(const MobyArray& t, uint64_t m, uint64_t at) { return pvar_read_u32(t, m, at); }
int32_t db_frames(const ServicesContext& ctx, int32_t n) { return dbh::scaled_frames(ctx, n); }
uint32_t db_frames_u(const ServicesContext& ctx, int32_t n) { return wrapping_cast<uint32_t>(db_frames(ctx, n)); }
bool db_ended(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
uint8_t db_seq(const MobyArray& t, uint64_t m) { return t[m].anim.target_sequence; }
float db_abs(float x) { return dbh::abs_by_compare(x); }
// NaN is the one value that differs from itself, so it passes through unchanged. Infinities and
// other overlarge values become the largest finite float of the same sign.
float db_max_finite(float x) {
    if (x != x) return x;
    if (x > kDbLimit) return kDbLimit;
    if (x < -kDbLimit) return -kDbLimit;
    return x;
}

// |a - b| folded into 0..pi.
float db_fold(float a, float b) {
    // The fold assumes both angles lie within one turn of each other. Headings of 3.0 and -3.0
    // differ by 6.0, which folds to about 0.283, the short way round.
    float e = db_abs(a - b);
    if (e >= kDbPi) e = kDbTwoPi - e;
    return e;
}

// Works in both directions and lands exactly on the goal once it is within one step, so the value
// cannot swing around it. The step must not be negative.
float db_toward(float value, float goal, float step) {
    const float d = goal - value;
    if (db_abs(d) <= step) return goal;
    return d > 0.0f ? value + step : value - step;
}

// The damped turn keeps its rate in the kTurn pvar, which db_swing uses as well. db_approach reads
// that rate to choose a turning or a standing sequence, so the pvar must stay shared.
void db_turn(ServicesContext& ctx, uint64_t m, float goal, float gain) {
    moby_turn_damped(ctx, m, goal, gain, 0.3f, kDbTurnStep, dbp::kTurn);
}

// A random float in lo..hi times the frame factor (console product), truncated.
uint32_t db_random_wait(ServicesContext& ctx, float lo, float hi) {
    const Ps2Float r = ps2_rand_float(ctx.seed, dbh::w(lo), dbh::w(hi));
    // The product is taken in console arithmetic before the conversion to a host float, and the
    // cast drops the fraction. A draw of 200.7 at a frame factor of 1.0 gives 200.
    const Ps2Float scaled = formats::ps2_mul(ctx.game.frame_time_factor, r);
    return wrapping_cast<uint32_t>(saturating_cast<int32_t>(db_max_finite(scaled.to_host())));
}

// The target moby named by 352, when that index is a moby.
std::optional<uint64_t> db_target_moby(const MobyArray& t, uint64_t m) {
    // The pvar holds the row plus one so that 0 can mean no target. A row past the end of the
    // table is treated the same way, which lets callers index the result directly.
    const uint32_t k = db_u(t, m, dbp::kTargetIndex);
    if (k == 0 || uint64_t{k} - 1 >= t.size()) return std::nullopt;
    return uint64_t{k} - 1;
}
bool db_target_is_small(const ServicesContext& ctx, uint64_t m) {
    const auto k = db_target_moby(ctx.table, m);
    return k && ctx.table[*k].class_id == kDbSmallTargetClass;
}
// Gives the target's live position from the table, not the copy stored by the last search. Without
// a valid target moby it falls back to the hero's position, so callers get a point in either case.
DbVec db_target_point(const ServicesContext& ctx, uint64_t m) {
    const auto k = db_target_moby(ctx.table, m);
    return k ? db_pos(ctx.table, *k) : dbh::vec(ctx.hero.position);
}
DbVec db_home(const MobyArray& t, uint64_t m) { return dbh::pvar_vec(t, m, dbp::kHome); }
// The result is in distance per tick, the same unit as kSpeedLimit. A top speed of 6.0 gives 0.1.
float db_vmax(const MobyArray& t, uint64_t m) { return db_f(t, m, dbp::kTopSpeed) * kDbSixtieth; }

void db_wake_group(ServicesContext& ctx, uint64_t m) { moby_group_wake(ctx, m); }

// A hit of whatever kind and at whatever distance makes the segment count as closed.
// db_path_blocked is more lenient.
bool db_segment_clear(ServicesContext& ctx, uint64_t m, const DbVec& a, const DbVec& b, uint32_t flags) {
    return collision_segment_query(ctx, dbh::words(a), dbh::words(b), flags, 1, m).kind == kHitNone;
}

bool db_in_box(const DbVec& p) {
    // The comparison is written as a negated range so that a NaN coordinate also fails. Both
    // bounds, 2.0 and 1021.0, count as inside.
    for (uint64_t k = 0; k < 3; ++k)
        if (!(qz::at(p, k) >= 2.0f && qz::at(p, k) <= 1021.0f)) return false;
    return true;
}

bool db_hero_on_small_platform(const ServicesContext& ctx) {
    const HeroRecord& h = ctx.hero;
    // The row is checked against the table before its class is read, since the hero record can
    // name a row without a hit behind it.
    if (h.ground_hit_kind == 0 || h.ground_hit_moby >= ctx.table.size()) return false;
    const uint16_t c = ctx.table[h.ground_hit_moby].class_id;
    return c >= 500 && c <= 540;
}

// Step 9: the target can be struck from here.
bool db_ready(ServicesContext& ctx, uint64_t m) {
    // Both ends are raised by 1.0 so that the line runs above the floor. The distance and box
    // tests come before the collision query, which therefore runs just for near points inside the
    // box.
    const DbVec p = db_pos(ctx.table, m), t = db_target_point(ctx, m);
    const DbVec a{p[0], p[1], p[2] + 1.0f, p[3]}, b{t[0], t[1], t[2] + 1.0f, t[3]};
    if (!(dbh::gap3(a, b) < 15.0f) || !db_in_box(a) || !db_in_box(b)) return false;
    if (!db_segment_clear(ctx, m, a, b, 2)) return false;
    // The height difference must stay under 1.0, unless the hero stands on a moby of class 500 to
    // 540. There a target 2.5 higher can still be ready.
    return db_abs(t[2] - p[2]) < 1.0f || db_hero_on_small_platform(ctx);
}

// ---- The target ------------------------------------------------------------------

void db_store_pick(MobyArray& t, uint64_t m, const TargetPick& pick) {
    // The pick fills four consecutive vec4 slots, 16 bytes apart. The first, the position, is what
    // db_target_near_home and db_facing_state read back later.
    pvar_write_vec4(t, m, dbp::kTarget, pick.position);
    pvar_write_vec4(t, m, dbp::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, m, dbp::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, m, dbp::kTarget + 48, pick.aim_point_alt);
    // Stored as the row plus one, matching db_target_moby; a search that found nothing stores 0.
    pvar_write_u32(t, m, dbp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, m, dbp::kTargetStatus, pick.mode);
}

void db_find(ServicesContext& ctx, uint64_t m, float range, bool area) {
    const int32_t region = dbh::pvar_i32(ctx.table, m, dbp::kArea);
    // The area limit applies when the caller asks for it and the region pvar names a valid region.
    // Otherwise the search gets 0 as its area switch and is bounded by the range.
    const bool on = area && region_index_valid(ctx.game, region);
    TargetPick pick;
    creature_find_target(pick, ctx, m, range, {}, on ? 1u : 0u, region);
    db_store_pick(ctx.table, m, pick);
}

// Home to the stored target within the range on the ground and 3.0 in height.
bool db_target_near_home(const MobyArray& t, uint64_t m, float range) {
    const DbVec home = db_home(t, m), target = dbh::pvar_vec(t, m, dbp::kTarget);
    // The ground distance is measured from home, but the height from the brawler's current z. A
    // brawler standing 4.0 below its target fails the test even when the target is right above its
    // home.
    return dbh::flat_gap(home, target) <= range && db_abs(dbh::f(t[m].position.z) - target[2]) <= 3.0f;
}

bool db_hero_touches(const ServicesContext& ctx, uint64_t m) {
    const HeroRecord& h = ctx.hero;
    return (h.collision_hit_kind == kHitMoby && h.collision_hit_moby == m) ||
           (h.wall_hit_kind == kHitMoby && h.wall_hit_moby == m);
}

// Refreshes the stored target and then decides whether the brawler gives up. It may change the
// state, and the update's switch then runs the new state in the same tick.
void db_track(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[m].state;
    if (dbh::pvar_i32(t, m, dbp::kAlert) != 0) {
        const float range = 36.0f;
        db_setf(t, m, dbp::kRange, range);
        // While alerted the search comes first and ignores the area, so the distance test below
        // judges the target found in this tick.
        db_find(ctx, m, range, false);
        if (!db_target_near_home(t, m, range)) pvar_write_u32(t, m, dbp::kTargetStatus, kNoTarget);
    } else {
        float range = 30.0f;
        if (state == dbs::kDormant) {
            // A dormant brawler has a range of 0 until the hero bumps into it, which opens it to
            // 6.0. A hero standing 5.0 away is therefore ignored without contact.
            range = db_hero_touches(ctx, m) ? 6.0f : 0.0f;
            if (hero_body_override(ctx) == 1) db_wake_group(ctx, m);
        }
        db_setf(t, m, dbp::kRange, range);
        // Here the test uses the position stored by an earlier search. When it fails, the search
        // still runs to refresh that position and just the status is overwritten, so a target that
        // comes close enough can pass on the next tick.
        if (db_target_near_home(t, m, range)) {
            db_find(ctx, m, range, true);
        } else {
            db_find(ctx, m, range, false);
            pvar_write_u32(t, m, dbp::kTargetStatus, kNoTarget);
        }
    }
    if (state == dbs::kDormant) {
        pvar_write_u32(t, m, dbp::kGiveUp, 0);
    } else if (db_u(t, m, dbp::kTargetStatus) == kNoTarget) {
        // Counts consecutive ticks without a target; finding one resets it to 0. The limit is in
        // plain ticks, not frame-scaled, so giving up begins with the 301st.
        const uint32_t n = db_u(t, m, dbp::kGiveUp) + 1;
        pvar_write_u32(t, m, dbp::kGiveUp, n);
        if (n > 300) {
            // Farther than 1.0 from home the brawler walks back first. At home it goes dormant,
            // except while the body override is 1, when it stays in its present state.
            if (dbh::gap3(db_pos(t, m), db_home(t, m)) > 1.0f) {
                t[m].state = dbs::kReturning;
                play_anim_if_new_scaled(ctx, m, 4, 12);
            } else if (hero_body_override(ctx) != 1) {
                t[m].state = dbs::kDormant;
                play_anim_if_new_scaled(ctx, m, 0, 20);
            }
        }
    } else {
        pvar_write_u32(t, m, dbp::kGiveUp, 0);
    }
    // With no target moby found, the index falls back to the hero's row plus one. If the hero has
    // no row either it stays 0, and db_target_point uses the hero record's position.
    if (db_u(t, m, dbp::kTargetIndex) == 0)
        pvar_write_u32(t, m, dbp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// ---- Movement --------------------------------------------------------------------

bool db_path_blocked(ServicesContext& ctx, uint64_t m, const DbVec& a, const DbVec& b) {
    const CollisionResult r = collision_segment_query(ctx, dbh::words(a), dbh::words(b), 2, 1, m);
    if (r.kind == kHitNone) return false;
    // A hit on the curtain class counts as an open path. Other hits block just when they lie less
    // than 3.0 from the start, so a wall 5.0 ahead does not stop the brawler yet.
    if (r.kind == kHitMoby && r.moby_index < ctx.table.size() && ctx.table[r.moby_index].class_id == kDbCurtainClass)
        return false;
    return dbh::gap3(dbh::vec(r.point), a) < 3.0f;
}

bool db_blocked_to_target(ServicesContext& ctx, uint64_t m, const DbVec& target) {
    const DbVec p = db_pos(ctx.table, m);
    return db_path_blocked(ctx, m, {p[0], p[1], p[2] + 1.0f, p[3]}, {target[0], target[1], target[2] + 1.0f, target[3]});
}

uint32_t db_walk_along(ServicesContext& ctx, uint64_t m, float angle) {
    // The angle becomes a goal vector of length 2.0 on the ground plane. The movement reported in
    // `made` is dropped; db_approach measures its progress from the row's positions instead.
    const std::array<float, 4> goal{2.0f * host::cos_f32(angle), 2.0f * host::sin_f32(angle), 0.0f, 0.0f};
    std::array<float, 4> made{};
    return creature_walk_step(ctx, m, dbp::kWalker, 1.0f, goal, made);
}

// Sets the wait that db_blocked counts down. db_approach goes on after this call, so its later
// steps have to check the state again.
void db_go_blocked(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = dbs::kBlocked;
    pvar_write_u32(ctx.table, m, dbp::kTimer, db_frames_u(ctx, 60));
    play_anim_if_new_scaled(ctx, m, 1, 7);
}

// The facing of the approach: the error to the target and the limit's cap.
float db_facing(ServicesContext& ctx, uint64_t m, const DbVec& target) {
    MobyArray& t = ctx.table;
    const DbVec p = db_pos(t, m);
    const float theta = creature_angle_to(p[0], p[1], target[0], target[1]);
    const float e = db_fold(theta, db_heading(t, m));
    const float vmax = db_vmax(t, m);
    // Beyond 50 degrees off, the speed limit is cut to a quarter of the top: with a top of 0.08
    // per tick it drops to 0.02. The pvar itself changes, so a caller's earlier copy of the limit
    // is stale after this call.
    if (e > kDbFifty && db_f(t, m, dbp::kSpeedLimit) > vmax * 0.25f) db_setf(t, m, dbp::kSpeedLimit, vmax * 0.25f);
    return e;
}

// The group members' bearings from the target that bound this brawler's gap.
std::vector<float> db_member_bearings(const ServicesContext& ctx, uint64_t m, const DbVec& target) {
    std::vector<float> out;
    const MobyArray& t = ctx.table;
    const uint8_t g = t[m].group;
    const auto& groups = ctx.game.groups.groups;
    // Without a usable group the list stays empty, and the spread then leaves the brawler's own
    // bearing unchanged.
    if ((g & 0x80u) != 0 || g >= groups.size() || !qz::at(groups, g) || qz::at(groups, g)->empty()) return out;
    const float r = dbh::gap3(db_pos(t, m), target);
    for (const uint16_t entry : *qz::at(groups, g)) {
        // The low 15 bits of an entry are the table row; the top bit is masked off before the
        // range check.
        const uint64_t k = entry & 0x7fffu;
        if (k >= t.size()) continue;
        const DbVec q = db_pos(t, k);
        // Members in the approach state count wherever they are, others when they are closer to
        // the target than this brawler. Its own row is not skipped, but its bearing differs from
        // phi by 0, and the spread ignores a difference of 0.
        if (t[k].state == dbs::kApproach || dbh::gap3(q, target) < r)
            out.push_back(creature_angle_to(target[0], target[1], q[0], q[1]));
    }
    return out;
}

// Sets the speed limit, turns toward the target, steps to a free place on a ring around it,
// detects being stuck and lastly decides on returning or striking. The limit must be stored before
// db_facing runs, because that call may cut it.
void db_approach(ServicesContext& ctx, uint64_t m, bool ready) {
    MobyArray& t = ctx.table;
    const DbVec target = db_target_point(ctx, m);
    const DbVec p0 = db_pos(t, m);
    const float d = dbh::gap3(p0, target);
    const float vmax = db_vmax(t, m);
    const bool small = db_target_is_small(ctx, m);
    // The radius of the ring the brawler holds around its target. It lies 0.45 inside
    // dodiv_brawler_strike_distance for both target sizes, so a brawler on the ring is close
    // enough to strike.
    const float s = small ? 2.0f : 3.57f;
    const bool stuck = db_u(t, m, dbp::kStuck) != 0;
    float limit = db_f(t, m, dbp::kSpeedLimit);
    // Inside the ring the limit eases toward 30 percent of the top speed, outside it toward the
    // full top speed in smaller steps.
    limit = d <= s ? db_toward(limit, vmax * 0.3f, 0.005555556f) : db_toward(limit, vmax, 0.0022222225f);
    // This braking adds to the easing above. With d at 3.5, a ready target and both limit and top
    // at 0.1, the limit goes to 0.0944 and then to 0.0861 in one tick. When stuck outside the
    // ring, the braking step is larger than the speeding-up step, so the limit still falls.
    if (ready && db_abs(d - s) < 0.35f) limit = db_toward(limit, 0.0f, 0.008333335f);
    else if (stuck) limit = db_toward(limit, 0.0f, 0.002777778f);
    db_setf(t, m, dbp::kSpeedLimit, limit);
    const float e = db_facing(ctx, m, target);
    // A stuck brawler keeps its heading unless it is more than 45 degrees off the target.
    if (e > kDbFortyFive || !stuck) db_turn(ctx, m, creature_angle_to(p0[0], p0[1], target[0], target[1]), 0.02f);

    const std::vector<float> others = db_member_bearings(ctx, m, target);
    const float phi = dodiv_brawler_spread_bearing(creature_angle_to(target[0], target[1], p0[0], p0[1]), others);

    // Under this override the brawler does not walk. It plays sequence 3 while its turn rate
    // exceeds about a twelfth of a degree per tick, and sequence 1 otherwise.
    if (hero_body_override(ctx) == 1) {
        play_anim_if_new_scaled(ctx, m, db_abs(db_f(t, m, dbp::kTurn)) > 0.0014544411f ? 3 : 1, 7);
    } else {
        // The goal is a point on the ring at the spread bearing. For a target at (10, 10), a
        // radius of 3.57 and a bearing of 0 it is (13.57, 10).
        const float gx = target[0] + s * host::cos_f32(phi), gy = target[1] + s * host::sin_f32(phi);
        const float psi = creature_angle_to(p0[0], p0[1], gx, gy);
        if (db_blocked_to_target(ctx, m, target)) db_go_blocked(ctx, m);
        const Ps2Float heading = t[m].rotation.z;
        // The row carries the walk direction as its heading just for the step. Restoring the old
        // value lets the brawler sidestep around the target while it keeps facing it; without
        // that, each step would undo the damped turn.
        t[m].rotation.z = dbh::w(psi);
        const uint32_t bits = db_walk_along(ctx, m, psi);
        t[m].rotation.z = heading;
        const DbVec p1 = db_pos(t, m);
        const float lim = db_f(t, m, dbp::kSpeedLimit);
        if ((bits & (walk_bits::kCorrected | walk_bits::kBlocked)) == 0) {
            pvar_write_u32(t, m, dbp::kStuck, 0);
        } else {
            // A corrected or blocked step counts as stuck when it covered less than a quarter of
            // the limit. With a limit of 0.08, moving 0.01 sets the flag and moving 0.03 clears
            // it.
            pvar_write_u32(t, m, dbp::kStuck, dbh::flat_gap(p1, p0) < lim * 0.25f ? 1u : 0u);
            // The slower stall check runs on every seventh frame and when no wait is pending. If
            // the brawler has moved less than one tick's limit since the last sample while facing
            // the target, it is blocked; otherwise a standing sequence goes back to walking. The
            // sample is renewed after the comparison, so it spans the whole interval.
            if (ctx.frame % 7 == 0 && db_u(t, m, dbp::kTimer) == 0) {
                if (e <= kDbFortyFive && lim > dbh::flat_gap(dbh::pvar_vec(t, m, dbp::kSample), p1)) db_go_blocked(ctx, m);
                else if (db_seq(t, m) == 1) play_anim_scaled_b(ctx, m, 3, 7);
                pvar_write_vec4(t, m, dbp::kSample, t[m].position);
            }
        }
        // db_go_blocked may have changed the state above. Counting down here regardless would eat
        // into the wait meant for db_blocked.
        if (t[m].state == dbs::kApproach) {
            const uint32_t r = pvar_countdown_u32(t, m, dbp::kTimer);
            if (r != 0 && db_f(t, m, dbp::kSpeedLimit) > 0.0f && db_u(t, m, dbp::kStuck) == 0 && db_seq(t, m) == 1)
                play_anim_scaled_b(ctx, m, 3, 7);
        }
    }
    t[m].anim.speed = dbh::w(1.2f);
    // Returning takes precedence over striking, and both may replace a blocked state set earlier
    // in this tick.
    if (dodiv_brawler_should_return(ctx, m)) {
        t[m].state = dbs::kReturning;
        play_anim_scaled_b(ctx, m, 4, 12);
    } else if (dbh::flat_gap(db_pos(t, m), target) < dodiv_brawler_strike_distance(ctx, m) && ready && e < kDbTwenty &&
               ctx.hero.damage_immunity < db_frames(ctx, 10)) {
        dodiv_brawler_start_swing(ctx, m, 7);
    }
}

// The punch of frames 4 to 7 from the fist of the swing.
void db_punch(ServicesContext& ctx, uint64_t m, uint8_t seq) {
    MobyArray& t = ctx.table;
    const float h = db_heading(t, m);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    // The direction is the heading as a unit vector with 1.0 upward, and the marker in w tells the
    // receiver to scale its push by these components. db_stagger reads the same marker on hits the
    // brawler takes.
    hit.direction = {dbh::w(host::cos_f32(h)), dbh::w(host::sin_f32(h)), dbh::w(1.0f),
                     Ps2Float::from_bits(kPlanarPushMarker)};
    hit.hit_kind = 0x00010001;
    hit.strength = dbh::w(3.1f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(t[m].class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;
    // Sequence 6 strikes with joint 0 and sequence 7 with joint 1.
    const HostVec4 fist = moby_joint_world(ctx, m, seq == 6 ? 0 : 1);
    const DbVec f{fist[0], fist[1], fist[2], fist[3]};
    const DbVec f_up{f[0], f[1], f[2] + 0.5f, f[3]};
    // Two queries of radius 0.75 cover the fist and the space 0.5 above it. The ray that follows
    // runs from near the feet to the upper point, so something standing between body and fist is
    // reached too.
    collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, dbh::w(0.75f), dbh::words(f), 0, 1, m, hit);
    collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, dbh::w(0.75f), dbh::words(f_up), 0, 1, m,
                            hit);
    const DbVec p = db_pos(t, m);
    collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, dbh::point(p[0], p[1], p[2] + 0.25f, p[3]),
                       dbh::words(f_up), 9, 1, m, hit);
}

void db_swing(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float frame = moby_anim_frame(ctx, m);
    const DbVec p = db_pos(t, m), target = db_target_point(ctx, m);
    moby_turn_damped(ctx, m, creature_angle_to(p[0], p[1], target[0], target[1]), 0.03f, 0.3f, kDbTurnStep,
                     dbp::kTurn);
    const uint8_t seq = db_seq(t, m);
    // db_blocked calls this as well while other sequences play; then just the turn above takes
    // effect.
    if (seq != 6 && seq != 7) return;
    // The punch is repeated on each tick inside the frame window. The end of the sequence is
    // looked at outside the window, where the brawler either heads home or approaches again.
    if (frame >= 4.0f && frame <= 7.0f) {
        db_punch(ctx, m, seq);
    } else if (db_ended(t, m)) {
        if (dodiv_brawler_should_return(ctx, m)) {
            t[m].state = dbs::kReturning;
            play_anim_scaled_b(ctx, m, 4, 12);
        } else {
            dodiv_brawler_enter_approach(ctx, m);
            play_anim_if_new_scaled(ctx, m, 3, 7);
        }
    }
}

// ---- The states ------------------------------------------------------------------

bool db_linked_gone(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const int32_t k = dbh::pvar_i32(t, m, dbp::kLinked);
    // A negative link means there is none, and a row past the table is ignored, so neither wakes
    // the brawler.
    if (k < 0 || uint64_t(k) >= t.size()) return false;
    const MobyRecord& l = t[uint64_t(k)];
    // The linked moby counts as gone in state 253 or 254, or when its spawn id is in the key set
    // of the current level.
    if (l.state == 253 || l.state == 254) return true;
    return l.spawn_id >= 0 &&
           key_set_find(ctx.game, wrapping_cast<int32_t>(ctx.game.current_level), l.spawn_id) != 0;
}

// False when the brawler left the game.
bool db_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A false result means the row was despawned, so the update must return without touching it
    // again.
    if (db_u(t, m, dbp::kLeaveBody1) != 0 && hero_body_override(ctx) == 1) {
        despawn_moby(ctx, m);
        return false;
    }
    db_setf(t, m, 48, 0.5f);
    pvar_write_u16(t, m, 36, 5);
    pvar_write_u8(t, m, dbp::kArmour, 3);
    db_setf(t, m, dbp::kHealth, 5.0f);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u8(t, m, 88, 10);
    pvar_write_u8(t, m, 90, 16);
    t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected | moby_flag::kTakesHits);
    const DbVec p = db_pos(t, m);
    // The fourth component of home holds the starting heading. db_dormant reads it at offset 12 to
    // turn back, and the height at offset 8 is the reference for falling.
    dbh::set_pvar_vec(t, m, dbp::kHome, {p[0], p[1], p[2], db_heading(t, m)});
    pvar_write_u32(t, m, dbp::kWalker, 819);
    db_setf(t, m, 212, 0.8f);
    db_setf(t, m, 216, 2.0f);
    db_setf(t, m, 220, 0.5f);
    for (const uint64_t at : {224u, 228u, 232u}) db_setf(t, m, at, 0.0f);
    db_setf(t, m, 236, 0.3f);
    db_setf(t, m, 240, 0.3f);
    db_setf(t, m, 248, 1.57f);
    db_setf(t, m, 252, 0.1f);
    db_setf(t, m, dbp::kSpeedLimit, db_vmax(t, m));
    const int32_t link = dbh::pvar_i32(t, m, dbp::kLinked);
    if (link != -1) {
        // A link that is already void is cleared before the first dormant tick, since
        // db_linked_gone would otherwise wake the brawler at once. A spawn id in the key set is
        // cleared just when its group state is also 255; else the link stays and does wake it.
        bool clear = link < 0 || uint64_t(link) >= t.size();
        if (!clear) {
            const MobyRecord& l = t[uint64_t(link)];
            clear = l.state == 253 || l.state == 254 ||
                    (l.spawn_id >= 0 &&
                     key_set_find(ctx.game, wrapping_cast<int32_t>(ctx.game.current_level), l.spawn_id) != 0 &&
                     group_state_lookup(ctx, ctx.game.current_level, l.respawn_group) == 255);
        }
        if (clear) pvar_write_u32(t, m, dbp::kLinked, 0xFFFFFFFFu);
    }
    t[m].state = dbs::kDormant;
    if (db_seq(t, m) != 0) moby_play_anim(ctx, m, 0, 0, 0);
    db_setf(t, m, dbp::kRange, 30.0f);
    return true;
}

void db_wake(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = dbs::kWaking;
    pvar_write_u32(ctx.table, m, dbp::kTimer, db_frames_u(ctx, 1));
    db_wake_group(ctx, m);
}

void db_dormant(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // While dormant the brawler turns back to its starting heading.
    db_turn(ctx, m, db_f(t, m, dbp::kHome + 12), 0.02f);
    if (db_linked_gone(ctx, m)) db_wake(ctx, m);
    // A target or a set wake flag wakes it, besides the linked moby being gone.
    if (!(db_u(t, m, dbp::kTargetStatus) == kNoTarget && db_u(t, m, dbp::kWakeFlag) == 0)) db_wake(ctx, m);
}

void db_waking(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (db_seq(t, m) == 0) {
        // After db_wake the timer is already running and the wake sequence soon starts. When the
        // item lock set the state directly the timer may be 0, and a random wait of up to 20
        // frames is drawn. A draw that truncates to 0 is repeated on the next tick.
        if (db_u(t, m, dbp::kTimer) == 0) {
            pvar_write_u32(t, m, dbp::kTimer, db_random_wait(ctx, 0.0f, 20.0f));
        } else if (pvar_countdown_u32(t, m, dbp::kTimer) != 0) {
            play_anim_if_new_scaled(ctx, m, db_u(t, m, dbp::kWakeFlag) == 0 ? 2 : 1, 10);
        }
    } else if (db_ended(t, m)) {
        // The choice depends on the ground distance to the hero, not to the stored target. From
        // 30.0 on, the brawler stands and faces instead of approaching.
        if (dbh::flat_gap(db_pos(t, m), dbh::vec(ctx.hero.position)) < 30.0f) {
            dodiv_brawler_start_approach(ctx, m);
        } else {
            t[m].state = dbs::kFacing;
            play_anim_if_new_scaled(ctx, m, 1, 10);
        }
    }
}

void db_facing_state(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DbVec p = db_pos(t, m), target = dbh::pvar_vec(t, m, dbp::kTarget);
    db_turn(ctx, m, creature_angle_to(p[0], p[1], target[0], target[1]), 0.02f);
    // The turn toward the last stored position goes on without a target; a target is needed to
    // leave this state. The random pause then keeps several brawlers from setting off together.
    if (db_u(t, m, dbp::kTargetStatus) == kNoTarget) return;
    t[m].state = dbs::kPause;
    const float longest = static_cast<float>(db_u(t, m, dbp::kLongestPause));
    const float r = ps2_rand_float(ctx.seed, dbh::w(0.0f), dbh::w(longest)).to_host();
    pvar_write_u32(t, m, dbp::kTimer, wrapping_cast<uint32_t>(saturating_cast<int32_t>(db_max_finite(r))));
}

void db_blocked(ServicesContext& ctx, uint64_t m, bool ready) {
    MobyArray& t = ctx.table;
    const DbVec target = db_target_point(ctx, m);
    const float e = db_facing(ctx, m, target);
    // While the wait runs, the path is tested again just when the target is more than 45 degrees
    // off. Once the timer is 0 it is tested on every tick until it is clear.
    bool recheck = db_u(t, m, dbp::kTimer) == 0;
    if (!recheck) {
        pvar_write_u32(t, m, dbp::kTimer, db_u(t, m, dbp::kTimer) - 1);
        recheck = db_u(t, m, dbp::kTimer) == 0 || e > kDbFortyFive;
    }
    if (recheck && !db_blocked_to_target(ctx, m, target)) {
        dodiv_brawler_enter_approach(ctx, m);
        // The approach's stall check needs a timer of 0, so these 15 frames let the brawler start
        // moving before it can be judged blocked again.
        pvar_write_u32(t, m, dbp::kTimer, db_frames_u(ctx, 15));
    }
    if (dodiv_brawler_should_return(ctx, m)) {
        t[m].state = dbs::kReturning;
        play_anim_scaled_b(ctx, m, 4, 12);
    } else if (dbh::flat_gap(db_pos(t, m), target) < dodiv_brawler_strike_distance(ctx, m) &&
               ctx.hero.damage_immunity < db_frames(ctx, 10) && ready && e < kDbFortyFive) {
        dodiv_brawler_start_swing(ctx, m, 7);
    }
    db_swing(ctx, m);
}

void db_returning(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float vmax = db_vmax(t, m);
    db_setf(t, m, dbp::kSpeedLimit, db_toward(db_f(t, m, dbp::kSpeedLimit), vmax, 0.001388889f));
    const DbVec home = db_home(t, m);
    const DbVec p = db_pos(t, m);
    const float a = creature_angle_to(p[0], p[1], home[0], home[1]);
    db_turn(ctx, m, a, 0.02f);
    if (db_fold(a, db_heading(t, m)) > kDbFifty && db_f(t, m, dbp::kSpeedLimit) > vmax * 0.25f)
        db_setf(t, m, dbp::kSpeedLimit, vmax * 0.25f);
    // The step follows the current heading, not the straight line home, so the path curves while
    // the turn is still under way. That is why the limit is cut when the heading is far off.
    db_walk_along(ctx, m, db_heading(t, m));
    if (dbh::gap3(db_pos(t, m), home) < 1.0f) {
        t[m].state = dbs::kFacing;
        play_anim_if_new_scaled(ctx, m, 1, 20);
    } else if (db_u(t, m, dbp::kTargetStatus) != kNoTarget) {
        dodiv_brawler_enter_approach(ctx, m);
        play_anim_if_new_scaled(ctx, m, 3, 7);
    }
}

// ---- Hits, the knock-away and the fall ---------------------------------------------

DbVec db_unit(const DbVec& v) {
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of dividing by zero, so the dot product in db_behind_wall
    // becomes 0 and the surface does not count as a wall.
    if (l == 0.0f) return {};
    return {v[0] / l, v[1] / l, v[2] / l, 0.0f};
}

// A hit through a wall facing the attack does nothing.
bool db_behind_wall(ServicesContext& ctx, uint64_t m, const DbVec& from, const DbVec& to) {
    const CollisionResult r = collision_segment_query(ctx, dbh::words(from), dbh::words(to), 0x12, 1, m);
    if (r.kind == kHitNone) return false;
    const DbVec u = db_unit({to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0f});
    const DbVec n = db_unit(dbh::vec(r.normal));
    // The surface stops the hit when its normal lies within 60 degrees of the line of attack, on
    // either side. A wall met head-on gives 1.0; a floor skimmed by a level attack gives 0.
    return db_abs(u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) > 0.5f;
}

void db_stagger(ServicesContext& ctx, uint64_t m, uint8_t reaction, const DamageRecord& rec) {
    MobyArray& t = ctx.table;
    t[m].state = dbs::kKnocked;
    pvar_write_u16(t, m, dbp::kImmunity, wrapping_cast<uint16_t>(db_frames(ctx, 60)));
    const float g = 0.0083333338f;
    db_setf(t, m, dbp::kGravity, g);
    float h = 1.0f;
    if (reaction == 4 || reaction == 5) {
        h = hero_body_override(ctx) == 1 ? 2.0f : 6.0f;
        db_setf(t, m, 192, 3.5f);
        db_setf(t, m, 196, 7.0f);
    } else {
        db_setf(t, m, 192, 8.0f);
        db_setf(t, m, 196, 10.0f);
    }
    const float root = host::sqrt_f32(g);
    // Launching at the square root of g gives a rise of 0.5 and an air time of 2 * root / g, about
    // 21.9 ticks here. The horizontal speed spreads h over that time: about 0.046 per tick for 1.0
    // and 0.274 for 6.0.
    const float time = 2.0f * root / g;
    float horizontal = h / time;
    float vertical = root;
    db_setf(t, m, 132, h / (time * time));
    const float vx = db_max_finite(dbh::f(rec.direction.x)), vy = db_max_finite(dbh::f(rec.direction.y));
    // With the marker, the hit's x and y length scales the horizontal speed and its z the vertical
    // speed. Without it just the bearing of x and y is used. A unit push with a z of 1.0 leaves
    // both speeds unchanged.
    if (rec.direction.w.bits == kPlanarPushMarker) {
        horizontal = horizontal * host::sqrt_f32(vx * vx + vy * vy);
        vertical = vertical * db_max_finite(dbh::f(rec.direction.z));
    }
    db_setf(t, m, 136, horizontal);
    db_setf(t, m, 140, vertical);
    creature_jump_start(ctx, m, dbp::kFlight, creature_angle_of(vx, vy), 9, 1, 0);
    pvar_write_u8(t, m, dbp::kFlashStrength, 250);
    creature_flash_start(ctx, m, dbp::kFlash);
}

void db_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = creature_hit_record(ctx, m, kDbHitBits);
    HitReaction r;
    creature_hit_react(r, ctx, m, hit, dbp::kHealth, 0, 4);
    // Runs on every tick, hit or not, so the immunity set by db_stagger wears off by itself.
    pvar_countdown_u16(t, m, dbp::kImmunity);
    const uint8_t state = t[m].state;
    const DamageRecord& rec = r.record;
    if (state != dbs::kDying && state != dbs::kFalling && r.response >= 2 && rec.source_kind != kNoHitKind) {
        float damage = dbh::f(r.damage);
        uint8_t reaction = r.step;
        const bool from_moby = rec.source_kind == 1;
        const uint16_t cls = wrapping_cast<uint16_t>(r.source_id);
        bool shielded = false;
        if (from_moby && cls == kDbCurtainClass && ctx.game.current_level == 10 &&
            dbh::pvar_i32(t, m, dbp::kAlert) != 0)
            story_flag_raise(ctx, 17);
        // During immunity a hit without byte_a causes no stagger and loses damage below 3.0;
        // larger damage still counts in full. Reaction 11 lies outside the ranges tested further
        // down, so it changes no state.
        if (rec.byte_a == 0 && pvar_read_u16(t, m, dbp::kImmunity) != 0) {
            reaction = 11;
            if (damage < 3.0f) damage = 0.0f;
        }
        const HeroRecord& hero = ctx.hero;
        // Damage is capped at 2.0 while the hero is in state 32 and for 30 scaled frames after
        // leaving it.
        if (hero.state == 32 || (hero.prev_state == 32 && hero.state_frames < db_frames(ctx, 30)))
            damage = damage < 2.0f ? damage : 2.0f;
        // Brawlers cannot hurt or stagger each other with their punches, which carry their class
        // in hit_value.
        if (cls == t[m].class_id) {
            damage = 0.0f;
            reaction = 11;
        }
        const uint8_t seq = db_seq(t, m);
        if ((seq == 6 || seq == 7) && hero_body_override(ctx) == 1 && from_moby && ctx.hero_found &&
            rec.source == ctx.hero_slot) {
            // A shielded hit is dropped entirely: no damage, no reaction and no waking of the
            // group.
            shielded = true;
        } else if (cls == 71) {
            const DbVec hp = dbh::vec(hero.position), p = db_pos(t, m);
            // For this class the line is tested from the hero's position rather than from the
            // source moby, and whatever lies between cancels the hit.
            if (!db_segment_clear(ctx, m, {hp[0], hp[1], hp[2] + 1.0f, hp[3]}, {p[0], p[1], p[2] + 1.0f, p[3]}, 2)) {
                damage = 0.0f;
                reaction = 11;
            }
        } else if (from_moby && cls != kDbSmallTargetClass && rec.source < t.size()) {
            DbVec from = db_pos(t, rec.source);
            if (cls == 186 || cls == 0) from[2] = from[2] + 0.25f;
            const DbVec p = db_pos(t, m);
            if (db_behind_wall(ctx, m, from, {p[0], p[1], p[2] + 1.0f, p[3]})) {
                damage = 0.0f;
                reaction = 11;
            }
        }
        if (!shielded) {
            const float health = db_f(t, m, dbp::kHealth) - damage;
            db_setf(t, m, dbp::kHealth, health);
            // Running out of health overrides the reaction chosen above, including the 11 of a hit
            // that lands during immunity.
            if (health <= 0.0f) reaction = 1;
            db_wake_group(ctx, m);
            pvar_write_u32(t, m, 144, 768);
            db_setf(t, m, 152, 0.75f);
            pvar_write_u32(t, m, 148, 9);
            pvar_write_u8(t, m, 173, 0);
            if (reaction == 1 || reaction == 2) {
                // The update's switch runs after the hits, so the explosion follows in the same
                // tick.
                t[m].state = dbs::kDying;
                t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            } else if (reaction >= 3 && reaction <= 10) {
                db_stagger(ctx, m, reaction, rec);
            }
        }
    }
    // Cleared whether or not the hit counted, so that the same record is not applied again on the
    // next tick.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, dbp::kFlash);
}

void db_knocked(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, dbp::kFlight);
    // Landing is tested before the fall, and the brawler answers at once with a swing.
    if ((r & (jump_bits::kLanded | jump_bits::kAnimEnded)) != 0) {
        db_setf(t, m, dbp::kSpeedLimit, 0.083333336f);
        dodiv_brawler_start_swing(ctx, m, 6);
    } else if (dbh::f(t[m].position.z) < db_f(t, m, dbp::kHome + 8) - 0.2f) {
        play_anim_if_new_scaled(ctx, m, 14, 6);
        t[m].state = dbs::kFalling;
        db_setf(t, m, dbp::kFallSpeed, db_f(t, m, dbp::kFallSpeed) / 3.0f);
    }
}

// False when the brawler left the game.
bool db_falling(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    db_setf(t, m, dbp::kFallSpeed, db_f(t, m, dbp::kFallSpeed) - db_f(t, m, dbp::kGravity));
    const DbVec v = dbh::pvar_vec(t, m, dbp::kFlight), p = db_pos(t, m);
    t[m].position = dbh::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 0);
    const float ground = g.hit ? g.height : 0.0f;
    if (dbh::f(t[m].position.z) >= ground) {
        dodiv_brawler_explode(ctx, m);
        return false;
    }
    // On these surfaces the brawler goes without the explosion. The destruction is reported before
    // the despawn, while the row is still its own.
    if (g.surface == 0 || g.surface == 1 || g.surface == 3) {
        moby_on_destroyed(ctx, m, 512, -1);
        despawn_moby(ctx, m);
        return false;
    }
    t[m].state = dbs::kDying;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    pvar_write_u32(t, m, 144, 768);
    db_setf(t, m, dbp::kGravity, 0.0104166679f);
    pvar_write_u8(t, m, 173, 0);
    db_setf(t, m, 152, 0.75f);
    pvar_write_u32(t, m, 148, 9);
    pvar_jump_velocity(ctx, m, 2.0f, 1.5f, dbp::kFlight);
    db_setf(t, m, 196, 13.0f);
    db_setf(t, m, 192, 7.0f);
    // The last hop goes against the heading. The state is already dying, so the next update
    // explodes the brawler.
    creature_jump_start(ctx, m, dbp::kFlight, wrap_angle(db_heading(t, m) + kDbPi), 13, 1, 0);
    pvar_write_u8(t, m, dbp::kFlashStrength, 250);
    creature_flash_start(ctx, m, dbp::kFlash);
    moby_on_destroyed(ctx, m, 0, -1);
    return true;
}

void db_gravity(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 0);
    const float ground = g.hit ? g.height : 0.0f;
    const float z = dbh::f(t[m].position.z);
    if (!(z > ground)) return;
    float v = db_f(t, m, dbp::kFallSpeed) - db_f(t, m, dbp::kGravity);
    // The fall speed is held at 7/60 per tick.
    if (v < -0.11666667f) v = -0.11666667f;
    db_setf(t, m, dbp::kFallSpeed, v);
    const float nz = z + v;
    // The height is clamped to the ground: from 5.00 with a speed of -0.1 and ground at 4.95, the
    // brawler ends at 4.95, not 4.90.
    t[m].position.z = dbh::w(nz > ground ? nz : ground);
    // Ground more than 2.0 below the home height turns the drop into a fall. Where the probe finds
    // nothing the ground counts as 0.0, so this applies over a void as well.
    if (db_f(t, m, dbp::kHome + 8) - 2.0f > ground) {
        play_anim_if_new_scaled(ctx, m, 14, 6);
        t[m].state = dbs::kFalling;
    }
}

bool db_item_lock(const ServicesContext& ctx, uint64_t m) {
    return ctx.hero.current_item_id == 21 && ctx.hero.item_target >= 0 && uint64_t(ctx.hero.item_target) == m;
}

}  // namespace

float dodiv_brawler_spread_bearing(float phi, std::span<const float> others) {
    // The limits start at 90 degrees on either side, so members farther round the target have no
    // effect.
    float cv = kDbHalfPi, cw = -kDbHalfPi;
    for (const float bearing : others) {
        const float a = wrap_angle(bearing - phi);
        if (a > 0.0f && a < cv) cv = a;
        else if (a < 0.0f && a > cw) cw = a;
    }
    float g = db_abs(cv - cw);
    if (g >= kDbPi) g = kDbTwoPi - g;
    // The result is the middle of the free gap, phi + (cv + cw) / 2. One member at +0.4 leaves the
    // gap from -1.571 to 0.4 and moves the bearing by about -0.585; without members it stays at
    // phi.
    return wrap_angle(wrap_angle(phi + g * 0.5f) + cw);
}

// Starts from rest: the speed limit climbs again from 0, and the sample is taken here so that the
// stall check does not compare with an old place. The sequence is left to the caller.
void dodiv_brawler_enter_approach(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    t[moby].state = dbs::kApproach;
    pvar_write_u32(t, moby, dbp::kStuck, 0);
    pvar_write_vec4(t, moby, dbp::kSample, t[moby].position);
    db_setf(t, moby, dbp::kSpeedLimit, 0.0f);
}

void dodiv_brawler_start_approach(ServicesContext& ctx, uint64_t moby) {
    dodiv_brawler_enter_approach(ctx, moby);
    // The width pvar is in degrees; 10 gives a random offset of up to about 0.175 radians either
    // way.
    const float a = db_f(ctx.table, moby, dbp::kOffsetWidth) * 0.017453292f;
    pvar_write_f32(ctx.table, moby, dbp::kApproachOffset, ps2_rand_float(ctx.seed, dbh::w(a), dbh::w(-a)));
    play_anim_if_new_scaled(ctx, moby, 3, 5);
}

float dodiv_brawler_strike_distance(const ServicesContext& ctx, uint64_t moby) {
    return db_target_is_small(ctx, moby) ? 2.45f : 4.02f;
}

void dodiv_brawler_start_swing(ServicesContext& ctx, uint64_t moby, int32_t blend) {
    ctx.table[moby].state = dbs::kSwing;
    const uint32_t next = rand_next(ctx.seed);
    // One random bit picks between the two swings. db_punch later takes the fist from the sequence
    // chosen here.
    play_anim_scaled_b(ctx, moby, rand_bit16(next) ? 6 : 7, blend);
}

bool dodiv_brawler_should_return(const ServicesContext& ctx, uint64_t moby) {
    const MobyArray& t = ctx.table;
    const float d = dbh::gap3(db_pos(t, moby), db_home(t, moby));
    // The leash is 30.0 from home, shrinking to 1.0 while the body override is 1. Inside it,
    // losing the target is reason enough to return.
    if (d > 30.0f || (hero_body_override(ctx) == 1 && d > 1.0f)) return true;
    return db_u(t, moby, dbp::kTargetStatus) == kNoTarget;
}

void dodiv_brawler_explode(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const BurstTemplate burst{0x38002028u, 0x00002020u, dbh::w(1.5f), dbh::w(5.7f), 100, 180, dbh::w(0.8f)};
    spawn_random_burst(ctx, moby, burst);
    // The state must be read before the row is despawned below. It separates a brawler that died
    // from one that exploded out of a fall.
    const bool small = t[moby].state == dbs::kDying;
    moby_emit_particle_chains(ctx, moby, dbp::kFlight, 10, small);
    moby_emit_particle_chains(ctx, moby, dbp::kFlight, 10, small);
    // Position and rotation are copied by value, so the effect and the pieces thrown below do not
    // depend on the row.
    const Ps2Vec at_point = t[moby].position;
    const Ps2Vec turned = t[moby].rotation;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 1.25f, 20.0f, moby, at_point, -1);
    const auto throw_pieces = [&](std::initializer_list<uint16_t> classes) {
        for (const uint16_t c : classes) {
            Ps2Vec velocity{}, spin{};
            spawn_moby_spread(ctx, moby, c, at_point, turned, 0, 2, velocity, spin, Ps2Vec{});
        }
    };
    throw_pieces({1909, 1914, 1915, 1916});
    // The results of these two draws are unused, but they advance the seed. Dropping them would
    // change the random values of the pieces after them.
    ps2_rand_signed(ctx.seed, dbh::w(0.0f), dbh::w(0.3f));
    ps2_rand_signed(ctx.seed, dbh::w(0.0f), dbh::w(0.3f));
    throw_pieces({1571, 1572});
    moby_on_destroyed(ctx, moby, 0, -1);
    despawn_moby(ctx, moby);
}

// The order matters: hits come before tracking and the states, so that a hit decides this tick's
// state, and the strike readiness is taken after tracking so that it sees the current target.
void dodiv_brawler_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A row with a smaller pvar block is left alone, because the accesses below assume the full
    // block.
    if (t[moby].pvars.size() < kDodivBrawlerBlock) return;
    if (db_item_lock(ctx, moby)) {
        db_wake_group(ctx, moby);
        if (t[moby].state == dbs::kDormant) t[moby].state = dbs::kWaking;
    }
    if (db_u(t, moby, dbp::kAlertRequest) != 0) {
        db_wake_group(ctx, moby);
        pvar_write_u32(t, moby, dbp::kAlert, db_random_wait(ctx, 180.0f, 240.0f));
        pvar_write_u32(t, moby, dbp::kAlertRequest, 0);
    }
    const int32_t alert = dbh::pvar_i32(t, moby, dbp::kAlert);
    // A fresh alert loses its first tick right here. A negative value is not counted down, yet
    // still passes the non-zero tests, so such an alert stays on.
    if (alert > 0) pvar_write_u32(t, moby, dbp::kAlert, wrapping_cast<uint32_t>(alert - 1));
    db_hits(ctx, moby);
    const uint8_t before = t[moby].state;
    // A brawler being thrown, dying or falling does not search, and time spent that way does not
    // count toward giving up.
    if (before == dbs::kKnocked || before == dbs::kDying || before == dbs::kFalling)
        pvar_write_u32(t, moby, dbp::kGiveUp, 0);
    else
        db_track(ctx, moby);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[moby].class_id);
    t[moby].scale = dbh::w(tpl ? 0.8f * dbh::f(tpl->scale) : 0.0f);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 2, moby, dbp::kHeadManip);
    const bool ready = db_ready(ctx, moby);
    switch (t[moby].state) {
        case dbs::kStart:
            if (!db_start(ctx, moby)) return;
            break;
        case dbs::kDormant: db_dormant(ctx, moby); break;
        case dbs::kWaking: db_waking(ctx, moby); break;
        case dbs::kFacing: db_facing_state(ctx, moby); break;
        case dbs::kPause:
            if (pvar_countdown_u32(t, moby, dbp::kTimer) != 0) {
                pvar_write_u32(t, moby, dbp::kTimer, 0);
                dodiv_brawler_start_approach(ctx, moby);
            }
            break;
        case dbs::kApproach: db_approach(ctx, moby, ready); break;
        case dbs::kBlocked: db_blocked(ctx, moby, ready); break;
        case dbs::kSwing: db_swing(ctx, moby); break;
        case dbs::kReturning: db_returning(ctx, moby); break;
        case dbs::kKnocked: db_knocked(ctx, moby); break;
        // The row is despawned by this call, so the update returns before the gravity and shadow
        // steps.
        case dbs::kDying: dodiv_brawler_explode(ctx, moby); return;
        case dbs::kFalling:
            if (!db_falling(ctx, moby)) return;
            break;
        default: break;
    }
    // The state is read again because the switch may have changed it. Knocked and falling brawlers
    // are left out, as their own steps move them vertically.
    const uint8_t s = t[moby].state;
    if (s == dbs::kFacing || s == dbs::kApproach || s == dbs::kSwing || s == dbs::kReturning) db_gravity(ctx, moby);
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 18.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 14;
    }
}

}  // namespace qz::game
