// The dedaza brawler's movement: the area it keeps to, its walking step,
// the patrol with its guard posts, the pack's ring around the target and
// the four-way strafing walk of the chase.
#include <numbers>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

namespace {

namespace bmp = brawler_pvar;
namespace bms = brawler_state;
namespace bmh = creature_host;
using BmVec = bmh::Vec4;

constexpr float kBmPi = std::numbers::pi_v<float>;
constexpr float kBmTwoPi = 2.0f * kBmPi;
// Angles in radians: the top speed is 3 degrees a step, the acceleration 0.05 and the rate one
// sixtieth of a degree.
constexpr float kBmTurnRate = 0.00029088825f, kBmTurnAccel = 0.00087266474f, kBmTurnTop = 0.052359883f;
constexpr float kBmTenDegrees = 0.17453292f;
// Indexed by the strafing quadrant, counted in quarter turns from the heading: 0 ahead, 1 at +90
// degrees, 2 behind, 3 at -90 degrees.
constexpr std::array<uint8_t, 4> kBmStrafeSequences = {1, 4, 2, 3};

BmVec bm_pos(const MobyArray& t, uint64_t m) { return bmh::vec(t[m].position); }
float bm_heading(const MobyArray& t, uint64_t m) { return bmh::f(t[m].rotation.z); }
float bm_angle_to(const BmVec& a, const BmVec& b) { return creature_angle_to(a[0], a[1], b[0], b[1]); }
// Into -pi..pi by adding or subtracting pi twice.
float bm_wrap(float x) {
    // One turn at most is taken off, so the input has to lie within three pi of zero; every caller
    // here passes a sum of two angles that are already small.
    if (x > kBmPi) return (x - kBmPi) - kBmPi;
    if (x < -kBmPi) return (x + kBmPi) + kBmPi;
    return x;
}
// An angle difference folded into 0..pi.
float bm_fold(float d) {
    // The difference must not exceed a full turn, which holds for two headings in -pi..pi.
    // Headings 3.0 and -3.0 differ by 6.0, which folds to about 0.28.
    float a = bmh::abs_by_compare(d);
    if (a > kBmPi) a = kBmTwoPi - a;
    return a;
}
GroundStepParams bm_limits(float s) { return {0.25f, s, 0.5f, 0.5235988f}; }
bool bm_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
void bm_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    moby_play_anim(ctx, m, s, 0, bmh::scaled_frames(ctx, n));
}
void bm_turn(ServicesContext& ctx, uint64_t m, float goal) {
    moby_turn_damped(ctx, m, goal, kBmTurnRate, kBmTurnAccel, kBmTurnTop, bmp::kTurnSpeed);
}
bool bm_area_valid(const ServicesContext& ctx, int32_t area) {
    // A negative index such as -1 counts as no area; the sign test has to come before the cast,
    // which would turn -1 into a huge index.
    return area >= 0 && static_cast<uint64_t>(area) < ctx.game.path_table.size();
}

// The patrol path's current point, zero when the path or the index is out
// of range.
BmVec bm_patrol_point(const ServicesContext& ctx, uint64_t m) {
    const int32_t path = bmh::pvar_i32(ctx.table, m, bmp::kPatrolPath);
    if (!bm_area_valid(ctx, path)) return {};
    const PathPoints& points = qz::at(ctx.game.path_table, static_cast<size_t>(path));
    const int32_t i = bmh::pvar_i32(ctx.table, m, bmp::kPatrolPoint);
    if (i < 0 || static_cast<uint64_t>(i) >= points.size()) return {};
    return bmh::vec(qz::at(points, static_cast<size_t>(i)));
}

const formats::LevelShape* bm_cuboid(const ServicesContext& ctx, int32_t id) {
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, id);
}
bool bm_inside_cuboid(const formats::LevelShape& shape, const BmVec& p) {
    // In the shape's own space the cuboid reaches from -1 to 1 on each axis, so one test per axis
    // is enough whatever its size or rotation; a point on the face is inside.
    const std::array<float, 3> local = formats::point_to_shape_space(shape, {p[0], p[1], p[2]});
    for (float v : local)
        if (!(bmh::abs_by_compare(v) <= 1.0f)) return false;
    return true;
}

}  // namespace

bool brawler_in_area(const ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& point) {
    const int32_t area = bmh::pvar_i32(ctx.table, moby, bmp::kArea);
    if (!bm_area_valid(ctx, area)) return true;
    // Just x and y are tested, so height plays no part in staying inside the area.
    return region_contains(ctx, static_cast<uint64_t>(area), point[0], point[1]);
}

