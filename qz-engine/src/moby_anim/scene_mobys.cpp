/*
 * Turns actor states into the bytes the GPU draws from. Each call of animate_scene_mobys builds a
 * joint palette and an instance list afresh, finds each entry's actor, evaluates its pose into the
 * entry's stretch of the palette and packs matrix, light and joint base into a record. What lasts
 * between calls is kept in the entries: the class data in use and the glow last written. Records
 * follow entry order, and an entry without an actor still fills its place, so record k belongs to
 * entry k.
 */
#include "qz-engine/src/moby_anim/scene_mobys.hpp"

#include <algorithm>
#include <cstring>

#include "core/src/checked.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::engine {

namespace {

constexpr uint32_t kSceneUnlitMode = 2;
constexpr size_t kSceneMatrixBytes = 64;

}  // namespace

void scene_actor_put_matrices(std::vector<uint8_t>& palette, uint32_t base, uint32_t count,
                              const std::vector<formats::Ps2Mat4>& pose) {
    // The shorter of the two lengths wins: with a count of 10 and a pose of 8, the last two
    // palette slots keep what they held.
    const size_t copy = std::min<size_t>(count, pose.size());
    for (size_t m = 0; m < copy; ++m) {
        // Base 3 with matrix 2 starts at byte 320 and needs the palette to reach byte 384. The
        // base is widened first so that the sum cannot wrap at 32 bits.
        const size_t at = (size_t{base} + m) * kSceneMatrixBytes;
        if (at + kSceneMatrixBytes > palette.size()) qz::index_out_of_bounds(palette.size(), at + kSceneMatrixBytes);
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) {
                // The raw bits are copied, with no conversion on the way. Element (1, 2) lands 24
                // bytes into its matrix.
                const uint32_t bits = pose[m][r][static_cast<int>(c)].bits;
                std::memcpy(palette.data() + at + 16 * r + 4 * c, &bits, 4);
            }
    }
}

std::array<uint8_t, kMobyInstanceBytes> scene_actor_record(const std::array<float, 16>& root, uint32_t joint_base,
                                                           const formats::MobyLightMatrices* light) {
    // Starts zeroed, so bytes not written below, such as the light block of an unlit record, are
    // zero.
    std::array<uint8_t, kMobyInstanceBytes> r{};
    std::memcpy(r.data(), root.data(), 64);
    if (light) {
        // Just the light block, bytes 64 to 191, is taken from this encoding. Its first 64 bytes
        // come from placeholder arguments and are left out, as the root matrix already stands
        // there.
        const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, 1024.0f, light);
        std::copy(head.begin() + 64, head.end(), r.begin() + 64);
    }
    // Byte 196 tells lit (0) from unlit (2), so a zeroed light block is not taken for a real one;
    // the joint base sits before it at byte 192.
    const uint32_t mode = light ? 0 : kSceneUnlitMode;
    std::memcpy(r.data() + 196, &mode, 4);
    std::memcpy(r.data() + 192, &joint_base, 4);
    return r;
}

std::vector<uint8_t> identity_matrix_vec(size_t n) {
    // Asking for 0 matrices still gives one, 64 bytes, so the result is not empty.
    const size_t count = std::max<size_t>(n, 1);
    std::vector<uint8_t> out(count * kSceneMatrixBytes);
    for (size_t k = 0; k < count; ++k) std::memcpy(out.data() + k * kSceneMatrixBytes, kIdentityMatrix.data(), 64);
    return out;
}

// With heading 0, scale 2048 and position (1, 2, 3), k is 2: the diagonal is 2, 2, 2, 1 and the
// translation is (1, 3, -2). The scale does not touch the translation.
std::array<float, 16> scene_actor_matrix(const SceneActorState& state, float scale) {
    const float k = scale / 1024.0f;
    const float c = game::host::cos_f32(state.heading), s = game::host::sin_f32(state.heading);
    return {c * k, 0, -s * k, 0, 0, k, 0, 0, s * k, 0, c * k, 0, state.position[0], state.position[2], -state.position[1], 1};
}

