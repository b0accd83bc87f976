// The console's draw states as the world materials carry them: the draw
// layer (blend, depth and alpha-test state in one of fourteen kinds), the
// routine that turns a layer into pipeline state and shader defines, the
// split of an alpha-tested draw into the fragments that pass and those that
// fail, the world draw order, and the shared helpers of the world renderers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/labels.hpp"
#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine {

struct DrawLayer {
    enum class Kind : uint8_t {
        Opaque = 0,
        OpaqueTested = 1,
        ColorOnlyLowAlpha = 2,
        BlendNoZ = 3,
        SkyDome = 4,
        SkyTextured = 5,
        Hud = 6,
        LateTested = 7,
        AdditiveNoZ = 8,
        EffectMix = 9,
        EffectLowAlpha = 10,
        LateOpaque = 11,
        EffectOpaque = 12,
        EffectTested = 13,
    };
    Kind kind = Kind::Opaque;
    uint8_t aref = 0;  // the alpha reference of the kinds that test alpha, else 0

    static DrawLayer opaque() { return {Kind::Opaque, 0}; }
    static DrawLayer opaque_tested(uint8_t aref) { return {Kind::OpaqueTested, aref}; }
    static DrawLayer color_only_low_alpha(uint8_t aref) { return {Kind::ColorOnlyLowAlpha, aref}; }
    static DrawLayer blend_no_z() { return {Kind::BlendNoZ, 0}; }
    // Whether the kind carries an alpha reference.
    bool tested() const;
    // "Opaque", "OpaqueTested { aref: 96 }"
    std::string debug() const;
    friend bool operator==(const DrawLayer&, const DrawLayer&) = default;
    friend auto operator<=>(const DrawLayer&, const DrawLayer&) = default;
};
std::string debug_layers(std::span<const DrawLayer> layers);

// Sets the pipeline state of the layer on a material (the platform's
// pipeline description); the world materials call it first and then make
// their own changes.
void apply_gs_blend(DrawLayer layer, platform::Material& pipeline);
// The pipeline state the textured world geometry (terrain, ties, shrubs)
// shares: both faces drawn, apply_gs_blend, then the target's alpha kept as
// dst.a × (1 − src.a) whatever the colour blend, and the render phase of the
// layer: opaque for Opaque, alpha mask (cut-off 0.5) for OpaqueTested,
// blended for every other kind.
void apply_world_layer(DrawLayer layer, platform::Material& pipeline);

// Whether the GS alpha split is on for a value of QZ_GS_ALPHA: off only when
// the value, trimmed, is exactly "0".
bool gs_alpha_from_value(const std::optional<std::string>& value);
// QZ_GS_ALPHA, read once per process on first use.
bool gs_alpha_enabled();
// The draws an alpha-tested draw needs (reference aref; texel and vertex
// alpha ranges, 128 standing for 1.0): [Opaque] when all four are 128;
// [BlendNoZ] with the split off; otherwise OpaqueTested when some fragment
// passes, then ColorOnlyLowAlpha when some fails.
std::vector<DrawLayer> gs_alpha_split(uint8_t aref, uint8_t texel_min, uint8_t texel_max, uint8_t vertex_min,
                                      uint8_t vertex_max);
// The same with the switch given.
std::vector<DrawLayer> gs_alpha_split_with(bool split_on, uint8_t aref, uint8_t texel_min, uint8_t texel_max,
                                           uint8_t vertex_min, uint8_t vertex_max);

// The order of world entities for the pass before the shadows: tfrags
// (0, group ordinal, 0, 0, 0), ties, shrubs and billboards.
struct WorldDrawOrder {
    std::array<uint32_t, 5> values{};
    friend bool operator==(const WorldDrawOrder&, const WorldDrawOrder&) = default;
};

// The set in PostUpdate where the fog state of the frame is settled; the
// tfrag LOD constants are refreshed after it.
inline constexpr platform::SetLabel FogSet{"FogSet"};

// Replaces the buffer's bytes when they differ in length or content (which
// marks it modified, so the renderer uploads it); true when it did.
bool write_storage_buffer_if_changed(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> h,
                                     std::span<const uint8_t> bytes);

// A little-endian float into a record already sized to hold it.
inline void store_le_f32(uint8_t* p, float v) { formats::store_le32(p, std::bit_cast<uint32_t>(v)); }

// The stores a world renderer's level build writes (storage buffers, images,
// meshes and the renderer's own materials), inserted where they are missing.
template <class M>
void ensure_world_build_stores(platform::World& world) {
    if (!world.has_resource<platform::StorageBuffers>()) world.insert_resource(platform::StorageBuffers{});
    if (!world.has_resource<platform::Images>()) world.insert_resource(platform::Images{});
    if (!world.has_resource<platform::Meshes>()) world.insert_resource(platform::Meshes{});
    if (!world.has_resource<platform::Assets<M>>()) world.insert_resource(platform::Assets<M>{});
}

// Console alpha (128 opaque) of a decoded texel alpha (255 opaque): 255
// becomes 128, every other value a >> 1.
constexpr uint8_t console_alpha(uint8_t a) { return a == 255 ? 128 : uint8_t(a >> 1); }

// The lowest and highest of a set of alphas.
struct AlphaRange {
    uint8_t min = 128, max = 128;
    // Of the values; 128, 128 for none.
    static AlphaRange of(std::span<const uint8_t> alphas);
    void widen(const AlphaRange& o);
    // "AlphaRange { min: 0, max: 128 }"
    std::string debug() const;
    friend bool operator==(const AlphaRange&, const AlphaRange&) = default;
};

}  // namespace qz::engine