float brawler_step(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& wanted, float s) {
    MobyArray& t = ctx.table;
    HostPoint4 from = bm_pos(t, moby);
    // The ground step rewrites this point to the one it accepts, so the area test and the move
    // below must use it and not the wanted point.
    HostPoint4 to = wanted;
    (void)creature_ground_step(ctx, moby, bm_limits(s), from, &to, 0);
    // Position is written after this test, so a refused step leaves the brawler exactly where it
    // stood.
    if (!brawler_in_area(ctx, moby, to)) return 0.0f;
    t[moby].position.x = bmh::w(to[0]);
    t[moby].position.y = bmh::w(to[1]);
    t[moby].position.z = bmh::w(to[2]);
    return to[2];
}

float brawler_patrol_goal(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, const TargetPick& target,
                          float distance) {
    MobyArray& t = ctx.table;
    // This may already change the state. The guard post scan below runs afterwards, and if it
    // takes a post its state replaces the one set here.
    brawler_engage_step(ctx, moby, target, distance, 0);
    const BmVec here = bm_pos(t, moby);
    const int32_t path = bmh::pvar_i32(t, moby, bmp::kPatrolPath);
    if (!bm_area_valid(ctx, path)) {
        // With no path to follow, the goal is the brawler's own place and heading, so there is
        // nothing to walk or turn to.
        goal.point = here;
        goal.angle = bm_heading(t, moby);
        return goal.angle;
    }
    const BmVec p = bm_patrol_point(ctx, moby);
    // The point counts as reached within 1.0, or as passed when it lies more than 135 degrees off
    // the heading. Without the second test a brawler that missed a point would circle back for it.
    if (creature_host::flat_gap(here, p) < 1.0f || bm_fold(bm_heading(t, moby) - bm_angle_to(here, p)) > 2.3561945f) {
        const uint64_t count = qz::at(ctx.game.path_table, static_cast<size_t>(path)).size();
        const int32_t i = bmh::pvar_i32(t, moby, bmp::kPatrolPoint);
        // Widened so that adding one can't overflow. On a path of 4 points, index 3 gives 4, which
        // wraps to 0; an empty path gives 0 too.
        const int64_t next = int64_t{i} + 1;
        pvar_write_u32(t, moby, bmp::kPatrolPoint,
                       next >= static_cast<int64_t>(count) ? 0u : wrapping_cast<uint32_t>(next));
    }
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t id = bmh::pvar_i32(t, moby, bmp::kGuardCuboids + 4 * k);
        // The cooldown does double duty here: brawler_post_step sets it to 240 scaled frames on
        // leaving, when the brawler still stands inside the cuboid. Without it the same post would
        // be taken again at once.
        if (id == -1 || brawler_attack_cooldown(t, moby) != 0) continue;
        const formats::LevelShape* shape = bm_cuboid(ctx, id);
        if (shape == nullptr || !bm_inside_cuboid(*shape, here)) continue;
        // The id is kept in 16 bits, and brawler_post_step looks the same cuboid up again from it
        // on each call.
        pvar_write_u16(t, moby, bmp::kGuardTaken, wrapping_cast<uint16_t>(id));
        t[moby].state = bms::kPost;
        pvar_write_u16(t, moby, bmp::kGuardPhase, 0);
        break;
    }
    // Read again because the index may have moved on above; p still holds the old point.
    goal.point = bm_patrol_point(ctx, moby);
    goal.angle = bm_angle_to(here, goal.point);
    return goal.angle;
}

void brawler_post_step(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, const TargetPick& target,
                       float distance) {
    MobyArray& t = ctx.table;
    brawler_engage_step(ctx, moby, target, distance, 1);
    BmVec post{};
    float post_heading = 0.0f;
    if (const formats::LevelShape* shape = bm_cuboid(ctx, pvar_read_u16(t, moby, bmp::kGuardTaken))) {
        const std::array<float, 3> c = formats::shape_centre(*shape);
        post = {c[0], c[1], c[2], formats::shape_float(*shape, 60)};
        post_heading = formats::shape_float(*shape, 120);
    }
    // brawler_move walks to this point while the state is the guard post. The goal's angle is left
    // as the caller had it, since this routine does its own turning.
    goal.point = post;
    switch (pvar_read_u16(t, moby, bmp::kGuardPhase)) {
    case 0:
        bm_turn(ctx, moby, post_heading);
        if (t[moby].anim.target_sequence != 1) bm_play(ctx, moby, 1, 10);
        // Both are needed: within 1.0 of the post and within 10 degrees of its heading. The walk
        // happens in brawler_move, so this phase lasts for as many ticks as the approach takes.
        if (creature_host::flat_gap(bm_pos(t, moby), post) < 1.0f && bm_fold(bm_heading(t, moby) - post_heading) < kBmTenDegrees)
            pvar_write_u16(t, moby, bmp::kGuardPhase, 1);
        break;
    case 1:
        // The pose is started on one call and its end is looked for on later ones, so an end flag
        // left by the walking sequence isn't taken for the end of the pose.
        if (t[moby].anim.target_sequence != 7) {
            bm_play(ctx, moby, 7, 10);
            break;
        }
        if (bm_ended(t, moby)) {
            bm_play(ctx, moby, 0, 10);
            // The turn speed left over from phase 0 is dropped, so the turn back to the patrol
            // starts from rest.
            bmh::set_pvar_f32(t, moby, bmp::kTurnSpeed, 0.0f);
            pvar_write_u16(t, moby, bmp::kGuardPhase, 2);
        }
        break;
    case 2: {
        const BmVec here = bm_pos(t, moby);
        const float to_patrol = bm_angle_to(here, bm_patrol_point(ctx, moby));
        bm_turn(ctx, moby, to_patrol);
        if (bm_fold(bm_heading(t, moby) - to_patrol) < kBmTenDegrees) {
            t[moby].state = bms::kPatrol;
            pvar_write_u16(t, moby, bmp::kAttackCooldown, wrapping_cast<uint16_t>(bmh::scaled_frames(ctx, 240)));
        }
        break;
    }
    default: break;
    }
}

