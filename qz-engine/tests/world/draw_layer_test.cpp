// The draw layers of the world materials: the alpha-test split, the
// pipeline state of each layer, the GS alpha switch, console alphas and the
// write of a storage buffer only when its bytes change, and the textures and
// meshes the world builders share: a texture's image or its fallback, the
// sampler of a clamp pair, a group's mesh.
#include "qz-engine/src/world/draw_layer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-engine/src/world/occlusion.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using K = DrawLayer::Kind;

// A draw that may both pass and fail the alpha test is split in two, because the passing part
// writes depth and the failing part does not, and one pipeline has one depth-write state. The pass
// layer comes first in the list, and the comparison checks that order.
TEST(GsAlphaSplit, TheDrawsAnAlphaTestedDrawNeeds) {
    const DrawLayer pass = DrawLayer::opaque_tested(96), fail = DrawLayer::color_only_low_alpha(96);
    struct Case {
        bool split_on;
        uint8_t aref, t_lo, t_hi, v_lo, v_hi;
        std::vector<DrawLayer> want;
    };
    // The rows agree with a fragment alpha of texel times vertex over 128. Texels up to 95 with
    // vertices up to 128 reach 95 x 128 / 128 = 95, below 96, so the fail draw alone is needed.
    // Texels from 96 with vertices at 128 never fall below 96, so the pass draw alone is.
    for (const Case& c : std::vector<Case>{
             {true, 96, 128, 128, 128, 128, {DrawLayer::opaque()}},
             {false, 96, 128, 128, 128, 128, {DrawLayer::opaque()}},  // the switch is not consulted
             {true, 96, 0, 255, 0, 128, {pass, fail}},
             {true, 96, 0, 95, 0, 128, {fail}},
             {true, 96, 96, 255, 128, 128, {pass}},  // lowest 96 is not below 96
             {true, 96, 128, 128, 0, 128, {pass, fail}},  // opaque texels, translucent vertices
             {false, 96, 0, 128, 128, 128, {DrawLayer::blend_no_z()}},
             {true, 96, 0, 128, 128, 128, {pass, fail}},
             {true, 0, 0, 0, 0, 0, {DrawLayer::opaque_tested(0)}},  // nothing fails a reference of 0
         }) {
        EXPECT_EQ(gs_alpha_split_with(c.split_on, c.aref, c.t_lo, c.t_hi, c.v_lo, c.v_hi), c.want)
            << int(c.aref) << " " << int(c.t_lo) << " " << int(c.t_hi) << " " << int(c.v_lo) << " " << int(c.v_hi);
    }
    // This form takes no switch argument. The chosen ranges give one opaque draw with the split on
    // or off, so the result does not depend on how the switch is set where the test runs.
    EXPECT_EQ(gs_alpha_split(96, 128, 128, 128, 128), std::vector<DrawLayer>{DrawLayer::opaque()});
}

// Blanks, tabs and line ends around the value are ignored, and then it must be exactly "0". Other
// spellings of "off" such as "false" or "00" leave the split on.
TEST(GsAlphaSplit, TheSwitchIsOffOnlyForZeroTrimmed) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, true},
                                           {"0", false},
                                           {" 0 ", false},
                                           {"\t0\n", false},
                                           {"00", true},
                                           {"false", true},
                                           {"1", true},
                                           {"", true},
                                           {"0\xff", true}})  // not text: as unset
        EXPECT_EQ(gs_alpha_from_value(c.value), c.on) << (c.value ? *c.value : "(unset)");
}

