/*
 * Moves the hero by its per-tick velocity through the collision world, then rebuilds the ground
 * state and the measured speeds from where it ended up. The move limits the velocity, adds
 * velocity and push, resolves the capsule, probes the ground and snaps up to it; the order matters
 * because the snap reads what the probe has just found. Air steering, the ledge stop and the wall
 * slide shape the velocity for a later move, and read the contact, airborne count or speeds that
 * an earlier move left.
 */
#include "qz-game2/src/hero/physics/movement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game2/src/hero/physics/angle_turn.hpp"
#include "qz-game2/src/hero/physics/plain_queries.hpp"

namespace qz::game2 {

namespace {

float kep2_mv_flat_length(const Kep2Vec3& v) { return game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1]); }
float kep2_mv_length(const Kep2Vec3& v) { return game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float kep2_mv_dot(const Kep2Vec3& a, const Kep2Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The unit vector; a zero (or not finite) length gives the zero vector.
Kep2Vec3 kep2_mv_unit(const Kep2Vec3& v) {
    const float length = kep2_mv_length(v);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}
// A contact within half the capsule radius of the hero, measured across.
bool kep2_mv_contact_near(const Kep2Hero& h) {
    if (h.contact == 0) return false;
    const float dx = h.contact_point[0] - h.position[0];
    const float dy = h.contact_point[1] - h.position[1];
    return game::host::sqrt_f32(dx * dx + dy * dy) <= h.capsule_radius * 0.5f;
}
// The counters stop at their maximum: a wrap could bring airborne_ticks back to 0, which means on
// the ground.
int16_t kep2_mv_count_up(int16_t n) { return n < std::numeric_limits<int16_t>::max() ? static_cast<int16_t>(n + 1) : n; }
uint32_t kep2_mv_count_up(uint32_t n) { return n < std::numeric_limits<uint32_t>::max() ? n + 1 : n; }

}  // namespace

void kep2_limit_length(Kep2Vec3& v, float limit, bool flat) {
    const float zz = flat ? 0.0f : v[2] * v[2];
    const float length = game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + zz);
    // Written as a negation so that a length that is not a number also leaves the vector alone.
    if (!(length > limit)) return;
    const float scale = limit / length;
    v[0] = v[0] * scale;
    v[1] = v[1] * scale;
    if (!flat) v[2] = v[2] * scale;
}

// Hands 70 % of the carrier's velocity to the hero as push, which the next move adds once and then
// clears.
void kep2_carrier_slide(Kep2Hero& h) {
    for (size_t k = 0; k < 3; ++k) {
        h.push[k] = h.carrier_velocity[k] * 0.7f;
        h.slide_velocity[k] = h.push[k];
    }
}

void kep2_hero_air_steer(Kep2Hero& h) {
    h.turn_remainder = angle_turn_step(h.target_yaw, 0.04f, 0.2f, h.air_turn_limit, h.yaw, h.turn_rate);
    kep2_carrier_slide(h);
    constexpr float kSlowAir = 0.019833334f;
    const float vx = h.velocity[0], vy = h.velocity[1];
    // With almost no stick in group 2 the hero only coasts: drag shortens the horizontal velocity
    // without turning it, and the floor of 0 keeps it from reversing. The return skips the
    // steering and the speed updates below.
    if (h.wanted_speed < kSlowAir && h.group == 2) {
        const float length = game::host::sqrt_f32(vx * vx + vy * vy);
        if (length > 0.0f) {
            const float shorter = std::max(0.0f, length - h.air_drag);
            h.velocity[0] = vx * (shorter / length);
            h.velocity[1] = vy * (shorter / length);
        }
        return;
    }
    const float speed = h.air_control != 0 && h.contact != 0 && h.group == 4 ? 0.083333336f : h.wanted_speed;
    const float wx = game::host::cos_f32(h.target_yaw) * speed;
    const float wy = game::host::sin_f32(h.target_yaw) * speed;
    const float have = game::host::sqrt_f32(vx * vx + vy * vy);
    const float want = game::host::sqrt_f32(wx * wx + wy * wy);
    float factor = 1.5f;
    if (have > 0.0f && want > 0.0f) {
        const float cos_between = (vx * wx + vy * wy) / (have * want);
        // The sharper the change of direction, the larger the step: 1 for the same heading, 1.5 at
        // a right angle, 3 for a full reversal.
        factor = std::clamp(1.5f * (1.0f - cos_between), 1.0f, 3.0f);
    }
    float most = 0.005555556f;
    if (h.wanted_speed < kSlowAir) most = h.air_control != 0 ? 0.0005555556f : 0.0022222223f;
    const float step = most * factor;
    float dx = wx - vx, dy = wy - vy;
    const float gap = game::host::sqrt_f32(dx * dx + dy * dy);
    // Moves the velocity toward the wanted one by at most step, landing exactly on it when the gap
    // is smaller.
    if (gap > step) {
        dx = dx * (step / gap);
        dy = dy * (step / gap);
    }
    h.velocity[0] = vx + dx;
    h.velocity[1] = vy + dy;
    h.move_horizontal = {h.velocity[0], h.velocity[1], 0.0f};
    // The push set by the slide above is taken out along the facing, which leaves the speed
    // relative to the carrier's share.
    h.ground_speed = h.forward_speed - kep2_mv_dot(h.push, h.rows[0]);
}