float brawler_pack_goal(BrawlerGoal& goal, ServicesContext& ctx, uint64_t moby, float range) {
    TargetPick target;
    creature_find_target(target, ctx, moby, range, {}, 0, 0);
    const MobyArray& t = ctx.table;
    const BmVec me = bm_pos(t, moby);
    const BmVec aim = bmh::vec(target.position);
    const float mine = creature_host::flat_gap(me, aim);
    float weight = 0.0f;
    BmVec push{};
    bool nearest = true;
    const UpdateOrder order = moby_update_order(t, ctx.view_position, ctx.game.groups);
    for (uint64_t slot : order.order) {
        // The pack is made up of the brawlers in this tick's update order; other classes neither
        // push nor compete for the target.
        if (slot == moby || t[slot].class_id != t[moby].class_id) continue;
        const BmVec other = bm_pos(t, slot);
        if (creature_host::flat_gap(me, other) < 3.0f) {
            // Every neighbour closer than 3.0 adds 6 to the weight and six times its offset to the
            // push, so the division below gives a weighted average.
            weight = weight + 6.0f;
            for (size_t c = 0; c < 4; ++c) push[c] = push[c] + 6.0f * (me[c] - other[c]);
        }
        // The comparison is strict, so two brawlers at the same distance both count as nearest and
        // both go straight in.
        if (creature_host::flat_gap(other, aim) < mine) nearest = false;
    }
    if (nearest) {
        goal.point = aim;
    } else {
        BmVec away{};
        for (size_t c = 0; c < 4; ++c) away[c] = me[c] - aim[c];
        const float d = host::sqrt_f32(away[0] * away[0] + away[1] * away[1]);
        const float l = host::sqrt_f32(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
        // Closer than 4.5 the ring pushes outward, beyond 5.5 it pulls inward, and between them it
        // does nothing. At 4.0 on level ground with no neighbours, the goal is 50 / 10 = 5.0
        // further out.
        const float k = d < 4.5f ? 50.0f : (d > 5.5f ? -50.0f : 0.0f);
        // Stays zero when the brawler is exactly on the target, where there is no direction and
        // the division would be by zero.
        BmVec ring{};
        if (l != 0.0f)
            for (size_t c = 0; c < 3; ++c) ring[c] = away[c] * k / l;
        ring[3] = away[3];
        for (size_t c = 0; c < 4; ++c) goal.point[c] = me[c] + (push[c] + ring[c]) / (weight + 10.0f);
    }
    // Small corrections are ignored and the brawler stands facing the target. Inside the ring, one
    // neighbour 2.0 away gives 12 / 16 = 0.75, which isn't worth a walk.
    if (creature_host::flat_gap(me, goal.point) >= 1.0f) {
        goal.angle = bm_angle_to(me, goal.point);
    } else {
        goal.point = me;
        goal.angle = bm_angle_to(me, aim);
    }
    return goal.angle;
}

void brawler_strafe_walk(ServicesContext& ctx, uint64_t moby, const BrawlerGoal& goal) {
    MobyArray& t = ctx.table;
    const BmVec here = bm_pos(t, moby);
    uint8_t wanted = 0;
    HostPoint4 to = here;
    if (creature_host::flat_gap(here, goal.point) >= 0.10000001f) {
        const float heading = bm_heading(t, moby);
        const float f = bm_wrap(bm_angle_to(here, goal.point) - heading);
        // Shifted by 45 degrees so that each quadrant is centred on its direction: anything within
        // 45 degrees of straight ahead falls into quadrant 0.
        const float g = bm_wrap(f + kBmPi / 4.0f);
        uint8_t q = bmh::pvar_u8(t, moby, bmp::kQuadrant);
        // The old quadrant is kept until the goal lies more than 100 degrees off its centre, which
        // stops the walk from flickering between two directions near a border.
        if (bm_fold(bm_wrap(static_cast<float>(q) * (kBmPi / 2.0f)) - f) > 1.7453293f) {
            const float around = g < 0.0f ? g + kBmTwoPi : g;
            // The factor is just under 2 so that a full turn gives 3.998 and not 4. A goal at 1.8
            // from the heading gives around = 2.585, then 1.645, so quadrant 1 and sequence 4.
            q = saturating_cast<uint8_t>(around * 1.999f / kBmPi);
            pvar_write_u8(t, moby, bmp::kQuadrant, q);
            wanted = qz::at(kBmStrafeSequences, q % 4u);
        } else {
            // The quadrant hasn't changed, so whatever sequence is playing stays wanted.
            wanted = t[moby].anim.target_sequence;
        }
        // The step follows the quadrant's centre, not the exact bearing of the goal; the body
        // keeps its heading while it walks sideways or backward.
        const float walk = bm_wrap(heading + bm_wrap(static_cast<float>(q) * (kBmPi / 2.0f)));
        to = {here[0] + host::cos_f32(walk) * 0.050000004f, here[1] + host::sin_f32(walk) * 0.050000004f, here[2],
              here[3]};
    }
    HostPoint4 from = here;
    const bool stood = creature_ground_step(ctx, moby, bm_limits(0.57f), from, &to, 0) == 1;
    if (brawler_in_area(ctx, moby, to)) {
        t[moby].position = bmh::words({to[0], to[1], to[2], here[3]});
        // A ground step with any result but 1 still moves the brawler to the accepted point, but
        // it asks for sequence 0.
        if (!stood) wanted = 0;
    } else {
        wanted = 0;
    }
    // The hold stands first in the test so that it counts down on each call, even when the
    // sequence stays the same. The position is already written, so this gates the animation alone.
    if (pvar_countdown_u16(t, moby, bmp::kWalkHold) != 0 && wanted != t[moby].anim.target_sequence) {
        bm_play(ctx, moby, wanted, 10);
        pvar_write_u16(t, moby, bmp::kWalkHold, wrapping_cast<uint16_t>(bmh::scaled_frames(ctx, 15)));
    }
}

void brawler_move(ServicesContext& ctx, uint64_t moby, const BrawlerGoal& goal, float frame) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[moby].state;
    const BmVec here = bm_pos(t, moby);
    // The strike carries the brawler forward only past frame 15, and only once sequence 7 is the
    // current one and not merely the target of a blend.
    const bool striking_walk = state == bms::kStrike && frame > 15.0f && t[moby].anim.current_sequence == 7;
    if (state == bms::kChase) {
        brawler_strafe_walk(ctx, moby, goal);
    } else if (state == bms::kPatrol) {
        if (t[moby].anim.target_sequence != 1) bm_play(ctx, moby, 1, 10);
        const float h = bm_heading(t, moby);
        // The patrol steps along the heading and not at the goal, so the path bends as the body
        // turns. A step that would leave the area is refused by brawler_step.
        brawler_step(ctx, moby,
                     {here[0] + host::cos_f32(h) * 0.033333335f, here[1] + host::sin_f32(h) * 0.033333335f, here[2],
                      here[3]},
                     0.57f);
    } else if (state == bms::kPost || striking_walk) {
        // Nearer than one step of 1/30 the brawler stays put, otherwise it would overshoot the
        // goal and jitter around it.
        if (creature_host::flat_gap(here, goal.point) > 0.033333335f) {
            const float a = bm_angle_to(here, goal.point);
            brawler_step(ctx, moby,
                         {here[0] + host::cos_f32(a) * 0.033333335f, here[1] + host::sin_f32(a) * 0.033333335f,
                          here[2], here[3]},
                         1.25f);
        }
    } else if (state == bms::kFlinch || state == bms::kDying || state == bms::kRig) {
        // These hold still.
    } else {
        // The remaining states take a ground step to their own place, which can still shift them
        // sideways. The height it finds is dropped, and the area isn't tested.
        HostPoint4 from = here;
        HostPoint4 to = here;
        (void)creature_ground_step(ctx, moby, bm_limits(0.57f), from, &to, 0);
        t[moby].position.x = bmh::w(to[0]);
        t[moby].position.y = bmh::w(to[1]);
    }
}

}  // namespace qz::game