formats::MobyLightMatrix scene_actor_light_frame(float heading) {
    // The render columns (c, 0, -s), (0, 1, 0), (s, 0, c) with render (x, y, z)
    // read as game (x, -z, y).
    const float c = game::host::cos_f32(heading), s = game::host::sin_f32(heading);
    auto v = [](float x, float y, float z) {
        return formats::Ps2Vec{formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y),
                               formats::Ps2Float::from_host(z), formats::Ps2Float::from_host(0.0f)};
    };
    // The first render column (c, 0, -s) becomes (c, s, 0), as -z gives s and y gives 0. At
    // heading 0 the three axes are (1, 0, 0), (0, 0, 1) and (0, -1, 0). This must change together
    // with scene_actor_matrix, or actors are lit as if turned another way.
    return {v(c, s, 0), v(0, 0, 1), v(s, -c, 0)};
}

std::optional<formats::MobyLightMatrices> scene_actor_light(const SceneMobySet& set, const SceneMobyEntry& entry,
                                                            const SceneActorState& state, const SceneLighting& lighting) {
    if (!lighting.lights) return std::nullopt;
    const formats::MobyLightMatrix frame = scene_actor_light_frame(state.heading);
    // The override needs both the entry's own flag and the scene's switch; with either missing the
    // set's default word and colour apply.
    if (entry.lighting != 0 && lighting.override_on)
        return formats::moby_light_setup(frame, lighting.lights->lights, lighting.override_word,
                                         lighting.override_colour, 0x80);
    return formats::light_matrices(frame, lighting.lights->lights, set.default_light_word, set.default_colour, 0x80);
}

std::optional<formats::MobySequence> ScenePoseFrameBuilder::start_pose(const MobyClassAnim& cls,
                                                                      const SceneActorState& state) {
    return game::scene_actor_frame_pose(cls, state.key_frames, state.blend);
}

// The top byte is replaced by 1: 0x80112233 becomes 0x01112233. A black glow thus gives
// 0x01000000, which stays distinct from the 0 of a glow switched off.
uint32_t scene_glow_word(uint32_t rgba, bool glow_on) { return glow_on ? (rgba & 0xffffffu) | 0x1000000u : 0; }

