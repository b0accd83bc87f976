// One tick of the leg walker: turning, leg twists, pitch, the foot lock that
// carries the body, speed, ground probes and height, the gait state machine,
// the wall probe and the animation speed, in that order.
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"
#include "qz-game/src/moby_update/creature/legs/walker_access.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

using namespace walker_access;

namespace {

// Nine degrees. An error of this size or more gets the full unit step, and a smaller one a
// proportional share.
constexpr float kRateScale = 0.15707964f;  // pi / 20
constexpr float kTwoDegrees = 0.034906585f;
constexpr float kOneDegree = 0.017453292f;

// A NaN fails both comparisons and comes back unchanged, so the bounds do not clean it up.
float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// An error of 0.0785 (4.5 degrees) gives about 0.5; anything past nine degrees either way gives 1
// or -1.
float unit_step(float err) { return clamp(err / kRateScale, -1.0f, 1.0f); }

// The legs' twist rate step: gain and damping 0.1, at most two degrees a
// tick and never past the error.
float leg_rate(float r, float err) {
    // This works out as 0.9 r + 0.1 s. From rest, an error of 0.02 gives s of about 0.127 and a
    // rate of about 0.0127, inside both clamps below; a full step gives 0.1, which the two-degree
    // clamp cuts to 0.0349.
    const float s = unit_step(err);
    float next = r + (0.1f * s - 0.1f * r);
    next = clamp(next, -kTwoDegrees, kTwoDegrees);
    const float e = std::fabs(err);
    // With no error left the bounds are both 0, so the rate drops to 0 instead of coasting through
    // the target.
    return clamp(next, -e, e);
}

float heading_of(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }

Ps2Vec to_ps2(const V4& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]),
            Ps2Float::from_host(v[3])};
}

// The order is a contract: index k is also contact bit k and the reference at w + 16 k. Leg 0
// therefore owns bits 0 and 1, leg 1 bits 2 and 3, the body joints bits 4 and 5. Reordering
// entries breaks the masks in legs, the foot lock and the ground probes.
constexpr std::array<uint64_t, 6> kTracked = {walker::kLeg0 + walker::kJointA, walker::kLeg0 + walker::kJointB,
                                              walker::kLeg1 + walker::kJointA, walker::kLeg1 + walker::kJointB,
                                              walker::kBodyJoint0,            walker::kBodyJoint1};

// The six tracked joints in model space from one pose of the skeleton, with
// what that pose read: the class, the lists and the animation's frames and
// phase. Nothing between the legs and the foot lock moves the animation, so
// both take this pose; the references after the gait states take it again
// unless the animation moved.
struct TrackedPose {
    std::array<std::optional<Ps2Mat4>, 6> joints;
    std::array<uint32_t, 6> lists{};
    uint16_t class_id = 0;
    formats::MobyAnimState anim{};
};

std::array<uint32_t, 6> tracked_lists(const ServicesContext& ctx, uint64_t slot, uint64_t w) {
    std::array<uint32_t, 6> lists{};
    for (size_t k = 0; k < 6; ++k) lists[k] = rb(ctx.table, slot, w + kTracked[k]);
    return lists;
}

TrackedPose pose_tracked(const ServicesContext& ctx, uint64_t slot, uint64_t w) {
    TrackedPose p;
    p.lists = tracked_lists(ctx, slot, w);
    p.class_id = ctx.table[slot].class_id;
    p.anim = ctx.table[slot].anim;
    // Each joint's translation row (its world position); the legs' a joints'
    // second row too (their heading).
    constexpr std::array<uint8_t, 6> kRows = {0xA, 0x8, 0xA, 0x8, 0x8, 0x8};
    moby_posed_joints(ctx, slot, p.lists, p.joints, kRows);
    return p;
}

