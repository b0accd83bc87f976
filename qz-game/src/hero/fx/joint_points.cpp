/*
 * Finds world points on posed joints and turns the hero about a chosen point. Both point functions
 * pick a joint group, pose it, take the first joint's translation and place it with a base, a
 * scale and three axes; the hero's point uses a moby snapshot for these, the back item's uses the
 * joint frame stored in the hero. The pivot turn works on the hero's position and rotation
 * directly, with row-vector matrices.
 */
#include "qz-game/src/hero/fx/joint_points.hpp"

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game {

namespace {

// base + s (t.x a0 + t.y a1 + t.z a2), in host floats.
Ps2Vec place(const Ps2Vec& base, float s, const Ps2Vec& t, const std::array<Ps2Vec, 3>& axes, Ps2Float w) {
    // With s = 1 and t = (1, 0, 0) the result is the base plus the first axis. The w lane is
    // passed through and takes no part in the sum.
    const native::V3 tt = native::in3(t);
    const native::V3 sum = (native::in3(axes[0]) * tt.x + native::in3(axes[1]) * tt.y) + native::in3(axes[2]) * tt.z;
    const native::V3 p = native::in3(base) + sum * s;
    return {native::out(p.x), native::out(p.y), native::out(p.z), w};
}

}  // namespace

Ps2Vec hero_joint_point(const HeroRecord& hero, HeroAnimServices* anim, const MobySnapshot& snapshot, size_t n) {
    // The hero's own groups are the default and stay in use when the active body's class has no
    // entry in the list.
    const JointGroups* groups = hero.joint_groups.get();
    if (hero.active_body != 0 && hero.body_joint_groups) {
        for (const BodyJointGroups& b : *hero.body_joint_groups)
            if (b.class_id == hero.body_moby_class) {
                groups = &b.groups;
                break;
            }
    }
    // Without services, groups, or a filled group at n, t stays zero and the result is the
    // snapshot's position.
    Ps2Vec t{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
    if (anim != nullptr && groups != nullptr && n < groups->size() && !(*groups)[n].empty()) {
        // The animation services pose the group with the item layers only:
        // their joint pose takes no joint manipulators, so the snapshot's are
        // not handed on.
        const std::vector<Ps2Mat4> pose = anim->anim_pose_joints_layered((*groups)[n], hero.item_layers);
        // Row 3 of the joint matrix holds its translation.
        if (!pose.empty()) t = pose.front()[3];
    }
    // With scale 1, a joint translation of 512 moves the point by 0.5 along its axis.
    const float s = native::in(snapshot.scale) * (1.0f / 1024.0f);
    return place(snapshot.position, s, t, snapshot.rows, t.w);
}

BackJointPoint back_item_joint_point(const HeroRecord& hero, size_t n) {
    if (!hero.back_item || !hero.back_item->back_item_class) return {};
    const BackItem& item = *hero.back_item;
    const BackItemEntry* entry = item.back_item_class->find(item.back_item_class_id);
    // The model class must match as well, so one model's sequences are not posed on another's
    // joints.
    if (entry == nullptr || entry->model_class != item.back_item_model_class) return {};
    if (!hero.model_joint_groups) return {};
    const ModelJointGroups* model = nullptr;
    for (const ModelJointGroups& m : *hero.model_joint_groups)
        if (m.class_id == entry->model_class) {
            model = &m;
            break;
        }
    if (model == nullptr || n >= model->groups.size() || model->groups[n].empty()) return {};
    const std::array<formats::PoseJointList, 1> lists{model->groups[n]};
    const formats::MobyFrame* snapshot = item.part_a.snapshot ? &*item.part_a.snapshot : nullptr;
    const std::vector<Ps2Mat4> pose = formats::pose_matrices(entry->sequences, item.part_a.anim, snapshot, lists);
    if (pose.empty()) return {};
    const float s = native::in(model->scale) * (1.0f / 1024.0f);
    // The joint frame must already be filled when this is called; w comes from the frame point,
    // not from the pose.
    return {true, place(hero.joint_frame_point, s, pose.front()[3], hero.joint_frame_axes, hero.joint_frame_point.w)};
}

namespace {

using M3 = std::array<std::array<float, 3>, 3>;

// Rows are the local axes in world coordinates.
M3 euler_rows(float x, float y, float z) {
    // A row vector times this matrix turns about x, then y, then z. With z a quarter turn and the
    // others zero, the first row is (0, 1, 0).
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    return {{{cy * cz, cy * sz, -sy},
             {sx * sy * cz - cx * sz, cx * cz + sx * sy * sz, sx * cy},
             {sx * sz + cx * sy * cz, cx * sy * sz - sx * cz, cx * cy}}};
}

M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

std::array<float, 3> row_times(const std::array<float, 3>& p, const M3& m) {
    std::array<float, 3> r{};
    for (size_t j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j];
    return r;
}

}  // namespace

// The angles turn the hero about his own axes, and the pivot is given in his local coordinates;
// its world place stays fixed.
void hero_pivot_rotate(HeroRecord& hero, const std::array<Ps2Float, 3>& angles, const std::array<Ps2Float, 3>& pivot) {
    const M3 r = euler_rows(native::in(hero.rotation.x), native::in(hero.rotation.y), native::in(hero.rotation.z));
    const M3 d = euler_rows(native::in(angles[0]), native::in(angles[1]), native::in(angles[2]));
    // The new turn stands on the left, so it applies first, in local axes; swapped, it would turn
    // about the world axes.
    const M3 m = mul(d, r);
    const std::array<float, 3> p{native::in(pivot[0]), native::in(pivot[1]), native::in(pivot[2])};
    // From zero rotation, pivot (1, 0, 0) and a quarter turn of z give before (1, 0, 0) and after
    // (0, 1, 0), so the position moves by (1, -1, 0).
    const std::array<float, 3> before = row_times(p, r);
    const std::array<float, 3> after = row_times(p, m);
    // The pivot's shift is taken first, then added to the position.
    hero.position.x = native::out(native::in(hero.position.x) + (before[0] - after[0]));
    hero.position.y = native::out(native::in(hero.position.y) + (before[1] - after[1]));
    hero.position.z = native::out(native::in(hero.position.z) + (before[2] - after[2]));
    // Inverts euler_rows. The square root is the pitch's cosine taken as non-negative, so pitch
    // lands in -pi/2..pi/2, and the three angles can differ from the old ones plus the turn while
    // describing the same orientation.
    const float yaw = host::atan2_f32(m[0][1], m[0][0]);
    const float pitch = host::atan2_f32(-m[0][2], host::sqrt_f32(m[0][0] * m[0][0] + m[0][1] * m[0][1]));
    const float roll = host::atan2_f32(m[1][2], m[2][2]);
    hero.rotation.x = native::out(roll);
    hero.rotation.y = native::out(pitch);
    hero.rotation.z = native::out(yaw);
}

}  // namespace qz::game
