/*
 * Turns draw layers into pipeline state and shader defines, and prepares the textures, samplers
 * and meshes the world renderers draw with. An alpha-tested draw starts in gs_alpha_split, which
 * picks its layers from the alpha ranges that world_texels measured. Each layer then goes through
 * apply_gs_blend, reached for world geometry by way of apply_world_layer, which changes the result
 * afterwards. Alphas here are on the console's scale, where 128 is 1.0, so texels must be
 * converted before their range is compared with a reference. The one state kept between calls is
 * the cached QZ_GS_ALPHA switch.
 */
#include "qz-engine/src/world/draw_layer.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "core/src/log.hpp"
#include "core/src/switches.hpp"
#include "core/src/utf8.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

// Indexed by the numeric value of Kind, so the names must stay in the enumerators' order and a new
// kind needs its name at the same position.
constexpr const char* kKindNames[] = {"Opaque",      "OpaqueTested", "ColorOnlyLowAlpha", "BlendNoZ",   "SkyDome",
                                      "SkyTextured", "Hud",          "LateTested",        "AdditiveNoZ", "EffectMix",
                                      "EffectLowAlpha", "LateOpaque", "EffectOpaque",     "EffectTested"};

}  // namespace

// These are the same five kinds that apply_gs_blend marks as pass or fail. The two lists must
// agree, or debug would show a reference that the shader does not get.
bool DrawLayer::tested() const {
    switch (kind) {
        case Kind::OpaqueTested:
        case Kind::ColorOnlyLowAlpha:
        case Kind::LateTested:
        case Kind::EffectLowAlpha:
        case Kind::EffectTested: return true;
        default: return false;
    }
}

std::string DrawLayer::debug() const {
    // The index is clamped, so a value past the last kind prints the last name instead of reading
    // beyond the array.
    const char* name = kKindNames[std::min<size_t>(size_t(kind), std::size(kKindNames) - 1)];
    return tested() ? fmt::format("{} {{ aref: {} }}", name, aref) : std::string(name);
}

std::string debug_layers(std::span<const DrawLayer> layers) {
    std::string out = "[";
    for (size_t i = 0; i < layers.size(); ++i) out += (i ? ", " : "") + layers[i].debug();
    return out + "]";
}

// 0x3700 has bits 8, 9, 10, 12 and 13 set; bit 11, LateOpaque, is clear because that kind is no
// effect layer. The range test comes first since shifting by the width of the type or more is
// undefined.
bool is_effect_layer(DrawLayer::Kind kind) { return unsigned(kind) < 14 && ((0x3700u >> unsigned(kind)) & 1u) != 0; }

void apply_gs_blend(DrawLayer::Kind kind, uint8_t aref, GsPipelineDesc& desc) {
    using K = DrawLayer::Kind;
    if (unsigned(kind) > unsigned(K::EffectTested)) fatal("apply_gs_blend: no draw layer {}", unsigned(kind));
    // The two low-alpha kinds are absent: they draw the fragments that failed the alpha test,
    // which may add colour but must not leave depth behind.
    const bool depth_write = kind == K::Opaque || kind == K::OpaqueTested || kind == K::SkyDome ||
                             kind == K::LateTested || kind == K::LateOpaque || kind == K::EffectOpaque ||
                             kind == K::EffectTested;
    // SkyDome skips the depth comparison yet still writes depth, while SkyTextured and Hud do
    // neither. For the rest, GreaterEqual lets through a fragment at exactly the stored depth,
    // which Greater would reject.
    const bool test_never = kind == K::SkyDome || kind == K::SkyTextured || kind == K::Hud;
    const bool blends = !(kind == K::Opaque || kind == K::LateOpaque);
    const bool pass = kind == K::OpaqueTested || kind == K::LateTested || kind == K::EffectTested;
    const bool fail = kind == K::ColorOnlyLowAlpha || kind == K::EffectLowAlpha;
    const bool effect = is_effect_layer(kind);
    if (desc.depth_stencil) {
        desc.depth_stencil->depth_write = depth_write;
        desc.depth_stencil->compare = test_never ? DepthCompare::Always : DepthCompare::GreaterEqual;
    }
    // A description without a fragment stage has had its depth state set by now and gets no
    // defines.
    if (!desc.fragment) return;
    GsFragment& f = *desc.fragment;
    for (std::optional<GsColourTarget>& t : f.targets)
        if (t) t->blend = blends ? std::optional<BlendState>(kGsAlphaBlend) : std::nullopt;
    // Defines are appended without looking for earlier ones, so applying a layer twice to one
    // description leaves two sets.
    if (effect) f.defines.push_back(kind == K::AdditiveNoZ ? "DISPLAY_BLEND_ADD" : "DISPLAY_BLEND_MIX");
    if (pass) f.defines.push_back("GS_ATEST_PASS");
    if (fail) f.defines.push_back("GS_ATEST_FAIL");
    // OpaqueTested with reference 96 yields GS_ATEST_PASS and GS_AREF=96; BlendNoZ yields
    // GS_AREF=0 whatever reference is passed.
    f.defines.push_back(fmt::format("GS_AREF={}", pass || fail ? aref : 0));
    // Must come after the general blend loop, whose choice it replaces. Additive and mixed effect
    // layers end with the same blend state and differ in their define.
    if (effect)
        for (std::optional<GsColourTarget>& t : f.targets)
            if (t) {
                t->format = TargetFormat::Rgba8Unorm;
                t->blend = kGsPremultipliedBlend;
            }
}

