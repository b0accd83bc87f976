/*
 * Finds where a moby's joints are in its current pose and places them in the world, as points or
 * as full matrices. One routine poses a batch of joint lists and leaves an empty optional for a
 * joint the class lacks; small helpers then apply the moby's scale, matrix and position. A missing
 * joint falls back to the moby's own origin and orientation, so callers get a usable result either
 * way. The rest tests the hero against level cuboids and sets the game's front point.
 */
#include "qz-game/src/moby_update/services/joints.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

// The poses of up to 16 lists, left unset until the pose writes them (it
// writes every one it is given room for): zeroing 1 KiB a call would cost
// more than the pose of a small skeleton.
union PosedJointsInline {
    // The empty constructor is required: the matrices have initialisers of their own, which would
    // otherwise delete the union's default constructor. An element must not be read before the
    // pose has written it.
    PosedJointsInline() {}
    std::array<Ps2Mat4, 16> m;
};

// The first joints of the lists bs in the moby's current pose, posed
// together, into out (one per list); none for a list the class lacks (or
// without class data). Up to 16 lists pose without an allocation.
void posed_joints(const ServicesContext& ctx, const MobyRecord& m, uint64_t slot, std::span<const uint32_t> bs,
                  const formats::MobyBindPose* cls, std::span<std::optional<Ps2Mat4>> out,
                  std::span<const uint8_t> rows = {}) {
    // Clearing first means that the early returns below, and each list skipped later, leave none
    // rather than a stale matrix.
    std::fill(out.begin(), out.end(), std::nullopt);
    const auto lists = ctx.game.class_joints.find(m.class_id);
    if (lists == ctx.game.class_joints.end() || cls == nullptr) return;
    constexpr size_t kInline = 16;
    // Only the first n entries are written and read: the lists are left
    // unfilled (the matrices' own members start at zero).
    std::array<const formats::PoseJointList*, kInline> wanted_inline;
    std::array<size_t, kInline> at_inline;
    PosedJointsInline posed_inline;
    static_assert(std::tuple_size_v<decltype(posed_inline.m)> == kInline);
    std::array<uint8_t, kInline> rows_inline;
    std::vector<const formats::PoseJointList*> wanted_heap;
    std::vector<size_t> at_heap;
    std::vector<Ps2Mat4> posed_heap;
    std::vector<uint8_t> rows_heap;
    std::span<const formats::PoseJointList*> wanted(wanted_inline);
    std::span<size_t> at_of(at_inline);
    std::span<Ps2Mat4> posed(posed_inline.m);
    std::span<uint8_t> rows_of(rows_inline);
    // From 17 lists on, all four work arrays move to the heap together; up to 16 the vectors stay
    // empty and allocate nothing.
    if (bs.size() > kInline) {
        wanted_heap.resize(bs.size());
        at_heap.resize(bs.size());
        posed_heap.resize(bs.size());
        rows_heap.resize(bs.size());
        wanted = wanted_heap;
        at_of = at_heap;
        posed = posed_heap;
        rows_of = rows_heap;
    }
    size_t n = 0;
    for (size_t i = 0; i < bs.size(); ++i) {
        // Usable lists are packed to the front while at_of remembers where they came from. For bs
        // = {4, 99, 7} with no list 99, at_of holds {0, 2}, n is 2 and out[1] stays none.
        if (bs[i] >= lists->second.size() || lists->second[bs[i]].empty()) continue;
        wanted[n] = &lists->second[bs[i]];
        at_of[n] = i;
        // A list beyond the end of rows gets 0xF, so an empty rows argument gives that value to
        // every list.
        rows_of[n] = i < rows.size() ? rows[i] : 0xF;
        ++n;
    }
    if (n == 0) return;
    // The snapshot is looked up by moby slot, not by class, and stays null when the slot has none.
    const formats::MobyFrame* snapshot = nullptr;
    if (slot < ctx.game.class_anim_slots.size() && ctx.game.class_anim_slots[slot])
        snapshot = &*ctx.game.class_anim_slots[slot];
    formats::pose_matrices_into(*cls, m.anim, snapshot, wanted.first(n), posed, rows_of.first(n));
    // Results return to the caller's positions, so out[i] belongs to bs[i] even when lists were
    // skipped.
    for (size_t k = 0; k < n; ++k) out[at_of[k]] = posed[k];
}

