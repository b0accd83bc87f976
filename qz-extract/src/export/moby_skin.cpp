/*
 * Turns a rig's posed joint matrices into a glTF skeleton, skin and animations. add_moby_skeleton
 * makes the joint nodes, and add_moby_animations needs node indices like these as channel targets.
 * For each sequence, the frames are posed, each joint matrix is split into translation, rotation
 * and scale, and a track that stays at its rest value is dropped. Sequences can be absent from a
 * list but keep their slot, so a position in the list is the sequence number.
 */
#include "qz-extract/src/export/moby_skin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::extract {

namespace {

// Shared by the three channel tests: a component this close to its rest value counts as resting.
constexpr float kMobySkinEpsilon = 0.000001f;

// Axis k is the first three floats of group k; the fourth is left out. The translation sits in
// group 3, at 12 to 14.
std::array<float, 3> moby_skin_axis(const JointMatrix& m, size_t k) { return {m[4 * k], m[4 * k + 1], m[4 * k + 2]}; }

float moby_skin_length(const std::array<float, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The quaternion of the rotation whose columns are the three axes.
std::array<float, 4> moby_skin_quaternion(const JointAxes& a) {
    // r[row][col]: column k is axis k.
    const float r00 = a[0][0], r10 = a[0][1], r20 = a[0][2];
    const float r01 = a[1][0], r11 = a[1][1], r21 = a[1][2];
    const float r02 = a[2][0], r12 = a[2][1], r22 = a[2][2];
    const float trace = r00 + r11 + r22;
    float x, y, z, w;
    // Each branch divides by a component that is well away from zero. The identity has trace 3, so
    // s is 4 and w is 1. A half turn about x has trace -1 and takes the next branch, where s is 4,
    // x is 1 and w is 0.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * s, x = (r21 - r12) / s, y = (r02 - r20) / s, z = (r10 - r01) / s;
    } else if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        w = (r21 - r12) / s, x = 0.25f * s, y = (r01 + r10) / s, z = (r02 + r20) / s;
    } else if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        w = (r02 - r20) / s, x = (r01 + r10) / s, y = 0.25f * s, z = (r12 + r21) / s;
    } else {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        w = (r10 - r01) / s, x = (r02 + r20) / s, y = (r12 + r21) / s, z = 0.25f * s;
    }
    const float len2 = x * x + y * y + z * z + w * w;
    const float len = std::sqrt(len2);
    // The negated test also catches a NaN length, so unusable axes give the identity rotation.
    if (!(len2 > 0.0f) || std::isinf(len)) return {0, 0, 0, 1};
    return {x / len, y / len, z / len, w / len};
}

// The hero's sequences from their own blocks: any block that is missing,
// outside the core data or unreadable is an absent entry.
MobySequenceList moby_hero_sequences(const LevelCore& core) {
    // One slot per header entry, filled in place. Absent entries in the middle stay and those at
    // the end are cut: {A, none, B, none} becomes {A, none, B}.
    MobySequenceList out(core.header.brannik_seqs.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string name = fmt::format("brannik_seq/{:03}", i);
        bool named = false;
        // Looks for the name in the block list first, so that a sequence without a block is passed
        // over before any lookup.
        for (const formats::CoreBlock& b : core.header.blocks) named = named || b.name == name;
        if (!named) continue;
        const auto block = formats::find_core_block(core.header.blocks, core.core, name);
        if (!block.ok() || !*block) continue;
        auto sequence = formats::read_moby_sequence_at(**block, 0);
        if (sequence.ok()) out[i] = std::move(*sequence);
    }
    while (!out.empty() && !out.back()) out.pop_back();
    return out;
}

