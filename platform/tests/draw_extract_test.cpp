// Extraction and its caches, without a GPU: which items a world gives, and
// which pipeline and material ids they carry as the assets change.
#include "platform/src/draw_extract.hpp"

#include <gtest/gtest.h>

namespace qz::platform {
namespace {

// Each test makes its own Scene, so ids and cache counts start from nothing. Within a test the
// caches live across extractions, which lets a later extract() show what was kept and what was
// read again.
struct Scene {
    World world;
    DrawCaches caches;
    std::vector<DrawItem> items;
    Scene() {
        // The helpers below dereference resource_mut without a check, so all three collections
        // have to be in the world before any of them runs.
        world.insert_resource(Meshes{});
        world.insert_resource(Materials{});
        world.insert_resource(Images{});
    }
    Handle<Mesh> mesh(bool uvs) {
        Mesh m;
        m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (uvs) m.uvs = {{0, 0}, {1, 0}, {0, 1}};
        return world.resource_mut<Meshes>()->add(m);
    }
    Handle<Material> material(const std::string& shader, BlendMode blend = BlendMode::Opaque) {
        Material m;
        m.shader = shader;
        m.blend = blend;
        return world.resource_mut<Materials>()->add(m);
    }
    Entity draw(Handle<Mesh> mesh, Handle<Material> material) {
        Entity e = world.spawn();
        world.insert(e, MeshDraw{mesh, material});
        return e;
    }
    // Refills the one items vector and returns a reference to it, so the next call overwrites what
    // an earlier reference shows. A test that compares two frames has to copy the result.
    const std::vector<DrawItem>& extract() {
        extract_draws(world, caches, items);
        return items;
    }
    // Takes an index into the latest extraction, not a pipeline id; the id is read from that item
    // and looked up in the caches.
    const PipelineDesc& pipeline(size_t item) const { return caches.pipeline(items[item].pipeline); }
};

TEST(DrawExtract, MaterialsAndPipelinesGetOneIdEachAndKeepIt) {
    Scene s;
    const auto plain = s.mesh(false), textured = s.mesh(true);
    const auto flat = s.material("flat"), glass = s.material("flat", BlendMode::Alpha);
    // Against a, b differs only in its mesh, c in nothing and d only in its material, so each
    // comparison below isolates one cause.
    const Entity a = s.draw(plain, flat), b = s.draw(textured, flat), c = s.draw(plain, flat), d = s.draw(plain, glass);
    auto items = s.extract();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].entity, a);
    EXPECT_EQ(items[3].entity, d);
    EXPECT_EQ(items[0].material, items[1].material) << "one material, whatever the mesh";
    EXPECT_EQ(items[0].pipeline, items[2].pipeline);
    EXPECT_NE(items[0].pipeline, items[1].pipeline) << "the vertex layout is part of the pipeline";
    // The material sets no defines, so VERTEX_UVS can only have come from the mesh's uvs.
    EXPECT_EQ(s.pipeline(1).program, (PipelineKey{"flat", {"VERTEX_UVS"}}));
    EXPECT_NE(items[0].pipeline, items[3].pipeline) << "so is the blend mode";
    EXPECT_NE(items[0].material, items[3].material);
    EXPECT_EQ(items[0].phase, Phase::Opaque);
    EXPECT_EQ(items[3].phase, Phase::Transparent);
    const size_t pipelines = s.caches.pipeline_count(), materials = s.caches.material_count();

    // A later frame with nothing changed makes nothing new.
    const std::vector<DrawItem> before = s.extract();
    EXPECT_EQ(s.caches.pipeline_count(), pipelines);
    EXPECT_EQ(s.caches.material_count(), materials);

    // A changed material keeps its material id; its binding and pipeline follow.
    Material* m = s.world.resource_mut<Materials>()->get_mut(flat);
    m->defines = {"RED"};
    // The Images collection is empty here: the binding is expected to carry the handle as the
    // material gives it, whether or not an image stands behind it.
    m->textures = {{2, ImageHandle{5}}};
    items = s.extract();
    EXPECT_EQ(items[0].material, before[0].material);
    EXPECT_EQ(s.caches.binding(items[0].material).textures, (std::vector<std::pair<uint32_t, ImageHandle>>{{2, {5}}}));
    // RED stands alone because item 0's mesh has no uvs to add VERTEX_UVS.
    EXPECT_EQ(s.pipeline(0).program, (PipelineKey{"flat", {"RED"}}));
    // Item 3 uses the other material, which shares the shader name but was not edited, so its
    // pipeline id must not move.
    EXPECT_EQ(items[3].pipeline, before[3].pipeline);

