// What each kind of liquid draws for one sea request: liquid grids with
// their strip groups, the ocean around the eye, pools, sets of grids, strip
// groups and pool overlays. A builder reads the level's sea record and the
// kind's slot of the game state (which the game's sea update animates) and
// appends draw items, each one mesh with its texture, fog, order and blend.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/fog_state.hpp"
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-engine/src/sea_render/sea_fx.hpp"
#include "qz-engine/src/sea_render/strips.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/water_record_fields.hpp"
#include "qz-game/src/water/world/sea_records.hpp"

namespace qz::engine {

// One draw: its mesh, its texture (the animated texture `fx_key`, or level
// FX texture `texture`, with every alpha forced to 128 when
// `opaque_texture`), fog, order key and blend: -1 a plain frame draw, 0, 1
// or 2 a display-space effect draw of that blend.
struct SeaDrawItem {
    MeshBuffers buffers;
    bool animated = false;
    bool opaque_texture = false;
    FxAnimKey fx_key;
    uint64_t texture = 0;
    FogUniform fog;
    float order = 0.0f;
    int8_t mode = -1;
};

// The ocean's view of the camera: the horizontal forward and side
// directions (unit, or zero), the two near points eye.xy - 75 f -+ 87 s
// (the one with -87 s first) and the half span 750 s.
struct OceanView {
    std::array<float, 2> forward{}, side{};
    std::array<std::array<float, 2>, 2> near{};
    std::array<float, 2> half_span{};
};
// From the camera's forward and side axes in game axes (their x and y).
OceanView ocean_view(const std::array<float, 3>& eye, const std::array<float, 3>& forward,
                     const std::array<float, 3>& side);

// Everything a builder reads for one request.
struct SeaRequest {
    uint64_t row = 0;                  // the sea-kind row
    std::span<const uint8_t> pvars;    // the requesting moby's private variables
    const game::SeaRecord* entry = nullptr;
    const game::SeaSlot* state = nullptr;
    const formats::SharedLevelShapes* shapes = nullptr;
    std::array<float, 3> eye{};
    const game::ViewRecord* view = nullptr;
    OceanView ocean;
    FogUniform frame_fog;
    bool fog_notice = false;
    bool cut_notice = false;
    float order = 0.0f;
    uint64_t frame = 0;
};

// What the builders share within one run: the animated textures.
struct SeaBuildContext {
    SeaFxRun& fx;
    SeaFxImages& fx_images;
    platform::Images& images;
    const SeaSphereUv& sphere_uv;
};

// ---- The mesh builders over the strip appenders -----------------------------------

// One liquid mesh of a strip pass (sea_strip_animated over its first
// min(positions, uv pairs) entries): uv by the pass's mode and parameters
// with the scroll phase as time and `offset` as the environment word,
// colour by the group's shading (0 its colour, 1 the ramp, else the mesh's
// colours), `alpha` as the top byte.
void sea_strip_pass(MeshBuffers& buffers, const formats::LiquidStrip& mesh,
                    std::span<const std::array<uint32_t, 3>> normals, const game::SeaLayer& pass, float phase,
                    const std::array<float, 3>& eye, const std::array<float, 2>& offset, const game::StripMesh& group,
                    uint8_t alpha, const SeaSphereUv& sphere_uv);

// Every strip of a sub-mesh set (sea_strip_from_grid, one strip each, over
// min(positions, uv pairs) entries) with its uvs moved by `offset` and,
// when `alpha` is given, every vertex alpha replaced; a vertex past the
// strip's colours takes 0x80808080.
void sea_offset_set(MeshBuffers& buffers, std::span<const formats::LiquidStrip> set, const std::array<float, 2>& offset,
                    std::optional<uint8_t> alpha);

// ---- The builders ------------------------------------------------------------------

// The items of one request for the row's draw kind (none when the entry
// does not have the kind the builder needs).
void build_sea_items(const SeaRequest& request, SeaBuildContext& context, std::vector<SeaDrawItem>& out);

// The ocean's ring passes: the offsets -2s, -s, ... below 2s, at most four
// steps each way (a step whose 2s overflows to infinity would never reach
// the bound).
std::vector<float> ocean_ring_offsets(float step);

}  // namespace qz::engine