// The pose evaluator's palette for every frame of sequence `s`, or fewer
// entries when a frame cannot be named.
std::vector<std::vector<formats::Ps2Mat4>> moby_sequence_poses(const formats::MobyBindPose& rig, size_t s) {
    using formats::Ps2Float;
    std::vector<std::vector<formats::Ps2Mat4>> out;
    const formats::MobySequence* seq = rig.sequence(static_cast<uint32_t>(s));
    // The sequence number is stored in 8 bits below, and 254 is the highest one taken. An empty
    // result makes add_moby_animations skip the sequence.
    if (!seq || s > 254) return out;
    const uint32_t c = seq->frame_count();
    // True for a rig whose one sequence has fewer than two frames; such a pose gets speed 0.
    const bool held = rig.sequences.size() == 1 && c < 2;
    for (size_t i = 0; i < seq->frames.size(); ++i) {
        // Leaves before c - 1 is computed, which would wrap around for an unsigned 0.
        if (c == 0) break;
        const uint32_t f = static_cast<uint32_t>(std::min<size_t>(i, c - 1));
        // The last frame is its own successor: with 4 frames, 0 to 3 are paired with 1, 2, 3 and
        // 3.
        const uint32_t g = f + 1 < c ? f + 1 : c - 1;
        if (f >= seq->frames.size()) break;
        formats::MobyAnimState state;
        state.phase = Ps2Float::from_host(0.0f);
        state.speed = Ps2Float::from_host(held ? 0.0f : 1.0f);
        state.step = seq->frames[f].step();
        state.current_sequence = static_cast<uint8_t>(s);
        state.current_frame = static_cast<uint8_t>(f);
        state.target_sequence = static_cast<uint8_t>(s);
        state.next_frame = static_cast<uint8_t>(g);
        state.advance_flags = 0;
        state.trigger_count = seq->trigger_count();
        state.hold = held ? static_cast<uint8_t>(seq->flags() >> 7) : 0;
        out.push_back(formats::evaluate_pose_default(rig, state, nullptr));
    }
    return out;
}

// "loop_sound" carries the whole flags value and "rate_override" the sequence's own step, the same
// step that moby_frame_times gets as its override.
JsonValue moby_animation_extras(size_t s, const formats::MobySequence& seq) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_u64(std::move(o), "sequence", s);
    o = json_obj_with_u64(std::move(o), "frames", seq.frames.size());
    o = json_obj_with_u8(std::move(o), "loop_sound", seq.flags());
    o = json_obj_with_f32(std::move(o), "rate_override", seq.step().to_host());
    JsonArray triggers;
    for (const uint32_t t : seq.triggers) triggers.emplace_back(fmt::format("{:#x}", t));
    json_obj_push_value(o, "triggers", JsonValue(std::move(triggers)));
    return o;
}

}  // namespace

// Row r of the source lands at 4r to 4r + 3, the layout that moby_skin_axis and the translation
// offsets rely on. Each number is converted from the console's float format on the way.
JointMatrix joint_matrix_of(const formats::Ps2Mat4& m) {
    JointMatrix out{};
    for (size_t r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) out[4 * r + static_cast<size_t>(k)] = formats::ps2_to_ieee(m[r][k]).to_host();
    return out;
}

// Returns the largest residual over the joints and frames it decomposed, or 0 when there were
// none. `joint_nodes` needs an entry for each animated joint.
float add_moby_animations(GltfBuilder& b, const formats::MobyBindPose& rig, uint32_t joint_count, float class_scale,
                          const std::vector<uint64_t>& joint_nodes) {
    float worst = 0.0f;
    // With a class scale of 1, a stored translation of 512 becomes 0.5.
    const float translation_scale = class_scale / 1024.0f;
    for (size_t s = 0; s < rig.sequences.size(); ++s) {
        const formats::MobySequence* seq = rig.sequence(static_cast<uint32_t>(s));
        if (!seq || seq->frames.empty()) continue;
        std::vector<float> speeds;
        for (const formats::MobyFrame& f : seq->frames) speeds.push_back(f.step().to_host());
        const std::vector<float> times = moby_frame_times(speeds, seq->step().to_host());
        const auto poses = moby_sequence_poses(rig, s);
        // The output values must match the key times one to one, so a sequence with a missing pose
        // is left out whole.
        if (poses.size() != seq->frames.size()) continue;
        // One set of key times serves all the samplers of this sequence.
        const uint64_t input = gltf_accessor_times(b, times);
        size_t joints = joint_count;
        // Limits the loop to joints that exist in each frame's pose, so pose[j] below stays in
        // range.
        for (const auto& pose : poses) joints = std::min(joints, pose.size());
        JsonArray samplers, channels;
        for (size_t j = 0; j < joints; ++j) {
            std::vector<std::array<float, 3>> translations, scales;
            std::vector<std::array<float, 4>> rotations;
            for (const auto& pose : poses) {
                const JointDecomposition d = decompose_joint_matrix(joint_matrix_of(pose[j]), translation_scale);
                translations.push_back(d.translation);
                rotations.push_back(d.rotation);
                scales.push_back(d.scale);
                if (!std::isnan(d.residual)) worst = std::max(worst, d.residual);
            }
            if (translation_channel_needed(translations))
                add_anim_channel(samplers, input, channels, joint_nodes, j, "translation",
                                 gltf_accessor_output_vec3(b, translations));
            if (rotation_channel_needed(rotations)) {
                // Must come before the values are written, or a sign flip between two keys would
                // make the interpolation take the long way round.
                align_quaternion_hemisphere(rotations);
                add_anim_channel(samplers, input, channels, joint_nodes, j, "rotation",
                                 gltf_accessor_output_vec4(b, rotations));
            }
            if (scale_channel_needed(scales))
                add_anim_channel(samplers, input, channels, joint_nodes, j, "scale",
                                 gltf_accessor_output_vec3(b, scales));
        }
        // A glTF animation needs at least one channel, so a sequence that rests throughout
        // produces none.
        if (channels.empty()) continue;
        JsonValue anim = JsonValue::object();
        // Named by sequence number, not by count, so names keep their gaps when a sequence is
        // skipped.
        json_obj_push_string(anim, "name", fmt::format("seq_{:03}", s));
        json_obj_push_value(anim, "samplers", JsonValue(std::move(samplers)));
        json_obj_push_value(anim, "channels", JsonValue(std::move(channels)));
        json_obj_push_object(anim, "extras", moby_animation_extras(s, *seq));
        gltf_push_value(b.animations, std::move(anim));
    }
    return worst;
}

