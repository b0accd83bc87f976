// The geometry builders the effect-list drawing shares: the camera-facing
// square of a glow sprite, the ring of four small glows about a moby, and
// the reflective mesh of a ship's glass, whose sphere-map texture
// coordinates freeze while the camera is far and blend back over 60 frames
// when it comes near. Points are console axes (z up) until push_vertex
// turns them into render axes. All arithmetic is plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-engine/src/moby_render/ship_glass.hpp"

namespace qz::engine {

using FxPoint3 = std::array<float, 3>;
// A 4 x 4 world matrix, row by row: rows 0 to 2 the axes, row 3 the translation.
using FxMatrix = std::array<float, 16>;

// The FX texture of the glow squares and of the reflective glass.
inline constexpr uint64_t kFxGlowTexture = 11;
inline constexpr uint64_t kFxReflectionTexture = 21;
// The frames over which a reflection that starts refreshing again blends
// from its frozen coordinates to the live ones.
inline constexpr int32_t kFxReflectionBlendFrames = 60;

// The sphere-map coordinates of one reflective moby, kept between frames.
struct FxReflectionState {
    std::vector<std::array<float, 2>> current;   // every vertex's uv as last drawn
    std::vector<std::array<float, 2>> previous;  // the uvs frozen when refreshing stopped
    int32_t fade = 0;                            // frames left of the blend from `previous`
    bool initialised = false;                    // `current` was computed at least once
    bool dirty = false;                          // `current` changed since `previous` was taken
};

// A square of half-size `size` about `centre` moved `push` toward the camera
// and turned to face it: corners (-r, +u) (-r, -u) (+r, +u) (+r, -u) with uvs
// (0, 0) (0, 1) (1, 0) (1, 1), two triangles; nothing when the alpha byte of
// `rgba` is 0. A camera straight above, below or at the centre collapses it
// to a point.
void fx_camera_square(MeshBuffers& buffers, const FxPoint3& centre, float size, float push, uint32_t rgba,
                      const FxPoint3& camera);

// The small glow square: half-size 0.1333, no push.
void fx_glow_square(MeshBuffers& buffers, const FxPoint3& centre, uint32_t rgba, const FxPoint3& camera);

// The four glows about a moby with world matrix `matrix` (its rows X, Y, Z
// and the position `position`): centres at position + a X + b Y + 0.59 Z for
// four (a, b) about the moby, colour the 16-bit `colour_half` shifted into
// the top half (blue its low byte, alpha its high byte). One group of
// texture 11, additive.
FxPrimGroup fx_glow_ring(const FxMatrix& matrix, const FxPoint3& position, uint16_t colour_half,
                         const FxPoint3& camera);

// Every point (x, y, z, w) as x W0 + y W1 + z W2 + w W3 over the first three
// columns of the matrix rows.
FxPoint3 fx_transform_point4(const FxMatrix& matrix, const std::array<float, 4>& point);

// The reflective mesh of a ship's glass list in world matrix `matrix`: its
// points placed in the world, one quad per list quad with the list's word
// as the colour of every corner, and uvs from the sphere-map reflection of
// the view about each vertex's normal. With `refresh` false after the first
// frame the uvs stay frozen; when refreshing resumes they blend from the
// frozen ones to the live ones over 60 frames. Texture 21, alpha-blended.
FxPrimGroup fx_list_mesh(const ShipGlass& list, const FxMatrix& matrix, const FxPoint3& camera, bool refresh,
                         FxReflectionState& state);

}  // namespace qz::engine