void apply_gs_blend(DrawLayer layer, Material& p) {
    GsPipelineDesc desc;
    // A material that does not test depth gets no depth part here, so its depth_write and
    // depth_compare come back unchanged.
    if (p.depth_test) desc.depth_stencil = GsDepthStencil{p.depth_write, p.depth_compare};
    // Every layer sets the target's blend, so what the material held does not count.
    desc.fragment = GsFragment{std::move(p.defines), {GsColourTarget{TargetFormat::Rgba8UnormSrgb, std::nullopt}}};
    apply_gs_blend(layer.kind, layer.aref, desc);
    if (desc.depth_stencil) {
        p.depth_write = desc.depth_stencil->depth_write;
        p.depth_compare = desc.depth_stencil->compare;
    }
    // The defines were moved out of the material above, so they have to be moved back, now with
    // the layer's own at the end.
    p.defines = std::move(desc.fragment->defines);
    p.target_blend = at(desc.fragment->targets, 0)->blend;
    // Clears a blend mode the material may have had before; layers that do blend leave that field
    // alone.
    if (!p.target_blend) p.blend = BlendMode::Opaque;
}

void apply_world_layer(DrawLayer layer, Material& m) {
    m.double_sided = true;
    apply_gs_blend(layer, m);
    // The target's alpha keeps dst.a × (1 − src.a); the colour keeps what the layer chose.
    BlendState blend = m.target_blend.value_or(BlendState{});
    // Needs to follow apply_gs_blend, which would overwrite it. A target alpha of 0.8 under a
    // source alpha of 0.25 becomes 0.6. Even Opaque leaves with a target blend set, because its
    // alpha needs this rule too.
    blend.alpha = {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
    m.target_blend = blend;
    switch (layer.kind) {
        case DrawLayer::Kind::Opaque: m.alpha_mode = AlphaMode::Opaque; break;
        case DrawLayer::Kind::OpaqueTested:
            m.alpha_mode = AlphaMode::Mask;
            m.alpha_cutoff = 0.5f;
            break;
        default: m.alpha_mode = AlphaMode::Blend; break;
    }
}

bool gs_alpha_from_value(const std::optional<std::string>& value) {
    // A missing or undecodable value leaves the split on; " 0 " turns it off, while "00" does not.
    if (!value || !valid_utf8(*value)) return true;
    return trim_ws(*value) != "0";
}

bool gs_alpha_enabled() {
    // The static is initialised once, so changing the switch later in the process has no effect.
    static const bool on = gs_alpha_from_value(switch_raw("QZ_GS_ALPHA"));
    return on;
}

std::vector<DrawLayer> gs_alpha_split_with(bool split_on, uint8_t aref, uint8_t texel_min, uint8_t texel_max,
                                           uint8_t vertex_min, uint8_t vertex_max) {
    if (texel_min == 128 && texel_max == 128 && vertex_min == 128 && vertex_max == 128) return {DrawLayer::opaque()};
    if (!split_on) return {DrawLayer::blend_no_z()};
    // The shift by 7 divides by 128, the scale's 1.0. With reference 96, texels 0 to 128 and
    // vertices all 128, lowest is 0 and highest 128, so both layers are made; with texels from
    // 100, lowest is 100 and the passing layer is enough.
    const unsigned lowest = (unsigned(texel_min) * vertex_min) >> 7, highest = (unsigned(texel_max) * vertex_max) >> 7;
    std::vector<DrawLayer> out;
    if (highest >= aref) out.push_back(DrawLayer::opaque_tested(aref));
    // Comes second so that the passing fragments have written their depth before the failing ones
    // are tested against it.
    if (lowest < aref) out.push_back(DrawLayer::color_only_low_alpha(aref));
    return out;
}

std::vector<DrawLayer> gs_alpha_split(uint8_t aref, uint8_t texel_min, uint8_t texel_max, uint8_t vertex_min,
                                      uint8_t vertex_max) {
    // Repeats the test of gs_alpha_split_with so that a fully opaque draw is settled without
    // consulting the switch.
    if (texel_min == 128 && texel_max == 128 && vertex_min == 128 && vertex_max == 128) return {DrawLayer::opaque()};
    return gs_alpha_split_with(gs_alpha_enabled(), aref, texel_min, texel_max, vertex_min, vertex_max);
}

bool write_storage_buffer_if_changed(StorageBuffers& buffers, Handle<StorageBuffer> h, std::span<const uint8_t> bytes) {
    const StorageBuffer* now = buffers.get(h);
    // A handle without a buffer gives false, the same answer as unchanged bytes.
    if (!now) return false;
    if (now->bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), now->bytes.begin())) return false;
    // The comparison above goes through get, since asking for get_mut is what marks the buffer as
    // modified.
    buffers.get_mut(h)->bytes.assign(bytes.begin(), bytes.end());
    return true;
}