    // A removed material or mesh: its draws are skipped.
    s.world.resource_mut<Materials>()->remove(glass);
    s.world.resource_mut<Meshes>()->remove(textured);
    items = s.extract();
    // b lost its mesh and d its material. a and c remain in their old order, so c moves from index
    // 2 to index 1.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].entity, a);
    EXPECT_EQ(items[1].entity, c);
    (void)b;
}

// A material's required attributes: the standard texture coordinates count
// as there when the mesh has uvs, own attributes when the mesh lists them.
TEST(DrawExtract, AMaterialNeedingUvsSkipsAMeshWithout) {
    struct Case {
        const char* what;
        std::vector<uint32_t> required;
        bool uvs;
        bool own;
        bool drawn;
    };
    // The second row gives the mesh an unrelated attribute to show that it cannot stand in for
    // uvs; the fourth shows that one missing attribute out of two is enough to skip the draw.
    const Case cases[] = {
        {"uvs asked, there", {kUvAttribute}, true, false, true},
        {"uvs asked, none", {kUvAttribute}, false, true, false},
        {"uvs and an own attribute, both there", {kUvAttribute, 0x51}, true, true, true},
        {"uvs there, the own one not", {kUvAttribute, 0x51}, true, false, false},
        {"the position is always there", {kPositionAttribute}, false, false, true},
    };
    for (const Case& c : cases) {
        // A fresh scene for each row, so the item count is 1 or 0 for that row's single draw.
        Scene s;
        Mesh mesh;
        mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (c.uvs) mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
        if (c.own) mesh.attributes.push_back({3, "Own", 0x51, VertexFormat::U32, 1, {1, 2, 3}});
        const Handle<Mesh> shape = s.world.resource_mut<Meshes>()->add(mesh);
        Material m;
        m.shader = "flat";
        m.required_attributes = c.required;
        s.draw(shape, s.world.resource_mut<Materials>()->add(m));
        EXPECT_EQ(s.extract().size(), c.drawn ? 1u : 0u) << c.what;
    }
}

TEST(DrawExtract, AReplacedCollectionIsReadAgain) {
    Scene s;
    s.draw(s.mesh(false), s.material("first"));
    // Fills the caches from the first collection; without this call there would be no stale entry
    // for the replacement to expose.
    s.extract();
    EXPECT_EQ(s.pipeline(0).program.shader, "first");
    // A new collection whose material has the same handle and version.
    Materials other;
    Material m;
    m.shader = "second";
    other.add(m);
    // The entity's MeshDraw is left alone and its old handle now resolves in the new collection. A
    // cache that compared only handle and version would still answer "first".
    s.world.insert_resource(std::move(other));
    s.extract();
    EXPECT_EQ(s.pipeline(0).program.shader, "second");
    s.world.remove_resource<Materials>();
    // With no Materials in the world the draw cannot be resolved: the result is empty, and the
    // item left from the previous call must be gone too.
    EXPECT_TRUE(s.extract().empty());
}

