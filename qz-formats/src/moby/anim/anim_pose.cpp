#include "qz-formats/src/moby/anim/anim_pose.hpp"

#include <algorithm>
#include <array>
#include <bitset>

#include "qz-formats/src/moby/anim/anim_math.hpp"
#include "qz-formats/src/moby/anim/anim_simd.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::formats {

PoseFrames find_pose_frames(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot) {
    PoseFrames f;
    f.from = state.current_sequence == kSnapshotSequence ? snapshot
                                                          : find_frame(cls, state.current_sequence, state.current_frame);
    if (!f.from) return f;
    if (state.phase.bits != 0) {
        f.to = find_frame(cls, state.target_sequence, state.next_frame);
        if (!f.to) return f;
    }
    f.found = true;
    return f;
}

Ps2Mat4 joint_world_matrix(const JointChannel& ch, const Ps2Mat4& p, bool scaled) {
    return joint_world_rows(ch, p, scaled, 0xF);
}

Ps2Mat4 joint_world_rows(const JointChannel& ch, const Ps2Mat4& p, bool scaled, uint8_t rows) {
    Ps2Mat4 w;
    const Ps2Mat34 rot = (rows & 7) != 0 ? quat_to_matrix_ps2(ch[0]) : Ps2Mat34{};
    for (int i = 0; i < 3; ++i) {
        if ((rows >> i & 1) == 0) continue;
        Ps2Vec r = rot[i];
        if (scaled) {
            const Ps2Float s = ch[1][i];
            r = {ps2_mul(r.x, s), ps2_mul(r.y, s), ps2_mul(r.z, s), r.w};
        }
        for (int lane = 0; lane < 4; ++lane) w[i][lane] = soa_dot3(p[0], r, p[1], p[2], lane);
    }
    if ((rows & 8) == 0) return w;
    // A translation lane whose exponent is zero enters as +0.
    const auto lane = [&](Ps2Float v) { return v.is_zero() ? ps2::kZero : v; };
    const Ps2Vec t{lane(ch[2].x), lane(ch[2].y), lane(ch[2].z), ps2::kOne};
    for (int i = 0; i < 4; ++i) w[3][i] = transform_point_ps2(p, t, i);
    return w;
}

void blend_pose_quaternions(const MobyFrame& from, const MobyFrame* to, Ps2Float w0, Ps2Float t, bool lanes,
                            std::span<JointChannel> channels) {
    if (simd_pose_quaternions(from, to, w0, t, lanes, channels)) return;
    for (size_t j = 0; j < channels.size(); ++j) {
        const Ps2Vec qa = frame_quaternion(from, j);
        if (!to) {
            channels[j][0] = qa;
            continue;
        }
        const Ps2Vec qb = frame_quaternion(*to, j);
        if (lanes) {
            for (int i = 0; i < 4; ++i) channels[j][0][i] = blend_keyframe_channel(qa, w0, qb, t, i);
        } else {
            channels[j][0] = quat_nlerp_ps2(qa, qb, w0, t);
        }
    }
}

void console_pose_hierarchy(std::span<JointChannel> channels, std::span<const Ps2Mat4> bind,
                            std::span<const PostScale> post, std::span<Ps2Mat4> out, size_t first) {
    const size_t n = channels.size();
    const Ps2Mat4 identity = identity_matrix();
    for (size_t j = first; j < n; ++j) {
        const int parent = joint_word_parent(channels[j][2].w.bits);
        const Ps2Mat4 p = parent < 0 ? identity : static_cast<size_t>(parent) < n ? channels[parent] : Ps2Mat4{};
        channels[j] = joint_world_matrix(channels[j], p, true);
    }
    for (const PostScale& ps : post) {
        Ps2Mat4& w = channels[ps.joint];
        for (int row = 0; row < 3; ++row)
            for (int lane = 0; lane < 3; ++lane) w[row][lane] = ps2_mul(w[row][lane], ps.v[row]);
    }
    for (size_t a = 0; a < n; ++a) {
        const Ps2Mat4& w = channels[a];
        const Ps2Mat4& s = a < bind.size() ? bind[a] : identity;
        for (int i = 0; i < 3; ++i)
            for (int lane = 0; lane < 4; ++lane) out[a][i][lane] = soa_dot3(w[0], s[i], w[1], w[2], lane);
        for (int lane = 0; lane < 4; ++lane) out[a][3][lane] = transform_point_ps2(w, s[3], lane);
    }
}

