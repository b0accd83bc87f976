/*
 * Turns a moby class's meshes into render entities, one for each mesh entry and draw layer, and
 * builds the images, materials and buffers they draw with. The alpha range of an image and that of
 * the vertices go into the alpha split, which yields the layers; the layer then picks the
 * material, its pipeline state and whether the entity carries DisplayEffect. MobyRenderCache is
 * the state the spawners share: it must hold the fog and buffer handles before the first spawn,
 * because cached materials copy them when they are made. Textured materials are shared through its
 * key map, while each metal entity gets a material of its own. The slot given to an entity as its
 * mesh tag is also the record index used for writes into the LOD buffer.
 */
#include "qz-engine/src/moby_render/moby_material.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/log.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"

namespace qz::engine {

using platform::Entity;
using platform::Handle;
using platform::StorageBuffer;
using Kind = DrawLayer::Kind;

namespace {

constexpr std::string_view kLogArea = "moby_render";

// The block is four 32-bit words, of which the first two are filled and the rest stay zero. Slot 5
// with the flag set gives 5, 1, 0, 0. An empty slot is written as kMobyNoSlot, so that value
// cannot serve as a real slot.
std::vector<uint8_t> material_block(std::optional<uint32_t> slot, bool class_flag) {
    std::vector<uint8_t> block(16, 0);
    const uint32_t words[2] = {slot.value_or(kMobyNoSlot), class_flag ? 1u : 0u};
    std::memcpy(block.data(), words, sizeof words);
    return block;
}

// The alpha range is taken from the finished image and not from `rgba`, because make_moby_image
// rescales the alphas. An opaque source texel of 255 counts as 128 here, the scale the layer split
// works in.
MobyImage add_image(platform::Images& images, uint32_t w, uint32_t h, std::span<const uint8_t> rgba, bool filtered) {
    platform::Image image = make_moby_image(w, h, rgba, filtered);
    std::vector<uint8_t> alphas;
    alphas.reserve(image.pixels.size() / 4);
    for (size_t i = 3; i < image.pixels.size(); i += 4) alphas.push_back(image.pixels[i]);
    return {images.add(std::move(image)), AlphaRange::of(alphas)};
}

// Only list 1 is searched, and the first match with a non-empty picture wins, so an entry of zero
// width or height counts as not decoded. The pointer leads into the caller's span and lives no
// longer than it.
const formats::RgbaPicture* decoded_moby_texture(std::span<const formats::LevelTexture> textures, int64_t id) {
    for (const formats::LevelTexture& t : textures)
        if (t.list == 1 && int64_t{t.index} == id && t.image.width > 0 && t.image.height > 0) return &t.image;
    return nullptr;
}

// Expects Opaque or OpaqueTested, which its caller checks first; anything other than Opaque comes
// out as LateTested.
DrawLayer late_of(DrawLayer l) {
    return l.kind == Kind::Opaque ? DrawLayer{Kind::LateOpaque, 0} : DrawLayer{Kind::LateTested, l.aref};
}

}  // namespace

// The slot travels as the mesh tag and not in the mesh, so entities of several mobys can share one
// mesh handle. The caller must still insert a material.
Entity spawn_moby_entity(platform::Commands& commands, Handle<platform::Mesh> mesh, const platform::Transform& transform,
                         uint32_t slot, bool hidden, std::string name) {
    const Entity e = commands.spawn();
    commands.insert(e, platform::Mesh3d{mesh});
    commands.insert(e, transform);
    commands.insert(e, platform::MeshTag{slot});
    commands.insert(e, platform::NoFrustumCulling{});
    commands.insert(e, hidden ? platform::Visibility::Hidden : platform::Visibility::Inherited);
    commands.insert(e, platform::Name{std::move(name)});
    return e;
}

// The key is the slot code and not the map it selects, so two codes that both mean map B hold an
// image each. The returned reference points into a std::map and stays valid when other codes are
// added later.
const MobyImage& cached_env_map_image(MobyRenderCache& cache, const MobyLevelData& data, int32_t slot_code,
                                      platform::Images& images) {
    auto [it, absent] = cache.env_images.try_emplace(slot_code);
    if (absent) it->second = moby_env_map_image(data, slot_code, images);
    return it->second;
}

namespace {

// Both moby materials: the image at texture 0, the fog and the buffers from
// storage binding 2 on, the material's own words, the attributes a mesh
// must carry and the layer's pipeline state.
platform::Material moby_material(std::string shader, platform::ImageHandle image, Handle<StorageBuffer> fog,
                                 std::span<const Handle<StorageBuffer>> buffers, std::optional<uint32_t> slot,
                                 bool class_flag, std::vector<uint32_t> required, DrawLayer layer) {
    platform::Material m;
    m.shader = std::move(shader);
    m.textures = {{0, image}};
    m.storage_buffers = {{kMobyFogBinding, fog}};
    // Buffer k lands at binding 3 + k. The textured material's five buffers take 3 to 7 and the
    // metal material's four take 3 to 6, so the LOD records sit at 7 for one and at 6 for the
    // other. The shaders must agree with this order.
    for (uint32_t k = 0; k < buffers.size(); ++k) m.storage_buffers.push_back({kMobyFogBinding + 1 + k, buffers[k]});
    m.uniform_blocks = {{kMobyMaterialBlock, material_block(slot, class_flag)}};
    m.required_attributes = std::move(required);
    apply_moby_layer(layer, m);
    return m;
}

}  // namespace

// Textured surfaces need texture coordinates and vertex ids besides the skin data. The class flag
// word is always 0 here, since MobyMaterial has no such field.
platform::Material MobyMaterial::as_material() const {
    return moby_material("moby", texture, fog, buffers, slot, false, {platform::kUvAttribute, kMobySkinAttribute, kMobyVidAttribute},
                         layer);
}

// Asks for the skin attribute only, so a metal mesh need not carry texture coordinates.
platform::Material MobyMetalMaterial::as_material() const {
    return moby_material("moby_metal", env_map, fog, buffers, slot, class_flag, {kMobySkinAttribute}, layer);
}

// The alpha mode is set after apply_gs_blend, so the switch decides the phase whatever the blend
// setup did. A new layer kind lands in the blended phase unless it is given a case here.
void apply_moby_layer(DrawLayer layer, platform::Material& m) {
    m.double_sided = true;
    apply_gs_blend(layer, m);
    switch (layer.kind) {
        case Kind::Opaque:
        case Kind::EffectOpaque: m.alpha_mode = platform::AlphaMode::Opaque; break;
        case Kind::OpaqueTested:
        case Kind::EffectTested: m.alpha_mode = platform::AlphaMode::Mask; break;
        default: m.alpha_mode = platform::AlphaMode::Blend; break;
    }
}

// Applying it twice changes nothing more, because the effect kinds fall through to the default.
// BlendNoZ and AdditiveNoZ pass unchanged too, which is why moby_blend_layers handles BlendNoZ
// itself.
DrawLayer moby_effect_layer(DrawLayer l) {
    switch (l.kind) {
        case Kind::Opaque:
        case Kind::LateOpaque: return {Kind::EffectOpaque, 0};
        case Kind::OpaqueTested:
        case Kind::LateTested: return {Kind::EffectTested, l.aref};
        case Kind::ColorOnlyLowAlpha: return {Kind::EffectLowAlpha, l.aref};
        default: return l;
    }
}

// AdditiveNoZ counts as well, so mobys drawn with the Additive blend carry DisplayEffect even when
// the cache is not an effect cache. BlendNoZ does not count.
bool moby_display_effect_layer(DrawLayer l) {
    switch (l.kind) {
        case Kind::AdditiveNoZ:
        case Kind::EffectMix:
        case Kind::EffectLowAlpha:
        case Kind::EffectOpaque:
        case Kind::EffectTested: return true;
        default: return false;
    }
}

// The split compares alphas with a reference of 96 for Plain and Translucent and of 8 for Fading.
// Plain uses the vertex range as it is; the other two split cases open it down to 0, since the
// moby may be drawn at any lower strength.
std::vector<DrawLayer> moby_blend_layers(bool split_on, MobyBlend blend, AlphaRange t, AlphaRange v) {
    switch (blend) {
        case MobyBlend::Plain: return gs_alpha_split_with(split_on, 96, t.min, t.max, v.min, v.max);
        case MobyBlend::Translucent: {
            // Scales the top just below its full value: 128 becomes 127 and 255 becomes 253. A
            // vertex alpha of 128 therefore no longer reaches the split as 128.
            const auto top = static_cast<uint8_t>(unsigned{v.max} * 127 / 128);
            std::vector<DrawLayer> out = gs_alpha_split_with(split_on, 96, t.min, t.max, 0, top);
            // BlendNoZ needs its own branch because moby_effect_layer would return it unchanged.
            // The other layers get their effect counterpart and keep their reference where that
            // kind has one.
            for (DrawLayer& l : out)
                if (l.kind == Kind::BlendNoZ) l = {Kind::EffectMix, 0};
                else l = moby_effect_layer(l);
            return out;
        }
        case MobyBlend::Fading: {
            const auto top = static_cast<uint8_t>(unsigned{v.max} * 127 / 128);
            return gs_alpha_split_with(split_on, 8, t.min, t.max, 0, top);
        }
        // Additive ignores both alpha ranges and the split switch, and gives a single layer.
        case MobyBlend::Additive: return {DrawLayer{Kind::AdditiveNoZ, 0}};
    }
    // A blend value that no case names yields no layers, and moby_material_for then spawns nothing
    // for the entry.
    return {};
}

// Plain Opaque layers stay in the opaque phase; only the tested ones move to the late, blended
// phase. An effect cache converts the result afterwards, and there LateTested ends up as
// EffectTested just as OpaqueTested would.
std::vector<DrawLayer> moby_metal_layers(bool split_on, AlphaRange env) {
    std::vector<DrawLayer> out = gs_alpha_split_with(split_on, 96, env.min, env.max, 0, 128);
    for (DrawLayer& l : out)
        if (l.kind == Kind::OpaqueTested) l = {Kind::LateTested, l.aref};
    return out;
}

// The pixels are copied, so `rgba` may go away afterwards. Alpha is every fourth byte starting at
// byte 3, and console_alpha must run exactly once on it: a second pass would turn an opaque 128
// into 64.
platform::Image make_moby_image(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, bool filtered) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(rgba.begin(), rgba.end());
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = console_alpha(image.pixels[i]);
    platform::Sampler s;
    s.address_u = s.address_v = platform::AddressMode::Repeat;
    s.address_w = platform::AddressMode::ClampToEdge;
    s.mag_filter = s.min_filter = filtered ? platform::ImageFilter::Linear : platform::ImageFilter::Nearest;
    s.mip_filter = platform::ImageFilter::Nearest;
    image.filter = s.mag_filter;
    image.sampler = s;
    return image;
}

