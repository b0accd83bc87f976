// HUD primitives: quads in the console's 512 x 416 HUD screen, the list that
// collects them, the mesh data they become for the HUD material (widened to
// the window's aspect by the pad P on each side), the check that tells when
// a mesh must be rebuilt, and the packing of the level's HUD images into the
// 1024-pixel-wide atlas the primitives sample.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::engine {

inline constexpr uint32_t kHudScreenWidth = 512, kHudScreenHeight = 416;
inline constexpr uint32_t kHudAtlasRowPixels = 1024;

using HudCorners = std::array<std::array<int32_t, 2>, 4>;  // top-left, top-right, bottom-left, bottom-right

enum class HudPrimKind : uint64_t { Flat = 0, Image = 1, Slot = 2, FixedSlot = 3 };

struct HudPrim {
    uint64_t kind = 0;   // a HudPrimKind; any other value draws flat
    uint64_t index = 0;  // entry of the table the kind chooses
    HudCorners corners{};
    HudCorners uvs{};                                  // texels, 1/16 texel when fine_uv is set
    std::array<int32_t, 4> scissor{0, 511, 0, 415};    // left, right, top, bottom, inclusive
    uint32_t colour = 0;                               // RGBA, 0x80 full
    uint8_t flag_a = 0, flag_b = 0;
    uint8_t keep_scissor = 0;
    uint8_t fine_uv = 0;
    friend bool operator==(const HudPrim&, const HudPrim&) = default;
};

// Exact corners in 1/16 pixel for one primitive.
struct HudOverride {
    uint64_t prim = 0;
    HudCorners corners{};
    friend bool operator==(const HudOverride&, const HudOverride&) = default;
};

struct HudImageSize {
    uint32_t w = 0, h = 0;
    friend bool operator==(const HudImageSize&, const HudImageSize&) = default;
};

struct HudPrimList {
    std::vector<HudPrim> prims;
    std::vector<HudImageSize> image_sizes;  // of the table-A images
    std::vector<HudOverride> overrides;     // ascending by primitive
    std::vector<uint64_t> additive;         // ascending
    std::array<int32_t, 4> scissor{0, 511, 0, 415};
};

// Table A: an atlas rectangle of a HUD image.
struct HudRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const HudRect&, const HudRect&) = default;
};
// Tables B and C: a rectangle that may be absent (present 0).
struct HudSlotRect {
    uint32_t present = 0;
    HudRect rect;
    friend bool operator==(const HudSlotRect&, const HudSlotRect&) = default;
};
using HudTableC = std::array<HudSlotRect, 4>;

// The vertex streams of a HUD mesh: position (z 0), HudUv, HudRgba, HudTex
// (origin, size, flags, 0) and HudScissor, and u32 triangle indices.
struct HudMeshData {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> rgba;
    std::vector<std::array<uint32_t, 4>> tex;
    std::vector<std::array<uint32_t, 4>> scissor;
    std::vector<uint32_t> indices;
    friend bool operator==(const HudMeshData&, const HudMeshData&) = default;
};

// Bits of HudTex's flags word.
inline constexpr uint32_t kHudTexTextured = 1, kHudTexFlagA = 2, kHudTexFlagB = 4, kHudTexAdditive = 8;

// Three vertices with the empty scissor (1, 0, 1, 0): draws nothing.
HudMeshData empty_hud_mesh();
// Four vertices and six indices per primitive; the overrides and the
// additive list are merged in one ascending pass.
HudMeshData build_hud_mesh(const std::vector<HudPrim>& prims, const std::vector<HudOverride>& overrides,
                           const std::vector<uint64_t>& additive, const std::vector<HudRect>& table_a,
                           const std::vector<HudSlotRect>& table_b, const HudTableC& table_c, int32_t pad);

// What a mesh was last built from.
struct HudMeshCache {
    std::vector<HudPrim> prims;
    std::vector<HudOverride> overrides;
    std::vector<uint64_t> additive;
    HudTableC table_c{};
    int32_t pad = 0;
    bool filled = false;
};
// False when the inputs equal the cached ones; otherwise keeps copies of
// them and returns true (always true the first time).
bool hud_mesh_inputs_changed(HudMeshCache& cache, const std::vector<HudPrim>& prims,
                             const std::vector<HudOverride>& overrides, const std::vector<uint64_t>& additive,
                             const HudTableC& table_c, int32_t pad);

// One image to pack: RGBA rows of w x 4 bytes.
struct HudAtlasImage {
    const std::vector<uint8_t>* rgba = nullptr;
    uint32_t w = 0, h = 0;
};
struct HudAtlas {
    std::vector<uint8_t> rgba;            // height x 4096 bytes
    std::vector<HudRect> images;          // table A, by image
    std::vector<HudSlotRect> fx;          // table B, by FX slot
    uint32_t height = 1;                  // rows used, at least 1
    uint64_t left_out = 0;                // images too wide to pack
};
// Shelf packing, tallest first (then widest, then lowest index), into rows
// of 1024 pixels. `fx` names for each FX slot the image that holds it (none:
// an empty slot). An image wider than 1024 is not packed: a 0 x 0 rectangle,
// its FX slot absent, and one "hud: " line on standard error. An image holding
// fewer bytes than w x h x 4 gives only its whole rows.
HudAtlas pack_hud_atlas(const std::vector<HudAtlasImage>& images, const std::vector<std::optional<uint64_t>>& fx);

}  // namespace qz::engine