AlphaRange AlphaRange::of(std::span<const uint8_t> alphas) {
    if (alphas.empty()) return {};
    const auto [lo, hi] = std::minmax_element(alphas.begin(), alphas.end());
    return {*lo, *hi};
}

// A default range already holds 128, so widening it by 0 to 64 gives 0 to 128, not 0 to 64. Start
// from a real range to get a tight one.
void AlphaRange::widen(const AlphaRange& o) {
    min = std::min(min, o.min);
    max = std::max(max, o.max);
}

std::string AlphaRange::debug() const { return fmt::format("AlphaRange {{ min: {}, max: {} }}", min, max); }

WorldTexels world_texels(std::span<const formats::RgbaPicture> levels) {
    WorldTexels out;
    std::vector<uint8_t> alphas;
    for (const formats::RgbaPicture& level : levels) {
        // Marks where this level's texels begin, so the loop below converts just those; an alpha
        // converted twice would be halved twice.
        const size_t at = out.rgba.size();
        out.rgba.insert(out.rgba.end(), level.rgba.begin(), level.rgba.end());
        for (size_t i = at + 3; i < out.rgba.size(); i += 4) {
            out.rgba[i] = console_alpha(out.rgba[i]);
            alphas.push_back(out.rgba[i]);
        }
    }
    out.alpha = AlphaRange::of(alphas);
    return out;
}

WorldImage world_image_from_mips(std::span<const formats::RgbaPicture> levels, const platform::Sampler& sampler) {
    WorldTexels texels = world_texels(levels);
    WorldImage out;
    // With no levels the image keeps its default size and gets a mip count of 0;
    // level_texture_image never passes an empty chain.
    if (!levels.empty()) {
        out.image.width = levels.front().width;
        out.image.height = levels.front().height;
    }
    out.image.mip_levels = static_cast<uint32_t>(levels.size());
    out.image.pixels = std::move(texels.rgba);
    out.image.sampler = sampler;
    out.texels = texels.alpha;
    return out;
}

// Positions, info and indices are taken from the caller, whose vectors should not be read
// afterwards; the uvs are copied because their element type differs.
platform::Mesh world_group_mesh(std::vector<platform::Vec3>&& positions, const std::vector<std::array<float, 2>>& uvs,
                                std::vector<uint32_t>&& info, std::vector<uint32_t>&& indices, std::string info_name,
                                uint32_t info_id) {
    platform::Mesh mesh;
    mesh.positions = std::move(positions);
    mesh.uvs.reserve(uvs.size());
    for (const auto& uv : uvs) mesh.uvs.push_back({uv[0], uv[1]});
    mesh.attributes.push_back({2, std::move(info_name), info_id, platform::VertexFormat::U32, 1, std::move(info)});
    mesh.indices = std::move(indices);
    return mesh;
}

platform::Sampler world_sampler(bool clamp_s, bool clamp_t) {
    platform::Sampler s;
    s.address_u = clamp_s ? platform::AddressMode::ClampToEdge : platform::AddressMode::Repeat;
    s.address_v = clamp_t ? platform::AddressMode::ClampToEdge : platform::AddressMode::Repeat;
    s.address_w = platform::AddressMode::ClampToEdge;
    s.anisotropy_clamp = 16;
    return s;
}

// The two string views are stored, not copied, so their text must outlive the fallback.
ImageFallback ImageFallback::add(platform::Images& images, std::array<uint8_t, 4> rgba, std::string_view log_area,
                                 std::string_view colour) {
    platform::Image img;
    img.pixels.assign(rgba.begin(), rgba.end());
    return {images.add(std::move(img)), log_area, colour};
}

LevelImage level_texture_image(const std::map<uint64_t, std::vector<formats::RgbaPicture>>& textures,
                               uint64_t index, const platform::Sampler& sampler, platform::Images& images,
                               const ImageFallback& fallback, std::string_view what) {
    const auto it = textures.find(index);
    // An empty chain counts as missing, which also keeps the size minus one below from wrapping
    // around.
    if (it == textures.end() || it->second.empty()) {
        log_warn(fallback.log_area, "{} {} has no decoded texture; drawing {}", what, index, fallback.colour);
        return {fallback.image, {}, 0};
    }
    WorldImage img = world_image_from_mips(it->second, sampler);
    // Each successful call adds a new image, so callers must keep the result to share it. A chain
    // of five levels has 4 as its highest mip.
    return {images.add(std::move(img.image)), img.texels, static_cast<uint32_t>(it->second.size() - 1)};
}

}  // namespace qz::engine