void kep2_hero_ledge_stop(Kep2Hero& h, const Kep2StepInput& in, float reach) {
    if (kep2_mv_flat_length(h.velocity) == 0.0f || h.airborne_ticks != 0) return;
    // A stick pushed past half lets the hero go over the edge, except in group 6.
    if (!(h.stick_magnitude <= 0.5f || h.group == 6)) return;
    if (h.state == 31) reach = 2.0f;
    // Velocity is per tick, so reach counts ticks ahead: reach 2 at speed 0.1 probes 0.2 in front.
    const float x = h.position[0] + reach * h.velocity[0];
    const float y = h.position[1] + reach * h.velocity[1];
    const game::CollisionResult r =
        kep2_segment_query(in.collision, {x, y, h.position[2] + 0.3f}, {x, y, h.position[2] - 0.35f}, kKep2ProbeMask);
    // No ground from 0.3 above to 0.35 below the feet, or ground too steep to stand on, stops the
    // hero; vertical velocity stays.
    if (!kep2_hit(r) || kep2_slope_of(kep2_hit_normal(r)) > kKep2WallSlope) {
        h.velocity[0] = 0.0f;
        h.velocity[1] = 0.0f;
    }
}

void kep2_hero_wall_slide(Kep2Hero& h, const Kep2StepInput& in, bool use_facing) {
    if (h.horizontal_speed < 0.0016666668f) return;
    Kep2Vec3 dir = kep2_mv_unit({h.velocity[0], h.velocity[1], 0.0f});
    // At very low speed the velocity's direction is unreliable, so the facing row is used instead.
    if (use_facing || h.horizontal_speed < 0.01f || dir == Kep2Vec3{0.0f, 0.0f, 0.0f})
        dir = kep2_mv_unit({h.rows[0][0], h.rows[0][1], 0.0f});
    const bool low = h.group == 17 || h.group == 18;
    const float reach = low ? 0.7f : 0.5f;
    const float z = low ? h.position[2] : h.position[2] + 0.37f;
    // The upper ray runs 0.111 above the lower one and 1.4 times as far: 0.7 against 0.5 when the
    // hero is not low.
    const float raised = z + 0.3f * 0.37f;
    const float x = h.position[0], y = h.position[1];
    const float far = 1.4f * reach;
    const game::CollisionResult upper =
        kep2_segment_query(in.collision, {x, y, raised}, {x + far * dir[0], y + far * dir[1], raised}, kKep2WallMask);
    const game::CollisionResult lower =
        kep2_segment_query(in.collision, {x, y, z}, {x + reach * dir[0], y + reach * dir[1], z}, kKep2WallMask);
    const game::CollisionResult* wall = nullptr;
    // The lower ray decides whenever it hits, even on a slope too gentle to be a wall; the upper
    // one counts only when the lower finds nothing, and only for two materials.
    if (kep2_hit(lower)) {
        if (kep2_slope_of(kep2_hit_normal(lower)) > kKep2WallSlope) wall = &lower;
    } else if (kep2_hit(upper)) {
        const int32_t m = kep2_hit_material(upper);
        if (m == 8 || m == 12) wall = &upper;
    }
    if (wall == nullptr) return;
    const Kep2Vec3 n = kep2_hit_normal(*wall);
    const Kep2Vec3 across = kep2_mv_unit({n[0], n[1], 0.0f});
    const float into = h.velocity[0] * across[0] + h.velocity[1] * across[1];
    // Negative means moving against the normal, into the wall. Velocity (0.1, 0.05) with normal
    // (-1, 0) gives into = -0.1 and leaves (0, 0.05), so the hero slides along; motion away from
    // the wall is untouched.
    if (into < 0.0f) {
        h.velocity[0] = h.velocity[0] - across[0] * into;
        h.velocity[1] = h.velocity[1] - across[1] * into;
    }
}

