// The draws before the shadows, engine side: which world meshes are marked
// BeforeShadows (by their material's draw layer, once the material is in
// its store, never unmarked) and the pass the renderer reads, refilled
// every frame with the marked entities and their draw order.
#include "qz-engine/src/shadows/pre_shadow.hpp"

#include <gtest/gtest.h>


namespace qz::engine {
namespace {

using platform::Entity;

// Serves the materials that hold their draw layer directly; the billboard has its own version
// below.
template <class M>
M pre_shadow_material(DrawLayer layer) {
    M m;
    m.layer = layer;
    return m;
}
template <>
BillboardMaterial pre_shadow_material<BillboardMaterial>(DrawLayer layer) {
    BillboardMaterial m;
    // A billboard holds a pass number, so the layer's alpha value is lost and each kind other than
    // the first two becomes 2. DrawLayer::opaque() would thus come out the same as blend_no_z(),
    // which is why the layer table is filtered for billboards.
    m.pass = layer.kind == DrawLayer::Kind::OpaqueTested ? 0 : layer.kind == DrawLayer::Kind::ColorOnlyLowAlpha ? 1 : 2;
    return m;
}

// An app with the plugin and four empty material stores. The world reference is bound to the app's
// own world, so app has to be declared before it. The stores must exist before spawn, which adds
// to them.
struct PreShadowApp {
    platform::App app;
    platform::World& w = app.world();
    PreShadowApp() {
        app.add_plugin<PreShadowPlugin>();
        w.insert_resource(TfragMaterials{});
        w.insert_resource(TieMaterials{});
        w.insert_resource(ShrubMaterials{});
        w.insert_resource(BillboardMaterials{});
    }
    template <class M>
    Entity spawn(DrawLayer layer) {
        // The material enters its store before the component is inserted, so the next frame finds
        // it there.
        const Entity e = w.spawn();
        w.insert(e, platform::MeshMaterial3d<M>{w.res_mut<platform::Assets<M>>().add(pre_shadow_material<M>(layer))});
        return e;
    }
    bool tagged(Entity e) const { return w.has<BeforeShadows>(e); }
};

template <class M>
void check_pre_shadow_layers(const char* material) {
    struct Case {
        DrawLayer layer;
        bool tagged;
    };
    // The kind alone decides: ColorOnlyLowAlpha is marked with 0, 96 and 255 alike.
    const Case cases[] = {
        {DrawLayer::opaque(), false},
        {DrawLayer::opaque_tested(96), false},
        {DrawLayer::color_only_low_alpha(96), true},
        {DrawLayer::color_only_low_alpha(0), true},
        {DrawLayer::color_only_low_alpha(255), true},
        {DrawLayer::blend_no_z(), true},
        {DrawLayer{DrawLayer::Kind::SkyDome, 0}, false},
        {DrawLayer{DrawLayer::Kind::LateTested, 96}, false},
        {DrawLayer{DrawLayer::Kind::AdditiveNoZ, 0}, false},
        {DrawLayer{DrawLayer::Kind::EffectLowAlpha, 96}, false},
    };
    PreShadowApp a;
    // Each entity is kept with its expected answer, because billboards skip rows and the table's
    // index would no longer fit.
    std::vector<std::pair<Entity, bool>> spawned;
    for (const Case& c : cases) {
        // The billboard's three passes are its only layers.
        if constexpr (std::is_same_v<M, BillboardMaterial>) {
            const auto k = c.layer.kind;
            if (k != DrawLayer::Kind::OpaqueTested && k != DrawLayer::Kind::ColorOnlyLowAlpha &&
                k != DrawLayer::Kind::BlendNoZ)
                continue;
        }
        spawned.push_back({a.spawn<M>(c.layer), c.tagged});
        EXPECT_FALSE(a.tagged(spawned.back().first)) << material << " " << c.layer.debug() << ": not before the frame";
    }
    a.app.update();
    // The number in the message counts spawned entities, not table rows. For billboards five of
    // the ten rows remain, so their case 0 is opaque_tested(96), the table's second row.
    for (size_t i = 0; i < spawned.size(); ++i)
        EXPECT_EQ(a.tagged(spawned[i].first), spawned[i].second) << material << " case " << i;
}

TEST(PreShadowTagging, TheBlendedLayersThatWriteNoDepthAreTaggedForEachWorldMaterial) {
    check_pre_shadow_layers<TfragMaterial>("tfrag");
    check_pre_shadow_layers<TieMaterial>("tie");
    check_pre_shadow_layers<ShrubMaterial>("shrub");
    check_pre_shadow_layers<BillboardMaterial>("billboard");
}

TEST(PreShadowTagging, AMaterialNotInItsStoreLeavesTheEntityUntilItsComponentChangesAgain) {
    PreShadowApp a;
    // A handle of the tie store's next material: not there yet.
    const platform::Handle<TieMaterial> early{1};
    const Entity tie = a.w.spawn();
    a.w.insert(tie, platform::MeshMaterial3d<TieMaterial>{early});
    a.app.update();
    EXPECT_FALSE(a.tagged(tie));
    // The store must hand out the id guessed above, or the entity would point at some other
    // material and the checks below would prove nothing.
    ASSERT_EQ(a.w.res_mut<TieMaterials>().add(pre_shadow_material<TieMaterial>(DrawLayer::blend_no_z())).id, early.id);
    a.app.update();
    a.app.update();
    EXPECT_FALSE(a.tagged(tie)) << "loaded later: the component did not change";
    // The handle is the same as before; inserting it again is what counts as a change, and by now
    // its material can be found.
    a.w.insert(tie, platform::MeshMaterial3d<TieMaterial>{early});
    a.app.update();
    EXPECT_TRUE(a.tagged(tie)) << "set again";
    // Without the store at all, nothing is tagged.
    a.w.remove_resource<ShrubMaterials>();
    // The update must also get through a shrub component whose store is gone.
    const Entity shrub = a.w.spawn();
    a.w.insert(shrub, platform::MeshMaterial3d<ShrubMaterial>{platform::Handle<ShrubMaterial>{1}});
    a.app.update();
    EXPECT_FALSE(a.tagged(shrub));
}

TEST(PreShadowTagging, ATieThatStopsBlendingKeepsItsMarker) {
    PreShadowApp a;
    const Entity tie = a.spawn<TieMaterial>(DrawLayer::blend_no_z());
    a.app.update();
    ASSERT_TRUE(a.tagged(tie));
    const auto h = a.w.get<platform::MeshMaterial3d<TieMaterial>>(tie)->handle;
    // Only the stored material is edited, so the entity's component does not change.
    a.w.res_mut<TieMaterials>().get_mut(h)->layer = DrawLayer::opaque();
    a.app.update();
    EXPECT_TRUE(a.tagged(tie)) << "the material changed in its store";
    // Here the component itself changes and is looked at again, yet an opaque layer does not take
    // the marker away.
    a.w.insert(tie, platform::MeshMaterial3d<TieMaterial>{
                        a.w.res_mut<TieMaterials>().add(pre_shadow_material<TieMaterial>(DrawLayer::opaque()))});
    a.app.update();
    EXPECT_TRUE(a.tagged(tie)) << "another, opaque material";
    // The renderer still gets it; its draws are opaque, which the pass leaves alone.
    EXPECT_TRUE(a.w.res<platform::PreShadowPass>().entities.contains(tie));
}

TEST(PreShadowPass, RefilledEveryFrameWithTheTaggedEntitiesAndTheirOrder) {
    PreShadowApp a;
    const Entity tfrag = a.spawn<TfragMaterial>(DrawLayer::color_only_low_alpha(96));
    a.w.insert(tfrag, WorldDrawOrder{{0, 7, 0, 0, 0}});
    // It gets no WorldDrawOrder, so the pass must list it with kNoDrawOrder instead of leaving it
    // out.
    const Entity unordered = a.spawn<ShrubMaterial>(DrawLayer::blend_no_z());
    const Entity opaque = a.spawn<TieMaterial>(DrawLayer::opaque());
    // A draw order without the marker is not enough to enter the pass: order() gives null for this
    // entity.
    a.w.insert(opaque, WorldDrawOrder{{1, 0, 0, 0, 0}});
    a.app.update();
    const platform::PreShadowPass& pass = a.w.res<platform::PreShadowPass>();
    EXPECT_EQ(pass.entities.size(), 2u);
    ASSERT_NE(pass.order(tfrag), nullptr);
    EXPECT_EQ(*pass.order(tfrag), (platform::DrawOrderWords{0, 7, 0, 0, 0}));
    ASSERT_NE(pass.order(unordered), nullptr);
    EXPECT_EQ(*pass.order(unordered), platform::kNoDrawOrder);
    EXPECT_EQ(pass.order(opaque), nullptr);
    // Despawned, or its order changed: the next frame follows.
    a.w.despawn(unordered);
    a.w.insert(tfrag, WorldDrawOrder{{0, 8, 0, 0, 0}});
    a.app.update();
    const platform::PreShadowPass& next = a.w.res<platform::PreShadowPass>();
    // Two entities were listed the frame before. Both containers must shrink to one, so the order
    // of the despawned entity may not linger.
    EXPECT_EQ(next.entities.size(), 1u);
    EXPECT_EQ(next.orders.size(), 1u);
    EXPECT_EQ(*next.order(tfrag), (platform::DrawOrderWords{0, 8, 0, 0, 0}));
    EXPECT_FALSE(next.entities.contains(unordered));
}

TEST(PreShadowPass, ExtractionWithoutThePassInsertsIt) {
    // A bare world without the plugin, so the extraction has to insert the pass itself. The marker
    // is set by hand and there is no material, which shows that the marker alone puts an entity in
    // the pass.
    platform::World w;
    const Entity e = w.spawn();
    w.insert(e, BeforeShadows{});
    extract_tagged_draws(w);
    ASSERT_TRUE(w.has_resource<platform::PreShadowPass>());
    EXPECT_TRUE(w.res<platform::PreShadowPass>().entities.contains(e));
}

}  // namespace
}  // namespace qz::engine