// Whether posing again would read the same: the pose reads the frames, the
// phase and (from a captured pose) the snapshot, which is never compared.
bool still_posed(const TrackedPose& p, const ServicesContext& ctx, uint64_t slot, uint64_t w) {
    const MobyRecord& m = ctx.table[slot];
    const formats::MobyAnimState& a = m.anim;
    // The moby's position and rotation need no comparison, because the pose is in model space and
    // tracked_world places it with the values of the moment. A captured pose always counts as
    // changed.
    return a.current_sequence != formats::kSnapshotSequence && a.current_sequence == p.anim.current_sequence &&
           a.current_frame == p.anim.current_frame && a.target_sequence == p.anim.target_sequence &&
           a.next_frame == p.anim.next_frame && a.phase == p.anim.phase && m.class_id == p.class_id &&
           tracked_lists(ctx, slot, w) == p.lists;
}

// The six tracked joints' world positions at the moby's matrix and position.
std::array<V4, 6> tracked_world(const TrackedPose& pose, const MobyRecord& m) {
    std::array<V4, 6> p{};
    for (size_t k = 0; k < 6; ++k) p[k] = posed_joint_world(m, pose.joints[k]);
    return p;
}

V4 position_of(const MobyRecord& m) {
    return {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host(), m.position.w.to_host()};
}
void set_position(MobyRecord& m, const V4& p) { m.position = to_ps2(p); }

// For each leg, the drift between the stored heading and the joint's heading now is added to the
// present twists, giving the total twist br. A leg in contact shares br between its upper and
// lower joints; a free or standing leg eases both back to 0. The results are limited, stored and
// sent to the manipulators.
void legs(ServicesContext& ctx, uint64_t slot, uint64_t w, uint8_t c, uint8_t mode, const TrackedPose& tracked) {
    MobyArray& t = ctx.table;
    // Both legs' a joints (tracked joints 0 and 2) from the tick's pose:
    // nothing below changes the animation. Only the second row's heading is read.
    const std::array<Ps2Vec, 2> rows = {posed_joint_pose_row(t[slot], tracked.joints[0], 1),
                                        posed_joint_pose_row(t[slot], tracked.joints[2], 1)};
    for (uint32_t leg = 0; leg < 2; ++leg) {
        const uint64_t l = w + leg_offset(leg);
        const uint8_t mask = static_cast<uint8_t>(3u << (2 * leg));
        const Ps2Vec& row = rows[leg];
        const float a = heading_of(row.y.to_host(), row.x.to_host());
        float upper = rf(t, slot, l + walker::kUpper);
        float lower = rf(t, slot, l + walker::kLower);
        float upper_rate = rf(t, slot, l + walker::kUpperRate);
        float lower_rate = rf(t, slot, l + walker::kLowerRate);
        const float d1 = walker_wrap(rf(t, slot, l + walker::kLegHeading) - a);
        const float d2 = walker_wrap(d1 + upper);
        // Stored heading 0.30, measured 0.20 and twists of 0.05 each give br = 0.20. In contact
        // and not running, the upper target is 0.10; from rest the upper twist moves to about
        // 0.082 and the lower takes the other 0.118.
        const float br = walker_wrap(d2 + lower);
        const float bs = walker_wrap(a - br);
        if (mode != 0 && (c & mask) != 0) {
            // When running, the upper joint eases to 0 and the lower one takes the whole of br.
            const float target = mode == walker_mode::kRunning ? 0.0f : br * 0.5f;
            upper_rate = leg_rate(upper_rate, walker_wrap(target - upper));
            upper = walker_wrap(upper + upper_rate);
            lower = walker_wrap(br - upper);
            // The lower twist is set outright here, so its rate is cleared and a later return to 0
            // starts from rest.
            lower_rate = 0.0f;
        } else {
            upper_rate = leg_rate(upper_rate, walker_wrap(0.0f - upper));
            upper = walker_wrap(upper + upper_rate);
            lower_rate = leg_rate(lower_rate, walker_wrap(0.0f - lower));
            lower = walker_wrap(lower + lower_rate);
        }
        const float lo = rf(t, slot, l + walker::kTwistMin), hi = rf(t, slot, l + walker::kTwistMax);
        // The order of the calls matters: fmax turns a NaN twist into the lower limit, and the
        // upper limit wins if the two ever cross. The rates are stored as they are, even when a
        // limit cuts the twist.
        upper = std::fmin(std::fmax(lo, upper), hi);
        lower = std::fmin(std::fmax(lo, lower), hi);
        wf(t, slot, l + walker::kUpper, upper);
        wf(t, slot, l + walker::kUpperRate, upper_rate);
        wf(t, slot, l + walker::kLower, lower);
        wf(t, slot, l + walker::kLowerRate, lower_rate);
        // For a leg in contact the unlimited twists add up to br, so this sum comes back to a. If
        // a limit cuts the twists, the stored heading differs from a by the amount cut.
        wf(t, slot, l + walker::kLegHeading, walker_wrap(walker_wrap(bs + upper) + lower));

        // A manipulator whose byte 1 is 0 is not touched, but the twists above are still computed
        // and stored.
        if (rb(t, slot, l + walker::kUpperManip + 1) != 0)
            moby_set_joint_axis_rotation(ctx, slot, l + walker::kUpperManip, upper, 2);
        if (rb(t, slot, l + walker::kLowerManip + 1) != 0) {
            moby_set_joint_axis_rotation(ctx, slot, l + walker::kLowerManip, lower, 2);
            if ((c & mask) != 0) {
                const float phi = t[slot].rotation.x.to_host();
                // Builds the half-angle quaternion of the moby's x rotation without halving the
                // angle. As |k| + 2 is at least 2, the root is at least 1.41 and can be divided
                // by; the two branches choose which component gets the root. For phi = pi / 2, x
                // and ww both come to about 0.7071.
                const float k = 2.0f * host::cos_f32(phi);
                const float root = host::sqrt_f32(std::fabs(k) + 2.0f);
                float x, ww;
                if (k >= 0.0f) {
                    x = host::sin_f32(phi) / root;
                    ww = root / 2.0f;
                } else {
                    x = root / 2.0f;
                    ww = host::sin_f32(phi) / root;
                }
                // Read back after the twist was set just above, so the x rotation is combined with
                // this tick's twist. Reading it earlier would combine it with the previous one.
                const JointManipulator r = joint_manip_record(ctx, slot, l + walker::kLowerManip);
                const float qx = r.rotation[0].to_host(), qy = r.rotation[1].to_host();
                const float qz = r.rotation[2].to_host(), qw = r.rotation[3].to_host();
                // This is the quaternion product of the record's rotation and (x, 0, 0, ww), in
                // that order; swapping the factors flips the sign of the x * qz and x * qy terms.
                joint_manip_store(ctx, slot, l + walker::kLowerManip,
                                  {ww * qx + x * qw, ww * qy + x * qz, ww * qz - x * qy, ww * qw - x * qx});
            }
        }
    }
}

