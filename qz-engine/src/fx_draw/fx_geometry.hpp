// The geometry builders the effect-list drawing shares: the camera-facing
// square of a glow sprite, the ring of four small glows about a moby, and
// the reflective mesh of a ship's glass, whose sphere-map texture
// coordinates freeze while the camera is far and blend back over 60 frames
// when it comes near. Points are console axes (z up) until push_vertex
// turns them into render axes. All arithmetic is plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-engine/src/moby_render/ship_glass.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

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
// The same for a list of points.
std::vector<FxPoint3> transform_points_4x4(std::span<const std::array<float, 4>> points, const FxMatrix& matrix);

// What the nanotech glow of a moby reads of it: its position, its first
// private word read as a float (the lift), the rows of the rotation of its
// frame moby (its parent, else itself), that moby's position, and whether
// its state byte is 1.
struct NanotechGlowState {
    FxPoint3 position{};
    float lift = 0;
    std::array<float, 9> orientation{};
    FxPoint3 parent_position{};
    bool flag = false;
};

// The refraction quads' texture coordinates: per corner the offset d from
// the camera scaled by refraction / |d| (unscaled when the corner is at the
// camera), u = d.x s / 2 + 1/2 and v = d.z s / 2 + 1/2, each tiled by 8
// (the remainder keeps the sign).
std::array<std::array<float, 2>, 4> fx_env_uvs(const std::array<FxPoint3, 4>& corners,
                                                        const FxPoint3& camera, const NanotechGlowTables& tables);

// The nanotech glow about a moby, always three groups: the strips (the
// tables' strip texture and mode), the glow quads (texture 11, additive;
// none when the alpha the lift gives is 0) and the refraction quads (the
// second texture; quads only when the state's flag is set). The shape turns
// about the last orientation row to face the camera.
std::array<FxPrimGroup, 3> fx_nanotech_glow(const NanotechGlowTables& tables, const NanotechGlowState& state,
                                            const FxPoint3& camera);

// One of the hero's attached items as the glow squares of effect call 19
// read it: its kind (0 hand, 3 head, 5 antenna), whether it is shown, its
// axes and position, and the world points of its two joint references (none
// when the renderer has not placed them).
struct FxAttachedItem {
    uint8_t kind = 0;
    bool active = false;
    std::array<FxPoint3, 3> axes{};
    FxPoint3 translation{};
    std::array<std::optional<FxPoint3>, 2> joints{};
};

// Where an attached glow square goes: anchor 1 and 3, joint `joint` (0 or 1)
// of the first shown hand (1) or head (3) item; 2, its position in the first
// shown hand item's frame; 4, the first shown antenna's position raised by
// the sprite's x; any other anchor, the position itself. None when no item
// of the kind is shown or its joint is not placed.
std::optional<FxPoint3> fx_anchor_point(std::span<const FxAttachedItem> items,
                                            const game::FxAttachedSprite& sprite);

// A signed 16-bit index held to 0..2 (the ship trail's index of the effect
// lists and the flight renderer's).
int16_t clamp_0_2(int16_t value);

// The reflective mesh of a ship's glass list in world matrix `matrix`: its
// points placed in the world, one quad per list quad with the list's word
// as the colour of every corner, and uvs from the sphere-map reflection of
// the view about each vertex's normal. With `refresh` false after the first
// frame the uvs stay frozen; when refreshing resumes they blend from the
// frozen ones to the live ones over 60 frames. Texture 21, alpha-blended.
FxPrimGroup fx_list_mesh(const ShipGlass& list, const FxMatrix& matrix, const FxPoint3& camera, bool refresh,
                         FxReflectionState& state);

}  // namespace qz::engine