// Each pass pushes the hero out of the geometry and accepts the result only if it stayed within
// 1.5 radii of the start. Otherwise it goes back to an earlier position and tries again; after 16
// rejected passes the hero stays at the last one restored.
void kep2_hero_capsule_resolve(Kep2Hero& h, const Kep2StepInput& in) {
    for (int pass = 0; pass < 16; ++pass) {
        const Kep2Vec3 start = h.position;
        const float lift = h.group == 17 ? 0.0f : h.capsule_lift;
        h.position[2] = h.position[2] + lift;
        // The base is raised by lift, so the height shrinks by as much to keep the top in place:
        // 0.8 with lift 0.7 leaves 0.1.
        const float height = std::max(h.capsule_height - lift, 0.05f);
        for (int push = 0; push < 8; ++push) {
            const game::CollisionResult capsule =
                capsule_query_plain(in.collision, h.position, height, h.capsule_radius, kKep2CapsuleFlags);
            const game::CollisionResult sphere = kep2_hero_sphere_query(in.collision, h.position, h.capsule_radius);
            if (kep2_hit(capsule) && capsule.has_push_out != 0) h.position = kep2_from_query(capsule.push_out);
            // The sphere comes second, so its contact replaces the capsule's when both hit. It
            // records a contact but never moves the hero.
            for (const game::CollisionResult* r : {&capsule, &sphere}) {
                if (!kep2_hit(*r)) continue;
                h.contact_point = kep2_from_query(r->point);
                h.contact_normal = kep2_hit_normal(*r);
                h.contact = 1;
            }
            if (!kep2_hit(capsule)) break;
        }
        h.position[2] = h.position[2] - lift;
        const Kep2Vec3 moved{h.position[0] - start[0], h.position[1] - start[1], h.position[2] - start[2]};
        if (kep2_mv_length(moved) <= 1.5f * h.capsule_radius) return;
        // Adding the ring size first wraps index 0 to the last slot.
        const uint64_t back = (h.position_next + kKep2HeroHistory - 1) % kKep2HeroHistory;
        h.position = h.position_history[back];
        // Dropping the restored entry makes the next rejected pass go further back; the last entry
        // is kept for reuse.
        if (h.position_count > 1) {
            h.position_count = h.position_count - 1;
            h.position_next = back;
        }
    }
}

void kep2_hero_ground_probe(Kep2Hero& h, const Kep2StepInput& in) {
    // Read before the counters go up, since they are raised first and cleared again only when
    // ground is found.
    const bool was_airborne = h.airborne_ticks != 0;
    h.airborne_ticks = kep2_mv_count_up(h.airborne_ticks);
    h.airborne_probe_ticks = kep2_mv_count_up(h.airborne_probe_ticks);
    h.ground_material = -1;
    h.ground_point = {0.0f, 0.0f, 0.0f};
    h.ground_height = 0.0f;
    h.slope_angle = 0.0f;
    h.height_above_ground = 32.0f;
    h.ground_normal = {0.0f, 0.0f, 1.0f};
    const float x = h.position[0], y = h.position[1], z = h.position[2];
    // Starting well above the feet lets the ray find a surface the hero has already sunk under.
    const float top = z + (h.group == 2 ? 2.9f : 2.2f);
    const game::CollisionResult r = kep2_segment_query(in.collision, {x, y, top}, {x, y, z - 48.0f}, kKep2WallMask);
    bool grounded = false;
    if (kep2_hit(r)) {
        const int32_t m = kep2_hit_material(r);
        h.ground_material = m == 31 ? -1 : m;
        h.ground_point = kep2_from_query(r.point);
        h.ground_height = h.ground_point[2];
        Kep2Vec3 n = kep2_hit_normal(r);
        if (n == Kep2Vec3{0.0f, 0.0f, 0.0f}) n = {0.0f, 0.0f, 1.0f};
        const Kep2Vec3 off{x - h.ground_point[0], y - h.ground_point[1], z - h.ground_point[2]};
        const float distance = kep2_mv_length(off);
        // Positive above the surface, negative below it.
        h.height_above_ground = kep2_mv_dot(off, n) < 0.0f ? -distance : distance;
        h.ground_normal = n;
        h.slope_angle = kep2_slope_of(n);
        // There is no lower bound: a hero under the surface counts as grounded, and the snap then
        // raises it.
        grounded = h.height_above_ground <= 0.02f && h.slope_angle <= kKep2WallSlope;
    }
    if (grounded) {
        h.airborne_ticks = 0;
        h.airborne_probe_ticks = 0;
        h.ground_ticks = kep2_mv_count_up(h.ground_ticks);
        h.last_ground_point = h.ground_point;
    } else {
        // The count survives the first tick off the ground and falls to 0 on the second.
        h.ground_ticks = was_airborne ? 0 : kep2_mv_count_up(h.ground_ticks);
    }
}

