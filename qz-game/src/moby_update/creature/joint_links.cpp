/*
 * Turns joint translations into world points and uses them to hold mobys to one another. The
 * posed-model functions share one pose and one point helper, so a missing joint list falls back
 * the same way in both. The moby functions work through links kept in the parent's or carrier's
 * private block, and those that move a moby refresh its grid entry afterwards. Links of the follow
 * and trio functions hold index + 1, while attached entries hold the plain index.
 */
#include "qz-game/src/moby_update/creature/joint_links.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "core/src/checked.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kJointChildClass = 499;

// Stands in for a missing pose: its last row is (0, 0, 0, 1), so the point built from it is the
// model's own position with 1.0 as fourth word.
formats::Ps2Mat4 joint_links_identity() {
    using formats::ps2::kOne;
    return {Ps2Vec{kOne, {}, {}, {}}, Ps2Vec{{}, kOne, {}, {}}, Ps2Vec{{}, {}, kOne, {}}, Ps2Vec{{}, {}, {}, kOne}};
}

formats::Ps2Mat4 joint_links_list_pose(const PosedModel& model, uint64_t n) {
    // The range test must come before the list is indexed; an empty list is treated like a missing
    // one and is not handed to the posing code.
    if (model.model_class == nullptr || n >= model.joint_lists.size() || model.joint_lists[n].empty())
        return joint_links_identity();
    return formats::pose_joints_in_lists(*model.model_class, model.anim, nullptr, model.joint_lists[n]);
}

std::array<float, 4> joint_links_point(const PosedModel& model, const Ps2Vec& t) {
    // The factor is 1/1024, so a scale of 2048 doubles the translation: 0.5 along x moves the
    // point by 1.0. The fourth word passes through unscaled.
    const float k = model.scale * 0.0009765625f;
    return {model.position[0] + t.x.to_host() * k, model.position[1] + t.y.to_host() * k,
            model.position[2] + t.z.to_host() * k, t.w.to_host()};
}

int32_t joint_links_link(const ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    return static_cast<int32_t>(pvar_read_u32(ctx.table, moby, offset));
}

void joint_links_refresh(ServicesContext& ctx, uint64_t slot) {
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, slot);
}

}  // namespace

std::array<float, 4> joint_world_position(const PosedModel& model, uint64_t n) {
    return joint_links_point(model, joint_links_list_pose(model, n)[3]);
}

formats::Ps2Mat4 joint_pose_matrix(const PosedModel& model, uint64_t n) {
    formats::Ps2Mat4 m = joint_links_list_pose(model, n);
    const std::array<float, 4> p = joint_links_point(model, m[3]);
    // Row 3 held the model-space translation until here; the rotation rows stay as the pose gave
    // them, without the scale.
    m[3] = {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]), Ps2Float::from_host(p[3])};
    return m;
}

std::array<uint64_t, 6> leg_joint_ids(const std::array<uint64_t, 6>& offsets, const ServicesContext& ctx, uint64_t moby,
                                      uint64_t base) {
    const std::vector<uint8_t>& b = ctx.table[moby].pvars;
    // This first pass checks every position, which is what allows the unchecked indexing in the
    // second pass.
    for (uint64_t o : offsets) (void)qz::at(b, base + o);
    std::array<uint64_t, 6> ids{};
    for (size_t i = 0; i < 6; ++i) ids[i] = b[base + offsets[i]];
    return ids;
}

std::array<std::array<float, 4>, 6> leg_joint_positions(const std::array<uint64_t, 6>& joints,
                                                        const ServicesContext& ctx, uint64_t moby) {
    std::array<std::array<float, 4>, 6> out{};
    for (size_t i = 0; i < 6; ++i) out[i] = moby_joint_world(ctx, moby, narrow<uint32_t>(joints[i]));
    return out;
}

