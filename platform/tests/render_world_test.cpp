// What the world renderers build on, without a GPU: shader snippets taken in
// by #include, asset events, visibility with its propagation and view check,
// typed materials turned into draws, and what extraction makes of them.
#include <gtest/gtest.h>

#include <map>

#include "platform/src/app.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"

namespace qz::platform {
namespace {

// The expander gets its snippets through a callback, so the test needs no files on disk. The
// output is compared as whole text, which pins the #line directives as well as the code.
TEST(ShaderIncludes, SnippetsAreTakenInAndTheLinesCountedAgain) {
    const std::map<std::string, std::string> files = {
        {"a.inc.glsl", "float a() { return 1.0; }\n"},
        {"b.inc.glsl", "#include \"a.inc.glsl\"\nfloat b() { return a(); }"},  // no final line feed
        {"loop.inc.glsl", "#include \"loop.inc.glsl\"\n"},
    };
    // An empty optional is how the callback says that a name does not exist; the expander turns it
    // into the "cannot read" error.
    auto read = [&](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    struct Case {
        const char* what;
        std::string source;
        std::string want;  // empty: an error
        std::string error = {};
    };
    for (const Case& c : std::vector<Case>{
             {"no include", "#version 450\nvoid main() {}\n", "#version 450\nvoid main() {}\n"},
             {"one snippet, the extension line dropped",
              "#version 450\n#extension GL_GOOGLE_include_directive : require\n  #include \"a.inc.glsl\"\nvoid main() {}\n",
              "#version 450\n\n#line 1\nfloat a() { return 1.0; }\n#line 4\nvoid main() {}\n"},
             {"a snippet that includes another",
              "#version 450\n#include \"b.inc.glsl\"\n",
              "#version 450\n#line 1\n#line 1\nfloat a() { return 1.0; }\n#line 2\nfloat b() { return a(); }\n#line 3\n"},
             {"a file that is not there", "#include \"none.glsl\"\n", "", "cannot read the included none.glsl"},
             {"snippets that include each other", "#include \"loop.inc.glsl\"\n", "",
              "loop.inc.glsl: snippets include each other too deep"},
             {"no quoted name", "#version 450\n#include <a.inc.glsl>\n", "",
              "line 2: #include without a quoted file name"},
         }) {
        const auto got = expand_shader_includes(c.source, read);
        if (c.want.empty()) {
            // A fatal check, because the next line reads the error, which a successful result does
            // not have.
            ASSERT_FALSE(got.ok()) << c.what;
            EXPECT_EQ(got.error().message(), c.error) << c.what;
        } else {
            ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().message();
            EXPECT_EQ(*got, c.want) << c.what;
        }
    }
}

// Follows the event queue over several frames with readers at different positions. Events stay
// readable in the frame they were made and in the next one, and each cursor remembers what its own
// reader has already seen.
TEST(AssetEvents, EachReaderSeesEveryEventOnceForTwoFrames) {
    Assets<int> a;
    AssetEventCursor early, late;
    using K = AssetEventKind;
    // Drains what the cursor has not seen into kind and id pairs, so order and content can be
    // compared at once.
    auto read = [&](AssetEventCursor& c) {
        std::vector<std::pair<K, uint32_t>> out;
        a.read_events(c, [&](const AssetEvent<int>& e) { out.push_back({e.kind, e.handle.id}); });
        return out;
    };
    // The ids are handed out from 1, which the expected lists below rely on.
    const auto h1 = a.add(1), h2 = a.add(2);
    *a.get_mut(h1) = 10;
    a.mark_modified(h2);
    a.mark_modified(Handle<int>{99});  // nothing there: no event
    // Only the first removal succeeds and leaves an event; the second finds nothing, so frame0
    // holds a single Removed.
    EXPECT_TRUE(a.remove(h2));
    EXPECT_FALSE(a.remove(h2));
    (void)a.get(h1);  // reading is no event
    const std::vector<std::pair<K, uint32_t>> frame0 = {
        {K::Added, 1}, {K::Added, 2}, {K::Modified, 1}, {K::Modified, 2}, {K::Removed, 2}};
    EXPECT_EQ(read(early), frame0);
    EXPECT_TRUE(read(early).empty()) << "read once";
    a.update_events();  // frame 1
    // Asking for mutable access is enough to record Modified, even though nothing is written
    // through it.
    a.get_mut(h1);
    EXPECT_EQ(read(early), (std::vector<std::pair<K, uint32_t>>{{K::Modified, 1}}));
    auto frame01 = frame0;
    // Five events of frame 0 plus one of frame 1: the late reader gets both frames in one go,
    // oldest first.
    frame01.push_back({K::Modified, 1});
    EXPECT_EQ(read(late), frame01) << "a reader a frame late still sees frame 0";
    a.update_events();  // frame 2: frame 0 is gone
    a.get_mut(h1);
    AssetEventCursor fresh;
    // A new cursor starts at the oldest event still kept, so it sees the edits of frames 1 and 2
    // but none of the five from frame 0.
    EXPECT_EQ(read(fresh), (std::vector<std::pair<K, uint32_t>>{{K::Modified, 1}, {K::Modified, 1}}));
    a.update_events();
    a.update_events();
    // This reader last read in frame 1. The edit made in frame 2 was dropped by the two updates
    // since, so it gets nothing rather than an old event.
    EXPECT_TRUE(read(early).empty()) << "a reader two frames late has lost them";
}

// A headless app with one 3D camera at the origin looking down -z, and quads.
struct VisibleWorld {
    App app;
    // Refers into app, so app has to be declared first: members are initialised in the order of
    // declaration.
    World& w = app.world();
    Entity camera;
    Handle<Mesh> quad;
    Handle<Material> material;
    // The asset collections must be in the world before the mesh and material are added to them.
    // All things made later share these two handles, so they differ only in place, visibility and
    // layers.
    VisibleWorld() {
        w.insert_resource(Meshes{});
        w.insert_resource(Materials{});
        camera = w.spawn();
        w.insert(camera, Camera{});
        w.insert(camera, Camera3d{});
        w.insert(camera, Transform{});
        w.insert(camera, Projection::of(PerspectiveForTest{}));
        Mesh m;
        // Three corners are enough: the bounds reach 0.5 to each side in x and y and are flat in
        // z. The side plane cases depend on that 0.5.
        m.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
        quad = w.resource_mut<Meshes>()->add(m);
        material = w.resource_mut<Materials>()->add(Material{});
    }
    // A projection whose frustum is the box |x|, |y| <= -z, 1 <= -z <= 100.
    struct PerspectiveForTest final : CameraProjection {
        // Maps (x, y, z) to clip (x, y, 1, -z). At z = -5 the sides are therefore at x = ±5, and
        // depth is 1 / -z, which is 1 at distance 1 and shrinks with distance. It never reaches 0,
        // so the matrix alone gives no far limit; that comes from far().
        Mat4 clip_from_view() const override {
            return Mat4::from_columns({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, -1}, {0, 0, 1, 0});
        }
        Mat4 clip_from_view_for_sub_view(Vec2, Vec2, Vec2) const override { return clip_from_view(); }
        void update(float, float) override {}
        float far() const override { return 100.0f; }
        std::array<Vec3, 8> frustum_corners(float, float) const override { return {}; }
        std::unique_ptr<CameraProjection> clone() const override { return std::make_unique<PerspectiveForTest>(*this); }
        std::string debug() const override { return "test"; }
    };
    // Makes a drawable entity at a place relative to its parent, if it has one.
    Entity thing(Vec3 at, Visibility v, std::optional<Entity> parent = {}) {
        const Entity e = w.spawn();
        w.insert(e, MeshDraw{quad, material});
        w.insert(e, Transform::from_translation(at));
        w.insert(e, v);
        if (parent) w.set_parent(e, *parent);
        return e;
    }
    bool inherited(Entity e) const { return w.get<InheritedVisibility>(e)->visible; }
    // The final answer after the view check, while inherited() covers only the chain of parents.
    // Both dereference the component unchecked, so run app.update() first and ask only about
    // entities that carry it.
    bool seen(Entity e) const { return w.get<ViewVisibility>(e)->visible; }
};

// Everything is placed ahead of the camera, and even offsets added up along the chain give at most
// 15 of the 100 units to the far plane. Only the Visibility values can therefore decide, and both
// flags must agree.
TEST(VisibilityTest, HiddenParentsHideTheirInheritingChildren) {
    VisibleWorld v;
    const Vec3 ahead{0, 0, -5};
    const Entity root = v.thing(ahead, Visibility::Hidden);
    const Entity child = v.thing(ahead, Visibility::Inherited, root);
    const Entity grandchild = v.thing(ahead, Visibility::Inherited, child);
    // An explicit Visible overrides the hidden root, and its own child then inherits from it, not
    // from the root.
    const Entity shown = v.thing(ahead, Visibility::Visible, root);
    const Entity under_shown = v.thing(ahead, Visibility::Inherited, shown);
    const Entity plain_parent = v.w.spawn();  // no Visibility: counts as visible
    const Entity orphan = v.thing(ahead, Visibility::Inherited, plain_parent);
    v.app.update();
    struct Case {
        Entity e;
        bool want;
    };
    for (const Case& c : std::vector<Case>{
             {root, false}, {child, false}, {grandchild, false}, {shown, true}, {under_shown, true}, {orphan, true}}) {
        EXPECT_EQ(v.inherited(c.e), c.want) << to_string(c.e);
        EXPECT_EQ(v.seen(c.e), c.want) << to_string(c.e);
    }
    *v.w.get_mut<Visibility>(root) = Visibility::Inherited;
    // The change takes effect with the next update and must travel two levels down within that one
    // update.
    v.app.update();
    EXPECT_TRUE(v.seen(grandchild));
}

// Each entity differs from a visible one in a single condition, so a failure points at the rule
// that broke. The same world is then extracted, to show that drawing follows the flags.
TEST(VisibilityTest, TheViewCheckTakesLayersAndTheFrustumAndExtractionFollowsIt) {
    VisibleWorld v;
    const Entity ahead = v.thing({0, 0, -5}, Visibility::Inherited);
    const Entity behind = v.thing({0, 0, 5}, Visibility::Inherited);
    const Entity beyond_far = v.thing({0, 0, -150}, Visibility::Inherited);
    const Entity edge = v.thing({5.4f, 0, -5}, Visibility::Inherited);  // its box reaches x = 4.9 < 5
    // Its box starts at 5.6 - 0.5 = 5.1, just past the side plane at 5.
    const Entity aside = v.thing({5.6f, 0, -5}, Visibility::Inherited);
    // Same place as the entity behind the camera, so only the added component can make the
    // difference.
    const Entity uncull = v.thing({0, 0, 5}, Visibility::Inherited);
    v.w.insert(uncull, NoFrustumCulling{});
    const Entity other_layer = v.thing({0, 0, -5}, Visibility::Inherited);
    v.w.insert(other_layer, RenderLayers::layer(3));
    const Entity always = v.w.spawn();  // no Visibility: always drawn
    v.w.insert(always, MeshDraw{v.quad, v.material});
    v.app.update();
    struct Case {
        const char* what;
        Entity e;
        bool want;
    };
    for (const Case& c : std::vector<Case>{{"ahead", ahead, true},
                                           {"behind", behind, false},
                                           {"beyond the far plane", beyond_far, false},
                                           {"touching the side plane", edge, true},
                                           {"beside it", aside, false},
                                           {"without frustum culling", uncull, true},
                                           {"on a layer no camera sees", other_layer, false}})
        EXPECT_EQ(v.seen(c.e), c.want) << c.what;
    // The check adds no flag to an entity without Visibility, and extraction draws an entity that
    // has no flag.
    EXPECT_FALSE(v.w.has<ViewVisibility>(always));

    DrawCaches caches;
    std::vector<DrawItem> items;
    extract_draws(v.w, caches, items);
    std::vector<Entity> drawn;
    for (const DrawItem& i : items) drawn.push_back(i.entity);
    // The list is also compared in order, which here is the order of spawning.
    EXPECT_EQ(drawn, (std::vector<Entity>{ahead, edge, uncull, always}));

    // A second camera on layer 3 sees the other layer, and inactive cameras see nothing.
    const Entity second = v.w.spawn();
    v.w.insert(second, Camera{});
    // This camera sees layer 3 and the first one does not, so the two cover different entities.
    v.w.insert(second, RenderLayers::layer(3));
    v.app.update();
    EXPECT_TRUE(v.seen(other_layer));
    v.w.get_mut<Camera>(v.camera)->active = false;
    v.w.get_mut<Camera>(second)->active = false;
    v.app.update();
    EXPECT_FALSE(v.seen(ahead));
    // Skipping the frustum test does not make an entity visible by itself; an active camera on its
    // layer is still needed.
    EXPECT_FALSE(v.seen(uncull));
}

// A typed material: a colour that becomes a define and a uniform block.
struct TintMaterial {
    uint8_t shade = 0;
    // The conversion that the plugin calls for. The shade goes into both a define and the block
    // bytes, so the test can tell from either which typed material a draw came from.
    Material as_material() const {
        Material m;
        m.shader = "tint";
        m.defines = {"SHADE=" + std::to_string(shade)};
        m.uniform_blocks = {{3, std::vector<uint8_t>(16, shade)}};
        return m;
    }
};

// Follows typed materials through the plugin: conversion, edit, change of handle and removal. Each
// step changes the typed side only and looks at the plain materials after an update.
TEST(TypedMaterials, EntitiesWithAMeshAndATypedMaterialAreDrawnWithItsConversion) {
    App app;
    World& w = app.world();
    w.insert_resource(Meshes{});
    app.add_plugin<MaterialPlugin<TintMaterial>>("MaterialPlugin<TintMaterial>");
    EXPECT_TRUE(app.has_plugin("MaterialPlugin<TintMaterial>"));
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const auto mesh = w.resource_mut<Meshes>()->add(m);
    auto& typed = w.res_mut<Assets<TintMaterial>>();
    const auto dark = typed.add({10}), light = typed.add({200});
    const Entity a = w.spawn(), b = w.spawn(), bare = w.spawn();
    w.insert(a, Mesh3d{mesh});
    w.insert(a, MeshMaterial3d<TintMaterial>{dark});
    w.insert(b, Mesh3d{mesh});
    w.insert(b, MeshMaterial3d<TintMaterial>{light});
    w.insert(bare, Mesh3d{mesh});  // no material: no draw
    app.update();
    // Looks the material up afresh on each call, since an update may change the handle or the
    // content. It dereferences MeshDraw, hence the fatal check before its first use.
    auto material_of = [&](Entity e) { return w.res<Materials>().get(w.get<MeshDraw>(e)->material); };
    ASSERT_TRUE(w.has<MeshDraw>(a) && w.has<MeshDraw>(b));
    EXPECT_FALSE(w.has<MeshDraw>(bare));
    EXPECT_TRUE(w.has<TypedMaterialDraw>(a));
    EXPECT_EQ(material_of(a)->defines, std::vector<std::string>{"SHADE=10"});
    EXPECT_EQ(material_of(b)->uniform_blocks[0].second, std::vector<uint8_t>(16, 200));

    // An edit of the typed material reaches its conversion; so does a new handle.
    w.res_mut<Assets<TintMaterial>>().get_mut(dark)->shade = 30;
    // From here on no entity uses the light material, but its conversion still exists.
    w.get_mut<MeshMaterial3d<TintMaterial>>(b)->handle = dark;
    app.update();
    EXPECT_EQ(material_of(a)->defines, std::vector<std::string>{"SHADE=30"});
    // The handles themselves must be equal; two conversions with the same content would not do.
    EXPECT_EQ(w.get<MeshDraw>(a)->material, w.get<MeshDraw>(b)->material) << "one conversion per typed material";

    // A removed typed material takes its conversion with it.
    const size_t before = w.res<Materials>().size();
    w.res_mut<Assets<TintMaterial>>().remove(light);
    app.update();
    // Exactly one fewer: the conversion of light is gone, and that of dark, which both entities
    // use, stays.
    EXPECT_EQ(w.res<Materials>().size(), before - 1);
}

}  // namespace
}  // namespace qz::platform
