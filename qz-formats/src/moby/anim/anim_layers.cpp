/*
 * Changes joint records in place, in two independent passes that belong before the hierarchy step,
 * since that step overwrites the records with matrices. The layer pass looks up one or two frames,
 * gathers a rotation, optional scale and translation per joint, mixes the two frames and then
 * mixes the result into the channel, all in console arithmetic. The manipulator pass reinterprets
 * the same words as host floats, composes or blends each override and stores the bits back. In
 * both passes later entries work on what earlier ones left, so order matters.
 */
#include "qz-formats/src/moby/anim/anim_layers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/moby/anim/anim_math.hpp"

namespace qz::formats {

namespace {

constexpr Ps2Float kQuatUnit{0x38000000};  // 2^-15

}  // namespace

const MobyFrame* find_frame(const MobyBindPose& cls, uint8_t sequence, uint8_t frame) {
    const MobySequence* s = cls.sequence(sequence);
    if (!s || frame >= s->frames.size()) return nullptr;
    return &s->frames[frame];
}

Ps2Vec frame_quaternion(const MobyFrame& frame, uint64_t index) {
    const uint64_t v = read_u64_padded(frame, index);
    Ps2Vec q;
    // Lane 0 comes from the lowest 16 bits. The cast to int16_t restores the sign before scaling:
    // 0x4000 gives 0.5 and 0x8000 gives -1.0.
    for (int i = 0; i < 4; ++i)
        q[i] = ps2_mul(ps2_int_to_float(static_cast<int16_t>(v >> (16 * i))), kQuatUnit);
    return q;
}

namespace {

// What one layer frame holds for one joint.
struct LayerJoint {
    Ps2Vec quaternion;
    std::optional<Ps2Vec> scale;
    Ps2Vec translation;
};

// Gathers joint c's values from one frame. Scale stays empty when no record matches, so the caller
// can tell that apart from a scale of one, while a missing translation falls back to rest.
LayerJoint layer_joint(const MobyFrame& f, bool other, const AnimLayer& layer, uint8_t c, const Ps2Vec& rest) {
    LayerJoint out;
    if (!other) {
        out.quaternion = frame_quaternion(f, c);
    } else {
        // The map goes from record to joint, so it is searched backwards: with joint_map {3, 7,
        // 9}, joint 7 uses quaternion record 1.
        const auto it = std::find(layer.joint_map.begin(), layer.joint_map.end(), c);
        out.quaternion = it == layer.joint_map.end() ? Ps2Vec{}
                                                     : frame_quaternion(f, static_cast<uint64_t>(it - layer.joint_map.begin()));
    }
    for (const auto& r : f.scale_records) {
        // Needs the top bit of byte 7 as well as the joint number, and the first match wins.
        if (r[6] == c && (r[7] & 0x80)) {
            out.scale = scale_values(r);
            break;
        }
    }
    out.translation = rest;
    for (const auto& r : f.translation_records) {
        if (r[6] == c && !(r[6] & 0x80)) {
            out.translation = translation_values(r);
            break;
        }
    }
    return out;
}

// Lane 3 is passed in and not blended, because in the scale and translation rows it holds a flag
// or joint word, not a coordinate.
Ps2Vec blend3(const Ps2Vec& a, Ps2Float wa, const Ps2Vec& b, Ps2Float wb, Ps2Float lane3) {
    return {blend_keyframe_channel(a, wa, b, wb, 0), blend_keyframe_channel(a, wa, b, wb, 1),
            blend_keyframe_channel(a, wa, b, wb, 2), lane3};
}

}  // namespace

void apply_anim_layers(const MobyBindPose& cls, std::span<const AnimLayer> layers, std::span<JointChannel> channels,
                       uint32_t joint_limit) {
    for (const AnimLayer& layer : layers) {
        if (!(layer.k.to_host() > 0.0f) || layer.joint_list.empty()) continue;
        // With source_a 1 and source_b 2, both frames come from the own class, since 2 also leaves
        // bit 0 clear for frame B.
        const bool a_other = layer.source_b != 2 && (layer.source_a & 1);
        const bool b_other = (layer.source_b & 1) != 0;
        const MobyBindPose* class_a = a_other ? layer.other_class : &cls;
        const MobyBindPose* class_b = b_other ? layer.other_class : &cls;
        const MobyFrame* fa = class_a ? find_frame(*class_a, layer.sequence_a, layer.frame_a) : nullptr;
        // Without frame A, which includes a null other_class, the layer is skipped. A missing
        // frame B only means that frame A is used alone.
        if (!fa) continue;
        const MobyFrame* fb = nullptr;
        if (layer.n.bits != 0 && class_b) fb = find_frame(*class_b, layer.sequence_b, layer.frame_b);
        const Ps2Float wk = ps2_sub(ps2::kOne, layer.k);
        const Ps2Float wn = ps2_sub(ps2::kOne, layer.n);
        // True for frame 4 followed by frame 5 of one sequence, but not for a wrap from the last
        // frame to 0. The sum is done in int, so frame 255 does not wrap either.
        const bool consecutive = layer.sequence_a == layer.sequence_b && layer.frame_a + 1 == layer.frame_b;
        for (uint8_t c : layer.joint_list) {
            // Leaves out only this joint; the checks also cover the joint_records and channels
            // lookups below.
            if (c >= joint_limit || c >= cls.joint_records.size() || c >= channels.size()) continue;
            const auto& rest_xyz = cls.joint_records[c];
            // The rest translation is taken from the own class even when the frame belongs to the
            // other one.
            const Ps2Vec rest{rest_xyz[0], rest_xyz[1], rest_xyz[2], ps2::kZero};
            LayerJoint v = layer_joint(*fa, a_other, layer, c, rest);
            if (fb) {
                const LayerJoint b = layer_joint(*fb, b_other, layer, c, rest);
                Ps2Vec q;
                if (consecutive) {
                    for (int i = 0; i < 4; ++i) q[i] = blend_keyframe_channel(v.quaternion, wn, b.quaternion, layer.n, i);
                } else {
                    q = quat_nlerp_ps2(v.quaternion, b.quaternion, wn, layer.n);
                }
                v.quaternion = q;
                // When only frame B has a scale it is taken whole, not weighted by n; when only
                // frame A has one, it stays as it is.
                if (v.scale && b.scale)
                    v.scale = blend3(*v.scale, wn, *b.scale, layer.n, ps2::kZero);
                else if (b.scale)
                    v.scale = b.scale;
                v.translation = blend3(v.translation, wn, b.translation, layer.n, ps2::kZero);
            }
            JointChannel& ch = channels[c];
            ch[0] = quat_nlerp_ps2(ch[0], v.quaternion, wk, layer.k);
            if (v.scale) {
                // A zero flag word means the row holds no scale in use, so blending starts from 1:
                // a layer scale of 2 at k 0.5 gives 1.5. The flag written next makes a later layer
                // start from this result.
                const Ps2Vec base = ch[1].w.bits != 0 ? ch[1] : Ps2Vec{ps2::kOne, ps2::kOne, ps2::kOne, ps2::kZero};
                ch[1] = blend3(base, wk, *v.scale, layer.k, Ps2Float{kScaleFlagOne});
            }
            // Keeps lane 3, the joint word from which the parent is found.
            ch[2] = blend3(ch[2], wk, v.translation, layer.k, ch[2].w);
        }
    }
}

void apply_joint_manipulators(std::span<const JointManipulator> manipulators, std::span<JointChannel> channels,
                              uint32_t limit_a, uint32_t limit_b, bool force_flag) {
    // Reinterprets the 32 bits without converting the value, and word does the reverse, so the
    // arithmetic between them is plain host float.
    const auto host = [](Ps2Float v) { return std::bit_cast<float>(v.bits); };
    const auto word = [](float v) { return Ps2Float{std::bit_cast<uint32_t>(v)}; };
    for (const JointManipulator& m : manipulators) {
        const uint32_t j = m.joint;
        if (j >= limit_a || j >= limit_b || j >= channels.size()) continue;
        JointChannel& ch = channels[j];
        const float dx = host(ch[0].x), dy = host(ch[0].y), dz = host(ch[0].z), dw = host(ch[0].w);
        const auto& p = m.quaternion;
        float q[4], s[3], t[3];
        if (m.mode == 0) {
            // Quaternion product with the channel's rotation on the left and the manipulator's on
            // the right; swapping them gives a different rotation. The default (0, 0, 0, 1) leaves
            // the channel's rotation unchanged.
            q[0] = (dy * p[2] - dz * p[1]) + (p[3] * dx + dw * p[0]);
            q[1] = (dz * p[0] - dx * p[2]) + (p[3] * dy + dw * p[1]);
            q[2] = (dx * p[1] - dy * p[0]) + (dw * p[2] + dz * p[3]);
            q[3] = dw * p[3] - (dz * p[2] + (dy * p[1] + dx * p[0]));
            for (int i = 0; i < 3; ++i) {
                s[i] = m.scale[i] * host(ch[1][i]);
                t[i] = m.translation[i] + host(ch[2][i]);
            }
        } else {
            // The weights add up to 1: with h 0.25, a manipulator scale of 2 over a channel scale
            // of 1 gives 0.5 + 0.75 = 1.25.
            const float keep = 1.0f - m.h;
            const float a[4] = {dx * keep, dy * keep, dz * keep, dw * keep};
            const float b[4] = {p[0] * m.h, p[1] * m.h, p[2] * m.h, p[3] * m.h};
            const float dot = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
            float r[4];
            // A quaternion and its negative are the same rotation, so a negative dot product flips
            // b and the blend takes the shorter way round.
            for (int i = 0; i < 4; ++i) r[i] = dot < 0.0f ? a[i] - b[i] : a[i] + b[i];
            const float len = std::sqrt(((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]) + r[3] * r[3]);
            for (int i = 0; i < 4; ++i) q[i] = r[i] / len;
            for (int i = 0; i < 3; ++i) {
                s[i] = m.scale[i] * m.h + host(ch[1][i]) * keep;
                t[i] = m.translation[i] * m.h + host(ch[2][i]) * keep;
            }
        }
        ch[0] = {word(q[0]), word(q[1]), word(q[2]), word(q[3])};
        // Stops at lane 2 so that the scale flag and the joint word survive.
        for (int i = 0; i < 3; ++i) {
            ch[1][i] = word(s[i]);
            ch[2][i] = word(t[i]);
        }
        // Stores the bit pattern 1, not 1.0; a flag test on bits, like the one in
        // apply_anim_layers, counts either as set.
        if (force_flag) ch[1].w = Ps2Float{1};
    }
}

}  // namespace qz::formats
