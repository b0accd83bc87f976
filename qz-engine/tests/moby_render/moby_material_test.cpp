// Moby materials and render entities: the draw layers of each blend class
// and of metal meshes, the class flag's twins, the material keys, the
// images, the buffer writes, a group's render state, and the entities the
// level build spawns per slot on the small synthetic level.
#include "qz-engine/src/moby_render/moby_material.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using Kind = DrawLayer::Kind;
using test_support::ScopedEnv;

// Both sides are compared in their debug form, so a failure prints the layer kinds and references
// by name. The inputs are the split switch, the blend class and the alpha ranges of texture and
// vertices; a split answers with up to two layers, the tested half first and the low-alpha half
// after it.
TEST(MobyMaterial, LayersByBlendClassAndMetal) {
    struct Case {
        const char* what;
        bool split;
        MobyBlend blend;
        // Each range is the lowest and highest alpha, both ends included, on the scale where 128
        // is fully opaque.
        AlphaRange texels, vertices;
        std::vector<DrawLayer> want;
    };
    // The two halves of one split at reference 96: the tested half takes fragments that reach the
    // reference, the low-alpha half takes the rest and writes colour but no depth.
    const DrawLayer tested96{Kind::OpaqueTested, 96}, low96{Kind::ColorOnlyLowAlpha, 96};
    const Case cases[] = {
        {"opaque texture and vertices", true, MobyBlend::Plain, {128, 128}, {128, 128}, {DrawLayer::opaque()}},
        {"texture alpha 0..128, vertices 128", true, MobyBlend::Plain, {0, 128}, {128, 128}, {tested96, low96}},
        {"split off", false, MobyBlend::Plain, {0, 128}, {128, 128}, {DrawLayer::blend_no_z()}},
        // Translucent takes the vertex range (0, 127) and the effect layers.
        {"translucent opaque texture", true, MobyBlend::Translucent, {128, 128}, {128, 128},
         {{Kind::EffectTested, 96}, {Kind::EffectLowAlpha, 96}}},
        {"translucent, split off", false, MobyBlend::Translucent, {128, 128}, {128, 128}, {{Kind::EffectMix, 0}}},
        // Fading: reference 8, no mapping.
        {"fading", true, MobyBlend::Fading, {128, 128}, {128, 128},
         {{Kind::OpaqueTested, 8}, {Kind::ColorOnlyLowAlpha, 8}}},
        {"fading, all below 8", true, MobyBlend::Fading, {0, 8}, {128, 128}, {{Kind::ColorOnlyLowAlpha, 8}}},
        {"additive", true, MobyBlend::Additive, {0, 128}, {0, 128}, {{Kind::AdditiveNoZ, 0}}},
    };
    // The case "all below 8" has a texture whose highest alpha equals the reference, yet expects
    // the low half alone. So the layer choice cannot rest on the texel alpha by itself; the vertex
    // range, as the blend class changes it, takes part too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(debug_layers(moby_blend_layers(c.split, c.blend, c.texels, c.vertices)), debug_layers(c.want));
    }
    // Metal layers take no blend class and no vertex range from the caller; the environment map's
    // alpha range and the split switch decide.
    struct MetalCase {
        AlphaRange env;
        bool split;
        std::vector<DrawLayer> want;
    };
    // The first two cases pin the edge of the test: a map reaching 95 never passes reference 96
    // and gets the low half alone, while a map reaching 96 needs both halves, so an alpha equal to
    // the reference passes. The passing half is LateTested here, where the textured layers use
    // OpaqueTested.
    const MetalCase metal[] = {
        {{0, 95}, true, {low96}},
        {{0, 96}, true, {{Kind::LateTested, 96}, low96}},
        // An opaque map is still split: the vertex range is (0, 128).
        {{128, 128}, true, {{Kind::LateTested, 96}, low96}},
        {{0, 255}, false, {DrawLayer::blend_no_z()}},
    };
    for (const MetalCase& c : metal)
        EXPECT_EQ(debug_layers(moby_metal_layers(c.split, c.env)), debug_layers(c.want)) << c.env.debug();
}