// Clears the reference of layers that do not test alpha, so that two such layers differing only in
// a leftover reference compare equal and share one material. For tested layers a different
// reference means a different material.
MobyMaterialKey::MobyMaterialKey(uint64_t texture_, DrawLayer layer_, std::optional<uint32_t> slot_)
    : texture(texture_), layer(layer_), slot(slot_) {
    if (!layer.tested()) layer.aref = 0;
}

// The metal array skips the colour sets at b[3], so the LOD buffer is metal_buffers[3] but
// moby_buffers[4]. Code that indexes these arrays depends on those positions.
MobyRenderCache MobyRenderCache::over(Handle<StorageBuffer> fog, const std::array<Handle<StorageBuffer>, 5>& b) {
    MobyRenderCache c;
    c.fog = fog;
    c.moby_buffers = b;
    c.metal_buffers = {b[0], b[1], b[2], b[4]};
    return c;
}

// The image is not part of the key, so a texture id must come with the same image on each call; on
// a hit the passed image is ignored. The callers here meet this by taking the image from
// moby_texture_image with the same cache.
Handle<MobyMaterial> cached_moby_material(MobyRenderCache& cache, uint64_t texture, DrawLayer layer,
                                          std::optional<uint32_t> slot, platform::ImageHandle image,
                                          MobyMaterials& materials) {
    auto [it, miss] = cache.materials.try_emplace(MobyMaterialKey{texture, layer, slot});
    if (miss) it->second = materials.add(MobyMaterial{image, cache.fog, cache.moby_buffers, layer, slot});
    return it->second;
}