std::optional<Ps2Mat4> posed_joint(const ServicesContext& ctx, const MobyRecord& m, uint64_t slot, uint32_t b,
                                   const formats::MobyBindPose* cls) {
    const uint32_t one[1] = {b};
    std::optional<Ps2Mat4> joint;
    posed_joints(ctx, m, slot, one, cls, std::span(&joint, 1));
    return joint;
}

HostVec4 offset_of(const MobyRecord& m, const std::optional<Ps2Mat4>& joint) {
    // Row 3 of the joint matrix is its translation. With no joint the zero offset puts the world
    // point exactly at the moby's position.
    const Ps2Vec t = joint ? (*joint)[3] : Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
    // The factor is 1/1024: at scale 1 a joint translation of 512 becomes 0.5.
    const float s = m.scale.to_host() * 0.0009765625f;
    return {s * t.x.to_host(), s * t.y.to_host(), s * t.z.to_host(), t.w.to_host()};
}

HostVec4 world_of(const MobyRecord& m, const HostVec4& o) {
    HostVec4 w{};
    for (size_t j = 0; j < 3; ++j) {
        // Each offset component weights one matrix row, so an offset of (1, 0, 0) adds the first
        // three values of row 0 to the position. The grouping matters, since float sums taken in
        // another order can round differently.
        w[j] = ((m.position[int(j)].to_host() + o[0] * m.matrix[j].to_host()) + o[1] * m.matrix[4 + j].to_host()) +
               o[2] * m.matrix[8 + j].to_host();
    }
    // The w of the result comes from the moby's position; the offset's own w is not used.
    w[3] = m.position.w.to_host();
    return w;
}

Ps2Mat4 pose_of(const MobyRecord& m, const std::optional<Ps2Mat4>& joint) {
    const Ps2Mat34 rows{Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                        Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                        Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]}};
    // Without a joint the pose is the moby's own rows over its position with w set to 1, and the
    // scale is not applied.
    if (!joint) return {rows[0], rows[1], rows[2], Ps2Vec{m.position.x, m.position.y, m.position.z, ps2::kOne}};
    return formats::ps2_matrix_compose_offset(*joint, rows, m.position, m.scale);
}

bool hero_inside(const ServicesContext& ctx, int32_t j) {
    const Ps2Vec& h = ctx.hero.position;
    return point_in_level_cuboid(ctx, j, {h.x.to_host(), h.y.to_host(), h.z.to_host()});
}

}  // namespace

// The offset is scaled but not yet turned by the moby's matrix; moby_joint_world does that and
// adds the position.
HostVec4 class_joint_offset(const ServicesContext& ctx, uint64_t slot, uint32_t b) {
    const MobyRecord& m = ctx.table[slot];
    return offset_of(m, posed_joint(ctx, m, slot, b, ctx.classes.class_data(m.class_id)));
}

HostVec4 moby_joint_world(const ServicesContext& ctx, uint64_t slot, uint32_t b) {
    const MobyRecord& m = ctx.table[slot];
    return world_of(m, class_joint_offset(ctx, slot, b));
}

std::vector<HostVec4> moby_joints_world(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs) {
    const MobyRecord& m = ctx.table[slot];
    std::vector<std::optional<Ps2Mat4>> joints(bs.size());
    // Posing all lists in one call spares a separate pose per joint, and the result keeps the
    // order of bs, duplicates included.
    posed_joints(ctx, m, slot, bs, ctx.classes.class_data(m.class_id), joints);
    std::vector<HostVec4> out;
    out.reserve(joints.size());
    for (const std::optional<Ps2Mat4>& j : joints) out.push_back(world_of(m, offset_of(m, j)));
    return out;
}

Ps2Mat4 moby_class_joint_pose(const ServicesContext& ctx, uint64_t slot, uint32_t b,
                              const formats::MobyBindPose* cls) {
    const MobyRecord& m = ctx.table[slot];
    // A caller may supply other bind data; null selects the data of the moby's class. The joint
    // lists come from the moby's class in both cases.
    if (cls == nullptr) cls = ctx.classes.class_data(m.class_id);
    return pose_of(m, posed_joint(ctx, m, slot, b, cls));
}

