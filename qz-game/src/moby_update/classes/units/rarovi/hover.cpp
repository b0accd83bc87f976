// The hover gunship's states, hits, death and return (see hover.hpp). Plain
// single precision; frame counts through the frame-time factor.
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace rhs_p = rarovi_hover_pvar;
namespace rhs_s = rarovi_hover_state;
namespace rhs_h = creature_host;

constexpr uint16_t kRhsHideFlags = 0x0041;  // hidden, no animation: out of play
// The hide flags plus 0x1000. Waking clears all three bits at once, while hiding sets only the two
// of kRhsHideFlags.
constexpr uint16_t kRhsHiddenFlags = 0x1041;
// Compared bit for bit with the w of a hit's direction, so it acts as a tag on the hit and not as
// a measure.
constexpr uint32_t kRhsMarkedPush = kPlanarPushMarker;                              // 5627.925
// Added to the placed height in setup and taken off again in rhs_gone; the approach also uses it
// as the height above the focus.
constexpr float kRhsRaise = 7.5f;


float rhs_f(const ServicesContext& ctx, uint64_t m, uint64_t at) { return rhs_h::pvar_f32(ctx.table, m, at); }
void rhs_set(ServicesContext& ctx, uint64_t m, uint64_t at, float v) { rhs_h::set_pvar_f32(ctx.table, m, at, v); }
int32_t rhs_i(const ServicesContext& ctx, uint64_t m, uint64_t at) { return rhs_h::pvar_i32(ctx.table, m, at); }
void rhs_set_i(ServicesContext& ctx, uint64_t m, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, m, at, static_cast<uint32_t>(v));
}