TEST(DrawExtract, ItemsCarryTransformsLayersAndSpriteSizes) {
    Scene s;
    Image img;
    // Width and height differ so that swapped axes would show in the matrix expected below.
    img.width = 4;
    img.height = 2;
    const ImageHandle picture = s.world.resource_mut<Images>()->add(img);
    // The same image data under a second handle: materials are told apart by handle, not by
    // content.
    const ImageHandle other = s.world.resource_mut<Images>()->add(img);
    // Spawned before the mesh: sprites still come after every mesh.
    const Entity sized = s.world.spawn(), natural = s.world.spawn(), elsewhere = s.world.spawn();
    s.world.insert(sized, Sprite{picture, Vec2{10, 20}});
    s.world.insert(sized, Transform{{1, 2, 3}, Quat{}, {2, 2, 2}});
    s.world.insert(natural, Sprite{picture, std::nullopt});
    s.world.insert(elsewhere, Sprite{other, std::nullopt});
    s.world.insert(elsewhere, RenderLayers::layer(4));
    const Entity placed = s.draw(s.mesh(false), s.material("flat"));
    s.world.insert(placed, Transform::from_translation({5, 6, 7}));

    const auto& items = s.extract();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].entity, placed);
    EXPECT_EQ(items[0].world_from_local, Transform::from_translation({5, 6, 7}).matrix());
    EXPECT_EQ(items[0].slot, PassSlot::Main);
    // No RenderLayers on the entity gives mask 1, which is layer 0 alone.
    EXPECT_EQ(items[0].layers, 1u);
    EXPECT_EQ(items[1].entity, sized);
    // The sprite's size multiplies the x and y scale, 10 * 2 = 20 and 20 * 2 = 40, while z keeps
    // its 2.
    EXPECT_EQ(items[1].world_from_local, (Transform{{1, 2, 3}, Quat{}, {20, 40, 2}}.matrix()));
    // Neither a size nor a Transform: the 4 by 2 image gives the scale, z stays 1 and the position
    // is the origin.
    EXPECT_EQ(items[2].world_from_local, (Transform{{}, Quat{}, {4, 2, 1}}.matrix())) << "the image's own size";
    EXPECT_EQ(items[3].layers, RenderLayers::layer(4).mask);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(items[i].slot, PassSlot::Sprites);
        EXPECT_EQ(items[i].mesh, 0u) << "the sprite quad";
        EXPECT_EQ(s.pipeline(i), (PipelineDesc{{"sprite", {"VERTEX_UVS"}}, BlendMode::Alpha, std::nullopt, false, DepthCompare::Greater, false, true}));
    }
    // These two show one picture at different sizes; the size lives in the matrix, so it does not
    // split the material.
    EXPECT_EQ(items[1].material, items[2].material) << "one material per image";
    EXPECT_NE(items[1].material, items[3].material);
    EXPECT_EQ(s.caches.binding(items[3].material).textures,
              (std::vector<std::pair<uint32_t, ImageHandle>>{{0, other}}));
}

// Matrices are kept between frames and follow every change of their
// Transform: a write, two writes within one tick around an extraction, a
// removal, and a new entity in a reused slot.
TEST(DrawExtract, KeptMatricesFollowEveryChangeOfTheirTransform) {
    Scene s;
    const auto mesh = s.mesh(false);
    const auto mat = s.material("flat");
    Entity e = s.draw(mesh, mat);
    // Each step below uses an x of its own, so a matrix left from an earlier step cannot pass for
    // the right one.
    auto at = [](float x) { return Transform::from_translation({x, 0, 0}); };
    auto extracted = [&] {
        const auto& items = s.extract();
        EXPECT_EQ(items.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty result has to be caught before items[0] is
        // read.
        return items.empty() ? Mat4{} : items[0].world_from_local;
    };
    s.world.insert(e, at(1));
    EXPECT_EQ(extracted(), at(1).matrix());
    s.world.end_system();  // later frames
    EXPECT_EQ(extracted(), at(1).matrix());
    s.world.end_system();
    s.world.get_mut<Transform>(e)->translation.x = 2;
    EXPECT_EQ(extracted(), at(2).matrix());
    // Written again in the tick it was extracted in.
    s.world.get_mut<Transform>(e)->translation.x = 3;
    // No end_system ran since the previous extraction, so this write carries the same tick as the
    // one before it. A check for ticks newer than the last extraction would still return x = 2.
    EXPECT_EQ(extracted(), at(3).matrix());
    s.world.get_mut<Transform>(e)->translation.x = 4;
    EXPECT_EQ(extracted(), at(4).matrix());
    s.world.end_system();
    s.world.remove<Transform>(e);
    // A removal leaves no component whose change could be noticed, so the kept matrix has to be
    // dropped because the Transform is absent.
    EXPECT_EQ(extracted(), Mat4::identity());
    s.world.end_system();
    s.world.insert(e, at(5));
    EXPECT_EQ(extracted(), at(5).matrix());
    s.world.end_system();
    s.world.despawn(e);
    const Entity reused = s.draw(mesh, mat);
    // The last step only means something if the new entity takes the old slot: a matrix kept by
    // index alone would then still hold x = 5.
    ASSERT_EQ(reused.index, e.index);
    s.world.insert(reused, at(6));
    EXPECT_EQ(extracted(), at(6).matrix());
}

}  // namespace
}  // namespace qz::platform