void animate_scene_mobys(platform::World& world, SceneMobySet& set,
                         std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                         std::span<const SceneActorState> actors,
                         const std::vector<std::vector<JointManipulatorRecord>>* manipulators,
                         ScenePoseBuilder& poses, const SceneLighting& lighting) {
    // Beginning from identity matrices means a joint that no pose writes in this call stays at
    // rest and does not repeat an older pose.
    std::vector<uint8_t> palette = identity_matrix_vec(set.palette_size);
    std::vector<uint8_t> instances;
    instances.reserve(set.entries.size() * kMobyInstanceBytes);
    std::vector<std::optional<platform::Transform>> drawn(set.entries.size());
    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    const bool glow = moby_glow_enabled();

    for (size_t k = 0; k < set.entries.size(); ++k) {
        SceneMobyEntry& entry = set.entries[k];
        const SceneActorState* state = nullptr;
        // The first state naming the entry wins; later ones for the same entry are ignored.
        for (const SceneActorState& a : actors)
            if (a.entry == k) {
                state = &a;
                break;
            }
        // Leaving early keeps drawn[k] empty, which hides the entities in the last loop. The
        // entry's class data and remembered glow stay untouched.
        if (!state) {
            const std::array<uint8_t, kMobyInstanceBytes> r = scene_actor_record(kIdentityMatrix, entry.joint_offset, nullptr);
            instances.insert(instances.end(), r.begin(), r.end());
            continue;
        }
        const std::shared_ptr<const MobyClassAnim>& listed = qz::at(classes, state->class_index);
        // Compared with set_up_from and not with anim, since anim may be the entry's own altered
        // copy. Testing against anim would set such an entry up again on each call and lose its
        // filled slots.
        if (entry.class_index != state->class_index || entry.set_up_from != listed) {
            entry.anim = listed;
            entry.set_up_from = listed;
            entry.class_index = state->class_index;
        }
        entry.sequence = state->sequence;
        formats::MobyAnimState anim;
        // Current and next name the same sequence and frame, so the pose is that one frame and not
        // a blend of two.
        anim.phase = formats::Ps2Float::from_host(1.0f);
        anim.current_sequence = state->sequence;
        anim.current_frame = state->frame;
        anim.target_sequence = state->sequence;
        anim.next_frame = state->frame;
        // While the start mode stays 1 this runs on each call, and copies from the entry's present
        // data, so slots filled earlier for other sequences survive.
        if (state->start_mode == 1 && entry.anim) {
            std::optional<formats::MobySequence> start = poses.start_pose(*entry.anim, *state);
            if (start) {
                // The entry's own copy: the class list's data stays as loaded.
                auto own = std::make_shared<MobyClassAnim>(*entry.anim);
                qz::at(own->sequences, state->sequence) = std::move(start);
                entry.anim = std::move(own);
                // The built sequence has a single frame, so the state's frame number no longer
                // applies and index 0 is used.
                anim.current_frame = 0;
                anim.next_frame = 0;
            }
        }
        std::vector<formats::JointManipulator> manips;
        // A state that refers to no table row, or to one past the list, is posed without
        // manipulators.
        if (manipulators && state->in_table && state->moby < manipulators->size())
            for (const JointManipulatorRecord& r : qz::at(*manipulators, state->moby))
                manips.push_back(decode_joint_manipulator(r));
        // Without class data the entry's joints stay identity, but its record is still written and
        // its entities are still shown.
        if (entry.anim) {
            const std::vector<formats::Ps2Mat4> pose =
                formats::evaluate_pose(*entry.anim, anim, nullptr, {}, manips);
            scene_actor_put_matrices(palette, entry.joint_offset, entry.joint_count, pose);
        }
        const std::array<float, 16> matrix =
            scene_actor_matrix(*state, state->own_scale != 0 ? state->scale : entry.default_scale);
        const std::optional<formats::MobyLightMatrices> light = scene_actor_light(set, entry, *state, lighting);
        const std::array<uint8_t, kMobyInstanceBytes> r =
            scene_actor_record(matrix, entry.joint_offset, light ? &*light : nullptr);
        instances.insert(instances.end(), r.begin(), r.end());
        // Taken from the record's own first 64 bytes, so the entity's transform comes from the
        // same matrix the GPU receives.
        drawn[k] = moby_record_transform(std::span<const uint8_t>(r.data(), 64));

        // The glow word goes to the actor's LOD record only when it changed.
        if (state->glow_on != 0) {
            const uint32_t word = scene_glow_word(state->glow_rgba, glow);
            // The flag catches a first lighting whose word equals the remembered one. With the
            // glow switch off the word is 0 while glow_on is true, so turning the switch on later
            // shows up as a changed word.
            if (!entry.glow_on || entry.glow_word != word) {
                if (buffers) write_buffer_bytes(*buffers, set.lod_buffer, static_cast<uint32_t>(k), 12,
                                                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&word), 4));
                entry.glow_on = true;
                entry.glow_word = word;
            }
        } else if (entry.glow_on) {
            // Zero is written once, when the glow goes out; after that glow_on is false and this
            // branch is passed over.
            const uint32_t zero = 0;
            if (buffers) write_buffer_bytes(*buffers, set.lod_buffer, static_cast<uint32_t>(k), 12,
                                            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&zero), 4));
            entry.glow_on = false;
        }
    }

    if (buffers) {
        for (const auto& [handle, bytes] : {std::pair{set.palette_buffer, &palette}, std::pair{set.instance_buffer, &instances}}) {
            const platform::StorageBuffer* now = buffers->get(handle);
            // A buffer that is absent or of another size is left alone, so bytes laid out for a
            // different palette or entry count are not put into it.
            if (now && now->bytes.size() == bytes->size()) write_storage_buffer_if_changed(*buffers, handle, *bytes);
        }
    }
    for (size_t k = 0; k < set.entries.size(); ++k)
        for (const platform::Entity e : set.entries[k].entities) {
            // An entry without an actor keeps its entities' last transform; they are hidden, not
            // moved.
            if (drawn[k])
                if (platform::Transform* t = world.get_mut<platform::Transform>(e)) *t = *drawn[k];
            if (platform::Visibility* v = world.get_mut<platform::Visibility>(e)) {
                const platform::Visibility want = drawn[k] ? platform::Visibility::Inherited : platform::Visibility::Hidden;
                if (*v != want) *v = want;
            }
        }
}

}  // namespace qz::engine