// The link holds index + 1, so 0 means no rider: a stored 0 gives k = -1 and nullopt, a stored 8
// gives slot 7. An index past the table also counts as no rider.
std::optional<uint64_t> rhs_rider(const ServicesContext& ctx, uint64_t m) {
    const int64_t k = static_cast<int64_t>(rhs_i(ctx, m, rhs_p::kRider)) - 1;
    if (k < 0 || static_cast<uint64_t>(k) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

float rhs_flat(const RaroviHoverVec& a, const RaroviHoverVec& b) { return rhs_h::flat_gap(a, b); }

// Null for an invalid index and for an empty path alike. The pointer leads into the level's own
// table, so callers that keep or rewrite points take a copy first.
const PathPoints* rhs_path(const ServicesContext& ctx, int32_t n) {
    if (!region_index_valid(ctx.game, n)) return nullptr;
    const PathPoints& p = ctx.game.path_table[static_cast<size_t>(n)];
    return p.empty() ? nullptr : &p;
}

// Chooses what follows an arrival. Attack starts with a cleared fire countdown, so nothing left
// from an earlier attack carries over.
void rhs_enter_attack_or_hold(ServicesContext& ctx, uint64_t m, uint32_t status) {
    if (status == kNoTarget) {
        ctx.table[m].state = rhs_s::kHold;
        return;
    }
    ctx.table[m].state = rhs_s::kAttack;
    pvar_write_u16(ctx.table, m, rhs_p::kFireCountdown, 0);
}

// Copies the approach path, writes the segment lengths into the level's own
// list and puts the hover on its first point.
void rhs_place_on_path(ServicesContext& ctx, uint64_t m) {
    const int32_t n = rhs_i(ctx, m, rhs_p::kApproach);
    if (rhs_path(ctx, n) == nullptr) return;
    PathPoints& level = ctx.game.path_table[static_cast<size_t>(n)];
    // The copy keeps the level's original w values: the first point is put into the position
    // whole, after the loop below has changed w in the level list.
    const PathPoints copy = level;
    if (copy.size() > 2) {
        // With 5 points i runs from 0 to 2, so points 0 to 2 get the distance to their successor,
        // and points 3 and 4 keep the w the level gave them. A path of two points or fewer is not
        // rewritten.
        for (size_t i = 0; i + 2 < copy.size(); ++i) {
            level[i].w = rhs_h::w(rhs_h::gap3(rhs_h::vec(copy[i]), rhs_h::vec(copy[i + 1])));
        }
    }
    ctx.table[m].position = copy[0];
}

// Runs once per life, since rhs_gone sends the hover back here. Whatever it changes relative to
// the old value (height, scale) must be undone there, or it would add up from life to life.
void rhs_setup(ServicesContext& ctx, uint64_t m, float z0, const RaroviHoverVec& target) {
    MobyArray& t = ctx.table;
    const float z = rhs_h::f(t[m].position.z) + kRhsRaise;
    t[m].position.z = rhs_h::w(z);
    // Stored before the hover is put on its path: the cruise height comes from the placed height
    // plus 7.5, not from the path's first point. rhs_gone works back from it.
    rhs_set(ctx, m, rhs_p::kCruise, z);
    t[m].shadow_byte = 32;
    rhs_set(ctx, m, rhs_p::kHitPoints, 3.0f);
    pvar_write_u16(t, m, rhs_p::kHitShort, 3);
    pvar_write_u8(t, m, rhs_p::kHitByte, 2);
    pvar_write_u8(t, m, rhs_p::kShown, 25);
    rhs_set(ctx, m, rhs_p::kHitFloat, 1.0f);
    pvar_write_u8(t, m, rhs_p::kHitByteB, 1);
    pvar_write_u8(t, m, rhs_p::kHitByteC, 6);
    pvar_write_u8(t, m, rhs_p::kAlive, 1);
    t[m].activation_distance = 255;
    t[m].spawn_mark = 128;
    rhs_place_on_path(ctx, m);
    t[m].state = rhs_s::kHidden;
    // Clears the motion left from an earlier life, which would otherwise carry into the first
    // flight after waking.
    for (uint64_t at : {rhs_p::kSpeed, rhs_p::kRollRate, rhs_p::kPitchRate, rhs_p::kTurnRate}) rhs_set(ctx, m, at, 0.0f);
    rhs_set(ctx, m, rhs_p::kSight, 60.0f);
    joint_manip_install(ctx, m, 0, m, rhs_p::kTurretManip);
    joint_manip_install(ctx, m, 1, m, rhs_p::kGunManip);
    // Halved here and doubled in rhs_gone: a scale of 1 becomes 0.5 for the life and 1 again
    // before the next setup.
    t[m].scale = rhs_h::w(rhs_h::f(t[m].scale) * 0.5f);
    const std::optional<uint64_t> rider = rhs_rider(ctx, m);
    if (rider) {
        t[*rider].activation_distance = 0;
        t[*rider].flags = static_cast<uint16_t>(t[*rider].flags & ~kRhsHideFlags);
        // The rider is halved once only, because death clears the link and the next life gets a
        // newly spawned rider.
        t[*rider].scale = rhs_h::w(rhs_h::f(t[*rider].scale) * 0.5f);
    }
    rarovi_hover_hide(ctx, m);
    if (!rider) rarovi_hover_frame_step(ctx, m, z0, target);
}

RaroviHoverVec rhs_hero_position(const ServicesContext& ctx) {
    const Ps2Vec& p = ctx.hero.position;
    return {rhs_h::finite_or_limit(rhs_h::f(p.x)), rhs_h::finite_or_limit(rhs_h::f(p.y)),
            rhs_h::finite_or_limit(rhs_h::f(p.z)), 0.0f};
}

// Two separate ways to wake. With a wake group only the group's count matters; without one (-1)
// the hover needs a target, and the hero inside the wake view if one is set.
void rhs_wait(ServicesContext& ctx, uint64_t m, uint32_t status, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    const int32_t group = rhs_i(ctx, m, rhs_p::kWakeGroup);
    bool stay = false;
    if (group == -1) {
        const int32_t view = rhs_i(ctx, m, rhs_p::kWakeView);
        const RaroviHoverVec hero = rhs_hero_position(ctx);
        // A view of -1 drops the view condition. An index past the list counts as outside, because
        // point_in_view_matrix returns false for it, so the hover stays hidden.
        const bool outside = view != -1 && !point_in_view_matrix(views, view, {hero[0], hero[1], hero[2]});
        stay = outside || status == kNoTarget;
    } else {
        stay = group_count_alive(ctx, group, rhs_s::kGone) != 0;
    }
    if (stay) return;
    // Undoes rarovi_hover_hide: kCollected is set again, and the grid setting comes back from the
    // class template, or is 0 when the class has none.
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~kRhsHiddenFlags) | moby_flag::kCollected);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
    t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    pvar_write_u8(t, m, rhs_p::kShown, 25);
    t[m].state = rhs_i(ctx, m, rhs_p::kApproach) == -1 ? rhs_s::kApproach : rhs_s::kPathFlight;
    if (const std::optional<uint64_t> rider = rhs_rider(ctx, m)) {
        t[*rider].flags = static_cast<uint16_t>(t[*rider].flags & ~kRhsHideFlags);
    }
}