// Finds the class's block by matching the entry's first word with a block offset; the first
// "moby_class/" block that fits wins. A parse failure is noted and leaves the list empty.
MobySequenceList moby_class_sequences(ExportContext& ctx, const LevelCore& core, const formats::LevelMobyClass& c) {
    MobySequenceList list;
    const int64_t offset = c.entry.i32(0);
    const formats::CoreBlock* block = nullptr;
    for (const formats::CoreBlock& b : core.header.blocks)
        if (!block && b.name.size() >= 11 && b.name.starts_with("moby_class/") && static_cast<int64_t>(b.offset) == offset)
            block = &b;
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes of data and
    // an offset of 90, a size of up to 10 passes.
    if (block && block->offset <= core.core.size() && block->size <= core.core.size() - block->offset) {
        const formats::Bytes bytes = formats::Bytes(core.core).subspan(block->offset, block->size);
        auto read = formats::parse_moby_sequences(bytes, c.cls.sequence_pointers);
        if (read.ok())
            list = std::move(*read);
        else
            note_skipped(ctx, fmt::format("level {:02} moby {} sequences: {}", core.level, c.class_id,
                                          read.error().message()));
    }
    // Class 0 takes the hero's separate blocks when its own list has nothing present, which
    // includes a list left empty by a failed read.
    if (c.class_id == 0 && moby_present_sequences(list) == 0) return moby_hero_sequences(core);
    return list;
}

// Takes the joint count or the highest joint used by a vertex plus one, whichever is larger: 10
// joints and a vertex naming joint 12 give 13. At most three joints per vertex are looked at,
// whatever blend_kind says.
uint32_t moby_skeleton_size(const formats::MobyClass& cls) {
    uint32_t n = cls.joint_count();
    for (const auto* list : {&cls.packets0, &cls.metal_packets, &cls.packets1})
        for (const formats::MobyPacket& p : *list)
            for (const formats::MobyVertex& v : p.vertices)
                for (uint32_t k = 0; k < std::min<uint32_t>(v.blend_kind, 3); ++k)
                    n = std::max(n, uint32_t{v.joints[k]} + 1);
    return n;
}

// Counts filled slots, not the length: {A, none, B} gives 2.
uint64_t moby_present_sequences(const MobySequenceList& list) {
    uint64_t n = 0;
    for (const auto& s : list) n += s.has_value() ? 1 : 0;
    return n;
}

// The largest component difference between unit axis times scale and the matrix axis. It uses the
// unit axes that went into the quaternion, not the quaternion itself.
float axis_residual(const JointAxes& unit, const std::array<float, 3>& scales, const JointMatrix& m, size_t axis) {
    const std::array<float, 3> a = moby_skin_axis(m, axis);
    float worst = 0.0f;
    for (size_t i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(unit.at(axis)[i] * scales.at(axis) - a[i]));
    return worst;
}