std::vector<Ps2Mat4> moby_class_joint_poses(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs) {
    const MobyRecord& m = ctx.table[slot];
    std::vector<std::optional<Ps2Mat4>> joints(bs.size());
    posed_joints(ctx, m, slot, bs, ctx.classes.class_data(m.class_id), joints);
    std::vector<Ps2Mat4> out;
    out.reserve(joints.size());
    for (const std::optional<Ps2Mat4>& j : joints) out.push_back(pose_of(m, j));
    return out;
}

void moby_posed_joints(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs,
                       std::span<std::optional<Ps2Mat4>> out, std::span<const uint8_t> rows) {
    const MobyRecord& m = ctx.table[slot];
    // The output must have room for at least bs.size() entries; entries past that count are left
    // untouched.
    posed_joints(ctx, m, slot, bs, ctx.classes.class_data(m.class_id), out.first(bs.size()), rows);
}

// For joints already obtained from moby_posed_joints: nothing is posed again, so m should be the
// moby they were posed for.
Ps2Mat4 posed_joint_pose(const MobyRecord& m, const std::optional<Ps2Mat4>& joint) { return pose_of(m, joint); }

HostVec4 posed_joint_world(const MobyRecord& m, const std::optional<Ps2Mat4>& joint) {
    return world_of(m, offset_of(m, joint));
}

Ps2Vec posed_joint_pose_row(const MobyRecord& m, const std::optional<Ps2Mat4>& joint, uint32_t row) {
    // Row r of the composition is row r of the joint through the moby's rows
    // (their fourth row 0, 0, 0, 1); only the translation row takes the scale.
    constexpr std::array<size_t, 3> kRowStart = {0, 4, 8};
    // The table has entries for rows 0 to 2 only, because the translation row would need the scale
    // that this shortcut leaves out.
    const size_t o = at(kRowStart, row);
    if (!joint) return {m.matrix[o], m.matrix[o + 1], m.matrix[o + 2], m.matrix[o + 3]};
    const Ps2Mat4 rows{Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                       Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                       Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]},
                       Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    return formats::mat4_mul_vec4(rows, (*joint)[row]);
}

bool point_in_level_cuboid(const ServicesContext& ctx, int32_t j, const std::array<float, 3>& point) {
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, point, j);
}

bool hero_in_cuboid(const ServicesContext& ctx, int32_t j) { return hero_inside(ctx, j); }

void hero_in_cuboid_store(ServicesContext& ctx, uint64_t slot, uint64_t n, uint64_t k, Ps2Float fallback) {
    Ps2Float value = fallback;
    // The byte at n + 8 switches the test on. With n = 32 that is byte 40, and the result goes to
    // the float at 44. For other byte values k is not read and the fallback is stored.
    if (at(ctx.table[slot].pvars, strict_add(n, uint64_t{8})) == 1) {
        const int32_t j = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, k));
        if (hero_inside(ctx, j)) value = Ps2Float::from_host(255.0f);
    }
    pvar_write_f32(ctx.table, slot, strict_add(n, uint64_t{12}), value);
}

void moby_front_point(GameState& game, const MobyArray& table, uint64_t slot) {
    const MobyRecord& m = table[slot];
    const float h = m.rotation.z.to_host();
    constexpr float kPi = 3.14159265358979f;
    // The point lies 2.5 units ahead of the moby along its heading, at the moby's own height.
    game.front_point.set = 1;
    game.front_point.position = {m.position.x.to_host() + 2.5f * host::cos_f32(h),
                                 m.position.y.to_host() + 2.5f * host::sin_f32(h), m.position.z.to_host()};
    // The stored heading faces back toward the moby. A rotation of 1.0 gives 4.1416, which wraps
    // to -2.1416, and 0 gives exactly kPi, which becomes -kPi. One wrap suffices for rotations in
    // [-pi, pi).
    float heading = h + kPi;
    if (heading >= kPi) heading -= 2.0f * kPi;
    else if (heading < -kPi) heading += 2.0f * kPi;
    game.front_point.heading = heading;
}

}  // namespace qz::game