// Chases a point 2 units further along the path than the nearest point on it, so the hull is drawn
// smoothly round the corners instead of flying from point to point.
void rhs_path_flight(ServicesContext& ctx, uint64_t m, uint32_t status, const RaroviHoverVec& target) {
    MobyArray& t = ctx.table;
    const PathPoints* level = rhs_path(ctx, rhs_i(ctx, m, rhs_p::kApproach));
    if (level == nullptr || level->size() < 2) return;
    const PathPoints copy = *level;
    const int64_t n = static_cast<int64_t>(copy.size());
    std::vector<SplinePoint> points;
    points.reserve(copy.size());
    for (const Ps2Vec& p : copy) points.push_back({rhs_h::f(p.x), rhs_h::f(p.y), rhs_h::f(p.z), rhs_h::f(p.w)});
    const RaroviHoverVec here = rhs_h::vec(t[m].position);
    const std::optional<SplineNearest> near =
        spline_nearest(points, copy.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{here[0], here[1], here[2]});
    const int32_t i = near ? near->index : 0;
    const float d = near ? near->distance : 0.0f;
    const RaroviHoverVec last = rhs_h::vec(copy.back());
    // The braking distance is measured straight to the last point, not along the path that
    // remains.
    rarovi_hover_speed_control(ctx, m, rhs_h::gap3(here, last));

    // The look-ahead measures every segment by the first one's length.
    const float length = points[0].length;
    // With a first segment of 10, i = 3 and d = 4 this is 4 + 30 + 2 = 36. Then k = 3 and the
    // fraction is (36 - 30) / 10 = 0.6, so the goal lies 60 % of the way from point 3 to point 4.
    const float ahead = d + static_cast<float>(i) * length + 2.0f;
    // A negative length (level data the setup does not overwrite) would
    // give a segment before the first: held at the first.
    int64_t k = saturating_cast<int32_t>(ahead / length);
    if (k < 0) k = 0;
    // The default is the end of the last segment, which is the last point. It holds when the
    // look-ahead runs past the path.
    int64_t segment = n - 2;
    float fraction = 1.0f;
    if (k < n - 1) {
        segment = k;
        fraction = (ahead - static_cast<float>(k) * length) / length;
    }
    const RaroviHoverVec goal = vec4_lerp(rhs_h::vec(copy[static_cast<size_t>(segment)]),
                                          rhs_h::vec(copy[static_cast<size_t>(segment + 1)]), fraction);

    // Checked with the position from before the move. The new state takes effect on the next tick;
    // this tick still turns, moves and banks.
    if (rhs_flat(here, last) < 1.0f || rarovi_hover_in_region(ctx, m, here[0], here[1])) {
        rhs_enter_attack_or_hold(ctx, m, status);
    }
    // Faces the next path point until the last stretch, then the target. With 20 points k = 10
    // still faces point 11, and k = 11 already faces the target. Paths of 9 points or fewer face
    // the target throughout.
    if (k + 1 < n - 8) {
        const Ps2Vec& facing = copy[static_cast<size_t>(k + 1)];
        rarovi_hover_turn_toward(ctx, m, rhs_h::f(facing.x), rhs_h::f(facing.y));
    } else {
        rarovi_hover_turn_toward(ctx, m, target[0], target[1]);
    }
    const RaroviHoverVec now = rhs_h::vec(t[m].position);
    const std::array<float, 3> delta{goal[0] - now[0], goal[1] - now[1], goal[2] - now[2]};
    const float dist = host::sqrt_f32(rhs_h::dot3(delta, delta));
    std::array<float, 3> step{};
    // On the goal itself the step stays 0, which avoids dividing by 0.
    if (dist != 0.0f) {
        const float speed = rhs_f(ctx, m, rhs_p::kSpeed);
        // The step is the speed, cut to the remaining distance so that the goal is not overshot:
        // speed 0.1 with 2 units left scales the offset by 0.05, with 0.04 left by 1.
        const float s = (speed < dist ? speed : dist) / dist;
        for (size_t a = 0; a < 3; ++a) step[a] = delta[a] * s;
    }
    t[m].position = rhs_h::point(now[0] + step[0], now[1] + step[1], now[2] + step[2], goal[3]);
    rarovi_hover_bank(ctx, m, step[0], step[1]);
}