void joint_child_follow(ServicesContext& ctx, uint64_t parent, uint64_t link_offset) {
    const int32_t link = joint_links_link(ctx, parent, link_offset);
    // Link 0 means no child and link 1 names slot 0. Testing for at least 1 first keeps a negative
    // link from becoming a huge unsigned index.
    if (link >= 1 && static_cast<uint64_t>(link) - 1 < ctx.table.size()) {
        const uint64_t child = static_cast<uint64_t>(link) - 1;
        const formats::Ps2Mat4 pose = moby_class_joint_pose(ctx, parent, 1, nullptr);
        MobyRecord& c = ctx.table[child];
        c.position.x = pose[3].x;
        c.position.y = pose[3].y;
        c.position.z = pose[3].z;
        moby_anim_advance(ctx, child);
        // The matrix takes the normalised joint axes, so its rows carry direction but not the
        // length of the pose's rows.
        formats::Ps2Mat34 axes = {pose[0], pose[1], pose[2]};
        formats::ps2_normalize_axes(axes);
        MobyRecord& placed = ctx.table[child];
        for (size_t r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) placed.matrix[r * 4 + static_cast<size_t>(k)] = axes[r][k];
        // Bits 0x41 follow bit 0x1 of the parent: both are cleared, then both are set if the
        // parent has it. A parent with 0x40 alone therefore leaves them clear.
        placed.flags = static_cast<uint16_t>(placed.flags & ~0x41u);
        if ((ctx.table[parent].flags & 0x1u) != 0) placed.flags = static_cast<uint16_t>(placed.flags | 0x41u);
        // Bit 0x100 is raised just for the refresh. Restoring the saved word drops it again, along
        // with any other change to the flags made meanwhile, and bits 0x6 are added last so that
        // they survive.
        const uint16_t kept = placed.flags;
        placed.flags = static_cast<uint16_t>(placed.flags | 0x100u);
        joint_links_refresh(ctx, child);
        ctx.table[child].flags = kept;
        ctx.table[child].flags = static_cast<uint16_t>(ctx.table[child].flags | 0x6u);
        return;
    }
    const std::array<float, 4> w = moby_joint_world(ctx, parent, 1);
    const SlotSpawn spawned = spawn_moby(ctx, kJointChildClass);
    // Without a free slot the link word stays as it was, so the next call tries to spawn again.
    if (!spawned.taken) return;
    const MobyRecord& p = ctx.table[parent];
    const uint16_t range = p.spawn_mark;
    const Ps2Float heading = p.rotation.z;
    const uint32_t light = p.render_word;
    const std::array<uint8_t, 4> colour = p.colour;
    MobyRecord& c = ctx.table[spawned.slot];
    c.activation_distance = 255;
    c.always_active = 1;
    c.spawn_mark = range;
    // A new child gets the joint's position but just the parent's heading; the joint's axes reach
    // its matrix through the branch above, on a later call that finds the link.
    c.rotation = {formats::ps2::kZero, formats::ps2::kZero, heading, formats::ps2::kZero};
    c.render_word = light;
    c.colour = colour;
    c.position = {Ps2Float::from_host(w[0]), Ps2Float::from_host(w[1]), Ps2Float::from_host(w[2]),
                  Ps2Float::from_host(w[3])};
    joint_links_refresh(ctx, spawned.slot);
    // Storing slot + 1 keeps 0 free to mean no child, so a child in slot 0 is stored as 1.
    pvar_write_u32(ctx.table, parent, link_offset, static_cast<uint32_t>(narrow<int32_t>(spawned.slot + 1)));
}

void moby_capture_attached(ServicesContext& ctx, uint64_t carrier, uint64_t offset, uint32_t count) {
    const MobyRecord& c = ctx.table[carrier];
    // The carrier's axes are worked out once, since the loop writes to its private block and
    // leaves its rotation alone.
    const Mat3d e = euler_rotation_f64({c.rotation.x.to_host(), c.rotation.y.to_host(), c.rotation.z.to_host()});
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = strict_add(offset, strict_mul(i, uint64_t{48}));
        const std::vector<uint8_t>& block = ctx.table[carrier].pvars;
        // Comparing the size with the start first keeps the unsigned subtraction from wrapping
        // when an entry begins past the end.
        if (block.size() < at || block.size() - at < 48) return;
        const int32_t slot = wrapping_cast<int32_t>(formats::load_le32(block.data() + at + 32));
        // The word at entry + 32 is a plain index, unlike the index + 1 links above: 0 names the
        // first moby and a negative value names none.
        if (slot < 0 || static_cast<uint64_t>(slot) >= ctx.table.size()) continue;
        const MobyRecord& a = ctx.table[static_cast<uint64_t>(slot)];
        const Ps2Vec& cp = ctx.table[carrier].position;
        const float d[3] = {a.position.x.to_host() - cp.x.to_host(), a.position.y.to_host() - cp.y.to_host(),
                            a.position.z.to_host() - cp.z.to_host()};
        const float fourth = a.position.w.to_host() - cp.w.to_host();
        // Each local coordinate is the offset's dot product with one carrier axis. The products
        // are summed in double and rounded to float once at the end.
        std::array<float, 3> local{};
        for (size_t k = 0; k < 3; ++k)
            local[k] = static_cast<float>((double{d[0]} * e[k][0] + double{d[1]} * e[k][1]) + double{d[2]} * e[k][2]);
        // E(a's angles) times the transpose of E: rows 0 and 1 are enough.
        const Mat3d ea = euler_rotation_f64({a.rotation.x.to_host(), a.rotation.y.to_host(), a.rotation.z.to_host()});
        std::array<double, 6> rows{};
        for (size_t r = 0; r < 2; ++r)
            for (size_t j = 0; j < 3; ++j)
                rows[3 * r + j] = (ea[r][0] * e[j][0] + ea[r][1] * e[j][1]) + ea[r][2] * e[j][2];
        const std::array<float, 3> angles = matrix_to_euler_f64(rows);
        MobyArray& t = ctx.table;
        // Entry layout: local position at 0, fourth word at 12, angles at 16 to 27. The slot word
        // at 32 is left untouched, so a capture can be repeated.
        for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, carrier, at + 4 * k, Ps2Float::from_host(local[k]));
        pvar_write_f32(t, carrier, at + 12, Ps2Float::from_host(fourth));
        for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, carrier, at + 16 + 4 * k, Ps2Float::from_host(angles[k]));
    }
}