TEST(DrawLayers, EachLayerSetsItsPipelineState) {
    // Colour is weighted by the source alpha, while the alpha channel adds the source in full:
    // source + destination x (1 - source alpha).
    const BlendState gs{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                        {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    struct Case {
        DrawLayer layer;
        std::optional<BlendState> blend;
        bool depth_write;
        DepthCompare compare;
        std::vector<std::string> defines;
    };
    // The reference reaches the defines from the tested layers. The others write GS_AREF=0, so the
    // define is present for each layer here.
    for (const Case& c : std::vector<Case>{
             {DrawLayer::opaque(), std::nullopt, true, DepthCompare::GreaterEqual, {"GS_AREF=0"}},
             {DrawLayer::opaque_tested(96), gs, true, DepthCompare::GreaterEqual, {"GS_ATEST_PASS", "GS_AREF=96"}},
             {DrawLayer::color_only_low_alpha(40), gs, false, DepthCompare::GreaterEqual, {"GS_ATEST_FAIL", "GS_AREF=40"}},
             {DrawLayer::blend_no_z(), gs, false, DepthCompare::GreaterEqual, {"GS_AREF=0"}},
             {{K::SkyDome, 0}, gs, true, DepthCompare::Always, {"GS_AREF=0"}},
             {{K::SkyTextured, 0}, gs, false, DepthCompare::Always, {"GS_AREF=0"}},
         }) {
        Material m;
        m.target_blend = BlendState{};  // Opaque must clear what was there
        apply_gs_blend(c.layer, m);
        EXPECT_EQ(m.target_blend, c.blend) << c.layer.debug();
        EXPECT_EQ(m.depth_write, c.depth_write) << c.layer.debug();
        EXPECT_EQ(m.depth_compare, c.compare) << c.layer.debug();
        EXPECT_EQ(m.defines, c.defines) << c.layer.debug();
    }
    // A sky layer without depth test keeps its depth state as it was.
    Material no_depth;
    no_depth.depth_test = false;
    no_depth.depth_write = false;
    apply_gs_blend({K::SkyDome, 0}, no_depth);
    EXPECT_FALSE(no_depth.depth_write);
    // Greater is the value the material started with. The sky dome would have set Always and
    // turned depth writing on, so both checks show that the layer left the depth state alone.
    EXPECT_EQ(no_depth.depth_compare, DepthCompare::Greater);
}

// Every layer over a description with and without depth-stencil state and
// fragment stage; the fragment stage has a material define already and
// three target slots, the middle one empty.
TEST(DrawLayers, EveryLayerOverEveryShapeOfDescription) {
    // Names the three blend results a layer can leave on a colour target: none, source-alpha, or
    // premultiplied.
    enum class Bl { None, Alpha, Premul };
    struct Row {
        K kind;
        uint8_t aref;
        bool depth_write;
        DepthCompare compare;
        Bl blend;
        std::vector<std::string> defines;  // after the material's own
        bool display_format;
    };
    const DepthCompare GE = DepthCompare::GreaterEqual, AL = DepthCompare::Always;
    // One row per layer, in the order of the enum, because the loop below takes the row index as
    // the kind. The rows with reference 9 belong to layers that ignore it: their define must still
    // say 0.
    const std::vector<Row> rows = {
        {K::Opaque, 9, true, GE, Bl::None, {"GS_AREF=0"}, false},
        {K::OpaqueTested, 96, true, GE, Bl::Alpha, {"GS_ATEST_PASS", "GS_AREF=96"}, false},
        {K::ColorOnlyLowAlpha, 40, false, GE, Bl::Alpha, {"GS_ATEST_FAIL", "GS_AREF=40"}, false},
        {K::BlendNoZ, 9, false, GE, Bl::Alpha, {"GS_AREF=0"}, false},
        {K::SkyDome, 9, true, AL, Bl::Alpha, {"GS_AREF=0"}, false},
        {K::SkyTextured, 9, false, AL, Bl::Alpha, {"GS_AREF=0"}, false},
        {K::Hud, 9, false, AL, Bl::Alpha, {"GS_AREF=0"}, false},
        {K::LateTested, 17, true, GE, Bl::Alpha, {"GS_ATEST_PASS", "GS_AREF=17"}, false},
        {K::AdditiveNoZ, 9, false, GE, Bl::Premul, {"DISPLAY_BLEND_ADD", "GS_AREF=0"}, true},
        {K::EffectMix, 9, false, GE, Bl::Premul, {"DISPLAY_BLEND_MIX", "GS_AREF=0"}, true},
        {K::EffectLowAlpha, 33, false, GE, Bl::Premul, {"DISPLAY_BLEND_MIX", "GS_ATEST_FAIL", "GS_AREF=33"}, true},
        {K::LateOpaque, 9, true, GE, Bl::None, {"GS_AREF=0"}, false},
        {K::EffectOpaque, 9, true, GE, Bl::Premul, {"DISPLAY_BLEND_MIX", "GS_AREF=0"}, true},
        {K::EffectTested, 64, true, GE, Bl::Premul, {"DISPLAY_BLEND_MIX", "GS_ATEST_PASS", "GS_AREF=64"}, true},
    };
    ASSERT_EQ(rows.size(), 14u);
    // Premultiplied blending takes the source colour in full, so the shader must already have
    // multiplied it by alpha. It differs from the source-alpha state in the colour factor alone.
    const BlendState premul{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                            {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    const BlendState alpha{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                           {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    // A blend that none of the layers sets, so that one left over from the material could not pass
    // for a layer's own.
    const BlendState material_own{{BlendFactor::DstColor, BlendFactor::Zero, BlendOp::Max}, {}};
    // No row asks for Less, so a compare that was not written would show. The 7, true and -3 are
    // fields a layer must carry through unchanged.
    const GsDepthStencil depth_in{false, DepthCompare::Less, 7, true, -3};
    // The two filled targets differ in format, blend and last field, so the test sees which parts
    // a layer overwrites and which it keeps for each slot.
    const GsFragment fragment_in{{"MATERIAL_OWN"},
                                 {GsColourTarget{TargetFormat::Rgba16Float, material_own, 0x5}, std::nullopt,
                                  GsColourTarget{TargetFormat::Rgba8UnormSrgb, std::nullopt, 0xF}}};
    for (size_t tag = 0; tag < rows.size(); ++tag) {
        const Row& r = rows[tag];
        // Ties the table to the enum: if a kind is added or moved, this stops the test before rows
        // are compared with the wrong layer.
        ASSERT_EQ(size_t(r.kind), tag);
        for (const bool has_depth : {true, false})
            for (const bool has_fragment : {true, false}) {
                GsPipelineDesc d;
                if (has_depth) d.depth_stencil = depth_in;
                if (has_fragment) d.fragment = fragment_in;
                apply_gs_blend(r.kind, r.aref, d);
                const std::string what = fmt::format("tag {} depth {} fragment {}", tag, has_depth, has_fragment);
                // A part that the description lacks must stay absent. The call may change a depth
                // state or a fragment stage but must not create one.
                ASSERT_EQ(d.depth_stencil.has_value(), has_depth) << what;
                ASSERT_EQ(d.fragment.has_value(), has_fragment) << what;
                if (has_depth) {
                    // Starts from the input and changes two fields, so the comparison covers the
                    // fields that should have stayed the same too.
                    GsDepthStencil want = depth_in;
                    want.depth_write = r.depth_write;
                    want.compare = r.compare;
                    EXPECT_EQ(*d.depth_stencil, want) << what;
                }
                if (!has_fragment) continue;
                // The layer's defines are added after the material's own one, and their order
                // counts in the comparison.
                std::vector<std::string> defines = {"MATERIAL_OWN"};
                defines.insert(defines.end(), r.defines.begin(), r.defines.end());
                EXPECT_EQ(d.fragment->defines, defines) << what;
                ASSERT_EQ(d.fragment->targets.size(), 3u) << what;
                EXPECT_FALSE(d.fragment->targets[1].has_value()) << what;
                const std::optional<BlendState> blend = r.blend == Bl::None    ? std::nullopt
                                                        : r.blend == Bl::Alpha ? std::optional(alpha)
                                                                               : std::optional(premul);
                // The effect layers force a plain Rgba8Unorm format on both filled targets,
                // whatever they had. Such a target blends the stored values directly, while an
                // sRGB one converts to linear and back around the blend. The last field stays as
                // it came in.
                const GsColourTarget first{r.display_format ? TargetFormat::Rgba8Unorm : TargetFormat::Rgba16Float,
                                           blend, 0x5};
                const GsColourTarget third{r.display_format ? TargetFormat::Rgba8Unorm : TargetFormat::Rgba8UnormSrgb,
                                           blend, 0xF};
                EXPECT_EQ(d.fragment->targets[0], first) << what;
                EXPECT_EQ(d.fragment->targets[2], third) << what;
            }
    }
}

// 0x3700 has bits 8, 9, 10, 12 and 13 set. Bit 11 is clear: LateOpaque sits among the effect
// layers in the enum but is not one of them, so a plain range check would be wrong.
TEST(DrawLayers, TheEffectLayersAreThoseOfMask3700) {
    for (unsigned tag = 0; tag < 14; ++tag)
        EXPECT_EQ(is_effect_layer(K(tag)), ((0x3700u >> tag) & 1u) != 0) << tag;
    // Values past the last kind answer false. For 200 the mask cannot simply be shifted, because a
    // shift by the width of the type or more is undefined in C++.
    EXPECT_FALSE(is_effect_layer(K(14)));
    EXPECT_FALSE(is_effect_layer(K(200)));
}

TEST(DrawLayersDeathTest, AKindPastTheLastStops) {
    GsPipelineDesc d;
    // The description is empty, so the stop must come from the kind itself and not from work on a
    // depth state or a fragment stage. The statement runs in a child process, and the pattern is
    // matched against what that process writes to its error output.
    EXPECT_DEATH(apply_gs_blend(K(14), 0, d), "apply_gs_blend: no draw layer 14");
}

// On a material: an effect layer blends premultiplied whatever it held
// before, the HUD layer neither tests nor writes depth, and a material
// without depth test keeps its depth state for every layer.
TEST(DrawLayers, OnAMaterial) {
    const BlendState premul{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                            {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    Material add;
    add.blend = BlendMode::Additive;
    add.defines = {"OWN"};
    // The reference 50 is given to a layer that does not test alpha, so it must not reach the
    // define. The additive mode set above does not survive in the target's blend either.
    apply_gs_blend({K::AdditiveNoZ, 50}, add);
    EXPECT_EQ(add.target_blend, premul);
    EXPECT_EQ(add.defines, (std::vector<std::string>{"OWN", "DISPLAY_BLEND_ADD", "GS_AREF=0"}));
    EXPECT_FALSE(add.depth_write);
    EXPECT_EQ(add.depth_compare, DepthCompare::GreaterEqual);

    Material hud;
    apply_gs_blend({K::Hud, 0}, hud);
    EXPECT_FALSE(hud.depth_write);
    EXPECT_EQ(hud.depth_compare, DepthCompare::Always);
    EXPECT_TRUE(hud.target_blend.has_value());

    Material opaque;
    opaque.blend = BlendMode::Alpha;
    apply_gs_blend({K::LateOpaque, 0}, opaque);
    // An opaque layer resets the material's blend mode as well as the explicit target blend. With
    // either one left, the material could still be treated as blended.
    EXPECT_EQ(opaque.blend, BlendMode::Opaque);
    EXPECT_FALSE(opaque.target_blend.has_value());

    for (unsigned tag = 0; tag < 14; ++tag) {
        Material no_depth;
        no_depth.depth_test = false;
        no_depth.depth_write = false;
        // Less is a value that none of the layers sets, so it shows for each of the fourteen that
        // the compare was not touched.
        no_depth.depth_compare = DepthCompare::Less;
        apply_gs_blend({K(tag), 0}, no_depth);
        EXPECT_FALSE(no_depth.depth_write) << tag;
        EXPECT_EQ(no_depth.depth_compare, DepthCompare::Less) << tag;
        // The missing depth test switches off the depth changes alone: the defines are still
        // added, with the reference last.
        EXPECT_EQ(no_depth.defines.back(), "GS_AREF=0") << tag;
    }
}

// The reference is printed for the kinds that use it and left out for the others. These texts end
// up in entity names, so a change of format changes those names too.
TEST(DrawLayers, DebugFormsAsInEntityNames) {
    EXPECT_EQ(DrawLayer::opaque().debug(), "Opaque");
    EXPECT_EQ(DrawLayer::opaque_tested(96).debug(), "OpaqueTested { aref: 96 }");
    EXPECT_EQ((DrawLayer{K::EffectTested, 7}).debug(), "EffectTested { aref: 7 }");
    EXPECT_EQ((DrawLayer{K::SkyTextured, 0}).debug(), "SkyTextured");
    const std::vector<DrawLayer> two = {DrawLayer::opaque_tested(96), DrawLayer::color_only_low_alpha(96)};
    EXPECT_EQ(debug_layers(two), "[OpaqueTested { aref: 96 }, ColorOnlyLowAlpha { aref: 96 }]");
    // With no alphas at all the range is 128 to 128, which is fully opaque on the console's scale,
    // so a draw without texels is not taken for a translucent one.
    EXPECT_EQ(AlphaRange::of(std::vector<uint8_t>{}).debug(), "AlphaRange { min: 128, max: 128 }");
    // The values are taken as console alphas already: 128 stays 128 and is not halved again.
    EXPECT_EQ(AlphaRange::of(std::vector<uint8_t>{64, 0, 128}).debug(), "AlphaRange { min: 0, max: 128 }");
}

// The pairs agree with in x 128 / 255 rounded down. 254 gives 127.5 and becomes 127, and 1 gives
// 0.5 and becomes 0, so full opacity is reached from 255 alone.
TEST(ConsoleAlpha, TexelAlphasOnTheConsolesScale) {
    for (const auto& [in, out] : std::vector<std::pair<uint8_t, uint8_t>>{{255, 128}, {254, 127}, {128, 64}, {1, 0}, {0, 0}})
        EXPECT_EQ(console_alpha(in), out) << int(in);
}

TEST(StorageBufferWrite, OnlyDifferentBytesMarkTheBufferModified) {
    StorageBuffers buffers;
    const auto h = buffers.add(StorageBuffer{{1, 2, 3, 4}, "b"});
    AssetEventCursor cursor;
    // Counts the changes since the last call, because the cursor moves on with each read. Other
    // kinds of event, such as the one for adding the buffer, are passed over.
    auto modified = [&] {
        size_t n = 0;
        buffers.read_events(cursor, [&](const AssetEvent<StorageBuffer>& e) { n += e.kind == AssetEventKind::Modified; });
        return n;
    };
    // Reads away what the set-up caused, so that the first case starts from zero.
    modified();
    struct Case {
        std::vector<uint8_t> bytes;
        bool changes;
    };
    // The cases build on each other: each is compared with the bytes the one before it left. {1,
    // 2, 3} is a change although it matches the start of the old content, because the length
    // differs, and the second empty write changes nothing.
    for (const Case& c : std::vector<Case>{{{1, 2, 3, 4}, false}, {{1, 2, 3, 5}, true}, {{1, 2, 3, 5}, false},
                                           {{1, 2, 3}, true}, {{}, true}, {{}, false}}) {
        EXPECT_EQ(write_storage_buffer_if_changed(buffers, h, c.bytes), c.changes);
        EXPECT_EQ(modified(), c.changes ? 1u : 0u);
        EXPECT_EQ(buffers.get(h)->bytes, c.bytes);
    }
    // A handle without a buffer gives false and is no error, so a caller cannot tell it from
    // unchanged bytes by the result.
    EXPECT_FALSE(write_storage_buffer_if_changed(buffers, Handle<StorageBuffer>{99}, std::vector<uint8_t>{1}));
}

TEST(LevelTextureImage, TheChainsImageOrTheFallbackWithOneWarning) {
    Images images;
    const ImageFallback fallback = ImageFallback::add(images, {255, 0, 255, 128}, "ties", "magenta");
    ASSERT_NE(images.get(fallback.image), nullptr);
    // The fallback's alpha stays 128. It is given on the console's scale already and is not
    // converted like the alphas of a decoded texture.
    EXPECT_EQ(images.get(fallback.image)->pixels, (std::vector<uint8_t>{255, 0, 255, 128}));
    std::map<uint64_t, std::vector<formats::RgbaPicture>> chains;
    // A chain lists its levels from the largest down, here 2 x 2 and then 1 x 1. The alphas are
    // 255, 40, 0 and 254 in the first level and 200 in the second.
    chains[3] = {{{9, 9, 9, 255, 1, 1, 1, 40, 0, 0, 0, 0, 2, 2, 2, 254}, 2, 2}, {{5, 5, 5, 200}, 1, 1}};
    chains[4] = {};
    const Sampler clamped_s = world_sampler(true, false);
    struct Case {
        uint64_t index;
        bool found;
    };
    // A chain that exists but has no level (4) is treated like an index that is not there (5).
    for (const Case& c : {Case{3, true}, Case{4, false}, Case{5, false}}) {
        ::testing::internal::CaptureStderr();
        const LevelImage li = level_texture_image(chains, c.index, clamped_s, images, fallback, "tie texture");
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (!c.found) {
            EXPECT_EQ(li.image, fallback.image) << c.index;
            // The fallback reports an opaque range, so its draw is not split for texels that might
            // fail the alpha test.
            EXPECT_EQ(li.texels, (AlphaRange{128, 128})) << c.index;
            EXPECT_EQ(li.highest_mip, 0u) << c.index;
            EXPECT_NE(err.find(fmt::format("tie texture {} has no decoded texture; drawing magenta", c.index)),
                      std::string::npos)
                << err;
            continue;
        }
        EXPECT_EQ(err, "") << c.index;
        EXPECT_NE(li.image, fallback.image);
        // This is the index of the last level and not the number of levels: two levels give 1,
        // while the image's own count is 2.
        EXPECT_EQ(li.highest_mip, 1u);
        EXPECT_EQ(li.texels, (AlphaRange{0, 128}));
        const Image* img = images.get(li.image);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, 2u);
        EXPECT_EQ(img->height, 2u);
        EXPECT_EQ(img->mip_levels, 2u);
        // The levels are stored one after the other: 2 x 2 x 4 = 16 bytes and then 4 for the
        // single texel. Byte 7 is the second texel's alpha, 40 x 128 / 255 = 20, and byte 19 is
        // the small level's, 200 x 128 / 255 = 100, so the conversion covers the smaller level
        // too.
        EXPECT_EQ(img->pixels.size(), 20u);
        EXPECT_EQ(img->pixels[7], 20u);
        EXPECT_EQ(img->pixels[19], 100u);
        ASSERT_TRUE(img->sampler.has_value());
        EXPECT_EQ(*img->sampler, clamped_s);
    }
}

// The first flag belongs to u and the second to v. The two mixed cases would fail if they were
// swapped, which the equal pairs cannot show. The w mode and the anisotropy do not depend on the
// flags.
TEST(LevelTextureImage, SamplersOfTheClampPairs) {
    struct Case {
        bool s, t;
        AddressMode u, v;
    };
    for (const Case& c : {Case{false, false, AddressMode::Repeat, AddressMode::Repeat},
                          Case{true, false, AddressMode::ClampToEdge, AddressMode::Repeat},
                          Case{false, true, AddressMode::Repeat, AddressMode::ClampToEdge},
                          Case{true, true, AddressMode::ClampToEdge, AddressMode::ClampToEdge}}) {
        const Sampler s = world_sampler(c.s, c.t);
        EXPECT_EQ(s.address_u, c.u) << c.s << c.t;
        EXPECT_EQ(s.address_v, c.v) << c.s << c.t;
        EXPECT_EQ(s.address_w, AddressMode::ClampToEdge);
        EXPECT_EQ(s.anisotropy_clamp, 16);
    }
}

TEST(WorldGroupMesh, PositionsUvsInfoWordsAndIndices) {
    // The mesh builder works from the member names, so a local struct with these four lists can
    // stand for any builder's group.
    struct Group {
        std::vector<Vec3> positions{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        std::vector<std::array<float, 2>> uvs{{0.5f, 1.0f}, {0.0f, 0.25f}, {2.0f, -1.0f}};
        std::vector<uint32_t> info{7, 0x00100003, 0xffffffff};
        std::vector<uint32_t> indices{0, 2, 1, 1, 2, 0};
    } g;
    const Mesh m = world_group_mesh(g, "Info", 0x1234);
    EXPECT_EQ(m.positions, (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    ASSERT_EQ(m.uvs.size(), 3u);
    EXPECT_EQ(m.uvs[2].x, 2.0f);
    EXPECT_EQ(m.uvs[2].y, -1.0f);
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 0}));
    ASSERT_EQ(m.attributes.size(), 1u);
    // The info words go in as one unsigned integer per vertex, at the location and under the name
    // and id the test expects. A word such as 0xffffffff must arrive with all its bits, which a
    // trip through float could not promise.
    const VertexAttribute& a = m.attributes[0];
    EXPECT_EQ(a.location, 2u);
    EXPECT_EQ(a.name, "Info");
    EXPECT_EQ(a.id, 0x1234u);
    EXPECT_EQ(a.format, VertexFormat::U32);
    EXPECT_EQ(a.components, 1);
    EXPECT_EQ(a.words, (std::vector<uint32_t>{7, 0x00100003, 0xffffffff}));
}

// The word holds a byte index in bits 8 to 14 and a bit mask in its low byte. An object is hidden
// when bit 15 is set or when the mask byte at that index has none of the named bits. 0x0201 asks
// for bit 0x01 of byte 2.
TEST(OcclusionGate, BitFifteenHidesAlwaysAndTheUnmappedWordNeverHides) {
    formats::OcclusionMask all, none, forced;
    all.fill(0xff);
    none.fill(0);
    forced = none;
    // The word 0x7f80 names byte 127 and bit 0x80, exactly the bit set here, so it stays visible
    // under a mask that is otherwise zero. 0x7f40 reads the same byte but another bit and is
    // hidden.
    forced[127] = 0x80;  // what every chosen mask has
    struct Case {
        const formats::OcclusionMask* mask;
        uint16_t word;
        bool hidden;
    };
    for (const Case& c : std::vector<Case>{{&all, 0x8000, true},
                                           {&all, 0xff80, true},
                                           {&all, 0x0201, false},
                                           {&none, 0x0201, true},
                                           {&forced, 0x7f80, false},
                                           {&forced, 0x7f40, true},
                                           {&all, 0x0000, true}})  // a word that names no bit
        EXPECT_EQ(occluded(*c.mask, c.word), c.hidden) << std::hex << c.word;
}

}  // namespace
}  // namespace qz::engine