void rhs_approach(ServicesContext& ctx, uint64_t m, uint32_t status, const RaroviHoverVec& focus) {
    // The destination's height follows the focus, 7.5 above it. A post path can replace only x and
    // y below.
    RaroviHoverVec d{focus[0], focus[1], focus[2] + kRhsRaise, focus[3]};
    if (const PathPoints* post = rhs_path(ctx, rhs_i(ctx, m, rhs_p::kPost))) {
        const RaroviHoverVec here = rhs_h::vec(ctx.table[m].position);
        for (const Ps2Vec& p : *post) {
            const RaroviHoverVec q = rhs_h::vec(p);
            if (rhs_flat(here, q) < 9999.999f) {
                d[0] = q[0];
                d[1] = q[1];
            }
        }
    }
    rarovi_hover_fly_toward(ctx, m, d, focus[0], focus[1]);
    const RaroviHoverVec here = rhs_h::vec(ctx.table[m].position);
    // Uses the position after the flight step, unlike the path flight, and ignores the height: the
    // hover has arrived even if it is still climbing.
    if (rhs_flat(here, d) < 1.0f || rarovi_hover_in_region(ctx, m, here[0], here[1])) {
        rhs_enter_attack_or_hold(ctx, m, status);
    }
}

void rhs_hold(ServicesContext& ctx, uint64_t m, uint32_t status, const RaroviHoverVec& focus) {
    // Its own position as the destination leaves no distance to go, so the hover brakes on the
    // spot while it keeps turning toward the focus.
    rarovi_hover_fly_toward(ctx, m, rhs_h::vec(ctx.table[m].position), focus[0], focus[1]);
    if (status == kNoTarget) return;
    const RaroviHoverVec here = rhs_h::vec(ctx.table[m].position);
    // A target is certain here, so inside the post region this leads to the attack. A hover
    // without a post is never in its region and goes back to the approach.
    if (rarovi_hover_in_region(ctx, m, here[0], here[1])) {
        rhs_enter_attack_or_hold(ctx, m, status);
    } else {
        ctx.table[m].state = rhs_s::kApproach;
    }
}