// Running sums over the probes: z of hit heights, h of height gaps, n of normals, and g the
// divisor for h. Each accepted hit adds 4 to g, so h / g is a quarter of the mean gap: gaps of
// 0.08 and 0.04 give 0.12 / 8 = 0.015.
struct Probe {
    float z = 0.0f, h = 0.0f, g = 0.0f;
    std::array<float, 3> n{};
};

void foot_probe(ServicesContext& ctx, uint64_t slot, const V4& f, Probe& p, LegWalkerCollision& collision) {
    const Ps2Vec from = to_ps2({f[0], f[1], f[2] + 0.75f, f[3]});
    // The segment ends 2.5 below the foot but not lower than height 0.1; a foot at height 1 is
    // probed down to 0.1, not to -1.5.
    const Ps2Vec to = to_ps2({f[0], f[1], std::fmax(f[2] - 2.5f, 0.1f), f[3]});
    const CollisionResult hit = collision.segment(ctx, from, to, slot);
    if (hit.kind == kHitNone) return;
    const float hz = hit.point.z.to_host();
    // Added before the slope test, so a hit on a surface too steep to stand on still keeps
    // leg_walker_solve from falling back to the probe under the body.
    p.z = p.z + hz;
    const float nx = hit.normal.x.to_host(), ny = hit.normal.y.to_host(), nz = hit.normal.z.to_host();
    // Accepts slopes below 45 degrees when they tilt along x or y, but only below about 35 degrees
    // when they tilt along a diagonal, since the two horizontal parts are added, not combined as a
    // length.
    if (hz > 0.0f && std::fabs(nz) > std::fabs(nx) + std::fabs(ny)) {
        p.n = {p.n[0] + nx, p.n[1] + ny, p.n[2] + nz};
        p.g = p.g + 4.0f;
        p.h = p.h + (hz - f[2]);
    }
}

