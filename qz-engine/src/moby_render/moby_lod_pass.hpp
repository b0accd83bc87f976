// The per-frame level-of-detail pass over the moby slots: for each slot its
// 64-byte LOD record (alpha, LOD tint, metal strength, glow) and its new
// level (high, low or hidden) and blend class; the system around it shows
// the mesh set of the new state, hides the others, uploads the LOD and
// instance buffers when they changed and prints the statistics line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/level/occlusion.hpp"

namespace qz::engine {

// The camera in game axes: position times 1024 and the right, up and
// forward directions, with the half-angle tangents.
struct MobyLodCamera {
    std::array<float, 3> position{}, right{}, up{}, forward{};
    float tan_x = 0.63f, tan_y = 0.48825f;
};

struct MobyLodFrame {
    std::optional<MobyLodCamera> camera;
    const formats::OcclusionMask* mask = nullptr;  // none: nothing occluded
    MobyLodScale scale;
    bool glow = true;  // QZ_MOBY_GLOW is not "0"
    // The animation instances (indexed by the slots' links) and the
    // classes' sequences: linked slots take their sphere from their state.
    std::span<const MobyAnimInstance> anim;
    const std::vector<std::vector<std::optional<MobySequenceSummary>>>* sequences = nullptr;
    // Per game moby: 1 suppresses the metal pass.
    std::span<const uint8_t> metal_suppress;
    std::span<const PointLight> lights;
};

// A slot's point light this frame, for slots the frame's lights reach or
// that had light before.
struct MobySlotLight {
    size_t slot = 0;
    PointLightResult light;
};

// Occluded, culled for draw distance, near, frustum, high opaque, high
// fading/translucent, low opaque, low fading/translucent, metal passes.
using MobyLodCounters = std::array<uint64_t, 9>;

// Fills `bytes` (the LOD buffer, 64 bytes a slot) and `next` (one state a
// slot) for this frame.
MobyLodCounters moby_lod_pass(const MobyOcclusion& state, const MobyLodFrame& frame, std::vector<uint8_t>& bytes,
                              std::vector<MobyLodState>& next, std::vector<MobySlotLight>* lights = nullptr);

// Writes the slots' point lights into their instance records and the
// settings' instance words into byte 204; sets the dirty flag on a change.
void apply_moby_slot_words(MobyOcclusion& state, std::span<const MobySlotLight> lights);

std::string moby_lods_line(const MobyLodCounters& c);

// The first 3D camera in game axes, with the game projection's tangents
// when it has one; none without a camera.
std::optional<MobyLodCamera> moby_lod_camera(platform::World& world);
// The two process-wide values of the classification as they are now: the
// draw-distance cap flag and the LOD scale of the detail setting.
MobyLodScale moby_lod_scale_now(const platform::World& world);

// PostUpdate: the pass, the visibility of the sets whose slot changed, the
// uploads and the statistics line.
platform::System update_moby_lod();

}  // namespace qz::engine