// The four switches over the forms a user may type: only a trimmed "0"
// turns an on-by-default switch off, only a trimmed "1" turns the tint on,
// and a value that is not UTF-8 counts as unset.
TEST(MobyRenderSwitches, FormsOfEachSwitch) {
    // One input serves all four switches. The LOD, metal and animation switches share an
    // expectation because they are on unless told otherwise; the tint has its own because it is
    // off unless told otherwise.
    struct Case {
        std::optional<std::string> value;
        bool on_by_default_reads, tint_reads;
    };
    // The values are compared as text after trimming, not parsed as numbers: "00" does not turn a
    // switch off and "+1" does not turn the tint on, though both would if read as integers.
    const Case cases[] = {
        {std::nullopt, true, false}, {"0", false, false},  {" 0 ", false, false}, {"0\t", false, false},
        {"00", true, false},         {"false", true, false}, {"+1", true, false}, {"-1", true, false},
        {"1", true, true},           {" 1 ", true, true},   {"yes", true, false}, {"", true, false},
        {"\xff", true, false},
    };
    for (const Case& c : cases) {
        // Bytes past ASCII are shown by their value.
        std::string shown = c.value ? "\"" : "unset";
        // The bytes are walked as unsigned char because plain char may be signed: 0xff would then
        // be -1, pass the test for ASCII and go raw into the trace. As written it appears as
        // "<byte 255>".
        for (unsigned char ch : c.value.value_or(""))
            shown += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : "<byte " + std::to_string(ch) + ">";
        if (c.value) shown += "\"";
        SCOPED_TRACE(shown);
        // All four variables hold the same value for one turn of the loop. The expectations change
        // from turn to turn, so the switches must read the environment again after each change; a
        // result kept from the first call would fail here.
        ScopedEnv env{{"QZ_MOBY_LOD", c.value}, {"QZ_MOBY_LOD_TINT", c.value}, {"QZ_MOBY_METAL", c.value},
                      {"QZ_ANIM", c.value}};
        EXPECT_EQ(moby_lod_enabled(), c.on_by_default_reads);
        EXPECT_EQ(moby_metal_enabled(), c.on_by_default_reads);
        EXPECT_EQ(moby_anim_enabled(), c.on_by_default_reads);
        EXPECT_EQ(moby_lod_tint_enabled(), c.tint_reads);
    }
}

// For each layer this checks three things: its counterpart among the effect layers, whether it
// counts as a display effect itself, and the pipeline state that applying it leaves on a material.
TEST(MobyMaterial, EffectLayersAndPipelineState) {
    struct Case {
        DrawLayer in, effect;
        bool display_effect;
        platform::AlphaMode mode;
        bool depth_write;
    };
    // The mapping keeps the alpha reference (LateTested 40 becomes EffectTested 40) and leaves
    // BlendNoZ, AdditiveNoZ and EffectTested as they are. BlendNoZ maps to itself and still is no
    // display effect, so an unchanged layer does not imply one. The late kinds use Blend but still
    // write depth, so the alpha mode alone does not tell whether depth is written.
    const Case cases[] = {
        {DrawLayer::opaque(), {Kind::EffectOpaque, 0}, false, platform::AlphaMode::Opaque, true},
        {{Kind::LateOpaque, 0}, {Kind::EffectOpaque, 0}, false, platform::AlphaMode::Blend, true},
        {{Kind::LateTested, 40}, {Kind::EffectTested, 40}, false, platform::AlphaMode::Blend, true},
        {{Kind::ColorOnlyLowAlpha, 96}, {Kind::EffectLowAlpha, 96}, false, platform::AlphaMode::Blend, false},
        {DrawLayer::blend_no_z(), DrawLayer::blend_no_z(), false, platform::AlphaMode::Blend, false},
        {{Kind::AdditiveNoZ, 0}, {Kind::AdditiveNoZ, 0}, true, platform::AlphaMode::Blend, false},
        {{Kind::EffectTested, 96}, {Kind::EffectTested, 96}, true, platform::AlphaMode::Mask, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.debug());
        EXPECT_EQ(moby_effect_layer(c.in), c.effect);
        EXPECT_EQ(moby_display_effect_layer(c.in), c.display_effect);
        platform::Material m;
        // Cleared first so that the check below proves the call sets it, whatever the material's
        // default is.
        m.double_sided = false;
        apply_moby_layer(c.in, m);
        EXPECT_TRUE(m.double_sided);
        EXPECT_EQ(m.alpha_mode, c.mode);
        EXPECT_EQ(m.depth_write, c.depth_write);
    }
    // The tested kinds test against their own reference.
    platform::Material late;
    // A reference of 40 is used because a value fixed at the usual 96 would then be noticed.
    apply_moby_layer({Kind::LateTested, 40}, late);
    EXPECT_NE(std::find(late.defines.begin(), late.defines.end(), "GS_AREF=40"), late.defines.end());
    EXPECT_NE(std::find(late.defines.begin(), late.defines.end(), "GS_ATEST_PASS"), late.defines.end());
}