const MobyImage& moby_texture_image(MobyRenderCache& cache, int64_t texture,
                                    std::span<const formats::LevelTexture> textures, platform::Images& images) {
    // The entry is created before the image is chosen, so a missing texture is warned about once
    // per cache and its magenta texel is reused. Once an id is cached, a different `textures` list
    // has no effect on it.
    auto [it, miss] = cache.texture_images.try_emplace(texture);
    if (!miss) return it->second;
    if (texture == -1) {
        const uint8_t grey[4] = {128, 128, 128, 255};
        it->second = add_image(images, 1, 1, grey, false);
    } else if (const formats::RgbaPicture* p = decoded_moby_texture(textures, texture)) {
        it->second = add_image(images, p->width, p->height, p->rgba, true);
    } else {
        log_warn(kLogArea, "moby texture {} has no decoded texture; drawing magenta", texture);
        const uint8_t magenta[4] = {255, 0, 255, 255};
        it->second = add_image(images, 1, 1, magenta, true);
    }
    return it->second;
}

// Adds a new image on each call, the magenta one included. Spawners go through
// cached_env_map_image to avoid a copy per moby.
MobyImage moby_env_map_image(const MobyLevelData& data, int32_t slot_code, platform::Images& images) {
    const std::optional<formats::RgbaPicture>& map = data.env_maps[moby_env_map_index(slot_code)];
    if (!map || map->width == 0 || map->height == 0) {
        log_warn(kLogArea, "moby metal texture {}: no env map decoded; drawing magenta", slot_code);
        const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};
        return add_image(images, 1, 1, magenta, false);
    }
    return add_image(images, map->width, map->height, map->rgba, false);
}

