// The console's draw states as the world materials carry them: the draw
// layer (blend, depth and alpha-test state in one of fourteen kinds), the
// routine that turns a layer into pipeline state and shader defines, the
// split of an alpha-tested draw into the fragments that pass and those that
// fail, the world draw order, and the shared helpers of the world renderers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/labels.hpp"
#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/texture.hpp"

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

// The colour formats a pipeline's colour target can have.
enum class TargetFormat : uint8_t {
    Rgba8UnormSrgb,  // the frame's
    Rgba8Unorm,      // 8-bit display values, no conversion (the display target's)
    Rgba16Float,
};
// One colour target slot of a pipeline.
struct GsColourTarget {
    TargetFormat format = TargetFormat::Rgba8UnormSrgb;
    std::optional<platform::BlendState> blend;  // none: no blending
    uint8_t write_mask = 0xF;
    friend bool operator==(const GsColourTarget&, const GsColourTarget&) = default;
};
// The depth-stencil state of a pipeline: what a layer sets (write, compare)
// and what it leaves (format, stencil, bias).
struct GsDepthStencil {
    bool depth_write = true;
    platform::DepthCompare compare = platform::DepthCompare::Greater;
    uint8_t format = 0;
    bool stencil = false;
    int32_t bias = 0;
    friend bool operator==(const GsDepthStencil&, const GsDepthStencil&) = default;
};
// The fragment stage: its shader defines ("NAME" or "NAME=VALUE") and its
// colour target slots, each of which may be empty.
struct GsFragment {
    std::vector<std::string> defines;
    std::vector<std::optional<GsColourTarget>> targets;
    friend bool operator==(const GsFragment&, const GsFragment&) = default;
};
// A render-pipeline description under specialisation, as far as a draw
// layer touches it; either part may be absent.
struct GsPipelineDesc {
    std::optional<GsDepthStencil> depth_stencil;
    std::optional<GsFragment> fragment;
    friend bool operator==(const GsPipelineDesc&, const GsPipelineDesc&) = default;
};

// Alpha blending: colour by source alpha over the target, alpha source plus
// the target by one minus source alpha.
inline constexpr platform::BlendState kGsAlphaBlend{
    {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add},
    {platform::BlendFactor::One, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add}};
// Premultiplied blending, colour and alpha alike: source plus the target by
// one minus source alpha.
inline constexpr platform::BlendState kGsPremultipliedBlend{
    {platform::BlendFactor::One, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add},
    {platform::BlendFactor::One, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add}};

// Whether the kind is one of the five effect layers, drawn into the display
// target (the kinds whose bit is set in 0x3700).
bool is_effect_layer(DrawLayer::Kind kind);

// Sets the layer's state on a pipeline description, in place: the depth
// write and compare when it has depth-stencil state; when it has a fragment
// stage, the blend of every colour target that is there, the defines
// (DISPLAY_BLEND_ADD or DISPLAY_BLEND_MIX for an effect layer, GS_ATEST_PASS
// or GS_ATEST_FAIL for a tested one, then GS_AREF, the reference of a tested
// layer or 0) appended, and for an effect layer every target made
// Rgba8Unorm with premultiplied blending. The reference is ignored by the
// kinds without one.
void apply_gs_blend(DrawLayer::Kind kind, uint8_t aref, GsPipelineDesc& desc);
// The same on a material (the platform's pipeline description): its depth
// state counts as depth-stencil state only when it tests depth; its one
// colour target is the frame (every target of the platform holds 8-bit
// values as they are, so the format has no counterpart there). The world
// materials call it first and then make their own changes.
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

// Console axes (z up) to render axes (y up).
inline platform::Vec3 render_axes(float x, float y, float z) { return {x, z, -y}; }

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

// The texels of every mip level, level 0 first, with each alpha on the
// console's 0..128 scale, and the range of those alphas.
struct WorldTexels {
    std::vector<uint8_t> rgba;
    AlphaRange alpha;
};
WorldTexels world_texels(std::span<const formats::RgbaPicture> levels);

// One image of a texture's mip levels (level 0's size, the levels' texels)
// with its sampler, and the range of its texel alphas.
struct WorldImage {
    platform::Image image;
    AlphaRange texels;
};
WorldImage world_image_from_mips(std::span<const formats::RgbaPicture> levels, const platform::Sampler& sampler);

// A world texture's sampler: each axis repeats unless clamped, the third
// always clamps, anisotropy up to 16.
platform::Sampler world_sampler(bool clamp_s, bool clamp_t);

// The mesh of a built world group: its positions and uvs, its 32-bit info
// word per vertex as attribute 2 (named and asked for by `info_id`) and its
// indices, moved out of the group.
platform::Mesh world_group_mesh(std::vector<platform::Vec3>&& positions, const std::vector<std::array<float, 2>>& uvs,
                                std::vector<uint32_t>&& info, std::vector<uint32_t>&& indices, std::string info_name,
                                uint32_t info_id);
template <class Group>
platform::Mesh world_group_mesh(Group& g, std::string info_name, uint32_t info_id) {
    return world_group_mesh(std::move(g.positions), g.uvs, std::move(g.info), std::move(g.indices),
                            std::move(info_name), info_id);
}

// The image a world draw uses for a texture index, kept per index and
// sampler by the builders.
struct LevelImage {
    platform::ImageHandle image;
    AlphaRange texels;          // 128, 128 for the fallback
    uint32_t highest_mip = 0;   // 0 for the fallback
};
// What a builder draws a texture without decoded pictures with: a one-texel
// image, and where and how the warning names it.
struct ImageFallback {
    platform::ImageHandle image;
    std::string_view log_area;
    std::string_view colour;  // "magenta", "white"
    // A one-texel image of the colour (RGBA, alpha on the console's scale).
    static ImageFallback add(platform::Images& images, std::array<uint8_t, 4> rgba, std::string_view log_area,
                             std::string_view colour);
};
// The image of texture `index` of a level's mip chains, added to the images;
// when the index has no chain or an empty one, the fallback after the
// warning "{what} {index} has no decoded texture; drawing {colour}".
LevelImage level_texture_image(const std::map<uint64_t, std::vector<formats::RgbaPicture>>& textures,
                               uint64_t index, const platform::Sampler& sampler, platform::Images& images,
                               const ImageFallback& fallback, std::string_view what);

}  // namespace qz::engine