// The cache must give one material per distinct texture, layer and slot, and the same handle when
// asked again. Handles are compared rather than contents, since two equal materials under
// different handles would still be a cache failure.
TEST(MobyMaterial, MaterialCacheKeys) {
    platform::StorageBuffers buffers;
    const auto fog = buffers.add({std::vector<uint8_t>(48, 0), "fog"});
    std::array<platform::Handle<platform::StorageBuffer>, 5> five{};
    // Five separate buffers, so that the checks on positions below can tell which one landed
    // where.
    for (auto& h : five) h = buffers.add({std::vector<uint8_t>(16, 0), "b"});
    MobyRenderCache cache = MobyRenderCache::over(fog, five);
    EXPECT_EQ(cache.metal_buffers[3], five[4]);  // the metal materials skip the colour sets
    MobyMaterials materials;
    platform::Images images;
    const platform::ImageHandle img = images.add(platform::Image{});
    // The image is the same in every call, so differences between the returned handles come from
    // the texture key, the layer or the slot.
    auto get = [&](uint64_t tex, DrawLayer l, std::optional<uint32_t> slot) {
        return cached_moby_material(cache, tex, l, slot, img, materials);
    };
    // The reference of a kind that does not test alpha takes no part in the key.
    EXPECT_EQ(get(3, {Kind::EffectOpaque, 5}, std::nullopt), get(3, {Kind::EffectOpaque, 9}, std::nullopt));
    // A kind that does test alpha needs its reference in the key; otherwise the second caller
    // would be given a material testing at the first caller's reference.
    EXPECT_NE(get(3, {Kind::LateTested, 96}, std::nullopt), get(3, {Kind::LateTested, 40}, std::nullopt));
    EXPECT_NE(get(3, DrawLayer::opaque(), std::nullopt), get(4, DrawLayer::opaque(), std::nullopt));
    // An absent slot and slot 7 are different keys even with the same texture and layer.
    EXPECT_NE(get(3, DrawLayer::opaque(), std::nullopt), get(3, DrawLayer::opaque(), 7u));
    EXPECT_EQ(get(3, DrawLayer::opaque(), 7u), get(3, DrawLayer::opaque(), 7u));
    // The six are EffectOpaque, LateTested at 96, LateTested at 40, opaque for texture 3, opaque
    // for texture 4, and opaque for texture 3 with slot 7. The repeated requests add none.
    EXPECT_EQ(materials.size(), 6u);
    const platform::Material m = materials.get(get(3, DrawLayer::opaque(), 7u))->as_material();
    EXPECT_EQ(m.shader, "moby");
    // The fog buffer comes first and the five shared buffers follow, six in all. The size is
    // asserted before the entries are indexed.
    ASSERT_EQ(m.storage_buffers.size(), 6u);
    EXPECT_EQ(m.storage_buffers[0], std::make_pair(kMobyFogBinding, fog));
    EXPECT_EQ(m.storage_buffers[5], std::make_pair(7u, five[4]));
    // Draw extraction skips a mesh that lacks a required attribute, so this list decides which
    // meshes the textured material can draw.
    EXPECT_EQ(m.required_attributes,
              (std::vector<uint32_t>{platform::kUvAttribute, kMobySkinAttribute, kMobyVidAttribute}));
}