void place_child_trio(ServicesContext& ctx, uint64_t parent) {
    const float e = pvar_read_word(ctx.table, parent, 32).to_host();
    const float f = pvar_read_word(ctx.table, parent, 36).to_host();
    // The word at 32 runs the push from -1.2 at 0 through 0 at 0.5 to 1.2 at 1. The word at 36
    // runs the pitch from -20 degrees at 0 to -80 degrees at 1.
    const float push = e * 2.4f + -1.2f;
    const float pitch = f * -1.0471976f + -0.34906584f;
    const Ps2Float tilt = Ps2Float::from_host(-0.34906584f);
    for (uint64_t offset : {uint64_t{20}, uint64_t{24}, uint64_t{28}}) {
        const int32_t link = joint_links_link(ctx, parent, offset);
        if (link <= 0 || static_cast<uint64_t>(link) - 1 >= ctx.table.size()) continue;
        const uint64_t child = static_cast<uint64_t>(link) - 1;
        const Ps2Vec from = ctx.table[parent].position;
        MobyRecord& k = ctx.table[child];
        k.position = from;
        k.position.z = Ps2Float::from_host(k.position.z.to_host() + -0.4f);
        // The fixed -20 degree tilt gives the direction of the push. The final pitch replaces it
        // below, so the private pitch turns the child without changing where it sits.
        k.rotation.y = tilt;
        const formats::Ps2Mat34 m = formats::euler_to_matrix(k.rotation.x, tilt, k.rotation.z);
        const float rx = m[0].x.to_host(), ry = m[0].y.to_host(), rz = m[0].z.to_host();
        const float square = (rx * rx + ry * ry) + rz * rz;
        // A zero-length forward row would divide by zero; the child then keeps the parent's
        // position, lowered by 0.4.
        if (square != 0.0f) {
            const float s = push / host::sqrt_f32(square);
            k.position.x = Ps2Float::from_host(k.position.x.to_host() + rx * s);
            k.position.y = Ps2Float::from_host(k.position.y.to_host() + ry * s);
            k.position.z = Ps2Float::from_host(k.position.z.to_host() + rz * s);
        }
        k.rotation.y = Ps2Float::from_host(pitch);
        joint_links_refresh(ctx, child);
    }
}

void moby_set_anim_sequence(ServicesContext& ctx, uint64_t moby, uint8_t sequence) {
    MobyRecord& m = ctx.table[moby];
    const formats::MobyBindPose* cls = ctx.classes.class_data(m.class_id);
    if (cls == nullptr) return;
    const formats::MobySequence* seq = cls->sequence(sequence);
    if (seq == nullptr) return;
    const uint8_t n = seq->frame_count();
    // A frame count of 0 selects frame 255, so a sequence with 255 or fewer stored frames returns
    // below before anything in the moby has changed.
    const uint8_t first = n == 0 ? 255 : 0;
    if (seq->frames.size() <= first) return;
    formats::MobyAnimState& a = m.anim;
    a.current_sequence = sequence;
    a.target_sequence = sequence;
    a.current_frame = first;
    // A sequence of fewer than two frames has no frame 1 to move on to, so the next frame stays 0.
    a.next_frame = n >= 2 ? 1 : 0;
    a.step = seq->frames[first].step();
    // Bit 0x2 is what creature_jump_step reports as the animation having ended; clearing it keeps
    // the old sequence's end from being taken for the new one's.
    a.advance_flags = static_cast<uint8_t>(a.advance_flags & ~0x2u);
    a.trigger_count = seq->trigger_count();
    m.looping_sound = formats::sequence_flag(*cls, sequence);
}

}  // namespace qz::game