// Each entry's texture and vertex alpha ranges give its layers, and each layer gives one entity.
// An effect cache ties materials to the slot; otherwise they carry no slot and are shared by all
// mobys that use the same texture and layer.
std::vector<Entity> moby_material_for(MobyRenderCache& cache, MobySpawnAssets& a,
                                      std::span<const MobyMeshEntry> entries, const MobySpawnCall& call) {
    std::vector<Entity> out;
    const bool split = gs_alpha_enabled();
    // Notes each pair once by searching the list, which keeps the order of first use. Materials
    // found in the cache go through it as well, so repeated spawns add nothing.
    auto record = [&](platform::ImageHandle image, Handle<MobyMaterial> m) {
        const std::pair<platform::ImageHandle, Handle<MobyMaterial>> pair{image, m};
        if (std::find(cache.image_materials.begin(), cache.image_materials.end(), pair) == cache.image_materials.end())
            cache.image_materials.push_back(pair);
    };
    for (const MobyMeshEntry& entry : entries) {
        const MobyImage tex = moby_texture_image(cache, entry.texture, a.textures, a.images);
        // Texture -1 wraps to the largest 64-bit value, which keeps the grey texel's key apart
        // from those of non-negative ids.
        const uint64_t key = static_cast<uint64_t>(entry.texture);
        for (DrawLayer layer :
             moby_blend_layers(split, call.blend, tex.alpha, AlphaRange{entry.alpha_min, entry.alpha_max})) {
            Handle<MobyMaterial> material;
            std::string name;
            std::optional<CasterTwin> twin;
            if (cache.effect) {
                // The layer is converted before the material lookup, so key, pipeline state and
                // name agree on the effect kind. With the slot in the key, two mobys of one class
                // get separate materials.
                layer = moby_effect_layer(layer);
                material = cached_moby_material(cache, key, layer, call.slot, tex.image, a.materials);
                name = fmt::format("{} tex {} {} order {}", call.prefix, entry.texture, layer.debug(), call.slot);
                record(tex.image, material);
            } else {
                // Runs before the class flag test and cannot trigger it, since that test accepts
                // only Opaque and OpaqueTested.
                if (layer.kind == Kind::ColorOnlyLowAlpha && entry.second_kind) layer = {Kind::EffectLowAlpha, layer.aref};
                // A flagged opaque entry gets two materials that differ only in their layer: the
                // primary draws in the opaque or mask phase, the twin in the late, blended one.
                // The entity starts with the one use_twin selects and keeps both handles in
                // CasterTwin, so it can change over without a cache lookup.
                if (entry.class_flag && (layer.kind == Kind::Opaque || layer.kind == Kind::OpaqueTested)) {
                    const DrawLayer late = late_of(layer);
                    const Handle<MobyMaterial> primary =
                        cached_moby_material(cache, key, layer, std::nullopt, tex.image, a.materials);
                    const Handle<MobyMaterial> second =
                        cached_moby_material(cache, key, late, std::nullopt, tex.image, a.materials);
                    record(tex.image, primary);
                    record(tex.image, second);
                    twin = CasterTwin{primary, second};
                    material = call.use_twin ? second : primary;
                    // From here on the layer is the late one even if the primary was selected, so
                    // the entity's name shows the late kind.
                    layer = late;
                } else {
                    material = cached_moby_material(cache, key, layer, std::nullopt, tex.image, a.materials);
                    record(tex.image, material);
                }
                name = fmt::format("{} tex {} {}", call.prefix, entry.texture, layer.debug());
            }
            const Entity e = spawn_moby_entity(a.commands, entry.mesh, call.transform, call.slot, call.hidden, std::move(name));
            a.commands.insert(e, platform::MeshMaterial3d<MobyMaterial>{material});
            if (twin) a.commands.insert(e, *twin);
            if (moby_display_effect_layer(layer)) a.commands.insert(e, DisplayEffect{0});
            out.push_back(e);
        }
    }
    return out;
}