Ps2Float saturated(Ps2Float v) {
    // The console treats exponent 255 as an ordinary large number, while the host reads the same
    // bits as infinity or NaN. The largest finite float of the same sign is used instead, before
    // the pitch is computed.
    if (v.exponent() != 255) return v;
    return Ps2Float::from_host((v.bits & formats::ps2::kSign) != 0 ? -3.4028235e38f : 3.4028235e38f);
}

struct Primitive {
    std::array<float, 3> offset{};
    float radius = 0.0f, length = 0.0f;
};

// The class's first usable collision primitive as a local offset, radius and
// length; none when the class has no entry or it is unusable.
std::optional<Primitive> wall_primitive(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const auto entry = ctx.game.debris_table->find(m.class_id);
    if (entry == ctx.game.debris_table->end() || entry->second.primitives.empty()) return std::nullopt;
    const DebrisPrimitive& p = entry->second.primitives.front();
    if (p.kind >= 5) return std::nullopt;
    const uint32_t joints = std::min<uint32_t>(entry->second.joint_count, 256);
    const float s = m.scale.to_host() * 0.0009765625f;
    Primitive out;
    if (p.kind == 0 || p.kind == 1 || p.kind == 3) {
        out.offset = {s * p.offset[0], s * p.offset[1], s * p.offset[2]};
        // The radius leaves this function unscaled for every kind, and wall_probe scales it. The
        // offset and length are already scaled here, so scaling them again would be wrong.
        out.radius = p.offset[3];
        // For kind 3 the index word holds the bits of a float length, not a joint number. Kinds 0
        // and 1 keep length 0.
        if (p.kind == 3) out.length = s * std::bit_cast<float>(p.index);
        return out;
    }
    const auto joint_ok = [&](uint32_t j) { return j < joints; };
    if (p.kind == 2) {
        if (!joint_ok(p.index)) return std::nullopt;
    } else {
        // The word packs two 15-bit joint numbers, and bits 15 and 31 must be clear. 0x00050003
        // means joints 3 and 5; both must exist before the pose is indexed.
        if ((p.index & 0x80008000u) != 0) return std::nullopt;
        if (!joint_ok(p.index & 0x7fffu) || !joint_ok(p.index >> 16)) return std::nullopt;
    }
    const formats::MobyFrame* snapshot = nullptr;
    if (slot < ctx.game.class_anim_slots.size() && ctx.game.class_anim_slots[slot])
        snapshot = &*ctx.game.class_anim_slots[slot];
    const std::vector<Ps2Vec> pose =
        pose_joint_positions(ctx.classes.class_data(m.class_id), m.anim, snapshot, entry->second.joint_count);
    const auto scaled = [&](uint32_t j) {
        const Ps2Vec& v = at(pose, j);
        return std::array<float, 3>{s * v.x.to_host(), s * v.y.to_host(), s * v.z.to_host()};
    };
    out.radius = p.radius;
    if (p.kind == 2) {
        out.offset = scaled(p.index);
        return out;
    }
    const auto a = scaled(p.index & 0x7fffu), b = scaled(p.index >> 16);
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    out.length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The capsule is raised from its base, so the joint with the lower model-space height becomes
    // the offset; at equal heights it is b.
    out.offset = a[2] < b[2] ? a : b;
    return out;
}