void rhs_attack(ServicesContext& ctx, uint64_t m, uint32_t status, const RaroviHoverVec& target,
                const RaroviHoverVec& focus) {
    MobyArray& t = ctx.table;
    // Read before the flight step, so a shot starts from where the joint was before this tick's
    // move.
    const HostVec4 joint = moby_joint_world(ctx, m, 0);
    if (status == kNoTarget) {
        rarovi_hover_fly_toward(ctx, m, rhs_h::vec(t[m].position), target[0], target[1]);
        t[m].state = rhs_s::kHold;
        return;
    }
    // The place in the formation is worked out from the picked target position, while the hull
    // turns toward the focus.
    rarovi_hover_fly_toward(ctx, m, rarovi_hover_formation_point(ctx, m, target), focus[0], focus[1]);
    // The countdown comes first in the condition, so it is called even while a shot is out. A
    // nonzero shot link blocks the next shot, which limits the hover to one linked shot at a time.
    if (pvar_countdown_u16(t, m, rhs_p::kFireCountdown) == 0 || rhs_i(ctx, m, rhs_p::kShot) != 0) return;
    // Set before the spawn, so a spawn that fails also waits out the full interval before the next
    // try.
    pvar_write_u16(t, m, rhs_p::kFireCountdown, static_cast<uint16_t>(rhs_h::scaled_frames(ctx, 60)));
    std::array<float, 3> v{target[0] - joint[0], target[1] - joint[1], 0.0f};
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    // A target straight below the turret leaves the velocity 0.
    if (len != 0.0f) {
        // Scales the horizontal offset to a length of 0.1: an offset of (3, 4) has length 5 and
        // becomes (0.06, 0.08). The target's height goes to the spawn separately.
        v[0] = v[0] * (0.1f / len);
        v[1] = v[1] * (0.1f / len);
    }
    const auto [made, row] = spawn_class848(ctx, target[2], v, rhs_h::words(joint), static_cast<int32_t>(m),
                                            rhs_h::scaled_frames(ctx, 240));
    // Stored as index + 1 like the rider link; a failed spawn leaves 0, so the link does not block
    // the next attempt.
    rhs_set_i(ctx, m, rhs_p::kShot, made != 0 ? static_cast<int32_t>(row + 1) : 0);
}

// Lets the hull drift backward until the countdown runs out, then returns to the state that
// rarovi_hover_take_damage saved in scene_state.
void rhs_recoil(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint16_t left = pvar_read_u16(t, m, rhs_p::kRecoilCountdown);
    if (left < 2) {
        pvar_write_u16(t, m, rhs_p::kRecoilCountdown, 0);
        t[m].state = t[m].scene_state;
        return;
    }
    pvar_write_u16(t, m, rhs_p::kRecoilCountdown, static_cast<uint16_t>(left - 1));
    // The hit sets the speed to 0.0667, and losing 0.00111 a tick uses that up in 60 ticks. With
    // an unscaled countdown of 60 the drift lasts 59 ticks and the 60th restores the state.
    float speed = rhs_f(ctx, m, rhs_p::kSpeed) - 0.0011111113f;
    if (speed < 0.0f) speed = 0.0f;
    rhs_set(ctx, m, rhs_p::kSpeed, speed);
    const float heading = rhs_h::f(t[m].rotation.z);
    // The drift is straight back from the heading, wherever the hit came from: at heading 0 it
    // goes along -x. The side of the hit shows only in the tilt.
    const float dx = speed * -host::cos_f32(heading);
    const float dy = speed * -host::sin_f32(heading);
    t[m].position.x = rhs_h::w(rhs_h::f(t[m].position.x) + dx);
    t[m].position.y = rhs_h::w(rhs_h::f(t[m].position.y) + dy);
    rarovi_hover_bank(ctx, m, dx, dy);
}