JointDecomposition decompose_joint_matrix(const JointMatrix& m, float translation_scale) {
    JointAxes axes{moby_skin_axis(m, 0), moby_skin_axis(m, 1), moby_skin_axis(m, 2)};
    std::array<float, 3> scales{moby_skin_length(axes[0]), moby_skin_length(axes[1]), moby_skin_length(axes[2])};
    const auto& a0 = axes[0];
    const auto& a1 = axes[1];
    const auto& a2 = axes[2];
    const float det = a0[0] * (a1[1] * a2[2] - a1[2] * a2[1]) + a0[1] * (a1[2] * a2[0] - a1[0] * a2[2]) +
                      a0[2] * (a1[0] * a2[1] - a1[1] * a2[0]);
    // A negative determinant means a mirrored matrix, which no rotation can express, so the
    // mirroring moves into the x scale. For axes (-1,0,0), (0,1,0), (0,0,1) the scales are -1, 1,
    // 1 and the unit axes become the identity.
    if (det < 0.0f) scales[0] = -scales[0];
    JointAxes unit{};
    for (size_t k = 0; k < 3; ++k) {
        // A collapsed axis has no direction and would divide by about zero, so the matching
        // coordinate axis stands in.
        if (std::fabs(scales[k]) <= 1e-12f) {
            unit[k] = {0, 0, 0};
            unit[k][k] = 1.0f;
        } else {
            for (size_t i = 0; i < 3; ++i) unit[k][i] = axes[k][i] / scales[k];
        }
    }
    JointDecomposition d;
    d.rotation = moby_skin_quaternion(unit);
    // The translation scale applies here alone; rotation and scale come from the matrix as it is.
    for (size_t i = 0; i < 3; ++i) d.translation[i] = m[12 + i] * translation_scale;
    d.scale = scales;
    for (size_t k = 0; k < 3; ++k) d.residual = std::max(d.residual, axis_residual(unit, scales, m, k));
    return d;
}

// Gives the start time of each frame in seconds, with the first at 0. A frame's speed sets how
// long it lasts, so the last speed affects no time in the result.
std::vector<float> moby_frame_times(std::span<const float> frame_speeds, float rate_override) {
    std::vector<float> out;
    out.reserve(frame_speeds.size());
    float t = 0.0f;
    for (const float speed : frame_speeds) {
        out.push_back(t);
        const float r = rate_override != 0.0f ? rate_override : speed;  // a NaN override counts as set
        // Speed 1 lasts 1/60 s and speed 0.5 lasts 2/60 s. A zero, negative or non-finite rate
        // counts as 1/60 s, and the floor of 0.001 keeps very high speeds from giving a step near
        // zero.
        const float d = (r > 0.0f && std::isfinite(r)) ? std::max(1.0f / r, 0.001f) / 60.0f : 1.0f / 60.0f;
        t += d;
    }
    return out;
}

// q and -q are the same rotation, so a key may be negated freely. Going front to back matters, as
// each key is compared with a neighbour that is already aligned. Lists of zero or one key are left
// alone.
void align_quaternion_hemisphere(std::vector<std::array<float, 4>>& q) {
    for (size_t k = 1; k < q.size(); ++k) {
        const float dot = q[k][0] * q[k - 1][0] + q[k][1] * q[k - 1][1] + q[k][2] * q[k - 1][2] + q[k][3] * q[k - 1][3];
        if (dot < 0.0f)
            for (float& c : q[k]) c = -c;
    }
}

// The test is negated so that a NaN counts as movement and keeps its channel.
bool translation_channel_needed(std::span<const std::array<float, 3>> translations) {
    for (const auto& t : translations)
        for (const float c : t)
            if (!(std::fabs(c) <= kMobySkinEpsilon)) return true;
    return false;
}

bool rotation_channel_needed(std::span<const std::array<float, 4>> rotations) {
    for (const auto& q : rotations) {
        const bool axis_zero = std::fabs(q[0]) <= kMobySkinEpsilon && std::fabs(q[1]) <= kMobySkinEpsilon &&
                               std::fabs(q[2]) <= kMobySkinEpsilon;
        // Both signs of w mean no rotation, so this test gives the same answer before and after
        // the hemisphere alignment.
        const bool w_unit = std::fabs(q[3] - 1.0f) <= kMobySkinEpsilon || std::fabs(q[3] + 1.0f) <= kMobySkinEpsilon;
        if (!(axis_zero && w_unit)) return true;
    }
    return false;
}

