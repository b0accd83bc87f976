/*
 * Carries a pose, a point with Euler angles, along with a moving platform. tick_mover_lookup
 * copies the platform's trigger into a MoverRecord, and the pose then takes one of two routes:
 * through a stored local pose, made by mover_world_to_local and read back by mover_local_to_world,
 * or directly in world space by mover_rigid_move. Matrices hold axes as rows and multiply row
 * vectors from the right, and results narrow to single precision only on the way out.
 */
#include "qz-game/src/hero/physics/mover.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

struct D3 {
    double x = 0, y = 0, z = 0;
};
using DMat = std::array<D3, 3>;

D3 in(const HeroVec3& v) { return {native::in(v[0]), native::in(v[1]), native::in(v[2])}; }
HeroVec3 out(const D3& v) {
    return {native::out(static_cast<float>(v.x)), native::out(static_cast<float>(v.y)),
            native::out(static_cast<float>(v.z))};
}
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 add(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 scale(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Rows of Rx(x) Ry(y) Rz(z), as the console builds the hero's rotation.
DMat rotation(const D3& a) {
    const double cx = host::cos_f64(a.x), sx = host::sin_f64(a.x);
    const double cy = host::cos_f64(a.y), sy = host::sin_f64(a.y);
    const double cz = host::cos_f64(a.z), sz = host::sin_f64(a.z);
    return {D3{cy * cz, cy * sz, -sy}, D3{sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
            D3{cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
}

// Inverse of rotation(), reading its entries sine first. The square root is never negative, so
// pitch stays within a quarter turn: a pitch of 2.0 comes back as 1.14 with yaw and roll each half
// a turn away, which is the same orientation.
D3 angles_of(const DMat& m) {
    const double yaw = host::atan2_f64(m[0].y, m[0].x);
    const double pitch = host::atan2_f64(-m[0].z, host::sqrt_f64(m[0].x * m[0].x + m[0].y * m[0].y));
    const double roll = host::atan2_f64(m[1].z, m[2].z);
    return {roll, pitch, yaw};
}

// v times the rows (row-vector convention).
D3 times(const D3& v, const DMat& m) { return add(add(scale(m[0], v.x), scale(m[1], v.y)), scale(m[2], v.z)); }

DMat axes_of(const MoverRecord& m) { return {in(m.axes[0]), in(m.axes[1]), in(m.axes[2])}; }

}  // namespace

std::optional<MoverRecord> tick_mover_lookup(const TickView& view, uint64_t handle) {
    const std::optional<TriggerView> t = view.trigger_of(handle);
    if (!t) return std::nullopt;
    MoverRecord m;
    m.frame_translation = {t->trigger.displacement[0], t->trigger.displacement[1], t->trigger.displacement[2]};
    m.frame_rotation = {t->trigger.rotation_delta[0], t->trigger.rotation_delta[1], t->trigger.rotation_delta[2]};
    m.flags = static_cast<uint8_t>(t->trigger.word & 0xFF);
    m.origin = t->position;
    // The nine row values lie flat: row 1 comes from entries 3, 4 and 5.
    for (size_t r = 0; r < 3; ++r) m.axes[r] = {t->rows[3 * r], t->rows[3 * r + 1], t->rows[3 * r + 2]};
    m.step_count = t->priority;
    return m;
}

// Only the low byte survives, so a priority of 256 gives 0, which mover_local_to_world takes as no
// step.
uint8_t tick_mover_step(const TickView& view) { return static_cast<uint8_t>(view.controlled_priority() & 0xFF); }

MoverPose mover_world_to_local(const MoverRecord& mover, const HeroVec3& point, const HeroVec3& angles) {
    const DMat axes = axes_of(mover);
    const D3 d = sub(in(point), in(mover.origin));
    // Dot products undo the axes only while these are unit length and at right angles. With origin
    // (10, 0, 0) and first axis (0, 1, 0), the point (10, 2, 0) has local x = 2.
    const D3 local{dot(axes[0], d), dot(axes[1], d), dot(axes[2], d)};
    const DMat r = rotation(in(angles));
    DMat l;
    for (int i = 0; i < 3; ++i) l[i] = D3{dot(r[i], axes[0]), dot(r[i], axes[1]), dot(r[i], axes[2])};
    return {out(local), out(angles_of(l))};
}

MoverPose mover_local_to_world(const MoverRecord& mover, uint8_t step, MoverPose& local) {
    const DMat axes = axes_of(mover);
    D3 world = add(in(mover.origin), times(in(local.point), axes));
    const DMat l = rotation(in(local.angles));
    DMat w;
    for (int i = 0; i < 3; ++i) w[i] = times(l[i], axes);
    MoverPose result{out(world), out(angles_of(w))};
    if ((mover.flags & 0x4) != 0) {
        world = add(world, in(mover.frame_translation));
        result.point = out(world);
        // The anchor is taken again from the moved point; otherwise the next call would start from
        // the old place and lose this tick's motion.
        local = mover_world_to_local(mover, result.point, result.angles);
    } else if (step != 0 && step < mover.step_count) {
        D3 t = in(mover.frame_translation);
        const double len = host::sqrt_f64(dot(t, t));
        // On this branch the carry is at most one unit: (0, 3, 0) is cut to (0, 1, 0), while (0,
        // 0.2, 0) is added whole. The local pose is not rewritten.
        if (len > 1.0) t = scale(t, 1.0 / len);
        result.point = out(add(world, t));
    }
    return result;
}

MoverPose mover_rigid_move(const MoverRecord& mover, const HeroVec3& point, const HeroVec3& angles) {
    const D3 moved = add(in(point), in(mover.frame_translation));
    const D3 spin = in(mover.frame_rotation);
    // Without spin the angles return exactly as given, with no trigonometric rounding.
    if (spin.x == 0 && spin.y == 0 && spin.z == 0) return {out(moved), angles};
    const DMat rot = rotation(spin);
    const D3 origin = in(mover.origin);
    // The translation is already in the point, and the pivot is the origin as recorded. With
    // origin zero, translation (1, 0, 0) and a quarter turn about z, the point (1, 0, 0) goes to
    // (2, 0, 0) and then (0, 2, 0).
    const D3 p = add(origin, times(sub(moved, origin), rot));
    const DMat r = rotation(in(angles));
    DMat turned;
    for (int i = 0; i < 3; ++i) turned[i] = times(r[i], rot);
    return {out(p), out(angles_of(turned))};
}

}  // namespace qz::game
