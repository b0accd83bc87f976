/*
 * Runs a creature that perches, walks, bites and flies, a spitter that rises from the ground and
 * fires shots, and the tumbling rider. The moby's state byte selects the step for each update, and
 * working values such as timers, speeds and targets live in its pvars. The creature's update finds
 * a target, refreshes the sensing range and applies hits before it runs the state, so a hit that
 * changes the state takes effect in the same update. States hand over by writing the next state
 * number and starting its animation. Biters of one group wake each other through a signal read
 * from scene_state.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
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
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type68.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fbp = flying_biter_pvar;
namespace fbh = creature_host;
using FlyingBiterVec = fbh::Vec4;

// Speeds here are distances per update, and gravity is subtracted from a vertical speed once per
// update. The two angles are radians: 0.02617994 is 1.5 degrees and 0.2617994 is 15 degrees.
constexpr float kFlyingBiterGravity = 0.0027222226f;
constexpr float kFlyingBiterCruise = 0.06666667f;
constexpr float kFlyingBiterApproach = 0.016666668f;
constexpr float kFlyingBiterSidestep = 0.02617994f;
constexpr float kFlyingBiterBiteCone = 0.2617994f;
constexpr float kFlyingBiterPi = 3.1415927f;
constexpr uint32_t kFlyingBiterProbeFlags = 290;

// The turn parameters of the routines: gain, damping and top speed.
struct FlyingBiterTurn {
    float gain, damping, limit;
};
// Slow serves the woken and walking-home states, quick serves chase, bite, blocked and the leap,
// and the last two belong to free flight and path patrol.
constexpr FlyingBiterTurn kFlyingBiterTurnSlow{0.02f, 0.3f, 0.1f};
constexpr FlyingBiterTurn kFlyingBiterTurnQuick{0.05f, 0.3f, 0.2f};
constexpr FlyingBiterTurn kFlyingBiterTurnFly{0.03f, 0.6f, 0.09f};
constexpr FlyingBiterTurn kFlyingBiterTurnPatrol{0.018f, 0.8f, 0.09f};

float fb_f(const MobyArray& t, uint64_t m, uint64_t at) { return fbh::pvar_f32(t, m, at); }
void fb_set(MobyArray& t, uint64_t m, uint64_t at, float v) { fbh::set_pvar_f32(t, m, at, v); }
void fb_set_bits(MobyArray& t, uint64_t m, uint64_t at, uint32_t bits) { pvar_write_u32(t, m, at, bits); }
FlyingBiterVec fb_pos(const MobyArray& t, uint64_t m) { return fbh::vec(t[m].position); }
FlyingBiterVec fb_target_at(const TargetPick& k) { return fbh::vec(k.position); }
float fb_height_gap(const MobyArray& t, uint64_t m, const FlyingBiterVec& v) {
    return fbh::abs_by_compare(fbh::f(t[m].position.z) - v[2]);
}
// True for about one draw in nineteen. Callers put it last in their condition, so the seed
// advances only when the distance tests have passed; moving it forward would change the random
// sequence for everything that shares the seed.
bool fb_chance19(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 19u == 0; }
// A draw that leaves bits 16 and 17 of the new seed clear.
bool fb_chance4(ServicesContext& ctx) { return (rand_next(ctx.seed) & 0x30000u) == 0; }
bool fb_finished(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
void fb_control(ServicesContext& ctx, uint64_t m, uint8_t v) { group_set_signal_b(ctx, ctx.table[m].group, v); }
// scene_state is the signal the states react to: 1 sends perched, woken, homing or hovering biters
// after the target, and 2 releases the leap of state 10. Zeroing it consumes the signal, so it has
// to be sent again to act in a later update.
void fb_clear_control(MobyArray& t, uint64_t m) { t[m].scene_state = 0; }
void fb_zero_flight(MobyArray& t, uint64_t m) { fbh::set_pvar_vec(t, m, fbp::kFlight, {0, 0, 0, 0}); }

// The offset is added to the heading toward the point, which lets the chase come in at a slant;
// the other callers pass 0 to face the point squarely. The turning speed persists in kTurnSpeed
// between updates and is shared by all the turning states.
void fb_turn_to(ServicesContext& ctx, uint64_t m, float x, float y, float offset, const FlyingBiterTurn& k) {
    moby_turn_damped(ctx, m, flying_biter_heading_to(ctx, m, x, y) + offset, k.gain, k.damping, k.limit,
                     fbp::kTurnSpeed);
}

// The moby of the target record when it is a live class-270 moby.
bool fb_target_is_decoy(const MobyArray& t, const TargetPick& k) {
    // The index is compared with the table size before the record is read, so a pick that points
    // past the table counts as no decoy.
    if (k.found == 0 || k.index >= t.size()) return false;
    const MobyRecord& d = t[k.index];
    return d.class_id == 270 && d.state != 253 && d.state != 254;
}

// The segment probe straight down from 0.5 above the point to height 0.01.
CollisionResult fb_probe_below(ServicesContext& ctx, const FlyingBiterVec& p, uint32_t flags) {
    // Starting half a unit above the point lets a body slightly sunk in the floor still find it:
    // with the body at 10.0 and the floor at 10.2, the probe starts at 10.5 and hits.
    return collision_segment_query(ctx, fbh::point(p[0], p[1], p[2] + 0.5f, p[3]), fbh::point(p[0], p[1], 0.01f, p[3]),
                                   flags, 0, 0);
}
// A miss reads as ground at height 0, so the falling code needs no separate case for a void; there
// the body simply keeps falling toward 0.
float fb_hit_height(const CollisionResult& r) { return r.kind != kHitNone ? fbh::f(r.point.z) : 0.0f; }
// Ground above height 1 below the point.
bool fb_ground_above_one(ServicesContext& ctx, const FlyingBiterVec& p) {
    const CollisionResult r = fb_probe_below(ctx, p, kFlyingBiterProbeFlags);
    return r.kind != kHitNone && fbh::f(r.point.z) > 1.0f;
}

// Walks toward a point 2 units ahead on the current heading, so callers turn the body first and
// the walk follows. The returned bits tell whether the way was blocked; the caller decides whether
// to undo the move.
uint32_t fb_walk(ServicesContext& ctx, uint64_t m) {
    const FlyingBiterVec p = fb_pos(ctx.table, m);
    const float h = fbh::f(ctx.table[m].rotation.z);
    std::array<float, 4> made{};
    return creature_walk_step(ctx, m, fbp::kWalk, 1.0f,
                              {p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]}, made);
}
bool fb_blocked(uint32_t walk) { return (walk & walk_bits::kBlocked) != 0; }

// Restores only x and y, to the values the update saved before the state ran. The height is left
// to the ground step.
void fb_back(MobyArray& t, uint64_t m, float x0, float y0) {
    t[m].position.x = fbh::w(x0);
    t[m].position.y = fbh::w(y0);
}

// The way-home path's steering point from the moby toward `goal`, or the
// goal itself without a path.
FlyingBiterVec fb_steer(ServicesContext& ctx, uint64_t m, const FlyingBiterVec& goal) {
    // The same path guides both directions: the chase passes the target as the goal, and walking
    // home passes the home point. An index that names no region falls back to a straight line.
    const int32_t path = fbh::pvar_i32(ctx.table, m, fbp::kHomePath);
    if (!region_index_valid(ctx.game, path)) return goal;
    const std::vector<PolylinePoint> points = region_points(ctx.game, path);
    return polyline_next_waypoint(points, fb_pos(ctx.table, m), goal);
}

// The ground step of the walking states: the fall speed grows by the
// gravity step and the body stops on the ground below.
void fb_settle(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float g = fb_hit_height(fb_probe_below(ctx, fb_pos(t, m), kFlyingBiterProbeFlags));
    // The speed changes before the move, so a fall gains 0.0027222226 per update: the first update
    // drops the body by that much and the second by twice that.
    const float fall = fb_f(t, m, fbp::kFallSpeed) - kFlyingBiterGravity;
    fb_set(t, m, fbp::kFallSpeed, fall);
    float z = fbh::f(t[m].position.z) + fall;
    // A body at rest dips by one gravity step, is lifted back to the ground and has its speed
    // cleared, so no speed builds up while it stands.
    if (g > z) {
        fb_set(t, m, fbp::kFallSpeed, 0.0f);
        z = g;
    }
    t[m].position.z = fbh::w(z);
}

// The patrol path's point n, zero past its end.
FlyingBiterVec fb_path_point(const GameState& g, int32_t path, int32_t n) {
    // The path index must already have passed region_index_valid, as it has in the callers; only
    // the point number is checked here.
    const PathPoints& points = at(g.path_table, static_cast<uint64_t>(path));
    if (n < 0 || static_cast<uint64_t>(n) >= points.size()) return {0, 0, 0, 0};
    return fbh::vec(at(points, static_cast<uint64_t>(n)));
}
// Advances round the path as a loop: with four points, 2 gives 3 and 3 gives 0. A path with no
// points gives 0, for which fb_path_point returns a zero vector.
int32_t fb_next_point(const GameState& g, int32_t path, int32_t n) {
    const int32_t next = n + 1;
    const uint64_t count = at(g.path_table, static_cast<uint64_t>(path)).size();
    return next < 0 || static_cast<uint64_t>(next) >= count ? 0 : next;
}

// The displacement toward the point: scaled to length l when the point lies
// farther, the whole offset otherwise; lane 3 the gap in w.
FlyingBiterVec fb_step_toward(const FlyingBiterVec& p, const FlyingBiterVec& goal, float l) {
    // For an offset of (3, 4, 0) and l of 1, the length is 5 and the factor 0.2, giving (0.6, 0.8,
    // 0). A point nearer than l is reached exactly, without overshoot. The w gap is not scaled, so
    // a move by this step takes over the goal's w at once.
    FlyingBiterVec v{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2], goal[3] - p[3]};
    const float u = host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    if (u > l) {
        const float k = u == 0.0f ? 0.0f : l / u;
        for (size_t i = 0; i < 3; ++i) v[i] *= k;
    }
    return v;
}
float fb_length3(const FlyingBiterVec& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

// The flight's move: the candidate position (denormal lanes flushed) taken
// when the sphere of 1.2 there touches nothing; false when blocked.
bool fb_fly_move(ServicesContext& ctx, uint64_t m, const FlyingBiterVec& v) {
    // The place is tested before anything is written, so a blocked biter keeps its old position
    // and the caller chooses the next state.
    MobyArray& t = ctx.table;
    const FlyingBiterVec p = fb_pos(t, m);
    const FlyingBiterVec to{fbh::flushed(p[0] + v[0]), fbh::flushed(p[1] + v[1]), fbh::flushed(p[2] + v[2]),
                            fbh::flushed(p[3] + v[3])};
    if (collision_probe_ctx(ctx, fbh::words(to), fbh::w(1.2f), 0, 1, m).kind != kHitNone) return false;
    t[m].position = fbh::words(to);
    return true;
}

// Snaps to the goal once the gap is no larger than the step, which stops the value swinging around
// it: 0.066 toward 0.06666667 with a step of 0.0016666669 returns 0.06666667 itself. The step must
// not be negative.
float fb_move_toward(float value, float goal, float step) {
    if (value < goal) return goal - value <= step ? goal : value + step;
    return value - goal <= step ? goal : value - step;
}

// ---- The entry's own steps -------------------------------------------------------

// The immunity step and the hit reaction.
void fb_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    // The reaction is worked out and the immunity timer lowered on every update, before any early
    // return, so the timer runs down whether or not a hit arrives.
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), fbp::kHealth, 0, 4);
    pvar_countdown_u16(t, m, fbp::kImmunity);
    const int16_t countdown = fbh::pvar_i16(t, m, fbp::kImmunity);
    // A surviving biter gets an immunity of 60 scaled frames and hits are dropped while 45 or more
    // remain, so about the first quarter of the window ignores every hit. State 99 is excluded so
    // that a dying biter cannot be killed again.
    if (countdown >= fbh::scaled_frames(ctx, 45) || t[m].state == 99 || r.record.source_kind == kNoHitKind) return;
    float damage = fbh::f(r.damage);
    const DamageRecord& rec = r.record;
    // In the rest of the immunity window, hits from mobies of class 176 or 177 still go on to
    // alert the group but do no damage. Once the timer is 0 they hurt like any other source.
    if (countdown != 0 && rec.source_kind == 1 && rec.source < t.size()) {
        const uint16_t c = t[rec.source].class_id;
        if (c == 176 || c == 177) damage = 0.0f;
    }
    // Sent before the zero-damage return, so even a harmless hit wakes the group. Group 255 is
    // treated as having no group.
    if (t[m].group != 255) fb_control(ctx, m, 1);
    if (damage == 0.0f) return;
    // These offsets tune the knock-back flight. As the leap of state 10 shows, 304 acts as its
    // gravity, 312 as its horizontal speed and 316 as its upward launch speed. The two bit
    // patterns are the floats 0.05 and 0.11666667.
    fb_set(t, m, 328, 0.5f);
    pvar_write_u32(t, m, 320, 514);
    fb_set(t, m, 304, 0.0055f);
    fb_set(t, m, 308, 0.0011f);
    fb_set_bits(t, m, 312, 0x3D4CCCCEu);
    fb_set_bits(t, m, 316, 0x3DEEEEF0u);
    pvar_write_u32(t, m, 324, 9);
    const float health = fb_f(t, m, fbp::kHealth) - damage;
    fb_set(t, m, fbp::kHealth, health);
    pvar_write_u8(t, m, 349, 0);
    // Health starts at 1.0, so a single hit of 1.0 or more kills, and landing exactly on 0 counts
    // as death.
    const bool killed = health <= 0.0f;
    if (killed) {
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        // A killing hit replaces the launch speeds with a faster, flatter throw. It must come
        // before the knock scaling below, which multiplies whatever stands here.
        fb_set(t, m, 312, 0.16666667f);
        fb_set(t, m, 316, 0.09166667f);
    }
    const CreatureKnock k = creature_knock_of(r);
    const float angle = creature_angle_of(k.x, k.y);
    // A marked knock scales the default speeds: x of 3 and y of 4 have length 5 and raise the
    // horizontal 0.05 to 0.25, while z scales the upward speed. An unmarked knock leaves the
    // defaults as they are.
    if (k.marked) {
        fb_set(t, m, 312, fb_f(t, m, 312) * host::sqrt_f32(k.x * k.x + k.y * k.y));
        fb_set(t, m, 316, fb_f(t, m, 316) * k.z);
    }
    const uint8_t s = static_cast<uint8_t>(9 + (rand_next(ctx.seed) & 1u));
    // The tuning words are complete by this point; the flight takes the knock's direction and
    // plays sequence 9 or 10 on one random bit.
    creature_jump_start(ctx, m, fbp::kJump, angle, s, 1, 0);
    if (!killed) {
        fb_set(t, m, 368, 5.0f);
        fb_set(t, m, 372, 10.0f);
        t[m].state = 6;
        flying_biter_free_glow(ctx, m);
        pvar_write_u8(t, m, fbp::kFlashByte, 250);
        // Only a survivor gets a new immunity window; a biter in state 99 is already skipped by
        // the early return above.
        pvar_write_u16(t, m, fbp::kImmunity, wrapping_cast<uint16_t>(fbh::scaled_frames(ctx, 60)));
        creature_flash_start(ctx, m, fbp::kFlash);
    } else {
        fb_set(t, m, 368, 11.0f);
        fb_set(t, m, 372, 18.0f);
        // State 99 is what makes later calls return early, so the destruction below is reported
        // once for this death.
        t[m].state = 99;
        flying_biter_free_glow(ctx, m);
        pvar_write_u8(t, m, fbp::kFlashByte, 120);
        creature_flash_start(ctx, m, fbp::kFlash);
        moby_on_destroyed(ctx, m, 0, -1);
    }
}

// States 6 and 11: the jump record's step; false when the biter is gone.
bool fb_airborne(ServicesContext& ctx, uint64_t m, bool leap) {
    MobyArray& t = ctx.table;
    // Landing leads to state 3 for both the knock-back and the leap. The leap also drops its glow,
    // resets the idle timer and starts sequence 5 with different animation arguments.
    if ((creature_jump_step(ctx, m, fbp::kJump) & jump_bits::kLanded) != 0) {
        if (leap) flying_biter_free_glow(ctx, m);
        fbh::set_pvar_vec(t, m, fbp::kJump, {0, 0, 0, 0});
        t[m].state = 3;
        if (leap) {
            creature_idle_timer_reset(ctx, m);
            if (t[m].anim.target_sequence != 5) moby_play_anim(ctx, m, 5, 8, fbh::scaled_frames(ctx, 3));
        } else {
            flying_biter_play_seq(ctx, m, 5);
        }
    } else if (fbh::f(t[m].position.z) < 5.0f) {
        // Below height 5 the biter counts as lost: it is reported as destroyed and then removed.
        // The false result makes the update return without touching the record again.
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

void fb_wait(ServicesContext& ctx, uint64_t m, const TargetPick& k) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec v = fb_target_at(k);
    // This state wakes at a shorter distance than a perched one: with a range of 20 the target
    // must come within 16, against 24 there.
    if (fbh::gap3(fb_pos(t, m), v) < fb_f(t, m, fbp::kRange) - 4.0f && fb_height_gap(t, m, v) < 8.0f &&
        fb_chance19(ctx)) {
        t[m].state = 2;
        // Lifts the body by one unit as it wakes. State 8 has no ground step of its own, but state
        // 2 does and lets the body settle from there.
        t[m].position.z = fbh::w(fbh::f(t[m].position.z) + 1.0f);
        flying_biter_play_seq(ctx, m, 4);
    }
}

void fb_leap_home(ServicesContext& ctx, uint64_t m, const TargetPick& k) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec home = fbh::pvar_vec(t, m, fbp::kHome);
    // The jump below flies along the body's own heading, so the turn toward home has to run on
    // every update of the wait, not just at take-off.
    fb_turn_to(ctx, m, home[0], home[1], 0.0f, kFlyingBiterTurnQuick);
    const FlyingBiterVec v = fb_target_at(k);
    // Distance and height are measured from home to the target, not from the biter, because home
    // is where the leap ends.
    const bool near = fbh::gap3(home, v) < fb_f(t, m, fbp::kRange) && fbh::abs_by_compare(home[2] - v[2]) < 8.0f;
    if (!near && t[m].scene_state != 2) return;
    // Passes on signal 2, the same value that releases this state, so group members waiting in
    // state 10 can leap too.
    flying_biter_signal_group(ctx, m);
    const uint8_t s = static_cast<uint8_t>(9 + (rand_next(ctx.seed) & 1u));
    if (t[m].anim.target_sequence != s)
        moby_play_anim(ctx, m, static_cast<uint8_t>(9 + (rand_next(ctx.seed) & 1u)), 0, fbh::scaled_frames(ctx, 3));
    fb_set(t, m, 308, 0.0f);
    fb_set(t, m, 304, 0.008f);
    // These bits are the float 0.11666667, the horizontal speed that the flight time below is
    // computed with. Changing one without the other makes the leap miss home.
    fb_set_bits(t, m, 312, 0x3DEEEEF0u);
    const FlyingBiterVec p = fb_pos(t, m);
    const float n = fbh::flat_gap(p, home) / 0.11666667f;
    // Solves for the upward speed that arrives at home's height after n updates under the gravity
    // of 0.008, half of which is the 0.004. With home 7 units away and 2 higher, n is 60 and the
    // speed is (2 + 0.004 * 3600) / 60, about 0.2733. A zero distance gives 0 instead of a
    // division by zero.
    fb_set(t, m, 316, n == 0.0f ? 0.0f : ((home[2] - p[2]) + 0.004f * n * n) / n);
    pvar_write_u8(t, m, 349, 0);
    pvar_write_u32(t, m, 324, 13);
    const uint8_t s2 = static_cast<uint8_t>(9 + (rand_next(ctx.seed) & 1u));
    creature_jump_start(ctx, m, fbp::kJump, fbh::f(t[m].rotation.z), s2, 1, 0);
    fb_set(t, m, 368, 5.0f);
    fb_set(t, m, 372, 10.0f);
    // The glow is made for the flight and freed again by fb_airborne on landing.
    flying_biter_update_glow(ctx, m);
    t[m].state = 11;
}

// States 16 and 17: the climb toward `wanted`, the body moved with the
// collision; the height above the ground.
struct FlyingBiterClimb {
    // z is read after the move, while ground comes from the caller's probe made before it, so the
    // two can differ slightly on sloping floor.
    float z = 0;
    float ground = 0;
};
FlyingBiterClimb fb_climb(ServicesContext& ctx, uint64_t m, const GroundBelow& g, float wanted) {
    MobyArray& t = ctx.table;
    // The speed changes by about 0.003 per update and does not jump: from 0, with nothing else
    // altering it, 0.13333334 is reached on the 45th call.
    const float s = fb_move_toward(fb_f(t, m, fbp::kRiseSpeed), wanted, 0.0030000005f);
    fb_set(t, m, fbp::kRiseSpeed, s);
    // The flight vector is passed by way of d and stored back after the move, so whatever the
    // collision step leaves in it carries into the next update.
    HostPoint4 d = fbh::pvar_vec(t, m, fbp::kFlight);
    moby_move_collide(ctx, m, 0.6f, 0.5f, 0.0f, d, 0);
    fbh::set_pvar_vec(t, m, fbp::kFlight, d);
    return {fbh::f(t[m].position.z), g.height};
}

void fb_rise(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 288);
    const float gap = fbh::f(t[m].position.z) - g.height;
    // Climbs fast in the first 3 units above the ground and slows after that, so the biter does
    // not reach the hover height at full speed.
    const FlyingBiterClimb c = fb_climb(ctx, m, g, gap < 3.0f ? 0.13333334f : 0.016666668f);
    // The animation slows with height: speed 6 at the ground, 3.5 at 3 units and 1 at the hover
    // height of 6.
    t[m].anim.speed = fbh::w(6.0f - 5.0f * (c.z - c.ground) / 6.0f);
    // Clamps to exactly 6 above the ground and clears the flight vector, so hovering starts from
    // rest at a known height.
    if (c.z >= c.ground + 6.0f) {
        t[m].position.z = fbh::w(c.ground + 6.0f);
        flying_biter_play_seq(ctx, m, 0);
        t[m].state = 14;
        fb_zero_flight(t, m);
    }
    flying_biter_update_glow(ctx, m);
}

void fb_descend(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 288);
    const FlyingBiterClimb c = fb_climb(ctx, m, g, -0.13333334f);
    // The landing sequence starts once the body is within about 6 units of the ground, and the
    // test on the current target keeps it from restarting on each update.
    if (t[m].anim.target_sequence != 2 && c.z - c.ground <= 6.0000005f)
        moby_play_anim(ctx, m, 2, 0, fbh::scaled_frames(ctx, 5));
    // Touchdown: the body is set on the ground, its flight vector cleared, and the chase state
    // takes over.
    if (c.ground >= c.z) {
        t[m].position.z = fbh::w(c.ground);
        creature_idle_timer_reset(ctx, m);
        t[m].state = 3;
        fb_zero_flight(t, m);
        flying_biter_play_seq(ctx, m, 5);
    }
    flying_biter_update_glow(ctx, m);
}

// State 99; false when the biter is gone.
bool fb_dying(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    const uint32_t r = creature_jump_step(ctx, m, fbp::kJump);
    // Either of these two result bits ends the fall and removes the body, whether or not an
    // explosion is shown.
    if ((r & 0x140u) != 0) {
        const int64_t now = wrapping_cast<int32_t>(static_cast<uint32_t>(ctx.frame));
        const int32_t hold = saturating_cast<int32_t>(static_cast<float>(fbh::scaled_frames(ctx, 1)) * 60.0f);
        // The three words limit how many death explosions overlap. Each holds the frame until
        // which it is taken, and a new explosion needs one whose frame has passed: taken at frame
        // 1000 with a hold of 60, it stores 1060 and is free again from 1061. If all are taken,
        // the biter vanishes without an explosion.
        std::array<uint32_t, 3>& slots = ctx.game.biter_words;
        for (size_t s = slots.size(); s-- > 0;) {
            if (int64_t{wrapping_cast<int32_t>(slots[s])} < now) {
                slots[s] = wrapping_cast<uint32_t>(now + hold);
                spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, t[m].position, 4);
                break;
            }
        }
        despawn_moby(ctx, m);
        return false;
    }
    // A dying body may fall further than a living one, to height 0 instead of 5, and is then
    // removed without an explosion.
    if (fbh::f(t[m].position.z) < 0.0f) {
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

// Each coordinate must lie from 2 to 1021, both ends included; one coordinate outside is enough to
// have the biter removed at the end of its update.
bool fb_outside_box(const MobyRecord& m) {
    for (const Ps2Float& c : {m.position.x, m.position.y, m.position.z}) {
        const float v = fbh::f(c);
        if (v < 2.0f || v > 1021.0f) return true;
    }
    return false;
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------

float flying_biter_heading_to(const ServicesContext& ctx, uint64_t moby, float x, float y) {
    const FlyingBiterVec p = fb_pos(ctx.table, moby);
    return creature_angle_to(p[0], p[1], x, y);
}

// Does nothing when the sequence is already the target, so states can call it on every update
// without restarting the animation.
void flying_biter_play_seq(ServicesContext& ctx, uint64_t moby, uint8_t sequence) {
    if (ctx.table[moby].anim.target_sequence != sequence)
        moby_play_anim(ctx, moby, sequence, 0, fbh::scaled_frames(ctx, 3));
}

// Sends the biter after its target on foot. The signal is cleared here so that the one that caused
// the change is not read again by the chase.
void flying_biter_start_chase(ServicesContext& ctx, uint64_t moby) {
    creature_idle_timer_reset(ctx, moby);
    ctx.table[moby].state = 3;
    flying_biter_play_seq(ctx, moby, 5);
    fb_clear_control(ctx.table, moby);
}

void flying_biter_start_bite(ServicesContext& ctx, uint64_t moby) {
    ctx.table[moby].state = 4;
    flying_biter_play_seq(ctx, moby, 6);
    fb_clear_control(ctx.table, moby);
}

// With reset false, the current flight vector and any pending signal carry into the descent; with
// reset true, it starts from rest with the signal consumed. Hovering uses false when it sees the
// target itself and true when the group's signal calls it down.
void flying_biter_start_descent(ServicesContext& ctx, uint64_t moby, bool reset) {
    if (reset) creature_idle_timer_reset(ctx, moby);
    flying_biter_play_seq(ctx, moby, 0);
    flying_biter_free_glow(ctx, moby);
    ctx.table[moby].state = 17;
    if (reset) {
        fb_zero_flight(ctx.table, moby);
        fb_clear_control(ctx.table, moby);
    }
}

void flying_biter_signal_group(ServicesContext& ctx, uint64_t moby) {
    if (ctx.table[moby].group != 255) fb_control(ctx, moby, 2);
}

void flying_biter_free_glow(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The word holds the pool slot plus one, so 0 can mean no glow: slot 0 is stored as 1.
    const uint32_t glow = pvar_read_u32(t, moby, fbp::kGlow);
    if (glow == 0) return;
    // A word naming no slot of the pool (level data) is only cleared.
    if (ctx.particles != nullptr && glow - 1 < kParticlePoolSize) {
        particle_free(*ctx.particles, glow - 1);
        ctx.particles->owner_freed_count = strict_add(ctx.particles->owner_freed_count, uint64_t{1});
    }
    // Cleared in each case past the zero test, so a second call finds nothing to free and another
    // owner's particle in the same slot stays untouched.
    pvar_write_u32(t, moby, fbp::kGlow, 0);
}

// Brings the glow in line with the biter: it is freed while the moby is not always active, made
// when it is absent, and left alone otherwise. States can therefore call it on each update without
// making a second one.
void flying_biter_update_glow(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].always_active == 0) {
        flying_biter_free_glow(ctx, moby);
        return;
    }
    if (pvar_read_u32(t, moby, fbp::kGlow) != 0) return;
    particle_type_count(ctx.game, 68);
    const auto j = moby_joint_world(ctx, moby, 0);
    Type68Params g;
    g.start = {j[0], j[1], j[2]};
    g.moby = wrapping_cast<uint32_t>(moby);
    g.head_width = 0.2f;
    g.tail_width = 0.2f;
    g.length = 0.8f;
    g.head_colour = 0x80808080u;
    g.tail_colour = 0x10808080u;
    g.draw_word = t[moby].reserved_7f80;
    g.class_id = t[moby].class_id;
    // The packed number splits into its low byte, 6400 & 0xFF = 0, and the rest, 6400 >> 8 = 25.
    // Joint 0 is also the joint whose position was read for the start.
    g.joint = 6400 & 0xFF;
    g.spread = 6400 >> 8;
    std::pair<bool, uint32_t> made{false, 0};
    if (ctx.particles != nullptr) made = particle_type68_spawn(*ctx.particles, g);
    // Reached with false both when there is no particle system and when the spawn fails. The word
    // stays 0, so the next call tries again.
    if (!made.first) {
        particle_spawn_failed(ctx.game);
        pvar_write_u32(t, moby, fbp::kGlow, 0);
        return;
    }
    pvar_write_u32(t, moby, fbp::kGlow, made.second + 1);
}

void flying_biter_ground_follow(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec p = fb_pos(t, moby);
    const float g = fb_hit_height(fb_probe_below(ctx, p, 2));
    // Ground less than 0.3 above the body is stepped onto at once: at 10.0 over ground at 10.2 the
    // body is set to 10.2. Over lower ground it falls by the growing speed and stops at the
    // ground.
    if (g < p[2] + 0.3f) {
        const float v = fb_f(t, moby, fbp::kJumpVz) - kFlyingBiterGravity;
        fb_set(t, moby, fbp::kJumpVz, v);
        const float z = p[2] + v;
        t[moby].position.z = fbh::w(g > z ? g : z);
    } else {
        // Ground 0.3 or more above the body is not climbed in one step. The body creeps up by
        // 0.0027222226 per update, and the jump vector is cleared.
        t[moby].position.z = fbh::w(p[2] + kFlyingBiterGravity);
        fbh::set_pvar_vec(t, moby, fbp::kJump, {0, 0, 0, 0});
    }
}

void flying_biter_pick_wander_point(ServicesContext& ctx, uint64_t moby, float radius) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec home = fbh::pvar_vec(t, moby, fbp::kHome);
    // Tries up to ten points around home, 5 to 7 units above it, and stops at the first with
    // ground above height 1 below. Every candidate is stored before the test, so after ten misses
    // the last one stands and the biter flies there all the same.
    for (int i = 0; i < 10; ++i) {
        const float r = fbh::f(ps2_rand_float(ctx.seed, fbh::w(0.0f), fbh::w(radius)));
        const float a = fbh::f(ps2_rand_angle(ctx.seed));
        const float hgt = fbh::f(ps2_rand_float(ctx.seed, fbh::w(5.0f), fbh::w(7.0f)));
        const FlyingBiterVec c{home[0] + host::cos_f32(a) * r, home[1] + host::sin_f32(a) * r, home[2] + hgt, home[3]};
        fbh::set_pvar_vec(t, moby, fbp::kTarget, c);
        if (fb_ground_above_one(ctx, c)) break;
    }
    if (t[moby].anim.target_sequence != 0) moby_play_anim(ctx, moby, 0, 0, fbh::scaled_frames(ctx, 3));
    t[moby].state = 15;
}

// ---- The states -------------------------------------------------------------------

void flying_biter_init(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec p = fb_pos(t, moby);
    // Stored before the lift below, so home is the placed position on the ground, not the hover
    // height. Its w lane carries the range at that moment.
    fbh::set_pvar_vec(t, moby, fbp::kHome, {p[0], p[1], p[2], fb_f(t, moby, fbp::kRange)});
    uint8_t s = 0;
    // A biter told to stay perched starts sitting in sequence 3; any other starts hovering 6 units
    // above its placed position.
    if (pvar_read_u16(t, moby, fbp::kStayPerched) != 0) {
        t[moby].state = 1;
        s = 3;
    } else {
        t[moby].state = 14;
        t[moby].position.z = fbh::w(p[2] + 6.0f);
    }
    if (t[moby].anim.target_sequence != s) moby_play_anim(ctx, moby, s, 0, 0);
    pvar_write_u16(t, moby, fbp::kAlertTimer, 0);
    pvar_write_u16(t, moby, fbp::kIdleCount, 0);
    pvar_write_u8(t, moby, 41, 0);
    fb_set(t, moby, fbp::kHealth, 1.0f);
    pvar_write_u16(t, moby, 36, 1);
    pvar_write_u8(t, moby, 88, 8);
    pvar_write_u8(t, moby, 90, 4);
    const uint64_t b = fbp::kWalk;
    pvar_write_u32(t, moby, b, 909);
    fb_set(t, moby, b + 4, 1.0f);
    fb_set(t, moby, b + 8, 2.0f);
    fb_set(t, moby, b + 12, 2.0f);
    for (uint64_t o : {b + 16, b + 20, b + 24}) fb_set(t, moby, o, 0.0f);
    fb_set(t, moby, b + 28, 0.3f);
    fb_set(t, moby, b + 32, 0.3f);
    // The level gives the ground speed per second at 60 updates, and the walk wants it per update:
    // a speed of 3 becomes 0.05.
    fb_set(t, moby, b + 36, fb_f(t, moby, fbp::kGroundSpeed) * 0.016666668f);
    fb_set(t, moby, b + 40, 1.57f);
    fb_set(t, moby, b + 44, 0.1f);
    pvar_write_u32(t, moby, b + 56, pvar_read_u32(t, moby, b + 56) | 0x30u);
    // One random bit gives about half of the biters the mirror flag; the draw is made once, as
    // each biter is set up.
    if ((rand_next(ctx.seed) & 1u) != 0) t[moby].flags |= moby_flag::kMirrorMiddleRow;
    pvar_write_u32(t, moby, fbp::kTag, 0x5E050001u);
    const int32_t path = fbh::pvar_i32(t, moby, fbp::kPatrolPath);
    if (region_index_valid(ctx.game, path)) {
        const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
        // Starts the patrol at the point nearest the placed position. The first point seeds the
        // search and ties keep the earlier one. A path without points leaves the number at 0.
        int32_t best = 0;
        float nearest = 0.0f;
        for (uint64_t i = 0; i < points.size(); ++i) {
            const float d = fbh::gap3(p, fbh::vec(points[i]));
            if (i == 0 || d < nearest) {
                nearest = d;
                best = static_cast<int32_t>(i);
            }
        }
        pvar_write_u32(t, moby, fbp::kPatrolPoint, wrapping_cast<uint32_t>(best));
    }
}

void flying_biter_perched(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec v = fb_target_at(target);
    const float d = fbh::gap3(fb_pos(t, moby), v);
    const float range = fb_f(t, moby, fbp::kRange);
    // The limits leave a dead band: with a range of 20 the biter wakes below 24 and takes off
    // above 26, so a target moving around one distance does not make it flip between the two.
    if (d < range + 4.0f && fb_height_gap(t, moby, v) < 8.0f && fb_chance19(ctx)) {
        t[moby].state = 2;
        flying_biter_play_seq(ctx, moby, 4);
    } else if (t[moby].scene_state == 1 && fb_chance19(ctx)) {
        flying_biter_start_chase(ctx, moby);
    } else if (d > range + 6.0f && pvar_read_u16(t, moby, fbp::kStayPerched) == 0) {
        fb_zero_flight(t, moby);
        t[moby].state = 16;
        flying_biter_play_seq(ctx, moby, 0);
    }
}

void flying_biter_woken(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec v = fb_target_at(target);
    const FlyingBiterVec p = fb_pos(t, moby);
    // The angle runs from the target to the biter, the reverse of flying_biter_heading_to, so the
    // body turns toward facing away from the target.
    moby_turn_damped(ctx, moby, creature_angle_to(v[0], v[1], p[0], p[1]), kFlyingBiterTurnSlow.gain,
                     kFlyingBiterTurnSlow.damping, kFlyingBiterTurnSlow.limit, fbp::kTurnSpeed);
    // A biter that sees the target itself signals the group, while one woken by the signal in the
    // next branch does not pass it on, which keeps the signal from echoing.
    if (fbh::gap3(fb_pos(t, moby), v) < fb_f(t, moby, fbp::kRange) && fb_height_gap(t, moby, v) < 8.0f &&
        fb_chance19(ctx)) {
        fb_control(ctx, moby, 1);
        flying_biter_start_chase(ctx, moby);
    } else if (t[moby].scene_state == 1 && fb_chance19(ctx)) {
        flying_biter_start_chase(ctx, moby);
    }
    // Sequence 4 plays once and then gives way to sequence 3. If the chase was just started, the
    // target sequence is no longer 4 and this does nothing.
    if (t[moby].anim.target_sequence == 4 && fb_finished(t, moby)) flying_biter_play_seq(ctx, moby, 3);
}

void flying_biter_chase(ServicesContext& ctx, uint64_t moby, const TargetPick& target, float x0, float y0) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec v = fb_target_at(target);
    const FlyingBiterVec steer = fb_steer(ctx, moby, v);
    // kApproach slants the heading to one side of the target. Its sign flips each time the timer
    // below runs out, which makes the biter weave.
    fb_turn_to(ctx, moby, steer[0], steer[1], fb_f(t, moby, fbp::kApproach), kFlyingBiterTurnQuick);
    const uint32_t walk = fb_walk(ctx, moby);
    if (pvar_countdown_u32(t, moby, fbp::kZigZag) != 0) {
        // Each leg of the weave lasts a random 30 to 90 scaled frames, so biters chasing together
        // do not turn in step.
        const float frames = fbh::f(ps2_rand_float(ctx.seed, fbh::w(30.0f), fbh::w(90.0f)));
        pvar_write_u32(t, moby, fbp::kZigZag,
                       wrapping_cast<uint32_t>(fbh::scaled_frames(ctx, saturating_cast<int32_t>(frames))));
        fb_set(t, moby, fbp::kApproach, -fb_f(t, moby, fbp::kApproach));
    }
    const FlyingBiterVec p = fb_pos(t, moby);
    const float flat = fbh::flat_gap(p, v);
    // Bites from 1.5 units, or 2.3 for a decoy. A blocked walk rules the bite out, and the early
    // return leaves out the leash test below.
    if (!fb_blocked(walk) && (flat < 1.5f || (fb_target_is_decoy(t, target) && flat < 2.3f))) {
        flying_biter_start_bite(ctx, moby);
        return;
    }
    // The walk is undone when it was blocked or when the target is steeper than 45 degrees: 3
    // units of height over 2 of distance gives 1.5.
    if (fb_height_gap(t, moby, v) / flat > 1.0f || fb_blocked(walk)) fb_back(t, moby, x0, y0);
    const FlyingBiterVec home = fbh::pvar_vec(t, moby, fbp::kHome);
    // The leash is measured from home to the target, so the chase ends when the target leaves the
    // area, however near the biter is. A pending signal of 1 keeps it going, but for this update
    // only, since it is cleared at the end.
    if (fbh::gap3(v, home) >= fb_f(t, moby, fbp::kRange) + 4.0f || fb_height_gap(t, moby, v) >= 8.0f) {
        if (t[moby].scene_state != 1) t[moby].state = 5;
    } else {
        fb_control(ctx, moby, 1);
    }
    fb_clear_control(t, moby);
}

void flying_biter_bite(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec v = fb_target_at(target);
    fb_turn_to(ctx, moby, v[0], v[1], 0.0f, kFlyingBiterTurnQuick);
    const MobyRecord& me = t[moby];
    const formats::MobyBindPose* cls = ctx.classes.class_data(me.class_id);
    // The strike belongs to one moment, within 0.2 of frame 13. Current and target sequence must
    // match so that a frame of the sequence being blended out is not taken for it.
    if (cls != nullptr && me.anim.current_sequence == me.anim.target_sequence &&
        fbh::abs_by_compare(anim_frame_of(*cls, me.anim) - 13.0f) <= 0.2f && fb_height_gap(t, moby, v) < 1.5f) {
        const FlyingBiterVec p = fb_pos(t, moby);
        const float h = fbh::f(me.rotation.z);
        float cone = fbh::abs_by_compare(wrap_angle(creature_angle_to(p[0], p[1], v[0], v[1]) - h));
        // Folds the difference to the short way round: 6.1 radians becomes about 0.18, which is
        // inside the 15-degree cone.
        if (cone > kFlyingBiterPi) cone = 2.0f * kFlyingBiterPi - cone;
        const float flat = fbh::flat_gap(p, v);
        const bool aimed = cone < kFlyingBiterBiteCone;
        // Reach is 2.0 for a found target and extends to 2.6 for a decoy only, in line with the
        // longer bite distance the chase gives decoys.
        const bool lands = aimed && ((flat < 2.0f && target.found != 0) ||
                                     (flat >= 2.0f && flat < 2.6f && fb_target_is_decoy(t, target)));
        if (lands && target.index < t.size())
            attack_submit(ctx, target.index, moby, fbh::w(1.0f), 1, fbh::point(v[0], v[1], v[2] + 0.75f, v[3]),
                          fbh::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f, 0.0f));
    }
    // After a finished bite the chase resumes if the target is more than 1.5 away; nearer than
    // that, the state stays and the biter goes on biting.
    if (fb_finished(t, moby) && fbh::flat_gap(fb_pos(t, moby), v) > 1.5f) {
        t[moby].state = 3;
        flying_biter_play_seq(ctx, moby, 5);
    }
    fb_settle(ctx, moby);
}

void flying_biter_walk_home(ServicesContext& ctx, uint64_t moby, const TargetPick& target, float x0, float y0) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec home = fbh::pvar_vec(t, moby, fbp::kHome);
    const FlyingBiterVec steer = fb_steer(ctx, moby, home);
    fb_turn_to(ctx, moby, steer[0], steer[1], 0.0f, kFlyingBiterTurnSlow);
    const uint32_t walk = fb_walk(ctx, moby);
    // Being home sets the perched state first, but the checks below may overrule it in the same
    // update, so their order matters: a target near home wins over the signal, and both win over a
    // blocked walk.
    if (fbh::flat_gap(fb_pos(t, moby), home) < 2.0f) {
        t[moby].state = 1;
        flying_biter_play_seq(ctx, moby, 3);
    }
    if (fbh::gap3(home, fb_target_at(target)) < fb_f(t, moby, fbp::kRange)) {
        fb_control(ctx, moby, 1);
        t[moby].state = 3;
        flying_biter_play_seq(ctx, moby, 5);
    } else if (t[moby].scene_state == 1) {
        t[moby].state = 3;
        flying_biter_play_seq(ctx, moby, 5);
    } else if (fb_blocked(walk)) {
        // State 12 is entered from the place held before the failed step, so the blocked biter
        // does not stay inside what stopped it.
        fb_back(t, moby, x0, y0);
        t[moby].state = 12;
        flying_biter_play_seq(ctx, moby, 4);
    }
    // This state applies its own ground step; the update calls it only for states 1 to 4.
    flying_biter_ground_follow(ctx, moby);
    fb_clear_control(t, moby);
}

void flying_biter_blocked(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec steer = fb_steer(ctx, moby, fbh::pvar_vec(t, moby, fbp::kHome));
    fb_turn_to(ctx, moby, steer[0], steer[1], 0.0f, kFlyingBiterTurnQuick);
    const uint32_t walk = fb_walk(ctx, moby);
    const FlyingBiterVec v = fb_target_at(target);
    const float flat = fbh::flat_gap(fb_pos(t, moby), v);
    const bool steep = fb_height_gap(t, moby, v) / flat > 1.0f;
    // Leaves the blocked state when the way is open and the target is neither close nor steeply
    // above or below. A close target at a similar height is bitten instead.
    if (flat >= 1.5f && !fb_blocked(walk) && !steep) {
        t[moby].state = 5;
        flying_biter_play_seq(ctx, moby, 5);
    } else if (flat < 1.5f && !steep) {
        flying_biter_start_bite(ctx, moby);
    } else {
        if (fb_finished(t, moby)) {
            // The result is dropped, but the seed still advances, so fb_chance4 tests the second
            // draw. Without this line every later random result would shift.
            rand_next(ctx.seed);
            flying_biter_play_seq(ctx, moby, fb_chance4(ctx) ? 4 : 3);
        }
        // About one update in 99 gives up walking and takes off, which is the way out for a biter
        // that stays walled in.
        if (rand_field15(rand_next(ctx.seed)) % 99u == 0) {
            fb_zero_flight(t, moby);
            t[moby].state = 16;
            flying_biter_play_seq(ctx, moby, 0);
        }
    }
    fb_clear_control(t, moby);
}

void flying_biter_follow_leader(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].anim.target_sequence != 5 && t[moby].anim.current_sequence != 5)
        moby_play_anim(ctx, moby, 5, 0, fbh::scaled_frames(ctx, 3));
    const float step = fb_f(t, moby, fbp::kGroundSpeed) / 60.0f;
    const FlyingBiterVec p = fb_pos(t, moby);
    float h = fbh::f(t[moby].rotation.z);
    // cx and cy are only a proposed place. The loop below may bend both them and the heading for
    // each neighbour in turn, and the result is written once at the end.
    float cx = p[0] + host::cos_f32(h) * step, cy = p[1] + host::sin_f32(h) * step;
    const uint64_t count = t.size();
    for (uint64_t i = 0; i < count && t[i].state != moby_state::kFree; ++i) {
        // Skips the biter itself and states with the high bit set; the loop ends at the first free
        // slot.
        if (i == moby || (t[i].state & 0x80u) != 0) continue;
        if (t[i].class_id != kFlyingBiterClass && t[i].class_id != 0) continue;
        const FlyingBiterVec q = fb_pos(t, i);
        if (!(fbh::flat_gap(q, FlyingBiterVec{cx, cy, 0, 0}) < 2.0f)) continue;
        const float d = wrap_angle(h - creature_angle_to(p[0], p[1], q[0], q[1]));
        // Turns 1.5 degrees away from the side the neighbour is on, for each neighbour that is too
        // close.
        h = wrap_angle(h + (d <= 0.0f ? -kFlyingBiterSidestep : kFlyingBiterSidestep));
        const float l = fbh::gap3(q, p);
        // Puts the proposed place on a circle of radius 2 around the neighbour, on the side the
        // biter came from. With the neighbour at x 0 and the biter at x 3 on the same height, a
        // step to 1.9 becomes 2.0. The zero test covers two bodies on one spot.
        cx = l != 0.0f ? q[0] + 2.0f * (p[0] - q[0]) / l : q[0];
        cy = l != 0.0f ? q[1] + 2.0f * (p[1] - q[1]) / l : q[1];
    }
    t[moby].rotation.z = fbh::w(h);
    t[moby].position.x = fbh::w(cx);
    t[moby].position.y = fbh::w(cy);
    fb_settle(ctx, moby);
    // The word holds the leader's index plus one, so an unset 0 becomes -1 and counts as no
    // leader. Losing the leader, or falling behind by more than the leash, sends the biter home.
    const int32_t leader = fbh::pvar_i32(t, moby, fbp::kLeader) - 1;
    const bool kept = leader >= 0 && static_cast<uint64_t>(leader) < t.size() &&
                      fbh::flat_gap(fb_pos(t, moby), fb_pos(t, static_cast<uint64_t>(leader))) <=
                          static_cast<float>(fbh::pvar_i16(t, moby, fbp::kLeash));
    if (!kept) {
        t[moby].state = 5;
        flying_biter_play_seq(ctx, moby, 5);
    }
    fb_clear_control(t, moby);
}

void flying_biter_hover(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    flying_biter_update_glow(ctx, moby);
    // The biter comes down only over ground above height 1, so it does not start a descent over a
    // void.
    if (fb_ground_above_one(ctx, fb_pos(t, moby))) {
        const FlyingBiterVec v = fb_target_at(target);
        if (fb_f(t, moby, fbp::kRange) + 4.0f > fbh::flat_gap(fb_pos(t, moby), v) && fb_height_gap(t, moby, v) < 10.0f &&
            fb_chance19(ctx)) {
            flying_biter_start_descent(ctx, moby, false);
            return;
        }
        if (t[moby].scene_state == 1 && fb_chance4(ctx)) {
            flying_biter_start_descent(ctx, moby, true);
            return;
        }
    }
    const int32_t path = fbh::pvar_i32(t, moby, fbp::kPatrolPath);
    if (!region_index_valid(ctx.game, path)) {
        if (pvar_countdown_u32(t, moby, fbp::kWander) != 0) {
            pvar_write_u32(t, moby, fbp::kWander,
                           wrapping_cast<uint32_t>(fbh::scaled_frames(
                               ctx, 40 + static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 81u))));
            flying_biter_pick_wander_point(ctx, moby, 4.0f);
        }
        return;
    }
    int32_t n = fbh::pvar_i32(t, moby, fbp::kPatrolPoint);
    if (n < 0) n = 0;
    // Within a quarter unit the point counts as reached and the next one is taken, wrapping at the
    // end. Either way the patrol state starts in this update.
    if (fbh::gap3(fb_pos(t, moby), fb_path_point(ctx.game, path, n)) < 0.25f) {
        n = fb_next_point(ctx.game, path, n);
        pvar_write_u32(t, moby, fbp::kPatrolPoint, wrapping_cast<uint32_t>(n));
    }
    fbh::set_pvar_vec(t, moby, fbp::kTarget, fb_path_point(ctx.game, path, n));
    t[moby].state = 18;
}

void flying_biter_fly_to_point(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const FlyingBiterVec goal = fbh::pvar_vec(t, moby, fbp::kTarget);
    fb_turn_to(ctx, moby, goal[0], goal[1], 0.0f, kFlyingBiterTurnFly);
    // The speed is not stored separately: it is the length of the last flight vector, so clearing
    // that vector is what makes the next flight start from rest.
    float l = fb_length3(fbh::pvar_vec(t, moby, fbp::kFlight));
    t[moby].anim.speed = fbh::w(20.0f * l + 1.0f);
    const float u = fbh::gap3(fb_pos(t, moby), goal);
    // Speeds up toward cruise while more than a unit away and brakes toward the approach speed
    // inside it. From rest, cruise takes about 40 updates.
    l = u > 1.0f ? fb_move_toward(l, kFlyingBiterCruise, 0.0016666669f)
                 : fb_move_toward(l, kFlyingBiterApproach, 0.0022222225f);
    const FlyingBiterVec v = fb_step_toward(fb_pos(t, moby), goal, l);
    fbh::set_pvar_vec(t, moby, fbp::kFlight, v);
    if (!fb_fly_move(ctx, moby, v)) {
        fb_zero_flight(t, moby);
        flying_biter_play_seq(ctx, moby, 0);
        t[moby].state = 14;
    }
    // Arrived when the remaining distance is less than one step; hovering then decides what comes
    // next.
    if (l == 0.0f || l > fbh::gap3(fb_pos(t, moby), goal)) {
        flying_biter_play_seq(ctx, moby, 0);
        t[moby].state = 14;
    }
    flying_biter_update_glow(ctx, moby);
}

void flying_biter_patrol(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const int32_t path = fbh::pvar_i32(t, moby, fbp::kPatrolPath);
    if (region_index_valid(ctx.game, path)) {
        const FlyingBiterVec goal = fbh::pvar_vec(t, moby, fbp::kTarget);
        fb_turn_to(ctx, moby, goal[0], goal[1], 0.0f, kFlyingBiterTurnPatrol);
        const FlyingBiterVec before = fb_pos(t, moby);
        // The patrol flies at constant cruise speed, with no build-up or braking, so it passes
        // through the points smoothly.
        const FlyingBiterVec v = fb_step_toward(before, goal, kFlyingBiterCruise);
        fbh::set_pvar_vec(t, moby, fbp::kFlight, v);
        const float l = fb_length3(v);
        t[moby].anim.speed = fbh::w(20.0f * l + 1.0f);
        const FlyingBiterVec k = fb_target_at(target);
        float mx = 0.0f, my = 0.0f;
        if (fb_fly_move(ctx, moby, v)) {
            mx = k[0] - before[0];
            my = k[1] - before[1];
        } else {
            // A blocked patrol turns into a wander flight: the pick overwrites kTarget and sets
            // state 15, and hovering later returns the biter to its path.
            pvar_write_u32(t, moby, fbp::kWander, wrapping_cast<uint32_t>(fbh::scaled_frames(ctx, 120)));
            flying_biter_pick_wander_point(ctx, moby, 3.0f);
            const FlyingBiterVec picked = fbh::pvar_vec(t, moby, fbp::kTarget);
            const FlyingBiterVec home = fbh::pvar_vec(t, moby, fbp::kHome);
            mx = picked[0] - home[0];
            my = picked[1] - home[1];
        }
        // Looking for the target happens only here, on reaching a point, so a patrol between
        // points flies on past it.
        if (fbh::gap3(fb_pos(t, moby), fbh::pvar_vec(t, moby, fbp::kTarget)) < l) {
            const int32_t n = fb_next_point(ctx.game, path, fbh::pvar_i32(t, moby, fbp::kPatrolPoint));
            pvar_write_u32(t, moby, fbp::kPatrolPoint, wrapping_cast<uint32_t>(n));
            FlyingBiterVec next = fb_path_point(ctx.game, path, n);
            // A height change of up to 0.2 either way keeps the laps from being identical. Only
            // the stored target varies, not the path.
            next[2] += fbh::f(ps2_rand_float(ctx.seed, fbh::w(-0.2f), fbh::w(0.2f)));
            fbh::set_pvar_vec(t, moby, fbp::kTarget, next);
            if (fb_ground_above_one(ctx, fb_pos(t, moby))) {
                if (fb_f(t, moby, fbp::kRange) + 4.0f > host::sqrt_f32(mx * mx + my * my) &&
                    fb_height_gap(t, moby, k) < 10.0f && fb_chance19(ctx)) {
                    flying_biter_play_seq(ctx, moby, 0);
                    fb_zero_flight(t, moby);
                    t[moby].state = 17;
                    flying_biter_free_glow(ctx, moby);
                    flying_biter_update_glow(ctx, moby);
                    return;
                }
                if (t[moby].scene_state == 1 && fb_chance4(ctx)) flying_biter_start_descent(ctx, moby, true);
            }
        }
    }
    flying_biter_update_glow(ctx, moby);
}

// ---- The update -------------------------------------------------------------------

void flying_biter_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A record with too few pvars for the layout is left alone, because the offsets below would
    // reach past its data.
    if (t[moby].pvars.size() < fbp::kBlock) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 0, moby, fbp::kJointScale);
    if (t[moby].always_active != 0 && fbh::gap3(fb_pos(t, moby), fbh::vec(ctx.hero.position)) < 28.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 22;
    }
    // In flow mode 2 the biter is frozen: it leaves the grid and its flags stop the animation. The
    // lines after this block undo both on the first update in another mode.
    if (ctx.game.flow_mode == 2) {
        t[moby].kept_in_grid = 0;
        t[moby].flags |= moby_flag::kSimple | moby_flag::kNoAnimAdvance;
        return;
    }
    t[moby].kept_in_grid = class_template_grid_byte(ctx, t[moby].class_id);
    t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~(moby_flag::kSimple | moby_flag::kNoAnimAdvance));
    TargetPick target;
    // The search uses the range left by the previous update, because kRange is refreshed further
    // down. A new alert therefore widens the search one update later.
    creature_find_target(target, ctx, moby, fb_f(t, moby, fbp::kRange) + 4.0f, {}, 4, -1);
    const int32_t region = fbh::pvar_i32(t, moby, fbp::kRegion);
    // The region confines which targets count, but only while the biter is not alerted; -1 means
    // no region.
    if (target.found != 0 && region != -1 && pvar_read_u16(t, moby, fbp::kAlertTimer) == 0) {
        const FlyingBiterVec v = fb_target_at(target);
        if (!point_in_level_cuboid(ctx, region, {v[0], v[1], v[2]})) target = TargetPick{};
    }
    // The request is a one-shot: it fills the alert timer with 240 scaled frames and is cleared,
    // and a new request during the alert starts the time again.
    if (pvar_read_u32(t, moby, fbp::kAlertRequest) != 0) {
        pvar_write_u16(t, moby, fbp::kAlertTimer, wrapping_cast<uint16_t>(fbh::scaled_frames(ctx, 240)));
        pvar_write_u32(t, moby, fbp::kAlertRequest, 0);
    }
    pvar_countdown_u16(t, moby, fbp::kIdleCount);
    // State 0 is left out so that setup sees the range the level gave it; after that the range
    // follows the alert timer.
    if (t[moby].state != 0) {
        pvar_countdown_u16(t, moby, fbp::kAlertTimer);
        const bool alerted = fbh::pvar_i16(t, moby, fbp::kAlertTimer) > 0;
        fb_set(t, moby, fbp::kRange, fb_f(t, moby, alerted ? fbp::kAlertRange : fbp::kRangeBase));
    }
    fb_hits(ctx, moby);
    t[moby].damage_slot = 255;
    // Taken after the hits and before the state moves the body, so the walking states can return
    // to this place.
    const float x0 = fbh::f(t[moby].position.x), y0 = fbh::f(t[moby].position.y);
    // The ground step of states 1 to 4 runs even when the state function has just chosen another
    // state, so a biter taking off still follows the ground for that update.
    switch (t[moby].state) {
        case 0: flying_biter_init(ctx, moby); break;
        case 1:
            flying_biter_perched(ctx, moby, target);
            flying_biter_ground_follow(ctx, moby);
            break;
        case 2:
            flying_biter_woken(ctx, moby, target);
            flying_biter_ground_follow(ctx, moby);
            break;
        case 3:
            flying_biter_chase(ctx, moby, target, x0, y0);
            flying_biter_ground_follow(ctx, moby);
            break;
        case 4:
            flying_biter_bite(ctx, moby, target);
            flying_biter_ground_follow(ctx, moby);
            break;
        case 5: flying_biter_walk_home(ctx, moby, target, x0, y0); break;
        case 6:
            // False means the moby has been despawned, so the update ends before the flash and box
            // steps use the record.
            if (!fb_airborne(ctx, moby, false)) return;
            break;
        case 7:
            flying_biter_free_glow(ctx, moby);
            if (creature_rig_update(ctx, moby, fbp::kJump) != 0) {
                t[moby].state = 14;
                if (t[moby].anim.target_sequence != 0) moby_play_anim(ctx, moby, 0, 0, 0);
                pvar_write_u16(t, moby, fbp::kRigWord, 0);
            }
            break;
        case 8: fb_wait(ctx, moby, target); break;
        case 10: fb_leap_home(ctx, moby, target); break;
        case 11:
            if (!fb_airborne(ctx, moby, true)) return;
            break;
        case 12: flying_biter_blocked(ctx, moby, target); break;
        case 13: flying_biter_follow_leader(ctx, moby); break;
        case 14: flying_biter_hover(ctx, moby, target); break;
        case 15: flying_biter_fly_to_point(ctx, moby); break;
        case 16: fb_rise(ctx, moby); break;
        case 17: fb_descend(ctx, moby); break;
        case 18: flying_biter_patrol(ctx, moby, target); break;
        case 99:
            if (!fb_dying(ctx, moby)) return;
            break;
        default: break;
    }
    if ((t[moby].state & 0x80u) != 0) return;
    creature_flash_tick(ctx, moby, fbp::kFlash);
    if (fb_outside_box(t[moby])) despawn_moby(ctx, moby);
}

// ---- The spitter ------------------------------------------------------------------

namespace {

namespace fsp = flying_biter_spitter_pvar;

constexpr float kSpitterDepth = 0.7f;
constexpr float kSpitterRange = 34.0f;
constexpr float kSpitterDegree = 0.0174533f;
// The burst of the spitter and the rider: no blast radius, it hurts nothing.
constexpr ExplosionRecord kSpitterPop{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, 0, 1};

void sp_u16(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u16(t, m, at, wrapping_cast<uint16_t>(v)); }
int32_t sp_count(const MobyArray& t, uint64_t m) { return int32_t{pvar_read_u16(t, m, fsp::kCount)}; }
// The countdown at 116 lowered while above 1; true when it was 1 or less
// (it is then 0).
bool sp_count_down(MobyArray& t, uint64_t m) {
    // A count of 3 returns false, false, then true, so n takes n calls. Once at 0 it goes on
    // returning true.
    const int32_t c = sp_count(t, m);
    if (c > 1) {
        sp_u16(t, m, fsp::kCount, c - 1);
        return false;
    }
    sp_u16(t, m, fsp::kCount, 0);
    return true;
}
// The finished flag counts only while the named sequence is the one shown; otherwise the end of
// the sequence before it would be taken for this one.
bool sp_shown_finished(const MobyArray& t, uint64_t m, uint8_t sequence) {
    return t[m].anim.current_sequence == sequence && fb_finished(t, m);
}
void sp_set_seq(ServicesContext& ctx, uint64_t m, uint8_t sequence, float speed) {
    moby_set_anim_sequence(ctx, m, sequence);
    ctx.table[m].anim.speed = fbh::w(speed);
}
void sp_clear_shown(MobyArray& t, uint64_t m) { t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected); }
void sp_z(MobyArray& t, uint64_t m, float z) { t[m].position.z = fbh::w(z); }

// A target found within range whose position lies in the sensing cuboid.
bool sp_target_sensed(ServicesContext& ctx, uint64_t m) {
    TargetPick target;
    creature_find_target(target, ctx, m, kSpitterRange, {}, 4, -1);
    if (target.found == 0) return false;
    const FlyingBiterVec v = fb_target_at(target);
    return point_in_level_cuboid(ctx, fbh::pvar_i32(ctx.table, m, fsp::kSenseRegion), {v[0], v[1], v[2]});
}

void sp_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Base height and heading are saved before the body is lowered below, because rising and
    // sinking both work from them.
    fb_set(t, m, fsp::kBase, fbh::f(t[m].position.z));
    fb_set(t, m, fsp::kSweep, 0.0f);
    fb_set(t, m, fsp::kBaseHeading, fbh::f(t[m].rotation.z));
    sp_u16(t, m, fsp::kCount, 0);
    // Both regions are required: one to sense the target, one to aim. Despawning here lets the
    // later states read them without testing for -1.
    if (fbh::pvar_i32(t, m, fsp::kAimRegion) == -1 || fbh::pvar_i32(t, m, fsp::kSenseRegion) == -1) {
        despawn_moby(ctx, m);
        return;
    }
    sp_u16(t, m, fsp::kIdle, fbh::scaled_frames(ctx, 300));
    pvar_write_u8(t, m, fsp::kSinkRequest, 0);
    // A spitter with kEmerge set starts above ground and, through kStartedOut, will not ask to
    // sink. Any other starts buried, hidden and outside the grid.
    if (pvar_read_u16(t, m, fsp::kEmerge) != 0) {
        t[m].state = 3;
        pvar_write_u8(t, m, fsp::kStartedOut, 1);
    } else {
        t[m].kept_in_grid = 0;
        sp_z(t, m, fbh::f(t[m].position.z) - kSpitterDepth);
        sp_clear_shown(t, m);
        t[m].state = 1;
        pvar_write_u8(t, m, fsp::kStartedOut, 0);
    }
    sp_u16(t, m, fsp::kSpitCount, fbh::scaled_frames(ctx, fbh::pvar_i32(t, m, fsp::kSpitDelay)));
}

void sp_buried(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u16(t, m, fsp::kEmerge) == 0) return;
    // The delay runs only once kEmerge is set, so it is measured from the call to emerge and not
    // from the level's start.
    const int32_t delay = fbh::pvar_i32(t, m, fsp::kEmergeDelay);
    if (delay > 1) {
        pvar_write_u32(t, m, fsp::kEmergeDelay, wrapping_cast<uint32_t>(delay - 1));
        return;
    }
    pvar_write_u32(t, m, fsp::kEmergeDelay, 0);
    t[m].state = 2;
    const int32_t n = fbh::scaled_frames(ctx, 60);
    sp_u16(t, m, fsp::kCount, n);
    // One over the number of frames, so the rising state can turn the remaining count into a
    // fraction that runs from 1 to 0.
    fb_set(t, m, fsp::kFraction, 1.0f / static_cast<float>(n));
    // Fits the animation to the rise: with 60 frames the speed is 1 / (60 * 0.08333), about 0.2,
    // and more frames make it slower in proportion.
    sp_set_seq(ctx, m, 1, 1.0f / (static_cast<float>(n) * 0.08333f));
}

void sp_rising(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float base = fb_f(t, m, fsp::kBase);
    // With 60 frames, a count of 60 puts the body 0.7 below its base, 30 puts it 0.35 below and 0
    // brings it to the base.
    sp_z(t, m, base - kSpitterDepth * static_cast<float>(sp_count(t, m)) * fb_f(t, m, fsp::kFraction));
    if (sp_shown_finished(t, m, 1)) sp_set_seq(ctx, m, 2, 1.0f);
    // In the last 30 scaled frames of the rise, the spitter becomes visible and returns to the
    // grid.
    if (sp_count(t, m) < fbh::scaled_frames(ctx, 30)) {
        t[m].kept_in_grid = class_template_grid_byte(ctx, t[m].class_id);
        t[m].flags |= moby_flag::kCollected;
    }
    if (!sp_count_down(t, m)) return;
    sp_u16(t, m, fsp::kIdle, fbh::scaled_frames(ctx, 300));
    t[m].state = 3;
    sp_u16(t, m, fsp::kCount, fbh::scaled_frames(ctx, 60));
    // Written exactly, so no rounding from the fraction stays in the resting height.
    sp_z(t, m, base);
    fb_set(t, m, fsp::kSweep, 0.0f);
}

void sp_watching(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (sp_target_sensed(ctx, m)) {
        t[m].state = 4;
        moby_set_anim_sequence(ctx, m, 3);
        sp_u16(t, m, fsp::kCount, fbh::scaled_frames(ctx, 120));
        // Leaves 20 scaled frames between sensing the target and the first shot.
        sp_u16(t, m, fsp::kSpitCount, fbh::scaled_frames(ctx, 20));
        return;
    }
    if (fbh::pvar_u8(t, m, fsp::kStartedOut) != 0) return;
    if (pvar_countdown_u16(t, m, fsp::kIdle) != 0) pvar_write_u8(t, m, fsp::kSinkRequest, 1);
}

// `row` scaled to length `l` (zero for a zero-length row).
FlyingBiterVec sp_scaled_row(const MobyRecord& r, size_t row, float l) {
    // Reads the first three floats of a four-float row, so the fourth plays no part in the length.
    FlyingBiterVec v{fbh::f(r.matrix[4 * row]), fbh::f(r.matrix[4 * row + 1]), fbh::f(r.matrix[4 * row + 2]), 0.0f};
    const float n = fb_length3(v);
    const float k = n == 0.0f ? 0.0f : l / n;
    for (size_t i = 0; i < 3; ++i) v[i] *= k;
    return v;
}

void sp_aim(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // At one degree per update, a full swing of the sine below takes 360 updates; the pvar only
    // chooses the direction.
    const float step = pvar_read_u16(t, m, fsp::kSweepDirection) == 0 ? kSpitterDegree : -kSpitterDegree;
    const float sweep = wrap_angle(fb_f(t, m, fsp::kSweep) + step);
    fb_set(t, m, fsp::kSweep, sweep);
    const float j = wrap_angle(sweep + fb_f(t, m, fsp::kBaseHeading) * 0.017453292f);
    const int32_t region = fbh::pvar_i32(t, m, fsp::kAimRegion);
    const formats::LevelShape* c =
        ctx.game.shared_level_record
            ? formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, region)
            : nullptr;
    // Without a cuboid the heading stays as it was, though the sweep has already advanced.
    if (c == nullptr) return;
    const float s = host::sin_f32(j);
    const std::array<float, 3> o = formats::shape_centre(*c);
    // The aim point slides back and forth on a line through the cuboid's centre: at the centre for
    // a sine of 0, and a full offset to either side at 1 and -1. The shots therefore rake an area
    // and do not track the target.
    const float ax = o[0] + formats::shape_float(*c, 16) * s, ay = o[1] + formats::shape_float(*c, 20) * s;
    t[m].rotation.z = fbh::w(flying_biter_heading_to(ctx, m, ax, ay));
}

void sp_spitting(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    sp_aim(ctx, m);
    const int32_t spit = int32_t{pvar_read_u16(t, m, fsp::kSpitCount)};
    if (spit > 0) sp_u16(t, m, fsp::kSpitCount, spit - 1);
    // Shots come at most every fourth frame. The random draw is made on each such frame, even
    // while the delay still holds the shot back.
    if (ctx.frame % 4 == 0) {
        const uint32_t r = rand_field15(rand_next(ctx.seed)) % 3u;
        const MobyRecord& me = t[m];
        // The shot leaves from one of three places, each about equally likely: centred at 0.55
        // along row 2, or 0.1 to either side along row 1 at 0.525.
        FlyingBiterVec off = sp_scaled_row(me, 2, r == 0 ? 0.55f : 0.525f);
        if (r != 0) {
            const FlyingBiterVec side = sp_scaled_row(me, 1, r == 1 ? 0.1f : -0.1f);
            for (size_t i = 0; i < 3; ++i) off[i] = side[i] + off[i];
        }
        const FlyingBiterVec ahead = sp_scaled_row(me, 0, 2.0f);
        const FlyingBiterVec v = sp_scaled_row(me, 0, 0.6666667f);
        const FlyingBiterVec p = fb_pos(t, m);
        const Ps2Vec from = fbh::point((p[0] + off[0]) + ahead[0], (p[1] + off[1]) + ahead[1],
                                       (p[2] + off[2]) + ahead[2], p[3]);
        const Ps2Vec velocity{fbh::w(v[0]), fbh::w(v[1]), fbh::w(v[2]), me.matrix[3]};
        if (pvar_read_u16(t, m, fsp::kSpitCount) == 0) {
            const std::optional<uint64_t> shot = flying_biter_spit(ctx, from, velocity, m, 1);
            // The spawn yields nothing when no slot is free, so the colour is set only on a real
            // shot.
            if (shot) ctx.table[*shot].colour = {0xE0, 0xE0, 0xE0, 0x00};
        }
    }
    // The 120-frame count runs only in updates without a target and is not refilled here, so short
    // losses add up. Spitting then ends when sequence 3 has also finished.
    if (sp_target_sensed(ctx, m)) return;
    if (!sp_count_down(t, m) || !sp_shown_finished(t, m, 3)) return;
    sp_u16(t, m, fsp::kIdle, fbh::scaled_frames(ctx, 300));
    t[m].state = 3;
    sp_set_seq(ctx, m, 2, 1.0f);
}

void sp_sinking(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float base = fb_f(t, m, fsp::kBase), heading = fb_f(t, m, fsp::kBaseHeading);
    const float l = static_cast<float>(sp_count(t, m)) * fb_f(t, m, fsp::kFraction);
    // Mirrors the rise: the fraction l runs from 1 to 0, and at 0.5 the body is 0.35 below its
    // base.
    sp_z(t, m, base - (kSpitterDepth - kSpitterDepth * l));
    // Blends from the sweep angle back to the base heading, so the spitter is buried facing the
    // way it was placed.
    t[m].rotation.z = fbh::w((fb_f(t, m, fsp::kSweep) - heading) * l + heading);
    if (sp_shown_finished(t, m, 4)) sp_set_seq(ctx, m, 0, 1.0f);
    if (sp_count(t, m) < fbh::scaled_frames(ctx, 30)) t[m].kept_in_grid = 0;
    if (!sp_count_down(t, m)) return;
    t[m].state = 1;
    t[m].rotation.z = fbh::w(heading);
    sp_u16(t, m, fsp::kCount, fbh::scaled_frames(ctx, 60));
    // Clearing kEmerge keeps the spitter buried until something sets it again; otherwise it would
    // rise straight away.
    pvar_write_u16(t, m, fsp::kEmerge, 0);
    sp_u16(t, m, fsp::kSpitCount, fbh::scaled_frames(ctx, fbh::pvar_i32(t, m, fsp::kSpitDelay)));
    sp_clear_shown(t, m);
    sp_z(t, m, base - kSpitterDepth);
}

}  // namespace

void flying_biter_spitter_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    DamageRecord rec = creature_hit_record(ctx, moby);
    // Hits from other spitters and from their shots are replaced by an empty record, so spitters
    // that fire across each other do no harm.
    if (rec.source_kind == 1 && rec.source < t.size()) {
        const uint16_t c = t[rec.source].class_id;
        if (c == t[moby].class_id || c == kFlyingBiterShotClass) rec = DamageRecord{.source_kind = kNoHitKind};
    }
    HitReaction r;
    creature_hit_react(r, ctx, moby, rec, fsp::kHealth, 0, 4);
    // State 6 is excluded so that death is reported once.
    if (r.record.source_kind != kNoHitKind && t[moby].state != 6) {
        const float health = fb_f(t, moby, fsp::kHealth) - fbh::f(r.damage);
        fb_set(t, moby, fsp::kHealth, health);
        // Reaction steps 1 and 2 kill whatever health is left. The other steps only choose how
        // strong the flash starts.
        if (health <= 0.0f || r.step == 1 || r.step == 2) {
            t[moby].state = 6;
            sp_clear_shown(t, moby);
            pvar_write_u8(t, moby, fsp::kFlashByte, 240);
            moby_on_destroyed(ctx, moby, 0, -1);
        } else if (r.step == 9 || r.step == 10) {
            pvar_write_u8(t, moby, fsp::kFlashByte, 100);
        } else if (r.step >= 3 && r.step <= 8) {
            pvar_write_u8(t, moby, fsp::kFlashByte, 200);
        }
        creature_flash_start(ctx, moby, fsp::kFlash);
    }
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, fsp::kFlash);
}

void flying_biter_spitter_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < fsp::kBlock) return;
    // Hits come before the switch, so a spitter killed here goes through state 6 in the same
    // update, bursts and is removed.
    flying_biter_spitter_hit(ctx, moby);
    switch (t[moby].state) {
        case 0: sp_init(ctx, moby); break;
        case 1: sp_buried(ctx, moby); break;
        case 2: sp_rising(ctx, moby); break;
        case 3: sp_watching(ctx, moby); break;
        case 4: sp_spitting(ctx, moby); break;
        case 5: sp_sinking(ctx, moby); break;
        case 6:
            explode_at(ctx, kSpitterPop, moby, t[moby].position, 0);
            despawn_moby(ctx, moby);
            break;
        default: break;
    }
}

std::optional<uint64_t> flying_biter_spit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& velocity,
                                          uint64_t spitter, int32_t value) {
    // Returns no value when the table has no slot left; the caller must test the result before
    // using the index.
    const SlotSpawn s = spawn_moby(ctx, kFlyingBiterShotClass);
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    MobyRecord& shot = t[s.slot];
    // The writes below reach up to offset 39, so a class with smaller pvars gets a zeroed block of
    // 128 bytes.
    if (shot.pvars.size() < 48) shot.pvars.assign(128, 0);
    const FlyingBiterVec v = fbh::vec(velocity);
    shot.rotation.x = fbh::w(0.0f);
    // Pitch is the angle of the climb over the horizontal speed, negated: equal horizontal and
    // upward speed gives minus 45 degrees.
    shot.rotation.y = fbh::w(-creature_angle_of(host::sqrt_f32(v[0] * v[0] + v[1] * v[1]), v[2]));
    shot.rotation.z = fbh::w(creature_angle_of(v[0], v[1]));
    shot.position = from;
    pvar_write_vec4(t, s.slot, 16, from);
    pvar_write_vec4(t, s.slot, 0, velocity);
    moby_play_anim(ctx, s.slot, 1, 0, fbh::scaled_frames(ctx, 5));
    shot.flags = 0x208;
    pvar_write_u32(t, s.slot, 36, wrapping_cast<uint32_t>(value));
    // The spitter's index is stored plus one, which keeps index 0 apart from an empty word.
    pvar_write_u32(t, s.slot, 32, wrapping_cast<uint32_t>(static_cast<int64_t>(spitter) + 1));
    shot.spawn_mark = 127;
    shot.activation_distance = 255;
    shot.always_active = 1;
    shot.alpha = 16;
    // Comes last, after the position and flags are set, so the grid is refreshed from the finished
    // record.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return s.slot;
}

// ---- The thrown rider -------------------------------------------------------------

void flying_biter_rider_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The rider stays still until its animation target is sequence 1, which is what starts the
    // throw.
    if (t[moby].anim.target_sequence != 1 || t[moby].pvars.size() < kFlyingBiterRiderBlock) return;
    const uint32_t r = creature_jump_step(ctx, moby, kFlyingBiterRiderJump);
    constexpr float kTumble = 0.072722055f;
    // Both axes turn by about 4.17 degrees per update, a full turn in roughly 86 updates.
    t[moby].rotation.x = fbh::w(wrap_angle(fbh::f(t[moby].rotation.x) + kTumble));
    t[moby].rotation.y = fbh::w(wrap_angle(fbh::f(t[moby].rotation.y) + kTumble));
    sp_clear_shown(t, moby);
    // Any of these result bits ends the flight with a burst one unit above the body. A rider that
    // falls below height 5 is removed without one.
    if ((r & 0x61u) != 0) {
        const FlyingBiterVec p = fb_pos(t, moby);
        explode_at(ctx, kSpitterPop, moby, fbh::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
        despawn_moby(ctx, moby);
    } else if (fbh::f(t[moby].position.z) < 5.0f) {
        despawn_moby(ctx, moby);
    }
}

}  // namespace qz::game
