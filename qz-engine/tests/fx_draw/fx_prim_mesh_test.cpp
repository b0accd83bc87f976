// FX primitive meshes: one entity per list position, spawned once, refreshed
// in place, hidden when its position has nothing to draw.
#include <gtest/gtest.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"

namespace qz::engine {
namespace {

using platform::Visibility;

// Fills the 2 × 2 picture's 16 bytes (four texels of four bytes) with one value, so alpha equals
// the shade as well. That makes an image traceable to its index: texture 7 has the shade 70 in its
// colour and alpha.
formats::RgbaPicture fx_prim_picture(uint8_t shade) {
    return formats::RgbaPicture{std::vector<uint8_t>(16, shade), 2, 2};
}

// A quad of the colour word at height z, textured with FX texture t.
FxPrimGroup quad_group(uint64_t t, float z = 0.0f, uint32_t rgba = 0x80808080, int8_t mode = 0,
                       uint8_t subtract = 0) {
    // The four corners share one colour word, whose top byte is the alpha: 0x80808080 draws, while
    // 0x00FFFFFF leaves the group without vertices. The texture index is not checked here, so a
    // test can ask for one outside the list.
    FxPrimGroup g;
    push_quad(g.buffers, {{{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 1, z}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
              {rgba, rgba, rgba, rgba});
    g.texture = t;
    g.mode = mode;
    g.subtract = subtract;
    return g;
}

// World and cache persist across the draws of one test, so successive calls of draw act as
// successive frames of the same list. The tests draw, record versions, ticks or entities, draw
// again and compare, which tells an asset updated in place from one made anew.
struct FxPrimRig : ::testing::Test {
    platform::World world;
    FxPrimCache cache;
    FxTextureList textures;
    FxPrimInputs inputs;

    FxPrimRig() {
        // Shades run from 0 to 240 in steps of 10, so the 25 pictures differ and the largest still
        // fits a byte.
        for (uint8_t k = 0; k < 25; ++k) textures.push_back(fx_prim_picture(uint8_t(10 * k)));
        // Index 20 stays inside the list but has no picture, a different case from an index past
        // the end such as 25.
        textures[20].reset();
        // The inputs point at the fixture's own list instead of holding a copy, so a test can take
        // the level data away by setting the pointer to null.
        inputs.textures = &textures;
        inputs.fog.colour = {0.25f, 0.5f, 0.75f, 1.0f};
    }
    // Builds one frame and applies the queued commands at once, because the checks that follow
    // read entities and components straight from the world. The groups are taken by value, since
    // the build consumes them.
    void draw(std::vector<FxPrimGroup> groups, std::string_view label = "list-1 callback", float base = 900000.0f) {
        build_fx_prim_mesh(cache, world, inputs, std::move(groups), base, label);
        world.apply_commands();
    }
    // Group i takes texture i and height z + i, so a mesh found at the wrong position shows by its
    // height. With n above 20 the list would reach the empty texture 20, and that group would not
    // be drawn.
    std::vector<FxPrimGroup> groups_of(size_t n, float z = 0.0f) {
        std::vector<FxPrimGroup> out;
        for (size_t i = 0; i < n; ++i) out.push_back(quad_group(i, z + float(i)));
        return out;
    }
    // Valid just for a position that has been drawn at least once: a position that never had
    // anything to draw keeps an empty optional, which must not be dereferenced.
    const FxPrimEntry& entry(size_t i) const { return *cache.entries.at(i); }
    Visibility visibility(size_t i) const { return *world.get<Visibility>(entry(i).entity); }
    const platform::Mesh& mesh(size_t i) { return *world.res<platform::Meshes>().get(entry(i).mesh); }
    const FxPrimMaterial& material(size_t i) { return *world.res<FxPrimMaterials>().get(entry(i).material); }
    // Versions show whether a stored asset was written again, even when the new content equals the
    // old, which comparing the content would miss.
    std::optional<uint64_t> mesh_version(size_t i) { return world.res<platform::Meshes>().version(entry(i).mesh); }
    std::optional<uint64_t> material_version(size_t i) {
        return world.res<FxPrimMaterials>().version(entry(i).material);
    }
};

TEST_F(FxPrimRig, AShrinkingListHidesItsTailAndGrowingBackShowsItAgain) {
    draw(groups_of(5));
    ASSERT_EQ(cache.entries.size(), 5u);
    std::vector<platform::Entity> entities;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(visibility(i), Visibility::Inherited) << i;
        EXPECT_TRUE(entry(i).visible);
        entities.push_back(entry(i).entity);
    }
    // Counted while all five are shown. Finding the same count after shrinking and growing back
    // rules out both entities left over and extra ones spawned.
    const size_t alive = world.entity_count();
    draw(groups_of(2));
    // The cache keeps its hidden tail, and this is what lets positions 2 to 4 return later with
    // the same entities.
    EXPECT_EQ(cache.entries.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(visibility(i), i < 2 ? Visibility::Inherited : Visibility::Hidden) << i;
        EXPECT_EQ(entry(i).visible, i < 2) << i;
    }
    // Back to five, every quad moved up by 10: the same entities, shown, with the new meshes.
    draw(groups_of(5, 10.0f));
    EXPECT_EQ(world.entity_count(), alive);
    // Still one mesh and one material per position after three draws: showing a position again
    // reuses its assets.
    EXPECT_EQ(world.res<platform::Meshes>().size(), 5u);
    EXPECT_EQ(world.res<FxPrimMaterials>().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entry(i).entity, entities[i]) << i;
        EXPECT_EQ(visibility(i), Visibility::Inherited) << i;
        // The quad's z arrives as the mesh's y, so the group's height is read there: group 3 is
        // built at 10 + 3 and its first vertex has y = 13.
        EXPECT_EQ(mesh(i).positions[0].y, 10.0f + float(i)) << i;
    }
}

TEST_F(FxPrimRig, TheSameGroupsTwiceChangeNothing) {
    draw(groups_of(3));
    // The baseline is taken after a second identical draw, so it describes a list already settled
    // and not the frame that spawned it.
    draw(groups_of(3));
    std::vector<std::optional<uint64_t>> meshes, materials;
    std::vector<uint32_t> shown;
    for (size_t i = 0; i < 3; ++i) {
        meshes.push_back(mesh_version(i));
        materials.push_back(material_version(i));
        uint32_t tick = 0;
        world.get_with_tick<Visibility>(entry(i).entity, tick);
        shown.push_back(tick);
    }
    // Ends the system between the recorded ticks and the next draw, so that a needless write of
    // Visibility can be told from the earlier ones by its tick.
    world.end_system();
    draw(groups_of(3));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh_version(i), meshes[i]) << i;
        EXPECT_EQ(material_version(i), materials[i]) << i;
        uint32_t tick = 0;
        world.get_with_tick<Visibility>(entry(i).entity, tick);
        EXPECT_EQ(tick, shown[i]) << i;
    }
    // Another fog, one float at a time, rewrites every material (its depth
    // bias kept); the meshes stay.
    for (size_t f = 0; f < 8; ++f) {
        // Bound by reference, so the step changes the inputs themselves. Floats 0 to 3 are the
        // colour and 4 to 7 the ramp: f = 6 alters ramp[2]. The changes add up over the rounds.
        std::array<float, 4>& half = f < 4 ? inputs.fog.colour : inputs.fog.ramp;
        half[f % 4] += 0.125f;
        // Recorded anew each round, because every fog change moves the material versions; the mesh
        // versions from before the loop must hold through all eight rounds.
        for (size_t i = 0; i < 3; ++i) materials[i] = material_version(i);
        draw(groups_of(3));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NE(material_version(i), materials[i]) << "fog float " << f << ", group " << i;
            EXPECT_EQ(material(i).fog.colour, inputs.fog.colour);
            EXPECT_EQ(material(i).fog.ramp, inputs.fog.ramp);
            EXPECT_EQ(material(i).depth_bias, 900000.0f + float(i));
            EXPECT_EQ(mesh_version(i), meshes[i]) << i;
        }
    }
}