// Builds the class's metal mesh on first use and spawns one entity per part and layer. The mesh
// cache is keyed by class id alone, so an id must stand for the same class data for the cache's
// whole life.
std::vector<Entity> spawn_moby_metal_parts(MobyRenderCache& cache, MobySpawnAssets& a, const MobyLevelData& data,
                                           const formats::LevelMobyClass& cls, uint32_t slot,
                                           const platform::Transform& transform, const std::string& prefix,
                                           const std::optional<ExtraMetal>& extra) {
    const uint32_t class_id = static_cast<uint32_t>(cls.class_id);
    auto [parts_it, miss] = cache.metal_parts.try_emplace(class_id);
    if (miss) parts_it->second = build_moby_metal_mesh(moby_class_mesh_info(cls), cls.cls.metal_packets, a.meshes);
    const std::vector<MobyMetalMeshEntry> parts = parts_it->second.entries;
    auto env_image = [&](int32_t code) -> const MobyImage& { return cached_env_map_image(cache, data, code, a.images); };
    std::vector<Entity> out;
    const bool split = gs_alpha_enabled();
    for (const MobyMetalMeshEntry& part : parts) {
        const MobyImage base = env_image(part.slot_code);
        AlphaRange range = base.alpha;
        MobyAlternateEnvSet* alternate = nullptr;
        // A reflecting part can be drawn with its own env map or with map C, so its layers are
        // split over both alpha ranges together. If the base covers 128 to 128 and C covers 0 to
        // 128, the split sees 0 to 128 and its layers suit either image.
        if (part.reflection) {
            const MobyImage c = env_image(-4);
            range.widen(c.alpha);
            auto [it, fresh] = cache.alternate_sets.try_emplace({slot, class_id});
            // Only the first reflecting part of a (slot, class) sets the two images; later parts
            // and layers just add their entities. The pointer kept below stays valid because
            // std::map does not move its elements.
            if (fresh) {
                it->second.base = base.image;
                it->second.alternate = c.image;
            }
            alternate = &it->second;
        }
        for (DrawLayer layer : moby_metal_layers(split, range)) {
            if (cache.effect) layer = moby_effect_layer(layer);
            // Made per entity and not taken from a cache, so one entity's env map can be replaced
            // without touching another's. The slot is filled in only for effect caches.
            MobyMetalMaterial m{base.image, cache.fog, cache.metal_buffers, layer, part.class_flag,
                                cache.effect ? std::optional<uint32_t>(slot) : std::nullopt};
            const Entity e = spawn_moby_entity(
                a.commands, part.mesh, transform, slot, false,
                fmt::format("{} class {} metal {} {}", prefix, class_id, part.slot_code, layer.debug()));
            if (extra) a.commands.insert(e, *extra);
            if (moby_display_effect_layer(layer)) a.commands.insert(e, DisplayEffect{0});
            if (alternate) alternate->entities.push_back({e, layer});
            add_metal_material(a.commands, std::move(m), e);
            out.push_back(e);
        }
    }
    return out;
}

