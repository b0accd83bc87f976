// The mobys of travel and title scenes: a fixed group of moby entities with
// their own GPU buffers, posed from the actor states their scene keeps. The
// scene's actor system calls animate_scene_mobys whenever those states change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-formats/src/moby/moby_light.hpp"

namespace qz::engine {

struct LevelLights;

// One drawn moby of a scene set.
struct SceneMobyEntry {
    std::optional<uint64_t> class_index;  // the class it is set up for
    std::shared_ptr<const MobyClassAnim> set_up_from;  // that class's data as the list held it
    std::shared_ptr<const MobyClassAnim> anim;
    std::vector<platform::Entity> entities;
    float default_scale = 1024.0f;  // 1024: unit size
    uint32_t joint_offset = 0, joint_count = 0;
    uint8_t lighting = 0;  // 1: takes the scene's override light when it is on
    uint8_t sequence = 0;  // the sequence slot it plays
    bool glow_on = false;  // the glow last written
    uint32_t glow_word = 0;
};

struct SceneMobySet {
    std::vector<SceneMobyEntry> entries;
    uint32_t palette_size = 0;
    // The light every actor is lit with unless the override applies: the
    // light word (byte 0 light A, byte 1 light B, byte 2 the blend) and the
    // colour (red + green x 256 + blue x 65536).
    uint32_t default_light_word = 0;
    uint32_t default_colour = 0;
    platform::Handle<platform::StorageBuffer> instance_buffer, palette_buffer;
    // The LOD records (64 bytes each): actor k's glow word at byte 64k + 12.
    platform::Handle<platform::StorageBuffer> lod_buffer;
};

// What the scene says of one actor.
struct SceneActorState {
    bool in_table = false;  // refers to a row of the moby table
    uint64_t moby = 0;
    uint8_t own_scale = 0;
    float scale = 1024.0f;
    uint32_t glow_on = 0, glow_rgba = 0;
    uint64_t entry = 0;
    uint64_t class_index = 0;
    std::array<float, 3> position{};  // game axes
    float heading = 0;                // radians
    uint8_t start_mode = 0;           // 1: start a sequence of the class's list
    uint8_t sequence = 0, frame = 0, blend = 0;
    // The actor's pose key frames (the caller keeps them for the call); with
    // start mode 1 the blend byte names the key shown.
    std::span<const formats::MobyFrame> key_frames;
};

// The one-frame sequence that refills an actor's sequence slot when its
// start mode is 1; none: the slot keeps what it holds.
class ScenePoseBuilder {
public:
    virtual ~ScenePoseBuilder() = default;
    virtual std::optional<formats::MobySequence> start_pose(const MobyClassAnim& cls, const SceneActorState& state) = 0;
};
// The game's builder: the class's sequence 2 with the key frame after the
// state's blend byte laid over its first frame (scene_actor_frame_pose).
class ScenePoseFrameBuilder final : public ScenePoseBuilder {
public:
    std::optional<formats::MobySequence> start_pose(const MobyClassAnim& cls, const SceneActorState& state) override;
};

// The level's lights and the scene's override light (the tinted two-light
// form, for the entries whose lighting flag is set). Without the level's
// lights every record is unlit.
struct SceneLighting {
    const LevelLights* lights = nullptr;
    bool override_on = false;
    uint32_t override_word = 0, override_colour = 0;
};

// max(n, 1) identity 4 x 4 matrices, 64 bytes each: a palette before any
// actor is posed into it.
std::vector<uint8_t> identity_matrix_vec(size_t n);

// A pose's first `count` matrices into the palette from joint `base` on (a
// matrix past the palette's end stops the program with a bounds message).
void scene_actor_put_matrices(std::vector<uint8_t>& palette, uint32_t base, uint32_t count,
                              const std::vector<formats::Ps2Mat4>& pose);

// An actor's 208-byte instance record: its render matrix, its lighting
// (none: unlit) and its first joint in the palette.
std::array<uint8_t, kMobyInstanceBytes> scene_actor_record(const std::array<float, 16>& root, uint32_t joint_base,
                                                           const formats::MobyLightMatrices* light);

// The render matrix of an actor (column-major, render axes): turned by its
// heading about the up axis, scaled by scale / 1024, at (x, z, -y).
std::array<float, 16> scene_actor_matrix(const SceneActorState& state, float scale);

// The frame an actor is lit in: the axes of its render matrix taken back to
// game axes, unscaled, as the light routines read them.
formats::MobyLightMatrix scene_actor_light_frame(float heading);

// The light block of an actor drawn by `entry` (none: unlit).
std::optional<formats::MobyLightMatrices> scene_actor_light(const SceneMobySet& set, const SceneMobyEntry& entry,
                                                            const SceneActorState& state, const SceneLighting& lighting);

// The glow word the GPU reads: (rgba & 0xffffff) | 0x1000000 with the glow
// switch on, else 0.
uint32_t scene_glow_word(uint32_t rgba, bool glow_on);

// Poses every entry from the first actor state naming it (an entry without
// one is drawn hidden in the identity pose; an entry is set up again when its
// actor names another class or the list holds new data for its class; with
// start mode 1 the entry's own
// copy of its class data first gets the built sequence in the state's
// sequence slot, kept until the entry is set up for another class), writes the set's palette and
// instance buffers when their bytes changed, the glow words that changed,
// and the entities' transforms and visibility. `manipulators` gives the
// manipulator records of a moby-table row (none: no table). A posed entry's
// record is lit as scene_actor_light says; one without an actor is unlit.
void animate_scene_mobys(platform::World& world, SceneMobySet& set,
                         std::span<const std::shared_ptr<const MobyClassAnim>> classes,
                         std::span<const SceneActorState> actors,
                         const std::vector<std::vector<JointManipulatorRecord>>* manipulators,
                         ScenePoseBuilder& poses, const SceneLighting& lighting = {});

}  // namespace qz::engine