// The textured material needs the mesh's texture coordinates, the metal one
// does not: a mesh without them is drawn only by the metal material, and a
// textured material without its vertex ids draws nothing either.
// A mesh of a class with the class flag draws its Opaque and OpaqueTested
// layers as a twin: the layer's material and its late counterpart's, named
// by the late layer, drawn with the twin when the caller asks for it. Every
// other layer, and every layer of a class without the flag, has one material.
TEST(MobyMaterial, TheClassFlagTwinsTheOpaqueLayers) {
    using Twin = std::pair<DrawLayer, DrawLayer>;
    // The name carries the late layer whenever there is a twin, even if the primary is the one
    // drawn; therefore name and drawn layer are expected separately.
    struct Want {
        std::string name;
        DrawLayer drawn;
        std::optional<Twin> twin;
    };
    struct Case {
        const char* what;
        bool class_flag;
        AlphaRange vertices;
        MobyBlend blend;
        bool use_twin;
        std::vector<Want> want;
    };
    const DrawLayer opaque = DrawLayer::opaque(), late{Kind::LateOpaque, 0}, tested{Kind::OpaqueTested, 96},
                    late_tested{Kind::LateTested, 96};
    // An alpha range of exactly 128 gives the opaque layer, while 131 to 139 gives the tested one
    // although every value passes 96. With 0 to 128 the split makes two entities, and the class
    // flag twins the tested one alone, since the low-alpha half has no late counterpart.
    const Case cases[] = {
        {"opaque, primary", true, {128, 128}, MobyBlend::Plain, false, {{"p tex -1 LateOpaque", opaque, Twin{opaque, late}}}},
        {"opaque, the twin", true, {128, 128}, MobyBlend::Plain, true, {{"p tex -1 LateOpaque", late, Twin{opaque, late}}}},
        {"tested", true, {131, 139}, MobyBlend::Plain, false,
         {{"p tex -1 LateTested { aref: 96 }", tested, Twin{tested, late_tested}}}},
        {"split: only the tested half", true, {0, 128}, MobyBlend::Plain, true,
         {{"p tex -1 LateTested { aref: 96 }", late_tested, Twin{tested, late_tested}},
          {"p tex -1 ColorOnlyLowAlpha { aref: 96 }", {Kind::ColorOnlyLowAlpha, 96}, std::nullopt}}},
        {"additive", true, {128, 128}, MobyBlend::Additive, true,
         {{"p tex -1 AdditiveNoZ", {Kind::AdditiveNoZ, 0}, std::nullopt}}},
        {"no class flag", false, {128, 128}, MobyBlend::Plain, true, {{"p tex -1 Opaque", opaque, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unset for the whole case, so a value in the surrounding environment cannot change the
        // expected layers.
        ScopedEnv env{{"QZ_GS_ALPHA", std::nullopt}};
        platform::World w;
        platform::Meshes meshes;
        platform::Images images;
        platform::StorageBuffers buffers;
        MobyMaterials materials;
        MobyMetalMaterials metal;
        std::array<platform::Handle<platform::StorageBuffer>, 5> five{};
        for (auto& h : five) h = buffers.add({std::vector<uint8_t>(16, 0), "b"});
        MobyRenderCache cache = MobyRenderCache::over(buffers.add({std::vector<uint8_t>(48, 0), "fog"}), five);
        // Spawning goes through the world's deferred commands. The texture list is empty because
        // the entry names no texture and the grey texel is used.
        MobySpawnAssets assets{w.commands(), meshes, images, materials, metal, {}};
        MobyMeshEntry entry;
        // An empty mesh is enough, as nothing is drawn here; the layers follow from the alpha
        // range set on the entry below.
        entry.mesh = meshes.add(platform::Mesh{});
        entry.alpha_min = c.vertices.min;
        entry.alpha_max = c.vertices.max;
        entry.class_flag = c.class_flag;
        MobySpawnCall call;
        call.blend = c.blend;
        call.use_twin = c.use_twin;
        call.prefix = "p";
        // One mesh entry can give several entities, one per layer. They come back in layer order,
        // which the expectations rely on.
        const std::vector<platform::Entity> spawned = moby_material_for(cache, assets, std::span(&entry, 1), call);
        // The entities have no components to read until the queued commands are applied, so this
        // must come before the first get.
        w.commands().apply();
        // Asserted rather than expected, because the loop indexes the wanted list by the spawned
        // count.
        ASSERT_EQ(spawned.size(), c.want.size());
        for (size_t i = 0; i < spawned.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& want = c.want[i];
            const platform::Entity e = spawned[i];
            EXPECT_EQ(w.get<platform::Name>(e)->value, want.name);
            const auto layer_of = [&](platform::Handle<MobyMaterial> h) { return materials.get(h)->layer.debug(); };
            // The handle the entity draws with is the one that use_twin picks; the component
            // checked next keeps both handles whichever is drawn.
            EXPECT_EQ(layer_of(w.get<platform::MeshMaterial3d<MobyMaterial>>(e)->handle), want.drawn.debug());
            const CasterTwin* twin = w.get<CasterTwin>(e);
            // Asserted because the lines after it dereference both sides: the component pointer
            // and the wanted pair must be present or absent together.
            ASSERT_EQ(twin != nullptr, want.twin.has_value());
            if (!twin) continue;
            EXPECT_EQ(layer_of(twin->primary), want.twin->first.debug());
            EXPECT_EQ(layer_of(twin->twin), want.twin->second.debug());
        }
    }
}

// Two entities share one mesh, one with the textured material and one with the metal one, and real
// draw extraction decides which survive. This ties each material's list of required attributes to
// its effect.
TEST(MobyMaterial, AMeshWithoutUvsDrawsOnlyAsMetal) {
    struct Case {
        const char* what;
        bool uvs, vid;
        bool textured_drawn, metal_drawn;
    };
    const Case cases[] = {
        {"uvs, skin and vertex ids", true, true, true, true},
        {"no uvs", false, true, false, true},
        {"no vertex ids", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::World w;
        platform::Mesh mesh;
        mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (c.uvs) mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
        // The skin attribute is present in every case, with four words for each of the three
        // vertices, hence 12. The vertex ids take one word each, hence 3.
        mesh.attributes.push_back({kMobySkinLocation, "MobySkin", kMobySkinAttribute, platform::VertexFormat::U32, 4,
                                   std::vector<uint32_t>(12, 0)});
        if (c.vid)
            mesh.attributes.push_back({kMobyVidLocation, "MobyVid", kMobyVidAttribute, platform::VertexFormat::U32, 1,
                                       std::vector<uint32_t>(3, 0)});
        platform::Meshes meshes;
        const auto handle = meshes.add(std::move(mesh));
        platform::Materials materials;
        const auto textured = materials.add(MobyMaterial{}.as_material());
        const auto metal = materials.add(MobyMetalMaterial{}.as_material());
        // Extraction reads the meshes and materials from the world, so they are moved in as
        // resources. The handles have to be taken before this, since the local containers are
        // given away here.
        w.insert_resource(std::move(meshes));
        w.insert_resource(std::move(materials));
        w.insert_resource(platform::Images{});
        const platform::Entity a = w.spawn(), b = w.spawn();
        w.insert(a, platform::MeshDraw{handle, textured});
        w.insert(b, platform::MeshDraw{handle, metal});
        // Fresh caches for each case, so nothing extracted for an earlier mesh can carry over.
        platform::DrawCaches caches;
        std::vector<platform::DrawItem> items;
        platform::extract_draws(w, caches, items);
        auto drawn = [&](platform::Entity e) {
            return std::any_of(items.begin(), items.end(), [&](const platform::DrawItem& i) { return i.entity == e; });
        };
        EXPECT_EQ(drawn(a), c.textured_drawn);
        EXPECT_EQ(drawn(b), c.metal_drawn);
    }
}

TEST(MobyMaterial, ImagesAndPlaceholders) {
    // 255 becomes 128, any other alpha is halved.
    const std::vector<uint8_t> px = {1, 2, 3, 255, 4, 5, 6, 254, 7, 8, 9, 0, 10, 11, 12, 129};
    // The halving rounds down: 254 gives 127 and 129 gives 64. 255 is treated apart because
    // halving it would give 127, just short of fully opaque. The last argument picks linear or
    // nearest filtering.
    const platform::Image image = make_moby_image(2, 2, px, true);
    EXPECT_EQ((std::array{image.pixels[3], image.pixels[7], image.pixels[11], image.pixels[15]}),
              (std::array<uint8_t, 4>{128, 127, 0, 64}));
    // Colour channels pass through unchanged; the conversion touches alpha alone.
    EXPECT_EQ(image.pixels[0], 1);
    ASSERT_TRUE(image.sampler);
    EXPECT_EQ(image.sampler->address_u, platform::AddressMode::Repeat);
    EXPECT_EQ(image.sampler->address_w, platform::AddressMode::ClampToEdge);
    EXPECT_EQ(image.sampler->min_filter, platform::ImageFilter::Linear);
    EXPECT_EQ(make_moby_image(2, 2, px, false).sampler->mag_filter, platform::ImageFilter::Nearest);

    platform::Images images;
    MobyRenderCache cache;
    formats::LevelTexture t;
    t.list = 1;
    t.index = 5;
    // Two pixels, one row, with alphas 0 and 255, so that the range found below shows both ends
    // after conversion.
    t.image = {{9, 9, 9, 0, 9, 9, 9, 255}, 2, 1};
    const std::vector<formats::LevelTexture> textures = {t};
    // Texture -1 means untextured and gives a single grey texel at alpha 128.
    const MobyImage grey = moby_texture_image(cache, -1, textures, images);
    EXPECT_EQ(images.get(grey.image)->pixels, (std::vector<uint8_t>{128, 128, 128, 128}));
    EXPECT_EQ(grey.alpha, (AlphaRange{128, 128}));
    // The range is measured after the alpha conversion: the source's 0 and 255 become 0 and 128.
    const MobyImage found = moby_texture_image(cache, 5, textures, images);
    EXPECT_EQ(found.alpha, (AlphaRange{0, 128}));
    // An index that the level's textures lack gives one magenta texel instead of failing, and its
    // alpha of 128 keeps it opaque.
    const MobyImage missing = moby_texture_image(cache, 6, textures, images);
    EXPECT_EQ(images.get(missing.image)->pixels, (std::vector<uint8_t>{255, 0, 255, 128}));
    EXPECT_EQ(moby_texture_image(cache, 5, textures, images).image, found.image);  // made once
    // The entries are -1, 5 and 6: the two placeholders are cached like a real texture, and the
    // repeated request for 5 added nothing.
    EXPECT_EQ(cache.texture_images.size(), 3u);

    MobyLevelData data;
    // Filling one of the maps, with alpha 0, makes it recognisable by its range, as the magenta
    // placeholder has alpha 128.
    data.env_maps[1] = formats::RgbaPicture{{1, 1, 1, 0}, 1, 1};
    // -3 and any unknown code select map B; map A is missing.
    for (int32_t code : {-3, 17}) EXPECT_EQ(moby_env_map_image(data, code, images).alpha, (AlphaRange{0, 0}));
    // Code -2 selects map A, which this level lacks, so the magenta texel is returned rather than
    // map B.
    const MobyImage a = moby_env_map_image(data, -2, images);
    EXPECT_EQ(images.get(a.image)->pixels, (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 128}));
}

TEST(MobyMaterial, BufferWritesAndGroupState) {
    platform::StorageBuffers buffers;
    const auto fog = buffers.add({std::vector<uint8_t>(48, 0), "fog"});
    // No instance records still gives one LOD record; no lights a zero normal table.
    MobyGroupRenderState empty = moby_render_state_new(nullptr, {}, std::vector<uint8_t>(64, 0), buffers, fog);
    EXPECT_EQ(buffers.get(empty.lod_buffer)->bytes.size(), 64u);
    // 2048 bytes are 256 pairs of two 4-byte floats, the same size as the table of a lit level.
    EXPECT_EQ(buffers.get(empty.normal_buffer)->bytes, std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(buffers.get(empty.zero_buffer)->bytes, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(empty.cache.moby_buffers[3], empty.zero_buffer);
    // Three instance records must give three LOD records, 192 bytes, which the write cases below
    // use as slots 0 to 2.
    MobyGroupRenderState three =
        moby_render_state_new(nullptr, std::vector<uint8_t>(3 * kMobyInstanceBytes, 0), {}, buffers, fog);
    EXPECT_EQ(three.lod_bytes.size(), 3 * kMobyLodRecordBytes);

    // A lit level's normal table: pair k at bytes 8k (first) and 8k + 4 (second).
    LevelLights lights;
    // The first halves count up from one bit pattern and the second halves count down from
    // another, so all 512 words differ and a swapped or shifted pair is noticed.
    for (size_t k = 0; k < 256; ++k)
        lights.normals.entries[k] = {formats::Ps2Float::from_bits(0x3f000000u + uint32_t(k)),
                                     formats::Ps2Float::from_bits(0xbf800000u - uint32_t(k))};
    const MobyGroupRenderState lit = moby_render_state_new(&lights, {}, {}, buffers, fog);
    const std::vector<uint8_t>& normals = buffers.get(lit.normal_buffer)->bytes;
    ASSERT_EQ(normals.size(), 2048u);
    // Both ends and the middle of the table are sampled. The second half of pair 255 starts at
    // byte 8 x 255 + 4 = 2044 and fills the last word.
    for (size_t k : {size_t{0}, size_t{1}, size_t{127}, size_t{255}})
        for (size_t j = 0; j < 2; ++j) {
            // Bits are compared instead of floats, so the copy has to be exact and no rounding or
            // float equality can hide a change.
            uint32_t bits = 0;
            std::memcpy(&bits, normals.data() + 8 * k + 4 * j, 4);
            EXPECT_EQ(bits, lights.normals.entries[k][j].bits) << k << " " << j;
        }

    const auto lod = three.lod_buffer;
    const uint8_t word[4] = {1, 2, 3, 4};
    struct Case {
        uint32_t slot;
        size_t offset;
        bool writes;
    };
    // The order matters: the second case repeats the first and must find the same bytes already
    // there. Offset 60 is the last that fits, as 60 + 4 = 64; at 61 the word would run one byte
    // past the record, which for slot 2 is also the buffer's end. Slot 3 starts at byte 192, just
    // past the three records.
    const Case cases[] = {{2, 12, true}, {2, 12, false} /* same bytes */, {2, 60, true}, {2, 61, false}, {3, 0, false}};
    for (const Case& c : cases) {
        const uint64_t before = *buffers.version(lod);
        EXPECT_EQ(write_buffer_bytes(buffers, lod, c.slot, c.offset, word), c.writes) << c.slot << " " << c.offset;
        // The version must move exactly when a write is reported. An unchanged or rejected write
        // leaves it alone, so whatever watches the version sees no change.
        EXPECT_EQ(*buffers.version(lod) != before, c.writes);
    }
    // Byte 143 is the last of the word written at offset 12 of slot 2; it still holds 4 after the
    // later writes and rejections.
    EXPECT_EQ(buffers.get(lod)->bytes[2 * 64 + 12 + 3], 4);
    // A handle that names no buffer is reported as no write rather than stopping the program.
    EXPECT_FALSE(write_buffer_bytes(buffers, platform::Handle<platform::StorageBuffer>{999}, 0, 0, word));
}

// The synthetic level: class 7 at slots 0 and 3, class 9 at slot 1, slot 2
// names a class the level lacks. Every class is one untextured packet (the
// grey texel, alpha 128) whose vertex alphas run from 131 to 139.
MobyLevelData level_data() {
    // Slots 0 and 3 keep the default class; the other two are overridden below.
    std::vector<test_support::PlacedMoby> placed(4);
    placed[1].class_id = 9;
    placed[2].class_id = 55;
    test_support::MobyLevelFiles f = test_support::moby_level_files(placed);
    auto r = build_moby_level_data(f.input());
    EXPECT_TRUE(r.ok()) << r.error().message();
    return std::move(r).value();
}

// Runs the whole level build with the LOD switch unset and then off, and checks the counters, the
// materials and every spawned entity against each other.
TEST(MobyMaterial, LevelBuildSpawnsEverySetPerSlot) {
    struct Case {
        std::optional<std::string> lod;
        uint64_t high, high_fading, entities;
    };
    // Per placed slot: (high, Plain) one OpaqueTested entity (every texel
    // passes), (high, Fading) both halves of the reference-8 split over the
    // vertex range (0, 137); no class has a low list.
    const Case cases[] = {{std::nullopt, 3, 6, 9}, {"0", 3, 0, 3}};
    // With LOD on, three usable slots give 3 x 1 plain and 3 x 2 fading entities, 9 in all.
    // Switched off, the fading sets are not built and 3 remain. Note that c.lod holds a value only
    // in the case where LOD is off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod.value_or("LOD on"));
        ScopedEnv env{{"QZ_MOBY_LOD", c.lod}, {"QZ_MOBY_CPU_LIGHT", std::nullopt}, {"QZ_GS_ALPHA", std::nullopt}};
        const MobyLevelData data = level_data();
        platform::World world;
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        platform::Images images;
        MobyMaterials materials;
        MobyMetalMaterials metal;
        const auto fog = buffers.add({std::vector<uint8_t>(48, 0), "fog"});
        MobyRenderSpawn spawn{world.commands(), images, materials, metal, fog};
        MobyBuildStats stats;
        // The counters are filled in by the build, while the returned value holds the per-slot
        // sets; the entities themselves exist only once the commands are applied.
        const MobyRenderBuild b = build_moby_render_state(stats, {data, {}, {}}, meshes, buffers, &spawn);
        world.commands().apply();
        EXPECT_EQ(stats.high, c.high);
        EXPECT_EQ(stats.high_fading, c.high_fading);
        // The counters are unsigned, so one sum of zero stands for all three being zero.
        EXPECT_EQ(stats.low + stats.low_fading + stats.metal_entities, 0u);
        EXPECT_EQ(stats.entities, c.entities);
        EXPECT_EQ(stats.images, 1u);  // every class draws the same missing texture
        // Slots share materials: one draw is counted per material, not per entity.
        EXPECT_EQ(stats.instanced_draws, materials.size());
        // With LOD on the three materials are the tested layer at reference 96 and the two halves
        // at reference 8; without the fading sets the first alone is left.
        EXPECT_EQ(materials.size(), c.lod ? 1u : 3u);
        size_t spawned = 0;
        world.each<const platform::MeshMaterial3d<MobyMaterial>>(
            [&](platform::Entity, const platform::MeshMaterial3d<MobyMaterial>&) { ++spawned; });
        EXPECT_EQ(spawned, c.entities);
        const MobyOcclusion& s = b.occlusion;
        // A slot whose class is unknown keeps its place with no sets, so slot numbers still index
        // the list directly.
        EXPECT_TRUE(s.slots[2].mesh_sets.empty());
        for (size_t slot : {size_t{0}, size_t{1}, size_t{3}}) {
            for (const auto& [key, set] : s.slots[slot].mesh_sets) {
                // Only the high plain set starts visible. The fading entities are spawned hidden,
                // ready to be shown in its place, so both sets must not be visible together at the
                // start.
                const bool shown = key == MobySetKey{0, MobyBlend::Plain};
                for (platform::Entity e : set) {
                    EXPECT_EQ(*world.get<platform::Visibility>(e),
                              shown ? platform::Visibility::Inherited : platform::Visibility::Hidden);
                    // The tag carries the slot number, which links each entity of a set back to
                    // its slot.
                    EXPECT_EQ(world.get<platform::MeshTag>(e)->value, slot);
                    EXPECT_TRUE(world.has<platform::NoFrustumCulling>(e));
                }
            }
            const auto& entries = s.class_meshes.at(s.slots[slot].class_index).main.entries;
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].texture, -1);
            EXPECT_EQ((AlphaRange{entries[0].alpha_min, entries[0].alpha_max}), (AlphaRange{131, 139}));
            const auto& high = s.slots[slot].mesh_sets.at({0, MobyBlend::Plain});
            ASSERT_EQ(high.size(), 1u);
            // The name spells out slot, class, list, blend class, texture and layer. The doubled
            // braces are how fmt writes a single brace.
            EXPECT_EQ(world.get<platform::Name>(high[0])->value,
                      fmt::format("moby {} class {} high Plain tex -1 OpaqueTested {{ aref: 96 }}", slot,
                                  slot == 1 ? 9 : 7));
            // The entity stands where the instance record puts it (render axes).
            const platform::Transform* t = world.get<platform::Transform>(high[0]);
            // Render axes are (x, z, -y) of the game axes, so (10, 30, -20) here is the game
            // position (10, 20, 30).
            EXPECT_FLOAT_EQ(t->translation.x, 10.0f);
            EXPECT_FLOAT_EQ(t->translation.y, 30.0f);
            EXPECT_FLOAT_EQ(t->translation.z, -20.0f);
        }
        const auto& sets = s.slots[0].mesh_sets;
        EXPECT_EQ(sets.count({0, MobyBlend::Fading}), c.lod ? 0u : 1u);
        if (!c.lod) {
            const auto& fading = sets.at({0, MobyBlend::Fading});
            ASSERT_EQ(fading.size(), 2u);
            // The second entity is the low-alpha half, at the fading reference 8 instead of 96.
            EXPECT_EQ(world.get<platform::Name>(fading[1])->value,
                      "moby 0 class 7 high Fading tex -1 ColorOnlyLowAlpha { aref: 8 }");
        }
    }
}

}  // namespace
}  // namespace qz::engine