// Runs for a single tick, because it ends in kGone. The manipulators are removed here since the
// next setup installs them again.
void rhs_die(ServicesContext& ctx, uint64_t m) {
    // The result is not used, but the draw advances the shared seed; without it later draws would
    // come out differently.
    rand_next(ctx.seed);
    if (const std::optional<uint64_t> rider = rhs_rider(ctx, m)) {
        rider_release(ctx, m, *rider);
        // Clearing the link cuts the hover off from the released rider, so hiding no longer
        // touches it, and makes the next tick spawn a new one.
        rhs_set_i(ctx, m, rhs_p::kRider, 0);
    }
    explode_at(ctx, kRaroviHoverBlast, m, ctx.table[m].position, 0);
    moby_on_destroyed(ctx, m, 512, -1);
    joint_manip_remove(ctx, m, m, rhs_p::kTurretManip);
    joint_manip_remove(ctx, m, m, rhs_p::kGunManip);
    ctx.table[m].state = rhs_s::kGone;
}

// Repeats each tick while the hover is gone. Hiding and erasing the ids again does no harm, and
// only the body test below lets it move on.
void rhs_gone(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rarovi_hover_hide(ctx, m);
    moby_forget_spawn_id(ctx, m);
    // Erased from both sets, so the hover's return is driven from here and not by an entry left in
    // either of them.
    ctx.game.respawn_ids.erase(t[m].spawn_id);
    ctx.game.pending_respawn_ids.erase(t[m].spawn_id);
    if (hero_body_override(ctx) == 2) return;
    t[m].state = rhs_s::kSetup;
    t[m].scale = rhs_h::w(rhs_h::f(t[m].scale) * 2.0f);
    // Gives setup the placed height again: placed at 20, the hover had a cruise height of 27.5,
    // and 27.5 - 7.5 is 20. Without this each life would start 7.5 higher or from the height of
    // the wreck.
    t[m].position.z = rhs_h::w(rhs_f(ctx, m, rhs_p::kCruise) - kRhsRaise);
}

}  // namespace

bool point_in_view_matrix(std::span<const formats::ShapeRecord> views, int32_t n, const std::array<float, 3>& point) {
    if (n < 0 || static_cast<uint64_t>(n) >= views.size()) return false;
    const std::array<float, 3> local = formats::point_to_shape_space(views[static_cast<size_t>(n)], point);
    for (float v : local) {
        // Written as a negated test so that a NaN coordinate counts as outside.
        if (!(rhs_h::abs_by_compare(v) <= 1.0f)) return false;
    }
    return true;
}

void rider_release(ServicesContext& ctx, uint64_t mount, uint64_t rider) {
    (void)mount;
    MobyArray& t = ctx.table;
    pvar_extend(t, rider, 128);
    // One draw: a third of the time the rider cries out.
    rand_next(ctx.seed);
    // Setup had given the carried rider a distance of 0; on its own it needs one again.
    t[rider].activation_distance = 255;
    t[rider].flags = static_cast<uint16_t>(t[rider].flags & ~(moby_flag::kNoUpdate | moby_flag::kNoRefresh));
    // Half a turn can leave the angle's range, so the sum is wrapped.
    t[rider].rotation.z = rhs_h::w(wrap_angle(rhs_h::f(t[rider].rotation.z) + creature_pi()));
    moby_play_anim(ctx, rider, 1, 0, 0);
}

// Takes the hover and its rider out of play but leaves the state alone; callers set that
// themselves. Calling it again on a hidden hover changes nothing.
void rarovi_hover_hide(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].kept_in_grid = 0;
    t[slot].flags = static_cast<uint16_t>((t[slot].flags & ~moby_flag::kCollected) | kRhsHideFlags);
    pvar_write_u8(t, slot, rhs_p::kShown, 0);
    if (const std::optional<uint64_t> rider = rhs_rider(ctx, slot)) {
        t[*rider].flags = static_cast<uint16_t>(t[*rider].flags | kRhsHideFlags);
    }
}

bool rarovi_hover_in_region(ServicesContext& ctx, uint64_t slot, float x, float y) {
    const int32_t post = rhs_i(ctx, slot, rhs_p::kPost);
    return post >= 0 && region_contains(ctx, static_cast<uint64_t>(post), x, y);
}