namespace {

// The joints named by the post-scale records of the two frames, merged the
// console's way as the records are read: linked in order, each joint's
// successor being whatever was linked after it last, the to list without its
// repeats. Linking a joint clears its own successor, so the links never form
// a cycle: the walk from the head meets each joint at most once.
class PostScaleOrder {
public:
    void link_from(uint8_t k) { link(k); }
    void link_to(uint8_t k) {
        if (seen_to_[k]) return;
        seen_to_.set(k);
        link(k);
    }
    // The merged order; at most 256 joints.
    size_t walk(std::array<uint8_t, 256>& out) const {
        size_t n = 0;
        for (int k = head_; k >= 0 && n < out.size(); k = next_[k]) out[n++] = static_cast<uint8_t>(k);
        return n;
    }

private:
    void link(uint8_t k) {
        if (head_ < 0)
            head_ = k;
        else
            next_[tail_] = k;
        tail_ = k;
        next_[k] = -1;
    }

    // Only linked joints' entries are read, and linking writes them.
    std::array<int16_t, 256> next_;
    std::bitset<256> seen_to_;
    int head_ = -1, tail_ = -1;
};

}  // namespace

std::vector<Ps2Mat4> evaluate_pose(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                   std::span<const AnimLayer> layers, std::span<const JointManipulator> manipulators) {
    const uint32_t joints = cls.joint_count;
    if (joints == 0) return {identity_matrix()};
    const PoseFrames frames = find_pose_frames(cls, state, snapshot);
    if (!frames.found) return std::vector<Ps2Mat4>(joints, identity_matrix());
    const MobyFrame& from = *frames.from;
    const MobyFrame* to = frames.to;
    const Ps2Float t = state.phase;
    const uint32_t n = std::min(joints, kPoseJointLimit);

    // Scratch without the zero fill of the element type; only the first n
    // channels are ever read.
    alignas(64) std::byte channel_bytes[sizeof(JointChannel) * kPoseJointLimit];
    JointChannel* const ch = reinterpret_cast<JointChannel*>(channel_bytes);
    const Ps2Vec one3{ps2::kOne, ps2::kOne, ps2::kOne, ps2::kZero};
    for (uint32_t j = 0; j < n; ++j) set_rest_channel(ch[j], cls, j);
    // Post-scale values by joint; an entry is read only after it was written.
    alignas(16) std::byte post_bytes[2][sizeof(Ps2Vec) * 256];
    Ps2Vec* const post_from = reinterpret_cast<Ps2Vec*>(post_bytes[0]);
    Ps2Vec* const post_to = reinterpret_cast<Ps2Vec*>(post_bytes[1]);
    // Flags as bit sets: clearing bool arrays would cost more than the rest of
    // the setup.
    std::bitset<256> post_from_set, post_to_set;
    PostScaleOrder post_order;
    // The joints with a local scale and with a translation, each once.
    class JointSet {
    public:
        void add(uint8_t k) {
            if (has_[k]) return;
            has_.set(k);
            list_[size_++] = k;
        }
        std::span<const uint8_t> joints() const { return {list_.data(), size_}; }

    private:
        std::bitset<kPoseJointLimit> has_;
        std::array<uint8_t, kPoseJointLimit> list_;
        size_t size_ = 0;
    } scaled, moved;
    const Ps2Float w0 = ps2_sub(ps2::kOne, t);

    auto take_scales = [&](const MobyFrame& f, bool is_to) {
        for (const auto& r : f.scale_records) {
            const uint8_t k = r[6];
            const Ps2Vec v = scale_values(r);
            if (r[7] & 0x80) {
                if (k >= n) continue;
                if (!to) {
                    ch[k][1] = {v.x, v.y, v.z, Ps2Float{uint32_t(r[6] | (r[7] << 8)) * 8u}};
                } else {
                    ch[k][is_to ? 1 : 0] = v;
                }
                scaled.add(k);
            } else if (is_to) {
                post_to[k] = v;
                post_to_set.set(k);
                post_order.link_to(k);
            } else {
                post_from[k] = v;
                post_from_set.set(k);
                post_order.link_from(k);
            }
        }
    };
    auto take_translations = [&](const MobyFrame& f, bool is_to) {
        for (const auto& r : f.translation_records) {
            const uint8_t k = r[6];
            if ((k & 0x80) || k >= n) continue;
            const Ps2Vec v = translation_values(r);
            Ps2Vec& row = ch[k][is_to ? 3 : 2];
            row = {v.x, v.y, v.z, row.w};
            moved.add(k);
        }
    };
    // The from frame's post scales are all linked before the to frame's.
    take_scales(from, false);
    if (to) take_scales(*to, true);
    take_translations(from, false);
    if (to) take_translations(*to, true);

    // Post scales act on the joints' own axes after the hierarchy, so that
    // children do not inherit them.
    std::array<uint8_t, 256> order;
    const size_t listed = post_order.walk(order);
    alignas(16) std::byte post_scale_bytes[sizeof(PostScale) * 256];
    PostScale* const post_scales = reinterpret_cast<PostScale*>(post_scale_bytes);
    size_t posts = 0;
    for (size_t i = 0; i < listed; ++i) {
        const uint8_t k = order[i];
        if (k < n) post_scales[posts++] = {k, post_from_set[k] ? post_from[k] : one3};
    }
    const std::span<const PostScale> post(post_scales, posts);

    if (to) {
        // Scales, translations and post scales blended from the from frame
        // toward the to frame, lanes 0-2 each.
        RowBlend rows[3 * kPoseJointLimit];
        size_t count = 0;
        for (uint8_t j : scaled.joints()) rows[count++] = {&ch[j][0], &ch[j][1], &ch[j][1]};
        for (uint8_t j : moved.joints()) rows[count++] = {&ch[j][2], &ch[j][3], &ch[j][2]};
        for (size_t i = 0; i < posts; ++i) {
            const uint8_t k = post_scales[i].joint;
            rows[count++] = {&post_scales[i].v, post_to_set[k] ? &post_to[k] : &one3, &post_scales[i].v};
        }
        if (!simd_blend_rows(std::span(rows, count), w0, t)) {
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) (*rows[i].out)[c] = blend_keyframe_channel(*rows[i].a, w0, *rows[i].b, t, c);
        }
        for (uint8_t j : scaled.joints()) ch[j][1].w = Ps2Float{kScaleFlagOne};
    }

    const bool consecutive =
        state.current_sequence == state.target_sequence && state.current_frame + 1 == state.next_frame;
    const std::span<JointChannel> live(ch, n);
    blend_pose_quaternions(from, to, w0, t, consecutive, live);

    apply_anim_layers(cls, layers, live, n);
    apply_joint_manipulators(manipulators, live, n, n, false);

    // The result is built in scratch and copied once: value-initialising the
    // vector's matrices would cost as much as the copy.
    alignas(64) std::byte out_bytes[sizeof(Ps2Mat4) * kPoseJointLimit];
    Ps2Mat4* const out = reinterpret_cast<Ps2Mat4*>(out_bytes);
    // The vector road does the joints it can; the console road goes on from
    // the first joint whose values grew too large for it.
    size_t kept = 0;
    if (cls.bind.size() >= n) {
        alignas(64) std::byte world_bytes[sizeof(Ps2Mat4) * kPoseJointLimit];
        Ps2Mat4* const world = reinterpret_cast<Ps2Mat4*>(world_bytes);
        kept = simd_pose_hierarchy_prefix(live, cls.bind, post, std::span(out, n), std::span(world, n));
        if (kept == n) return std::vector<Ps2Mat4>(out, out + n);
        std::copy(world, world + kept, live.begin());
    }
    console_pose_hierarchy(live, cls.bind, post, std::span(out, n), kept);
    return std::vector<Ps2Mat4>(out, out + n);
}

std::vector<Ps2Mat4> evaluate_pose_default(const MobyBindPose& cls, const MobyAnimState& state,
                                           const MobyFrame* snapshot) {
    return evaluate_pose(cls, state, snapshot, {}, {});
}

}  // namespace qz::formats