// The comparison is with one exact value, so a switch that is on by default stays on for "no" or
// "false", and the tint stays off for "yes".
bool moby_lod_enabled() { return !env_counts_as("QZ_MOBY_LOD", "0"); }
bool moby_lod_tint_enabled() { return env_counts_as("QZ_MOBY_LOD_TINT", "1"); }
bool moby_metal_enabled() { return !env_counts_as("QZ_MOBY_METAL", "0"); }
bool moby_anim_enabled() { return !env_counts_as("QZ_ANIM", "0"); }

bool moby_glow_enabled() {
    static const bool on = !env_counts_as("QZ_MOBY_GLOW", "0");
    return on;
}

// The packet mesh is built once per class id, while entities are made on each call. Textured
// entities come first, then metal if enabled, then the glow word for this slot.
MobySpawned spawn_moby_meshes(MobyRenderCache& cache, MobySpawnAssets& a, const MobyLevelData& data,
                              const formats::LevelMobyClass& cls, uint32_t slot, const platform::Transform& transform,
                              const std::string& prefix) {
    const uint32_t class_id = static_cast<uint32_t>(cls.class_id);
    auto [it, miss] = cache.class_meshes.try_emplace(class_id);
    // The packet count is capped before it is narrowed to a byte: 300 packets pass 255, where a
    // bare cast would wrap to 44.
    if (miss)
        it->second = build_moby_packet_mesh(moby_class_mesh_info(cls), cls.cls.packets0, false,
                                            static_cast<uint8_t>(std::min<size_t>(cls.cls.packets0.size(), 255)),
                                            a.meshes);
    const std::string named = fmt::format("{} class {}", prefix, class_id);
    MobySpawned out;
    out.textured = moby_material_for(cache, a, it->second.entries,
                                     MobySpawnCall{MobyBlend::Plain, true, transform, slot, false, named});
    // Metal drawn from the slot's records outside the per-slot LOD pass: its
    // strength and vectors come from update_extra_metal_lod.
    if (moby_metal_enabled())
        out.metal = spawn_moby_metal_parts(
            cache, a, data, cls, slot, transform, prefix,
            ExtraMetal{cache.metal_buffers[0], cache.metal_buffers[3], moby_class::bounding_sphere(cls), slot, false});
    const uint32_t glow = moby_class::glow_word(cls);
    // The low 24 bits of the glow word are kept and bit 24 is set, so 0x80123456 is written as
    // 0x01123456. The written word is therefore never zero, even if the low bits are. A class
    // without glow leaves the record untouched.
    if (glow != 0 && moby_glow_enabled()) {
        set_moby_glow(a.commands, cache.moby_buffers[4], slot, (glow & 0xFFFFFF) | 0x1000000);
    }
    return out;
}

// The result holds references to the world's stores, so it must not outlive them. All four are
// checked before any is dereferenced.
std::optional<MobySpawnAssets> moby_spawn_assets(platform::World& world,
                                                 std::span<const formats::LevelTexture> textures) {
    platform::Meshes* meshes = world.resource_bypass_change<platform::Meshes>();
    platform::Images* images = world.resource_bypass_change<platform::Images>();
    MobyMaterials* materials = world.resource_bypass_change<MobyMaterials>();
    MobyMetalMaterials* metal = world.resource_bypass_change<MobyMetalMaterials>();
    if (!meshes || !images || !materials || !metal) return std::nullopt;
    return MobySpawnAssets{world.commands(), *meshes, *images, *materials, *metal, textures};
}

std::vector<Entity> spawn_moby_render_entities(MobyRenderCache& cache, MobySpawnAssets& a, const MobyLevelData& data,
                                               const formats::LevelMobyClass& cls, uint32_t slot,
                                               const platform::Transform& transform, const std::string& prefix) {
    MobySpawned s = spawn_moby_meshes(cache, a, data, cls, slot, transform, prefix);
    s.textured.insert(s.textured.end(), s.metal.begin(), s.metal.end());
    // The explicit move is needed because a member of a local is not moved by a plain return;
    // without it the vector would be copied.
    return std::move(s.textured);
}

