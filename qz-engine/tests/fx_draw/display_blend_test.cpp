// The display blend plug-in: the renderer's display-effect pass inserted,
// and every frame its set holds exactly the entities marked DisplayEffect
// (the FX primitive entities among them).
#include "qz-engine/src/display/display_blend.hpp"

#include <gtest/gtest.h>

#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

namespace qz::engine {
namespace {

using platform::Entity;

TEST(DisplayBlendPlugin, EveryFrameTheSetHoldsTheMarkedEntities) {
    platform::App app;
    app.add_plugin<DisplayBlendPlugin>();
    platform::World& w = app.world();
    ASSERT_TRUE(w.has_resource<platform::DisplayEffectPass>());
    EXPECT_EQ(w.res<platform::DisplayEffectPass>().blit_shader, "effect_blit");
    const Entity a = w.spawn(), plain = w.spawn(), b = w.spawn();
    w.insert(a, DisplayEffect{});
    w.insert(b, DisplayEffect{});
    app.update();
    const platform::EntitySet& set = w.res<platform::DisplayEffectPass>().entities;
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(a));
    EXPECT_TRUE(set.contains(b));
    EXPECT_FALSE(set.contains(plain));
    // Unmarked, despawned or marked later: the next frame follows.
    w.remove<DisplayEffect>(a);
    w.despawn(b);
    w.insert(plain, DisplayEffect{});
    const Entity again = w.spawn();  // may reuse b's index, with a newer generation
    app.update();
    const platform::EntitySet& next = w.res<platform::DisplayEffectPass>().entities;
    EXPECT_EQ(next.size(), 1u);
    EXPECT_TRUE(next.contains(plain));
    EXPECT_FALSE(next.contains(a));
    EXPECT_FALSE(next.contains(b));
    EXPECT_FALSE(next.contains(again));
}

TEST(DisplayBlendPlugin, CollectingWithoutThePassInsertsIt) {
    platform::World w;
    const Entity e = w.spawn();
    w.insert(e, DisplayEffect{});
    collect_effect_entities(w);
    ASSERT_TRUE(w.has_resource<platform::DisplayEffectPass>());
    EXPECT_TRUE(w.res<platform::DisplayEffectPass>().entities.contains(e));
}

// The FX primitive entities are display effects: drawn in display space
// once the plug-in collects them.
TEST(DisplayBlendPlugin, FxPrimitiveEntitiesAreCollected) {
    platform::App app;
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<FxPrimPlugin>();
    FxTextureList textures;
    textures.push_back(formats::RgbaPicture{std::vector<uint8_t>(16, 200), 2, 2});
    FxPrimInputs inputs;
    inputs.textures = &textures;
    FxPrimCache cache;
    FxPrimGroup g;
    push_quad(g.buffers, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
              {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u});
    std::vector<FxPrimGroup> groups;
    groups.push_back(std::move(g));
    build_fx_prim_mesh(cache, app.world(), inputs, std::move(groups), 900000.0f, "reticle");
    app.world().apply_commands();
    app.update();
    ASSERT_TRUE(cache.entries.at(0).has_value());
    EXPECT_TRUE(app.world().res<platform::DisplayEffectPass>().entities.contains(cache.entries[0]->entity));
}

}  // namespace
}  // namespace qz::engine
