// The hover gunship's flight, turret and steering (see hover.hpp). Plain
// single precision in the order written; the bob's frame-time product is
// console-exact.
#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rhf_p = rarovi_hover_pvar;
namespace rhf_h = creature_host;

// The gains, dampings and limits of the five turning quantities.
struct RhfTurn {
    // Gain, damping and limit go to angular_approach in this order, and all five sets are in
    // radians.
    float gain, damping, limit;
};
constexpr RhfTurn kRhfHeading{0.01f, 0.3f, 0.1f};
constexpr RhfTurn kRhfPitch{0.00014544412f, 0.00029088825f, 0.013089971f};
constexpr RhfTurn kRhfRoll{0.00029088825f, 0.0005817765f, 0.026179941f};
constexpr RhfTurn kRhfTurretYaw{0.0017453295f, 0.003490659f, 0.104719765f};
constexpr RhfTurn kRhfGunPitch{0.00087266474f, 0.0017453295f, 0.026179941f};

// Speed gained or lost per call. From rest, top speed takes 0.16666667 / 0.002777778 = 60 calls.
constexpr float kRhfStep = 0.002777778f;
constexpr float kRhfTopSpeed = 0.16666667f;
// Twice kRhfStep, so v * v / kRhfBrakeFactor is the distance needed to brake to zero. At top speed
// that is 0.0277778 / 0.0055556 = 5 units. Change it together with kRhfStep, or braking starts too
// early or too late.
constexpr float kRhfBrakeFactor = 0.005555556f;
// The largest tilt, 20 degrees, which rarovi_hover_bank asks for at top speed.
constexpr float kRhfTilt = 0.34906584f;
// 30 degrees from vertical. Contacts flatter than this do not move the gunship in
// rarovi_hover_move_pushout.
constexpr float kRhfSteepNormal = 0.5235988f;

float rhf_f(const ServicesContext& ctx, uint64_t m, uint64_t at) { return rhf_h::pvar_f32(ctx.table, m, at); }
void rhf_set(ServicesContext& ctx, uint64_t m, uint64_t at, float v) { rhf_h::set_pvar_f32(ctx.table, m, at, v); }

// The angular step on a quantity whose angle and rate are given.
float rhf_turn(float angle, float target, const RhfTurn& k, float& rate) {
    // The rate is passed by reference and carries over between frames, so a caller has to store it
    // back along with the returned angle or the damping loses its history.
    return angular_approach(angle, target, k.gain, k.damping, k.limit, rate);
}