// The rest value is 1 here, not 0 as for translations.
bool scale_channel_needed(std::span<const std::array<float, 3>> scales) {
    for (const auto& s : scales)
        for (const float c : s)
            if (!(std::fabs(c - 1.0f) <= kMobySkinEpsilon)) return true;
    return false;
}

JsonValue moby_joint_parents(std::span<const uint32_t> parent_words) {
    JsonArray out;
    for (const uint32_t w : parent_words) {
        // The first comparison keeps the subtraction from wrapping. Parents lie 64 bytes apart, so
        // 0x70000080 is joint 2, and the limit allows joints up to 111. A word that fits no slot
        // gives null, which keeps the list in step with the joints.
        if (w >= 0x70000000u && (w - 0x70000000u) % 64 == 0 && w - 0x70000000u <= 0x1BFFu)
            out.emplace_back(static_cast<int64_t>((w - 0x70000000u) / 64));
        else
            out.emplace_back(nullptr);
    }
    return JsonValue(std::move(out));
}

// Each matrix becomes one flat array in storage order, not nested rows.
JsonValue moby_skeleton_rows(std::span<const JointMatrix> matrices) {
    JsonArray out;
    for (const JointMatrix& m : matrices) out.emplace_back(JsonArray(m.begin(), m.end()));
    return JsonValue(std::move(out));
}

MobySkeletonNodes add_moby_skeleton(GltfBuilder& b, uint32_t n, int32_t class_id) {
    MobySkeletonNodes out;
    // Runs once past n to add the extra "static" node: n = 2 gives joint_00, joint_01 and static,
    // so static is joint n of the skin.
    for (uint32_t j = 0; j <= n; ++j) {
        JsonValue node = JsonValue::object();
        json_obj_push_string(node, "name", j < n ? fmt::format("joint_{:02}", j) : std::string("static"));
        out.joints.push_back(gltf_push_value(b.nodes, std::move(node)));
    }
    out.skeleton = gltf_group_node(b, "skeleton", out.joints);
    JsonValue skin = JsonValue::object();
    json_obj_push_string(skin, "name", fmt::format("moby_{:04}", class_id));
    skin = json_obj_with_u64(std::move(skin), "skeleton", out.skeleton);
    JsonArray joints;
    // The order here is the joint numbering that skinned vertices refer to, so it must stay that
    // of the nodes.
    for (const uint64_t j : out.joints) joints.emplace_back(static_cast<int64_t>(j));
    json_obj_push_value(skin, "joints", JsonValue(std::move(joints)));
    out.skin = gltf_push_value(b.skins, std::move(skin));
    return out;
}

// `skeleton` is a node index, such as the one add_moby_skeleton returns, and becomes the root's
// single child.
uint64_t add_skeleton_root(GltfBuilder& b, uint64_t skeleton) { return gltf_root_node(b, "skeleton_root", {skeleton}); }

void add_anim_channel(JsonArray& samplers, uint64_t input, JsonArray& channels, const std::vector<uint64_t>& joint_nodes,
                      size_t joint, std::string_view path, uint64_t output) {
    JsonValue sampler = JsonValue::object();
    sampler = json_obj_with_u64(std::move(sampler), "input", input);
    sampler = json_obj_with_u64(std::move(sampler), "output", output);
    json_obj_push_str(sampler, "interpolation", "LINEAR");
    // The sampler goes in first because the channel names it by its index in this animation's own
    // list, so `samplers` and `channels` must belong to the same animation.
    const uint64_t index = gltf_push_value(samplers, std::move(sampler));
    JsonValue target = JsonValue::object();
    target = json_obj_with_u64(std::move(target), "node", joint_nodes.at(joint));
    json_obj_push_str(target, "path", path);
    JsonValue channel = JsonValue::object();
    channel = json_obj_with_u64(std::move(channel), "sampler", index);
    json_obj_push_object(channel, "target", std::move(target));
    gltf_push_value(channels, std::move(channel));
}

}  // namespace qz::extract
