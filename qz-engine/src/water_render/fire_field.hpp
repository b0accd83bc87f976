// The fire field's drawing. Each live fire-field moby of the game state is
// drawn as up to three FX primitive meshes ("groups"), rebuilt once per game
// tick from the game's flame cells (one step ahead, on copies) and the
// level's fire-field table:
//   group 0: a camera-facing quad per flame cell;
//   group 1: two fixed quads of the table per ember cell;
//   group 2: the table's six static quads at the field's cuboid, unless the
//            moby turns them off.
// The meshes are refreshed in place and hidden, never despawned, while the
// level lives. All arithmetic is ordinary single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/water/fire_field_cells.hpp"

namespace qz::engine {

inline constexpr size_t kFireFieldGroups = 3;
inline constexpr float kFireFieldDepthBias = 2000000.0f;
inline constexpr int32_t kFireFieldTextureBase = 40;  // added to a moby's texture words

// A made group: its mesh, material, entity and the texture its material holds.
struct FireFieldGroup {
    platform::Handle<platform::Mesh> mesh;
    platform::Handle<FxPrimMaterial> material;
    platform::Entity entity;
    platform::ImageHandle texture;
};
// The three groups of one live fire field (by its place among the live
// entries of the game's list) and whether each was last shown.
struct FireFieldSlot {
    std::array<std::optional<FireFieldGroup>, kFireFieldGroups> groups{};
    std::array<bool, kFireFieldGroups> shown{};
};

// The drawing state of a level with a fire field: the game frame of the
// last rebuild (none before the first and once the play state went away),
// the level's table, the fog last written into the materials, one image
// slot per FX texture of the level (made on first use) and the slots.
struct FireFieldDraw {
    std::optional<uint64_t> last_tick;
    FireFieldTable table;
    FogUniform fog;
    std::vector<std::optional<platform::ImageHandle>> images;
    std::vector<FireFieldSlot> slots;
};

// LevelStartup: FireFieldDraw for a level with a fire field, with the
// frame's fog when the fog state has set one, else the level's own; the
// image slots follow the level's FX texture table (none without a particle
// bank). A level without a fire field gets nothing.
void setup_fire_field(platform::World& world);

// ---- The quad corner operations (one quad of four point indices in, its
// four corners out, in the quad's order) ----

// A frame to place points in: three axes of three floats.
using FireFieldBasis = std::array<std::array<float, 3>, 3>;
using FireFieldQuad = std::array<uint32_t, 4>;

// (second uv value of the point + phase, first value), of uvs_a / uvs_b.
std::array<std::array<float, 2>, 4> fire_field_quad_uvs_a(const FireFieldQuad& quad, const FireFieldTable& table,
                                                          float phase);
std::array<std::array<float, 2>, 4> fire_field_quad_uvs_b(const FireFieldQuad& quad, const FireFieldTable& table,
                                                          float phase);
// origin + x b0 + (y s1) b1 + (z s2) b2 for each point (x, y, z) of the list.
std::array<std::array<float, 3>, 4> fire_field_quad_positions(const FireFieldQuad& quad,
                                                              const std::array<std::array<Ps2Float, 4>, 12>& points,
                                                              const FireFieldBasis& basis,
                                                              const std::array<float, 3>& origin, float s1, float s2);
// The same from points_a.
std::array<std::array<float, 3>, 4> fire_field_static_quad_positions(const FireFieldQuad& quad,
                                                                     const FireFieldTable& table,
                                                                     const FireFieldBasis& basis,
                                                                     const std::array<float, 3>& origin, float s1,
                                                                     float s2);
// colour (24 bits) | ((point alpha × factor) mod 256) << 24.
std::array<uint32_t, 4> fire_field_quad_colours(const FireFieldQuad& quad, const FireFieldTable& table,
                                                uint8_t factor, uint32_t colour);
// colour (24 bits) | ((256 - point alpha) mod 256) << 24: 0x40 gives 0xC0.
std::array<uint32_t, 4> fire_field_static_quad_colours(const FireFieldQuad& quad, const FireFieldTable& table,
                                                       uint32_t colour);

// The frame a field is drawn in, from the eye and the field's position
// (console axes): f towards the eye, r = (0, 0, 1) x f, u = f x r, each
// normalised (a zero vector stays zero). Mirrored: (-f, -r, u).
FireFieldBasis fire_field_basis(const std::array<float, 3>& eye, const std::array<float, 3>& position);
FireFieldBasis fire_field_mirrored(const FireFieldBasis& basis);

// The three groups' geometry of one fire-field moby, before textures: what
// the rebuild hands to the meshes. Cells of [start, end) past the table are
// left out.
struct FireFieldGeometry {
    std::array<MeshBuffers, kFireFieldGroups> groups;
};
struct FireFieldInputs {
    const FireFieldTable* table = nullptr;
    const game::FireCellTable* cells = nullptr;
    std::array<float, 3> eye{};
};
FireFieldGeometry fire_field_geometry(const FireFieldInputs& inputs, const game::MobyRecord& moby,
                                      const formats::LevelShape& record);

// The per-frame system: nothing without FireFieldDraw or a camera; the fog
// every frame; the meshes only once per game tick (and once more to hide
// every group when the play state is gone).
void update_fire_field_meshes(platform::World& world);

}  // namespace qz::engine