TEST_F(FxPrimRig, ParamsFromSubtractAndMode) {
    struct Case {
        int8_t mode;
        uint8_t subtract;
        std::array<float, 4> params;
    };
    // Subtract takes precedence over mode: mode 1 with subtract 1 gives {0, 1, 0, 0}, the same as
    // mode 0. Without subtract the signed mode goes through as a float, down to -128 and up to
    // 127.
    const Case cases[] = {
        {1, 1, {0.0f, 1.0f, 0.0f, 0.0f}},  {0, 1, {0.0f, 1.0f, 0.0f, 0.0f}},   {-1, 0, {-1.0f, 0.0f, 0.0f, 0.0f}},
        {1, 0, {1.0f, 0.0f, 0.0f, 0.0f}},  {0, 0, {0.0f, 0.0f, 0.0f, 0.0f}},   {-128, 0, {-128.0f, 0.0f, 0.0f, 0.0f}},
        {127, 0, {127.0f, 0.0f, 0.0f, 0.0f}},
    };
    std::vector<FxPrimGroup> groups;
    for (const Case& c : cases) {
        // The mode is cast for the message because an int8_t would print as a character.
        EXPECT_EQ(fx_prim_params(quad_group(0, 0, 0x80808080, c.mode, c.subtract)), c.params) << int(c.mode);
        groups.push_back(quad_group(0, 0, 0x80808080, c.mode, c.subtract));
    }
    draw(std::move(groups));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(material(i).params, cases[i].params) << i;
    // A group that changes its blend rewrites its material's params.
    const auto before = material_version(0);
    std::vector<FxPrimGroup> again;
    for (const Case& c : cases) again.push_back(quad_group(0, 0, 0x80808080, c.mode, c.subtract));
    // Position 0 goes from subtracting, {0, 1, 0, 0}, to mode -1, {-1, 0, 0, 0}, with the same
    // quad and texture, so the blend alone must cause the rewrite.
    again[0] = quad_group(0, 0, 0x80808080, -1, 0);
    draw(std::move(again));
    EXPECT_NE(material_version(0), before);
    EXPECT_EQ(material(0).params, (std::array<float, 4>{-1.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(FxPrimRig, GroupsWithNothingToDrawAreHidden) {
    // All four positions are drawn first, so that entities exist and the next frame has something
    // to hide.
    draw(groups_of(4));
    // Position 0: index 25 of a 25-entry list; 1: an empty entry; 2: vertices
    // without indices; 3: all alphas 0 (no vertices at all).
    std::vector<FxPrimGroup> groups = {quad_group(25), quad_group(20), quad_group(2), quad_group(3, 0, 0x00FFFFFF)};
    groups[2].buffers.indices.clear();
    draw(std::move(groups));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(visibility(i), Visibility::Hidden) << i;
        EXPECT_FALSE(entry(i).visible) << i;
    }
    // Never drawn at a fresh position: no entity made for it.
    std::vector<FxPrimGroup> more = groups_of(4);
    more.push_back(quad_group(25));
    draw(std::move(more));
    ASSERT_EQ(cache.entries.size(), 5u);
    // The list grew to five places, but the fifth holds no entry, as its texture index 25 lies
    // past the last one, 24.
    EXPECT_FALSE(cache.entries[4].has_value());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(visibility(i), Visibility::Inherited) << i;
    // Without level data nothing is drawn and everything hides.
    inputs.textures = nullptr;
    draw(groups_of(4));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(visibility(i), Visibility::Hidden) << i;
    // Hiding frees nothing: the four meshes remain stored, and the undrawable fifth position never
    // added one.
    EXPECT_EQ(world.res<platform::Meshes>().size(), 4u);
}

TEST_F(FxPrimRig, OneImagePerTextureIndex) {
    // Five groups name the textures 7, 3, 7, 3 and 0, three different ones, hence three images.
    // The materials stay separate per position and share the image handle.
    draw({quad_group(7), quad_group(3), quad_group(7), quad_group(3, 1.0f), quad_group(0)});
    EXPECT_EQ(world.res<platform::Images>().size(), 3u);
    EXPECT_EQ(material(0).texture, material(2).texture);
    EXPECT_EQ(material(1).texture, material(3).texture);
    EXPECT_NE(material(0).texture, material(1).texture);
    // The cache is indexed by texture number and reaches just to the highest one used, 7, which
    // makes eight places; unused numbers such as 5 stay empty.
    ASSERT_EQ(cache.textures.size(), 8u);
    EXPECT_EQ(*cache.textures[7], material(0).texture);
    EXPECT_FALSE(cache.textures[5]);
    // The image of texture 7: shade 70, alpha 70 >> 1.
    const platform::Image& image = *world.res<platform::Images>().get(material(0).texture);
    EXPECT_EQ(image.pixels[0], 70);
    EXPECT_EQ(image.pixels[3], 35);
    // Later frames make no image.
    draw({quad_group(3), quad_group(7)});
    EXPECT_EQ(world.res<platform::Images>().size(), 3u);
    // Position 0 showed texture 7 in the frame before, so its material must follow the group's
    // texture while the image itself is reused.
    EXPECT_EQ(material(0).texture, *cache.textures[3]);
}

TEST_F(FxPrimRig, EntitiesAreNamedAndBiasedByTheirPosition) {
    cache.render_layers = platform::RenderLayers{0b101};
    draw(groups_of(3), "dodovovi", 900096.0f);
    const char* names[] = {"dodovovi draw 0", "dodovovi draw 1", "dodovovi draw 2"};
    for (size_t i = 0; i < 3; ++i) {
        const platform::Entity e = entry(i).entity;
        ASSERT_NE(world.get<platform::Name>(e), nullptr);
        EXPECT_EQ(world.get<platform::Name>(e)->value, names[i]);
        // The bias grows by one per list position, 900096 to 900098 here, which gives each group
        // its own place in list order. Floats hold whole numbers of this size exactly, so the
        // steps are not lost.
        EXPECT_EQ(material(i).depth_bias, 900096.0f + float(i));
        EXPECT_EQ(world.get<platform::Mesh3d>(e)->handle, entry(i).mesh);
        EXPECT_EQ(world.get<platform::MeshMaterial3d<FxPrimMaterial>>(e)->handle, entry(i).material);
        EXPECT_TRUE(world.has<platform::NoFrustumCulling>(e));
        EXPECT_TRUE(world.has<DisplayEffect>(e));
        ASSERT_NE(world.get<platform::RenderLayers>(e), nullptr);
        EXPECT_EQ(world.get<platform::RenderLayers>(e)->mask, 0b101u);
        const platform::Transform* t = world.get<platform::Transform>(e);
        ASSERT_NE(t, nullptr);
        // The entity stays at the origin because the vertices already carry the position: the
        // three quads differ in height, not in their transforms.
        EXPECT_EQ(t->translation, (platform::Vec3{0, 0, 0}));
        EXPECT_EQ(material(i).fog.colour, inputs.fog.colour);
        // Two triangles sharing the edge 1–2. They wind in opposite directions, so culling one
        // side would drop half of each quad; the material is double-sided.
        EXPECT_EQ(mesh(i).indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    }
    // Without render layers none are put on.
    FxPrimCache plain;
    build_fx_prim_mesh(plain, world, inputs, groups_of(1), 0.0f, "reticle");
    world.apply_commands();
    EXPECT_EQ(world.get<platform::RenderLayers>(plain.entries[0]->entity), nullptr);
    EXPECT_EQ(world.get<platform::Name>(plain.entries[0]->entity)->value, "reticle draw 0");
}

TEST(FxPrimMaterialPipeline, BlendAndPhaseFromTheParams) {
    using platform::BlendFactor;
    using platform::BlendOp;
    FxPrimMaterial m;
    m.texture = platform::ImageHandle{5};
    m.depth_bias = 900001.0f;
    m.fog.colour = {1.0f, 0.5f, 0.25f, 1.0f};
    m.fog.ramp = {-1.0f, 255.0f, 2.0f, 3.0f};
    m.params = {1.0f, 0.0f, 0.0f, 0.0f};
    const platform::Material over = m.as_material();
    EXPECT_EQ(over.shader, "fx_prim");
    EXPECT_TRUE(over.double_sided);
    EXPECT_EQ(over.alpha_mode, platform::AlphaMode::Blend);
    EXPECT_FALSE(over.depth_write);
    EXPECT_EQ(over.depth_bias, 900001.0f);
    ASSERT_TRUE(over.target_blend.has_value());
    // The result is source + frame × (1 − source alpha). One state thus serves both blending over
    // and adding: a source of 100 at alpha 0.5 over 100 gives 150, and with alpha 0 the frame is
    // kept whole and the source added.
    EXPECT_EQ(over.target_blend->colour,
              (platform::BlendComponent{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}));
    EXPECT_EQ(over.target_blend->alpha,
              (platform::BlendComponent{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}));
    EXPECT_EQ(std::count(over.defines.begin(), over.defines.end(), "FX_OPAQUE"), 0);
    ASSERT_EQ(over.textures.size(), 1u);
    EXPECT_EQ(over.textures[0], (std::pair<uint32_t, platform::ImageHandle>{0, platform::ImageHandle{5}}));
    ASSERT_EQ(over.uniform_blocks.size(), 2u);
    EXPECT_EQ(over.uniform_blocks[0].first, 2u);
    EXPECT_EQ(over.uniform_blocks[0].second.size(), 32u);
    EXPECT_EQ(over.uniform_blocks[1].first, 3u);
    // Four little-endian floats: 1.0 is 0x3F800000, stored as 0, 0, 0x80, 0x3F, followed by three
    // zeros.
    const std::vector<uint8_t> params_bytes = {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(over.uniform_blocks[1].second, params_bytes);
    // The fog block: colour then ramp, eight little-endian floats.
    const std::vector<uint8_t> fog_bytes = {0, 0, 0x80, 0x3F, 0, 0, 0,    0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F,
                                            0, 0, 0x80, 0xBF, 0, 0, 0x7F, 0x43, 0, 0, 0x00, 0x40, 0, 0, 0x40, 0x40};
    // The order matters as much as the values: the ramp starts at byte 16, so its second float,
    // 255 or 0x437F0000, fills bytes 20 to 23.
    EXPECT_EQ(over.uniform_blocks[0].second, fog_bytes);

    // The second value decides for subtraction even though the first still asks for mode 1.
    m.params = {1.0f, 1.0f, 0.0f, 0.0f};
    const platform::Material sub = m.as_material();
    ASSERT_TRUE(sub.target_blend.has_value());
    // Reverse subtraction takes the source from the frame, frame − source, where plain subtraction
    // would do the opposite.
    EXPECT_EQ(sub.target_blend->colour,
              (platform::BlendComponent{BlendFactor::One, BlendFactor::One, BlendOp::ReverseSubtract}));
    // Source times zero plus frame times one leaves the target's alpha as it was; only the colour
    // is subtracted.
    EXPECT_EQ(sub.target_blend->alpha, (platform::BlendComponent{BlendFactor::Zero, BlendFactor::One, BlendOp::Add}));
    EXPECT_EQ(sub.alpha_mode, platform::AlphaMode::Blend);
    // Just at the thresholds: 0.5 is not set.
    m.params = {0.0f, 0.5f, 0.0f, 0.5f};
    const platform::Material edge = m.as_material();
    EXPECT_EQ(edge.target_blend->colour.op, BlendOp::Add);
    EXPECT_EQ(edge.alpha_mode, platform::AlphaMode::Blend);

    // The fourth value, once above 0.5, overrides the blend: subtract is set here too, yet no
    // target blend remains and depth is written again.
    m.params = {0.0f, 1.0f, 0.0f, 0.75f};
    const platform::Material opaque = m.as_material();
    EXPECT_EQ(opaque.alpha_mode, platform::AlphaMode::Opaque);
    EXPECT_FALSE(opaque.target_blend.has_value());
    EXPECT_EQ(opaque.blend, platform::BlendMode::Opaque);
    EXPECT_TRUE(opaque.depth_write);
    EXPECT_EQ(std::count(opaque.defines.begin(), opaque.defines.end(), "FX_OPAQUE"), 1);
    EXPECT_TRUE(opaque.double_sided);
}

TEST(FxPrimPlugin, RegistersTheMaterialAndItsStores) {
    platform::App app;
    app.add_plugin<FxPrimPlugin>();
    // Adding the plugin is enough: the material's plugin and both stores exist before the
    // application has run a frame.
    EXPECT_TRUE(app.has_plugin("MaterialPlugin<FxPrimMaterial>"));
    EXPECT_TRUE(app.world().has_resource<FxPrimMaterials>());
    EXPECT_TRUE(app.world().has_resource<platform::Meshes>());
}

}  // namespace
}  // namespace qz::engine