// Links are stored as slot plus one, so 5 names slot 4 and 0 means no link. The subtraction is
// done in 64 bits, and a number beyond the table also gives no link, so a result can be used as an
// index directly.
std::optional<uint64_t> rhf_link(const ServicesContext& ctx, uint64_t m, uint64_t at) {
    const int64_t k = static_cast<int64_t>(rhf_h::pvar_i32(ctx.table, m, at)) - 1;
    if (k < 0 || static_cast<uint64_t>(k) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

float rhf_dist_xy(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Turns the turret and gun toward a world point. The offset from joint 0 is projected on the three
// matrix rows, which puts it in the body's own frame, so the yaw and pitch targets already allow
// for the hull's heading and bank.
void rhf_turret(ServicesContext& ctx, uint64_t m, const RaroviHoverVec& aim) {
    const HostVec4 q = moby_joint_world(ctx, m, 0);
    const MobyRecord& h = ctx.table[m];
    const std::array<float, 3> v{aim[0] - q[0], aim[1] - q[1], aim[2] - q[2]};
    std::array<float, 3> local{};
    for (size_t r = 0; r < 3; ++r) {
        const std::array<float, 3> row{rhf_h::f(h.matrix[4 * r]), rhf_h::f(h.matrix[4 * r + 1]),
                                       rhf_h::f(h.matrix[4 * r + 2])};
        local[r] = rhf_h::dot3(v, row);
    }
    // Yaw comes from the two level components. Pitch is the elevation over their combined length,
    // negated, so a point above the gun gives a negative pitch target.
    const float yaw_target = creature_angle_of(local[0], local[1]);
    const float across = host::sqrt_f32(local[0] * local[0] + local[1] * local[1]);
    const float pitch_target = -creature_angle_of(across, local[2]);
    float yaw_rate = rhf_f(ctx, m, rhf_p::kTurretYawRate);
    const float yaw = rhf_turn(rhf_f(ctx, m, rhf_p::kTurretYaw), yaw_target, kRhfTurretYaw, yaw_rate);
    float pitch_rate = rhf_f(ctx, m, rhf_p::kGunPitchRate);
    const float pitch = rhf_turn(rhf_f(ctx, m, rhf_p::kGunPitch), pitch_target, kRhfGunPitch, pitch_rate);
    rhf_set(ctx, m, rhf_p::kTurretYaw, yaw);
    rhf_set(ctx, m, rhf_p::kTurretYawRate, yaw_rate);
    rhf_set(ctx, m, rhf_p::kGunPitch, pitch);
    rhf_set(ctx, m, rhf_p::kGunPitchRate, pitch_rate);
    moby_set_joint_axis_rotation(ctx, m, m, rhf_p::kTurretManip, yaw, 2);
    moby_set_joint_axis_rotation(ctx, m, m, rhf_p::kGunManip, pitch, 2);
}

}  // namespace

// Settles the height first, then copies the finished position to the rider, then aims. The rider
// therefore shares this frame's bob, and the turret works from the new position.
void rarovi_hover_frame_step(ServicesContext& ctx, uint64_t slot, float z0, const RaroviHoverVec& target) {
    MobyArray& t = ctx.table;
    {
        const RaroviHoverVec here = rhf_h::vec(t[slot].position);
        const RaroviHoverVec view = rhf_h::vec(ctx.view_position);
        if (t[slot].always_active != 0 && rhf_h::gap3(here, view) < 40.0f) moby_ground_band(ctx, slot);
    }
    float z = rhf_h::f(t[slot].position.z);
    // Unless hidden, the height may differ from z0 by at most kRhfTopSpeed before the bob is
    // applied. With z0 at 10 and z at 12 it becomes 10.1666667.
    if (t[slot].state != rarovi_hover_state::kHidden && rhf_h::abs_by_compare(z - z0) > kRhfTopSpeed) {
        z = z > z0 ? z0 + kRhfTopSpeed : z0 - kRhfTopSpeed;
    }
    float bob = rhf_f(ctx, slot, rhf_p::kBob);
    // The position still contains the last bob offset, so that is taken out with the old phase
    // before the new one is added below. Without this the offsets would pile up and the gunship
    // would drift in height.
    z = z + -0.17f * host::cos_f32(bob);
    // One bob cycle lasts 120 times the frame-time factor in calls, so at a factor of 1 the phase
    // moves by 2 pi / 120 per call.
    const float period = formats::ps2_mul(ctx.game.frame_time_factor, rhf_h::w(120.0f)).to_host();
    bob = wrap_angle(bob + 6.2831855f / period);
    rhf_set(ctx, slot, rhf_p::kBob, bob);
    z = z + 0.17f * host::cos_f32(bob);
    t[slot].position.z = rhf_h::w(z);

    if (const std::optional<uint64_t> rider = rhf_link(ctx, slot, rhf_p::kRider)) {
        t[*rider].position = t[slot].position;
        t[*rider].rotation = t[slot].rotation;
        // The rider is driven from here, so its own update and refresh are flagged off. The grid
        // refresh comes after the position is written so that it sees the new place.
        t[*rider].flags = static_cast<uint16_t>(t[*rider].flags | moby_flag::kNoUpdate | moby_flag::kNoRefresh);
        moby_refresh_grid(ctx.game, t, ctx.classes, *rider);
    }

    RaroviHoverVec aim = target;
    const std::optional<uint64_t> shot = rhf_link(ctx, slot, rhf_p::kShot);
    // The linked slot may by now hold something else, so its class and state are checked before
    // its position is used as the aim. If the check fails the link is cleared and the aim stays on
    // the target.
    if (shot && t[*shot].class_id == kRaroviHoverShotClass && t[*shot].state <= 252) {
        aim = rhf_h::vec(t[*shot].position);
    } else {
        pvar_write_u32(t, slot, rhf_p::kShot, 0);
    }
    rhf_turret(ctx, slot, aim);
}

// Brakes once the remaining distance is within the stopping distance for the current speed,
// otherwise accelerates. At a speed of 0.1 braking starts at 0.01 / 0.0055556 = 1.8 units. The
// result is held between 0 and kRhfTopSpeed, and a remaining distance of 0 always brakes.
void rarovi_hover_speed_control(ServicesContext& ctx, uint64_t slot, float remaining) {
    float v = rhf_f(ctx, slot, rhf_p::kSpeed);
    if (remaining <= v * v / kRhfBrakeFactor) {
        v = v - kRhfStep;
        if (v < 0.0f) v = 0.0f;
    } else {
        v = v + kRhfStep;
        if (v > kRhfTopSpeed) v = kRhfTopSpeed;
    }
    rhf_set(ctx, slot, rhf_p::kSpeed, v);
}

// Changes the heading alone. Pitch and roll belong to rarovi_hover_bank, which reads this heading
// and so should run after it.
void rarovi_hover_turn_toward(ServicesContext& ctx, uint64_t slot, float x, float y) {
    MobyRecord& h = ctx.table[slot];
    const float goal = creature_angle_of(x - rhf_h::f(h.position.x), y - rhf_h::f(h.position.y));
    float rate = rhf_f(ctx, slot, rhf_p::kTurnRate);
    const float heading = rhf_turn(rhf_h::f(h.rotation.z), goal, kRhfHeading, rate);
    ctx.table[slot].rotation.z = rhf_h::w(heading);
    rhf_set(ctx, slot, rhf_p::kTurnRate, rate);
}

void rarovi_hover_bank(ServicesContext& ctx, uint64_t slot, float dx, float dy) {
    const float heading = rhf_h::f(ctx.table[slot].rotation.z);
    // The direction of travel relative to the nose. Travel straight ahead gives 0 and puts the
    // whole tilt in pitch; travel at a right angle gives pi / 2 and puts it in roll, with the sign
    // reversed. Both scale with speed, so at half of top speed the tilt target is 10 degrees.
    const float a = wrap_angle(creature_angle_of(dx, dy) - heading);
    const float v = rhf_f(ctx, slot, rhf_p::kSpeed);
    const float pitch_target = host::cos_f32(a) * (v * kRhfTilt) / kRhfTopSpeed;
    const float roll_target = host::sin_f32(a) * (-kRhfTilt * v) / kRhfTopSpeed;
    float pitch_rate = rhf_f(ctx, slot, rhf_p::kPitchRate);
    const float pitch = rhf_turn(rhf_h::f(ctx.table[slot].rotation.y), pitch_target, kRhfPitch, pitch_rate);
    float roll_rate = rhf_f(ctx, slot, rhf_p::kRollRate);
    const float roll = rhf_turn(rhf_h::f(ctx.table[slot].rotation.x), roll_target, kRhfRoll, roll_rate);
    ctx.table[slot].rotation.y = rhf_h::w(pitch);
    ctx.table[slot].rotation.x = rhf_h::w(roll);
    rhf_set(ctx, slot, rhf_p::kPitchRate, pitch_rate);
    rhf_set(ctx, slot, rhf_p::kRollRate, roll_rate);
}

// Moves the gunship by the displacement, lets steep surfaces push it out, and returns the movement
// that really resulted, which can differ from the one asked for. The fourth component of the
// displacement is ignored.
RaroviHoverVec rarovi_hover_move_pushout(ServicesContext& ctx, uint64_t slot, float lift, float radius,
                                         const RaroviHoverVec& displacement, uint32_t flags) {
    MobyArray& t = ctx.table;
    const RaroviHoverVec start = rhf_h::vec(t[slot].position);
    RaroviHoverVec p = start;
    for (size_t k = 0; k < 3; ++k) p[k] = p[k] + displacement[k];
    const uint32_t mask = (flags & 0x10u) != 0 ? 36u : 4u;
    const Ps2Float r = rhf_h::w(rhf_h::flushed(radius));
    // Each push can lead into another surface, so the new point is probed again, up to six times.
    // The probe sits lift above the position, and the same lift is taken off the push-out point
    // below.
    for (int probe = 0; probe < 6; ++probe) {
        const CollisionResult c = collision_probe_ctx(ctx, rhf_h::point(p[0], p[1], p[2] + lift, p[3]), r, mask, 1, slot);
        if (c.kind == kHitNone) break;
        if ((c.has_push_out & 1u) == 0) continue;
        const float nx = rhf_h::f(c.normal.x), ny = rhf_h::f(c.normal.y), nz = rhf_h::f(c.normal.z);
        // The normal's angle from vertical (0 when it has no length).
        if (!(creature_angle_of(nz, host::sqrt_f32(nx * nx + ny * ny)) > kRhfSteepNormal)) continue;
        p[0] = rhf_h::f(c.push_out.x);
        p[1] = rhf_h::f(c.push_out.y);
        p[2] = rhf_h::f(c.push_out.z) - lift;
    }
    t[slot].position = rhf_h::words(p);
    return {p[0] - start[0], p[1] - start[1], p[2] - start[2], p[3] - start[3]};
}

// Flies toward the destination while the nose turns to (fx, fy), so it can travel sideways. Speed,
// move, height, heading and bank run in this order because each later step reads what the earlier
// ones stored.
void rarovi_hover_fly_toward(ServicesContext& ctx, uint64_t slot, const RaroviHoverVec& destination, float fx,
                             float fy) {
    MobyArray& t = ctx.table;
    const RaroviHoverVec before = rhf_h::vec(t[slot].position);
    const float d = rhf_h::gap3(before, destination);
    float v = rhf_f(ctx, slot, rhf_p::kSpeed);
    if (v * v / kRhfBrakeFactor >= d) {
        v = v - kRhfStep;
        if (v < 0.0f) v = 0.0f;
    } else {
        v = v + kRhfStep;
        if (v > kRhfTopSpeed) v = kRhfTopSpeed;
    }
    rhf_set(ctx, slot, rhf_p::kSpeed, v);
    RaroviHoverVec push{};
    // At the destination there is no direction to normalise, so the push stays zero and the
    // remaining momentum alone moves the gunship.
    if (d != 0.0f) {
        const float k = v * 0.1f / d;
        for (size_t i = 0; i < 3; ++i) push[i] = (destination[i] - before[i]) * k;
    }
    const RaroviHoverVec last = rhf_h::pvar_vec(t, slot, rhf_p::kLastMove);
    RaroviHoverVec u{};
    // Nine tenths of the last move plus a push of a tenth of the speed. At constant speed and
    // direction this settles at 0.1 * v / (1 - 0.9) = v, so momentum smooths turns without
    // changing the final speed.
    for (size_t i = 0; i < 3; ++i) u[i] = 0.9f * last[i] + push[i];
    u[3] = 0.9f * last[3] + (destination[3] - before[3]);
    rarovi_hover_move_pushout(ctx, slot, 1.0f, 2.0f, u, 0);
    // Replaces whatever height the move produced, so the gunship holds its cruise height even when
    // the destination is higher or lower.
    t[slot].position.z = rhf_h::w(rhf_f(ctx, slot, rhf_p::kCruise));
    rarovi_hover_turn_toward(ctx, slot, fx, fy);
    const RaroviHoverVec after = rhf_h::vec(t[slot].position);
    // Measured from the positions rather than taken from u, so momentum lost against a wall is not
    // carried into the next frame and the bank follows the real movement.
    const RaroviHoverVec moved{after[0] - before[0], after[1] - before[1], after[2] - before[2], after[3] - before[3]};
    rhf_h::set_pvar_vec(t, slot, rhf_p::kLastMove, moved);
    rarovi_hover_bank(ctx, slot, moved[0], moved[1]);
}

// Picks a point that keeps distance from others of the class and holds a ring around the target:
// 10 units for the closest gunship, 15 for the others.
RaroviHoverVec rarovi_hover_formation_point(ServicesContext& ctx, uint64_t slot, const RaroviHoverVec& target) {
    const MobyArray& t = ctx.table;
    const RaroviHoverVec h = rhf_h::vec(t[slot].position);
    const float g = rhf_dist_xy(h[0], h[1], target[0], target[1]);
    RaroviHoverVec separation{};
    float weight = 0.0f;
    bool closest = true;
    for (uint64_t k = 0; k < t.size(); ++k) {
        const MobyRecord& o = t[k];
        if (k == slot || o.class_id != t[slot].class_id) continue;
        if (o.state == 1 || o.state == 64 || o.state >= 253) continue;
        const RaroviHoverVec p = rhf_h::vec(o.position);
        // Each neighbour nearer than 10 units pushes away with weight 6. The weights are summed so
        // that the division below averages the pushes instead of letting a crowd add up.
        if (rhf_dist_xy(p[0], p[1], h[0], h[1]) < 10.0f) {
            for (size_t i = 0; i < 4; ++i) separation[i] = separation[i] + 6.0f * (h[i] - p[i]);
            weight = weight + 6.0f;
        }
        // The comparison is strict, so two gunships at equal distance can both count as closest.
        if (rhf_dist_xy(p[0], p[1], target[0], target[1]) < g) closest = false;
    }
    const float wanted = closest ? 10.0f : 15.0f;
    float m = 0.0f;
    // A dead band of half a unit either side of the ring leaves m at 0. A positive m pushes
    // outward and a negative one pulls inward.
    if (g < wanted - 0.5f) {
        m = wanted;
    } else if (g > wanted + 0.5f) {
        m = -wanted;
    }
    const float dz = h[2] - target[2];
    const float dist = host::sqrt_f32(g * g + dz * dz);
    RaroviHoverVec radial{};
    if (dist != 0.0f) {
        // With no neighbours the final step is as long as the wanted distance. For the closest
        // gunship, 30 units out at the target's height, m is -10, the pull is 100 long, and
        // dividing by the total weight of 10 gives a step of 10 inward.
        const float k = m * 10.0f / dist;
        radial = {(h[0] - target[0]) * k, (h[1] - target[1]) * k, dz * k, 0.0f};
    }
    const float total = weight + 10.0f;
    const float nx = h[0] + (separation[0] + radial[0]) / total;
    const float ny = h[1] + (separation[1] + radial[1]) / total;
    // A change of less than one unit is dropped and the own position returned, which keeps the
    // gunship from chasing tiny corrections.
    if (rhf_dist_xy(nx, ny, h[0], h[1]) < 1.0f) return h;
    return {nx, ny, h[2] + (separation[2] + radial[2]) / total, h[3] + (separation[3] + h[3] - target[3]) / total};
}

}  // namespace qz::game