// The local offset turned by the moby's rotation, in double precision.
std::array<float, 3> turned(const MobyRecord& m, const std::array<float, 3>& o) {
    const double phi = static_cast<double>(m.rotation.x.to_host());
    const double theta = static_cast<double>(m.rotation.y.to_host());
    const double psi = static_cast<double>(m.rotation.z.to_host());
    const double cx = host::cos_f64(phi), sx = host::sin_f64(phi);
    const double cy = host::cos_f64(theta), sy = host::sin_f64(theta);
    const double cz = host::cos_f64(psi), sz = host::sin_f64(psi);
    const double x0 = o[0], y0 = o[1], z0 = o[2];
    // The turns go about x, then y, then z, and the order cannot be swapped. The last one leaves
    // the height alone, so z2 is returned directly. A positive y rotation tips the forward axis
    // down: (1, 0, 0) at 90 degrees becomes (0, 0, -1).
    const double y1 = y0 * cx - z0 * sx, z1 = y0 * sx + z0 * cx;
    const double x2 = x0 * cy + z1 * sy, z2 = -x0 * sy + z1 * cy;
    const double x3 = x2 * cz - y1 * sz, y3 = x2 * sz + y1 * cz;
    return {static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z2)};
}

uint32_t wall_probe(ServicesContext& ctx, uint64_t slot, uint64_t w, LegWalkerCollision& collision) {
    const std::optional<Primitive> prim = wall_primitive(ctx, slot);
    if (!prim) {
        // Counted rather than fatal. The body lift is left as it was, and neither status bit is
        // set.
        ctx.game.named_counters[kLegWalkerNoPrimitive] += 1;
        return 0;
    }
    MobyArray& t = ctx.table;
    const V4 pos = position_of(t[slot]);
    const std::array<float, 3> r = turned(t[slot], prim->offset);
    const std::array<float, 3> centre = {pos[0] + r[0], pos[1] + r[1], pos[2] + r[2]};

    const formats::MobyAnimState& anim = t[slot].anim;
    const uint8_t next = anim.target_sequence;
    const auto gait_seq = [&](uint64_t s) { return rb(t, slot, w + walker::kGaitSequences + 4 * s); };
    const float climb = 2.0f * rf(t, slot, w + walker::kStepHeight);
    float decayed = rf(t, slot, w + walker::kBodyLift);
    // The lift fades by a tenth a tick, but only once the animation is no longer blending between
    // sequences: 0.5 goes to 0.45, then 0.405.
    if (anim.current_sequence == next) decayed = decayed * 0.9f;
    float lift = decayed;
    // While the target sequence is that of gait slot 1, 2 or 3, or of slot 7 with a foot in
    // contact, the capsule's base is raised by twice the step height, so that lower obstacles do
    // not push the body back.
    if (next == gait_seq(1) || next == gait_seq(2) || next == gait_seq(3)) lift = climb;
    else if (next == gait_seq(7) && (rb(t, slot, w + walker::kContacts) & 0xF) != 0) lift = climb;
    wf(t, slot, w + walker::kBodyLift, lift);

    uint32_t status = 0;
    std::array<float, 3> q = {centre[0], centre[1], centre[2] + lift};
    // The base went up by the lift, so the length shrinks by as much and the capsule's top stays
    // where it was.
    const float height = prim->length - lift;
    const float radius = (t[slot].scale.to_host() * 0.0009765625f) * prim->radius;
    // Each push can lead into another surface, so the query repeats from the corrected point, at
    // most eight times. The push-out is a new base point, not a displacement.
    for (int i = 0; i < 8; ++i) {
        const CollisionResult hit = collision.capsule(ctx, to_ps2({q[0], q[1], q[2], 0.0f}), height, radius, slot);
        if (hit.kind == kHitNone || (hit.has_push_out & 1) == 0) break;
        q = {hit.push_out.x.to_host(), hit.push_out.y.to_host(), hit.push_out.z.to_host()};
        status |= 1;
    }
    MobyRecord& m = t[slot];
    // Only the displacement of the base reaches the body; the turned offset and the lift are taken
    // out again. With body height 10, offset 1 and lift 0.5, an unpushed q of 11.5 gives back 10.
    m.position.x = Ps2Float::from_host((q[0] + pos[0]) - centre[0]);
    m.position.y = Ps2Float::from_host((q[1] + pos[1]) - centre[1]);
    m.position.z = Ps2Float::from_host((q[2] + pos[2]) - (centre[2] + lift));
    // Measured from the old body position to q, which still includes the turned offset. With a
    // horizontal offset of 0.3 and no push, bit 1 needs a speed above 0.6.
    const float dx = q[0] - pos[0], dy = q[1] - pos[1];
    if (0.5f * rf(t, slot, w + walker::kSpeed) > host::sqrt_f32(dx * dx + dy * dy)) status |= 2;
    return status;
}

}  // namespace