// Takes this tick's hit, if any, and may switch the state to death or recoil. It runs before the
// state switch, so rarovi_hover_tick acts on the new state in the same tick.
void rarovi_hover_take_damage(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, slot);
    HitReaction r;
    creature_hit_react(r, ctx, slot, rec, rhs_p::kHitPoints, 0, 4);
    const bool taken = rec.source_kind != kNoHitKind;
    // The hit must have a kind both in the raw record and after the reaction has been worked out,
    // and a response of 1 cancels it.
    const bool applies = taken && r.record.source_kind != kNoHitKind && r.response != 1;
    const uint8_t state = t[slot].state;
    if (applies && state != rhs_s::kDeath && state != rhs_s::kGone) {
        const float hp = rhs_f(ctx, slot, rhs_p::kHitPoints) - rhs_h::f(r.damage);
        rhs_set(ctx, slot, rhs_p::kHitPoints, hp);
        // Hit points start at 3: a hit of 1 leaves 2, a hit of 3 leaves 0 and kills. The negated
        // test also treats a NaN as dead, and step 1 kills whatever is left.
        if (!(hp > 0.0f) || r.step == 1) {
            t[slot].state = rhs_s::kDeath;
        } else if (r.step != 11) {
            pvar_write_u8(t, slot, rhs_p::kFlashColour, 180);
            creature_flash_start(ctx, slot, rhs_p::kFlash);
            // A hover already recoiling is left out, since saving kRecoil in scene_state would
            // make rhs_recoil return to itself for good.
            if (rec.direction.w.bits == kRhsMarkedPush && state != rhs_s::kRecoil) {
                const std::array<float, 4> from = vec4_sanitize_ps2(rec.hit_point);
                const RaroviHoverVec here = rhs_h::vec(t[slot].position);
                // The direction from the hit point to the hull, relative to the heading: 0 means
                // hit from behind, half pi means pushed sideways.
                const float a = wrap_angle(creature_angle_of(here[0] - from[0], here[1] - from[1]) -
                                           rhs_h::f(t[slot].rotation.z));
                // Up to 20 degrees of roll for a push from the side, and below up to 5 degrees of
                // pitch for one along the heading. At a = 0 the roll is 0 and the pitch 5 degrees.
                const float roll = -0.34906584f * host::sin_f32(a);
                // A tilt already larger than the new one is kept. When the new one is taken its
                // rate is cleared, so the old swing does not carry on from it.
                if (rhs_h::abs_by_compare(roll) > rhs_h::abs_by_compare(rhs_h::f(t[slot].rotation.x))) {
                    t[slot].rotation.x = rhs_h::w(roll);
                    rhs_set(ctx, slot, rhs_p::kRollRate, 0.0f);
                }
                const float pitch = 0.08726646f * host::cos_f32(a);
                if (rhs_h::abs_by_compare(pitch) > rhs_h::abs_by_compare(rhs_h::f(t[slot].rotation.y))) {
                    t[slot].rotation.y = rhs_h::w(pitch);
                    rhs_set(ctx, slot, rhs_p::kPitchRate, 0.0f);
                }
                rhs_set(ctx, slot, rhs_p::kSpeed, 0.06666667f);
                pvar_write_u16(t, slot, rhs_p::kRecoilCountdown, static_cast<uint16_t>(rhs_h::scaled_frames(ctx, 60)));
                t[slot].scene_state = state;
                t[slot].state = rhs_s::kRecoil;
            }
        }
    }
    // Reset on each pass, also after a hit that was ignored.
    t[slot].damage_slot = 255;
    creature_flash_tick(ctx, slot, rhs_p::kFlash);
}

void rarovi_hover_update(ServicesContext& ctx, uint64_t slot) { rarovi_hover_tick(ctx, slot, level_view_matrices(ctx)); }