void kep2_hero_ground_snap(Kep2Hero& h) {
    if (h.airborne_ticks != 0 || !(h.position[2] < h.ground_height)) {
        h.ground_snap_rate = 0.0f;
        return;
    }
    const float depth = h.ground_height - h.position[2];
    const float vz = h.velocity[2];
    // A depth that this tick's vertical motion explains is corrected at once. A deeper one, or one
    // with a contact close by, only has its fall undone, and the spring below raises the rest
    // gradually.
    if (std::fabs(vz) + 0.01f > depth && !kep2_mv_contact_near(h)) {
        h.position[2] = h.ground_height;
    } else if (vz < 0.0f) {
        h.position[2] = std::min(h.position[2] - vz, h.ground_height);
    }
    const float diff = h.ground_height - h.position[2];
    const float span = std::fabs(diff);
    // From rest at depth 0.1 the first rise is 0.05 × 0.1 = 0.005; 83 % of the old rate carries
    // over.
    float rate = h.ground_snap_rate - 0.17f * h.ground_snap_rate + 0.05f * diff;
    rate = std::clamp(rate, -0.083333336f, 0.083333336f);
    rate = std::clamp(rate, -span, span);
    h.ground_snap_rate = rate;
    h.position[2] = h.position[2] + rate;
    if (std::fabs(h.ground_height - h.position[2]) < 0.00083333335f) h.position[2] = h.ground_height;
}

void kep2_hero_move(Kep2Hero& h, const Kep2StepInput& in) {
    // Keeping the velocity's step shorter than the radius, 0.43 for 0.45, helps stop the hero
    // passing through thin walls.
    const float limit = h.capsule_radius - 0.02f;
    if (h.state == 88 || h.state == 91 || h.state == 129 || h.state == 20) {
        kep2_limit_length(h.velocity, limit, true);
        // The flat limit leaves the fall uncapped, so it is cut to end 0.02 under the ground last
        // probed: height 0.5 with velocity -0.9 gives -0.52.
        if (h.velocity[2] < -h.height_above_ground) h.velocity[2] = std::min(0.0f, -0.02f - h.height_above_ground);
    } else if (h.group == 15) {
        kep2_limit_length(h.velocity, limit, true);
    } else if (h.group != 13 && h.group != 14 && h.state != 68) {
        kep2_limit_length(h.velocity, limit, false);
    }
    const Kep2Vec3 old = h.position;
    for (size_t k = 0; k < 3; ++k) h.position[k] = h.position[k] + h.velocity[k] + h.push[k];
    h.push = {0.0f, 0.0f, 0.0f};
    // The resolve only ever sets this flag, so it must be cleared first.
    h.contact = 0;
    kep2_hero_capsule_resolve(h, in);
    kep2_hero_ground_probe(h, in);
    // Taken before the snap, so the lift onto the ground doesn't count as movement.
    Kep2Vec3 d{h.position[0] - old[0], h.position[1] - old[1], h.position[2] - old[2]};
    kep2_hero_ground_snap(h);

    const Kep2Vec3 v_unit = kep2_mv_unit(h.velocity);
    // The part of the velocity that agrees with the real displacement: 0.1 deflected by 60 degrees
    // counts as 0.05, and a blocked hero gets 0.
    const float along = std::max(0.0f, kep2_mv_dot(h.velocity, kep2_mv_unit(d)));
    h.move_velocity = {v_unit[0] * along, v_unit[1] * along, v_unit[2] * along};
    h.move_vertical = {0.0f, 0.0f, h.move_velocity[2]};
    h.move_horizontal = {h.move_velocity[0], h.move_velocity[1], 0.0f};
    h.speed = kep2_mv_length(h.move_velocity);
    h.horizontal_speed = kep2_mv_flat_length(h.move_velocity);
    h.forward_speed = std::max(0.0f, kep2_mv_dot(h.move_velocity, h.rows[0]));
    const float across = kep2_mv_flat_length(d);
    // Nearly vertical or tiny moves keep the old ratio, which avoids dividing by almost nothing.
    if (across > 0.004f) h.slope_ratio = std::clamp(d[2] / across, -0.5f, 0.5f);
    constexpr float kFastest = 0.86666673f;
    if (h.speed > kFastest) {
        const float length = kep2_mv_length(d);
        if (length > 0.0f) {
            for (float& c : d) c = c * (kFastest / length);
        }
    }
    h.last_move = d;
}

}  // namespace qz::game2