// Only the mesh is rebuilt; images and materials still come from the cache, so the low model
// shares them with the full one where texture and layer match. No metal parts or glow are handled
// here.
std::vector<Entity> spawn_moby_low_meshes(MobyRenderCache& cache, MobySpawnAssets& a,
                                          const formats::LevelMobyClass& cls, uint32_t slot,
                                          const platform::Transform& transform, const std::string& prefix) {
    if (cls.cls.packets1.empty()) return {};
    const MobyMeshBuild<MobyMeshEntry> low = build_moby_low_mesh(cls, a.meshes);
    return moby_material_for(
        cache, a, low.entries,
        MobySpawnCall{MobyBlend::Plain, true, transform, slot, false, fmt::format("{} class {} low", prefix, cls.class_id)});
}

// Addresses 64-byte records: slot 3 with offset 16 starts at byte 208. False covers both a write
// that could not be done and one that was not needed, so it does not by itself signal an error.
bool write_buffer_bytes(platform::StorageBuffers& buffers, Handle<StorageBuffer> buffer, uint32_t slot, size_t offset,
                        std::span<const uint8_t> bytes) {
    const StorageBuffer* now = buffers.get(buffer);
    if (!now) return false;
    // Widened to 64 bits before the multiplication, since slot 0x04000000 times 64 would wrap to 0
    // in 32 bits.
    const uint64_t at = uint64_t{slot} * 64 + offset;
    // The start is checked first, so the subtraction cannot wrap below zero; adding the length to
    // the start instead could overflow.
    if (at > now->bytes.size() || now->bytes.size() - at < bytes.size()) return false;
    // Equal bytes return before get_mut, because asking for mutable access is what marks the
    // buffer as changed.
    if (std::equal(bytes.begin(), bytes.end(), now->bytes.begin() + static_cast<ptrdiff_t>(at))) return false;
    StorageBuffer* b = buffers.get_mut(buffer);
    std::copy(bytes.begin(), bytes.end(), b->bytes.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

std::vector<uint8_t> moby_normal_table_bytes(const LevelLights* lights) {
    std::vector<uint8_t> normals(2048, 0);
    if (lights)
        for (size_t k = 0; k < 256; ++k)
            for (size_t j = 0; j < 2; ++j) {
                // Copies the raw 32-bit pattern without converting it. Entry k = 3, j = 1 lands at
                // byte 28, and the last one, k = 255, j = 1, ends exactly at 2048.
                const uint32_t bits = qz::at(qz::at(lights->normals.entries, k), j).bits;
                std::memcpy(&qz::at(normals, 8 * k + 4 * j), &bits, 4);
            }
    return normals;
}

MobyGroupRenderState moby_render_state_new(const LevelLights* lights, std::vector<uint8_t> instance_bytes,
                                           std::vector<uint8_t> palette_bytes, platform::StorageBuffers& buffers,
                                           Handle<StorageBuffer> fog) {
    MobyGroupRenderState s;
    std::vector<uint8_t> normals = moby_normal_table_bytes(lights);
    // Must come before instance_bytes is moved away, since the record count is derived from its
    // size: 416 bytes make two records of 208.
    s.lod_bytes = moby_lod_record_defaults(instance_bytes.size() / kMobyInstanceBytes);
    s.instance_bytes = std::move(instance_bytes);
    s.palette_bytes = std::move(palette_bytes);
    // The instance, palette and LOD bytes are copied into their buffers, so the state keeps its
    // own main-memory versions. The normal table is moved in and has no such version.
    s.instance_buffer = buffers.add(StorageBuffer{s.instance_bytes, "moby group instances"});
    s.palette_buffer = buffers.add(StorageBuffer{s.palette_bytes, "moby group palette"});
    s.normal_buffer = buffers.add(StorageBuffer{std::move(normals), "moby group normal table"});
    s.zero_buffer = buffers.add(StorageBuffer{std::vector<uint8_t>(16, 0), "moby group colour sets"});
    s.lod_buffer = buffers.add(StorageBuffer{s.lod_bytes, "moby group LODs"});
    // The order is fixed by MobyRenderCache::over and by the shader bindings. The LOD buffer must
    // be last, because spawn_moby_meshes writes the glow word through moby_buffers[4].
    s.cache = MobyRenderCache::over(fog, {s.instance_buffer, s.palette_buffer, s.normal_buffer, s.zero_buffer,
                                          s.lod_buffer});
    return s;
}

}  // namespace qz::engine