// One tick: rider, giant-only check, damage, target search, then the handler of the current state
// and the closing frame step. The order matters, since the handlers use the status, target and
// focus worked out before them.
void rarovi_hover_tick(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    // Grows the block before the first read of the hover's own fields.
    pvar_extend(t, slot, rhs_p::kBlock);
    // Taken before anything moves the hull, because the frame step limits the height change
    // against it.
    const float z0 = rhs_h::f(t[slot].position.z);
    // Tried on each tick without a valid link, so a spawn that fails is repeated on the next one.
    if (!rhs_rider(ctx, slot)) {
        const DroneRiderSpawn s = spawn_drone_rider(ctx, slot);
        rhs_set_i(ctx, slot, rhs_p::kRider, s.spawned != 0 ? static_cast<int32_t>(s.rider + 1) : 0);
    }
    const uint8_t entry = t[slot].state;
    // Setup and gone are left out: setup has to fill the block first, and gone makes its own check
    // of the body. The early return skips damage, targeting and the wake test.
    if (entry != rhs_s::kSetup && entry != rhs_s::kGone && rhs_i(ctx, slot, rhs_p::kGiantOnly) != 0 &&
        hero_body_override(ctx) != 2) {
        rarovi_hover_hide(ctx, slot);
        t[slot].state = rhs_s::kHidden;
        return;
    }
    rarovi_hover_take_damage(ctx, slot);
    const float range = rhs_f(ctx, slot, t[slot].state == rhs_s::kHidden ? rhs_p::kHiddenSight : rhs_p::kSight);
    rhs_set(ctx, slot, rhs_p::kSightNow, range);
    const int32_t post = rhs_i(ctx, slot, rhs_p::kPost);
    // While hidden the search is not tied to the post, so a target away from the post can also
    // wake the hover.
    const bool filtered = post >= 0 && t[slot].state != rhs_s::kHidden;
    TargetPick pick;
    creature_find_target(pick, ctx, slot, range, {}, filtered ? 1u : 0u, post);
    const RaroviHoverVec target = rhs_h::vec(pick.position);
    uint32_t status = pick.mode;
    // A pick beyond this tick's range counts as no target, whatever mode the search reported.
    if (rhs_h::gap3(rhs_h::vec(t[slot].position), target) > range) status = kNoTarget;
    // The focus is the picked moby's own position, else the hero's, and only without either the
    // position from the pick.
    RaroviHoverVec focus = target;
    if (pick.found != 0 && pick.index < t.size()) {
        focus = rhs_h::vec(t[pick.index].position);
    } else if (ctx.hero_found && ctx.hero_slot < t.size()) {
        focus = rhs_h::vec(t[ctx.hero_slot].position);
    }

    if (t[slot].state == rhs_s::kSetup) {
        rhs_setup(ctx, slot, z0, focus);
        return;
    }
    // Comes after the setup branch because setup is what writes the 1. The rider goes first, while
    // this hover's block still holds the link to it.
    if (t[slot].pvars[rhs_p::kAlive] != 1) {
        if (const std::optional<uint64_t> rider = rhs_rider(ctx, slot)) despawn_moby(ctx, *rider);
        despawn_moby(ctx, slot);
        return;
    }
    switch (t[slot].state) {
    case rhs_s::kHidden: rhs_wait(ctx, slot, status, views); break;
    case rhs_s::kPathFlight: rhs_path_flight(ctx, slot, status, target); break;
    case rhs_s::kApproach: rhs_approach(ctx, slot, status, focus); break;
    case rhs_s::kHold: rhs_hold(ctx, slot, status, focus); break;
    case rhs_s::kAttack: rhs_attack(ctx, slot, status, target, focus); break;
    case rhs_s::kRecoil: rhs_recoil(ctx, slot); break;
    // Death and gone skip the frame step; the other states, hidden included, end with it.
    case rhs_s::kDeath: rhs_die(ctx, slot); return;
    case rhs_s::kGone: rhs_gone(ctx, slot); return;
    default: break;
    }
    rarovi_hover_frame_step(ctx, slot, z0, focus);
}

}  // namespace qz::game