uint32_t leg_walker_solve(ServicesContext& ctx, uint64_t slot, uint64_t w, float u, float target_heading,
                          float cap, LegWalkerCollision& collision) {
    MobyArray& t = ctx.table;
    // The gait views stay the same through the tick: the gait table, the
    // class data and the slots' sequences do not change.
    const GaitViews views = leg_walker_gaits(ctx, slot, w);
    // 1, 2: frame and contacts.
    const float f = leg_walker_frame(ctx, slot);
    const uint8_t c = gait_views_contacts(ctx, slot, w, views, f);

    // 3: turning.
    {
        const float psi = t[slot].rotation.z.to_host();
        const float err = walker_wrap(target_heading - psi);
        // With no foot in contact the creature cannot steer: the gain stays 0 and doubled damping
        // only wears the turn rate down. A rate of 0.02 with damping 0.1 becomes 0.016.
        float gain = 0.0f, damping = 2.0f * rf(t, slot, w + walker::kTurnDamping);
        if ((c & 0xF) != 0) {
            gain = rf(t, slot, w + walker::kTurnGain);
            damping = rf(t, slot, w + walker::kTurnDamping);
        }
        const float r0 = rf(t, slot, w + walker::kTurnRate);
        float r = r0 + (gain * unit_step(err) - damping * r0);
        const float limit = rf(t, slot, w + walker::kTurnLimit);
        // A limit of 0 means no limit, not a locked heading.
        if (limit != 0.0f) r = clamp(r, -limit, limit);
        const float e = std::fabs(err);
        r = clamp(r, -e, e);
        wf(t, slot, w + walker::kTurnRate, r);
        t[slot].rotation.z = Ps2Float::from_host(walker_wrap(psi + r));
    }

    // 4, 5: the mode and the legs.
    const uint8_t mode = rb(t, slot, w + walker::kMode);
    const TrackedPose tracked = pose_tracked(ctx, slot, w);
    legs(ctx, slot, w, c, mode, tracked);

    // 6: pitch.
    {
        const float theta = t[slot].rotation.y.to_host();
        const float err = walker_wrap(rf(t, slot, w + walker::kTargetPitch) - theta);
        const float p0 = rf(t, slot, w + walker::kPitchRate);
        // From rest with an error above nine degrees, the rate grows 0.005, 0.00995, 0.01485 and
        // meets the one-degree clamp on the fourth tick.
        float p = p0 + (unit_step(err) * 0.005f + p0 * -0.01f);
        p = clamp(p, -kOneDegree, kOneDegree);
        const float e = std::fabs(err);
        p = clamp(p, -e, e);
        wf(t, slot, w + walker::kPitchRate, p);
        t[slot].rotation.y = Ps2Float::from_host(walker_wrap(theta + p));
    }

    // 7: the foot lock.
    const uint8_t before = rb(t, slot, w + walker::kContacts);
    {
        const std::array<V4, 6> now = tracked_world(tracked, t[slot]);
        // Feet are locked by the present contacts alone, but a body joint in contact last tick is
        // held for one tick more.
        const uint8_t lock = static_cast<uint8_t>(c | (before & 0x30));
        V4 d{};
        int count = 0;
        for (uint64_t k = 0; k < 6; ++k) {
            if ((lock & (1u << k)) == 0) continue;
            const V4 ref = rv(t, slot, w + 16 * k);
            // The reference is where the joint stood at the end of the last tick, so this
            // difference is how far the animation and turning have moved it since.
            for (size_t i = 0; i < 4; ++i) d[i] = d[i] + (ref[i] - now[k][i]);
            ++count;
        }
        // With nothing locked, d stays 0 and the body is not carried. Otherwise it moves by the
        // mean drift: drifts of 0.10 and 0.04 move it by 0.07.
        if (count > 0)
            for (float& v : d) v = v / static_cast<float>(count);
        for (uint64_t k = 0; k < 6; ++k) {
            V4 ref{};
            // All six references are moved to the carried positions, locked or not, because the
            // ground probes below read the feet from them.
            for (size_t i = 0; i < 4; ++i) ref[i] = now[k][i] + d[i];
            wv(t, slot, w + 16 * k, ref);
        }
        V4 pos = position_of(t[slot]);
        for (size_t i = 0; i < 4; ++i) pos[i] = pos[i] + d[i];
        set_position(t[slot], pos);
        wb(t, slot, w + walker::kContacts, c);
    }
    // Contacts 0101 after 0001 give 0100: only bits that were clear last tick count as newly
    // planted.
    const uint8_t planted = static_cast<uint8_t>(c & ~before);

    // 8: speed.
    const float speed_step = rf(t, slot, w + walker::kSpeedStep);
    // A NaN cap means no cap; otherwise the smaller of the two steps is used.
    const float a = std::isnan(cap) || speed_step < cap ? speed_step : cap;
    {
        const float v = rf(t, slot, w + walker::kSpeed);
        // The bound by u stops the step at the request: 0.10 with step 0.03 and request 0.12 gives
        // 0.12.
        if (u > v) wf(t, slot, w + walker::kSpeed, std::fmin(v + a, u));
        else if (v > u) wf(t, slot, w + walker::kSpeed, std::fmax(v - a, u));
    }

    // 9: ground probes.
    Probe probe;
    // Bits 0 and 2 are the legs' a joints, with references at 0 and 32. This line probes the first
    // one in contact, and the next adds leg 1 when both are.
    if ((c & 5) != 0) foot_probe(ctx, slot, rv(t, slot, w + ((c & 1) != 0 ? 0 : 32)), probe, collision);
    if ((c & 5) == 5) foot_probe(ctx, slot, rv(t, slot, w + 32), probe, collision);
    // Reached when no foot probe hit anything. This probe adds a height gap but no normal, so the
    // target pitch becomes level.
    if (probe.z == 0.0f) {
        const V4 p = position_of(t[slot]);
        const CollisionResult hit = collision.segment(ctx, to_ps2({p[0], p[1], p[2] + 0.5f, p[3]}),
                                                      to_ps2({p[0], p[1], 0.01f, p[3]}), slot);
        if (hit.kind != kHitNone && hit.point.z.to_host() > 0.0f) {
            probe.g = probe.g + 4.0f;
            probe.h = probe.h + (hit.point.z.to_host() - p[2]);
        }
    }

    // 10: target pitch from the ground normal.
    const float psi = t[slot].rotation.z.to_host();
    if (probe.n[0] != 0.0f || probe.n[1] != 0.0f || probe.n[2] != 0.0f) {
        const Ps2Vec n = to_ps2({probe.n[0], probe.n[1], probe.n[2], 0.0f});
        const Ps2Vec h = to_ps2({host::cos_f32(psi), host::sin_f32(psi), 0.0f, 0.0f});
        const Ps2Vec c1 = formats::ps2_cross(n, h);
        // Crossing with n twice gives the heading laid into the ground plane and reversed, so
        // ground rising ahead yields a negative pitch. For n = (-0.6, 0, 0.8) and heading 0, c2 is
        // (-0.64, 0, -0.48) and the pitch about -0.64. The length of n cancels out, so the summed
        // normals need no normalising.
        const Ps2Vec c2 = formats::ps2_cross(n, c1);
        const float x = saturated(c2.x).to_host(), y = saturated(c2.y).to_host(), z = saturated(c2.z).to_host();
        wf(t, slot, w + walker::kTargetPitch, heading_of(z, host::sqrt_f32(x * x + y * y)));
    } else {
        wf(t, slot, w + walker::kTargetPitch, 0.0f);
    }

    // 11: the run mode's landing aim.
    bool aim = false;
    {
        const float ahead = rf(t, slot, w + walker::kAheadHeight);
        if (mode == walker_mode::kRunning && (c & 0xF) == 0 && ahead > 0.0f) {
            const float z = t[slot].position.z.to_host();
            const float q = heading_of(ahead - z, views[7][14]);
            if (std::fabs(q) < 0.52359879f) {
                // Negated because positive pitch tips the front down. A landing 0.5 higher over a
                // stride of 2 gives q of about 0.245; angles of 30 degrees or more are not aimed
                // at.
                wf(t, slot, w + walker::kTargetPitch, -q);
                probe.g = probe.g + 4.0f;
                probe.h = probe.h + (ahead - z);
                aim = true;
            }
        }
    }

    // 12: height.
    {
        float h = probe.h;
        // If no ground was found, both sums are 0 and h stays 0, which lands in the middle band
        // below: the body keeps its height rather than falling.
        if (probe.g != 0.0f) h = h / probe.g;
        if ((pvar_read_u16(t, slot, w + walker::kFlags) & walker::kFlagSteppedDown) != 0) {
            wf(t, slot, w + walker::kFallVelocity, 0.0f);
            // After a step down, a larger drop is ignored for this tick rather than starting a
            // fall.
            if (h < -0.025f) h = 0.0f;
        } else if (h > -0.025f) {
            wf(t, slot, w + walker::kFallVelocity, 0.0f);
            // A rise above 0.025 is dropped unless the landing aim asked for it.
            if (h > 0.025f && !aim) h = 0.0f;
        } else {
            // h is a quarter of the gap, so a gap of 0.08 is eased out by 0.02, while one of 0.2
            // gives -0.05 and starts a fall that gains the gravity value each tick.
            const float fall = rf(t, slot, w + walker::kFallVelocity) - rf(t, slot, w + walker::kGravity);
            wf(t, slot, w + walker::kFallVelocity, fall);
            h = fall;
        }
        // The references' heights move with the body, so the gait state machine sees feet and body
        // in agreement.
        for (uint64_t k = 0; k < 6; ++k) wf(t, slot, w + 16 * k + 8, rf(t, slot, w + 16 * k + 8) + h);
        t[slot].position.z = Ps2Float::from_host(t[slot].position.z.to_host() + h);
    }

    // 13, 14: steep ground and the gait state machine.
    const bool steep = std::fabs(rf(t, slot, w + walker::kTargetPitch)) > 0.7853982f;
    leg_walker_gait_step(ctx, slot, w, GaitStep{f, c, planted, u, target_heading, a, &views}, collision);

    // 15: the wall probe.
    uint32_t status = steep ? 2 : 0;
    status |= wall_probe(ctx, slot, w, collision);

    // 16: references.
    {
        // Taken after the wall probe, so the next foot lock measures drift from the pushed
        // position and does not drag the body back into the wall.
        const std::array<V4, 6> now = still_posed(tracked, ctx, slot, w)
                                          ? tracked_world(tracked, t[slot])
                                          : tracked_world(pose_tracked(ctx, slot, w), t[slot]);
        for (uint64_t k = 0; k < 6; ++k) wv(t, slot, w + 16 * k, now[k]);
    }

    // 17: animation speed. A slot whose natural speed is 0 keeps speed 1.0
    // (the division would give an infinite speed that poisons the phase).
    t[slot].anim.speed = formats::ps2::kOne;
    if (rb(t, slot, w + walker::kMode) != 0) {
        const uint8_t current = t[slot].anim.current_sequence;
        for (uint32_t s = 0; s < kGaitSlots; ++s) {
            const GaitView& g = views[s];
            // The match is on the sequence playing now, not the blend target. If slots share a
            // sequence, the first one decides; with no match the speed stays 1.0.
            if (saturating_cast<uint8_t>(g[19]) != current) continue;
            float v = rf(t, slot, w + walker::kSpeed);
            float m = g[15];
            if (v < kStillSpeed && u < kStillSpeed &&
                walker_folded_error(t[slot].rotation.z.to_host(), target_heading) > kStillError) {
                // Nearly still but more than about 5.3 degrees off the requested heading: the
                // small still speed over slot 0's natural speed keeps the gait moving slowly while
                // the body turns.
                m = views[0][15];
                v = kStillSpeed;
            }
            if (m != 0.0f) t[slot].anim.speed = Ps2Float::from_host(std::fabs(v / m));
            break;
        }
    }
    return status;
}

}  // namespace qz::game
