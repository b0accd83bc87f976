// Volume shadows, counted without a stencil buffer.
//
// With the `ShadowVolumePass` resource present and vertices in it, each 3D
// camera that carries `ShadowVolumeView` draws, between its main pass's
// alpha-mask and transparent phases:
//   1. the volume triangles (world positions, three per triangle) into the
//      camera's count target, a 16-bit float red target of the camera's
//      target size and sample count, cleared to 0, with the camera's depth
//      tested (greater or equal: in front of the world) but not written,
//      every face adding `volume_shader`'s output (its front faces +1, its
//      back faces -1): a pixel whose world surface lies inside a volume
//      ends with a count that is not 0;
//   2. one full-screen triangle over the camera's picture with
//      `resolve_shader` (define SHADOW_DARKEN, or SHADOW_DEBUG with `debug`,
//      and MULTISAMPLED for a multisampled camera, which reads every sample
//      of the count target): darkening multiplies the picture by the
//      shader's colour, the debug view replaces it.
// The shaders are NAME.vert.glsl and NAME.frag.glsl. When either program
// cannot be built the camera draws no shadows that frame. Transparent draws
// come after, so they are not darkened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform {

// Marker: the camera's view gets volume shadows.
struct ShadowVolumeView {};

struct ShadowVolumePass {
    std::shared_ptr<const std::vector<std::array<float, 3>>> vertices;
    bool debug = false;
    std::string volume_shader = "shadow_volume";
    std::string resolve_shader = "shadow_resolve";
};

// What the last frame's shadow passes did, inserted by the renderer after
// every frame drawn while `ShadowVolumePass` exists.
struct ShadowPassStats {
    uint64_t views_drawn = 0;    // cameras whose volumes were counted and resolved
    uint64_t views_skipped = 0;  // cameras with volumes but no programs
    uint64_t vertices = 0;       // the volume vertices drawn, summed over the views
    uint32_t last_samples = 0;   // the count target's sample count of the last view drawn
    uint32_t last_width = 0, last_height = 0;
};

}  // namespace qz::platform
