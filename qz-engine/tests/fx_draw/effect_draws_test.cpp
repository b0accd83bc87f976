// The effect draws' shared rules: the change gate, the fog they draw with,
// the FX material's key, and every plug-in's draw resource made new at a
// level unload.
#include "qz-engine/src/fx_draw/effect_draws.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/app.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"

namespace qz::engine {
namespace {

// The gate opens when nothing is built yet or the tick differs from last_tick, and then records
// that tick. A null play state opens it every time and clears both fields.
TEST(FxEffectGate, OpenWithoutPlayOnceForEachTick) {
    FxEffectGate gate;
    EXPECT_TRUE(fx_effect_gate_open(gate, nullptr));
    EXPECT_TRUE(fx_effect_gate_open(gate, nullptr)) << "never held without a play state";
    EXPECT_FALSE(gate.built);
    gameplay::Play play;
    // A tick other than zero, so that last_tick shows it was really recorded.
    play.game.tick.frame = 7;
    EXPECT_TRUE(fx_effect_gate_open(gate, &play));
    EXPECT_TRUE(gate.built);
    EXPECT_EQ(gate.last_tick, 7u);
    EXPECT_FALSE(fx_effect_gate_open(gate, &play)) << "two frames without a tick (pause)";
    play.game.tick.frame = 8;
    EXPECT_TRUE(fx_effect_gate_open(gate, &play));
    EXPECT_FALSE(fx_effect_gate_open(gate, &play));
    // The play state gone and back at the same tick: built again.
    EXPECT_TRUE(fx_effect_gate_open(gate, nullptr));
    EXPECT_FALSE(gate.built);
    EXPECT_EQ(gate.last_tick, 0u) << "no tick without a play state";
    // The tick is still 8, for which the gate was closed above; it opens only because the call
    // with null cleared built.
    EXPECT_TRUE(fx_effect_gate_open(gate, &play));
}

// The FX texture table comes from the level's particle banks; a level
// without banks, or no level, gives none.
TEST(FxEffectInputs, TheBanksTexturesOnlyWhenTheLevelHasBanks) {
    // Three steps: no LevelData, LevelData without banks, then banks present.
    platform::World world;
    EXPECT_EQ(fx_effect_inputs(world).textures, nullptr);
    world.insert_resource(LevelData{});
    EXPECT_EQ(fx_effect_inputs(world).textures, nullptr);
    world.res_mut<LevelData>().particles.banks.emplace();
    // Compares addresses: the inputs point into the LevelData resource, so they hold only as long
    // as it and its banks stay in place.
    EXPECT_EQ(fx_effect_inputs(world).textures, &world.res<LevelData>().particles.banks->fx_textures);
}

// Each source is added on top of the one before, so the order of preference is tested with the
// lesser source still present.
TEST(FxEffectFog, TheFramesFogElseTheLevelsElseNone) {
    platform::World world;
    // With neither resource the colour is four zeros.
    EXPECT_EQ(fx_effect_fog(world).colour, (std::array<float, 4>{}));
    LevelData level;
    level.fog = {2048.0f, 65536.0f, 255.0f, 64.0f, {90, 100, 110}};
    world.insert_resource(std::move(level));
    const FogUniform from_level = fog_uniform_from_level(world.res<LevelData>().fog);
    EXPECT_EQ(fx_effect_fog(world).ramp, from_level.ramp);
    GameFog frame;
    frame.uniform.colour = {0.5f, 0.25f, 0.125f, 1.0f};
    world.insert_resource(frame);
    // LevelData is still in the world here, so this shows that GameFog wins over it.
    EXPECT_EQ(fx_effect_fog(world).colour, frame.uniform.colour);
}

// The key is {opaque, subtract}: params[3] chooses opaque and params[1] subtract.
TEST(FxPrimMaterialKey, FromParamsAndTheBlendItChooses) {
    struct Row {
        std::array<float, 4> params;
        FxPrimKey key;
        platform::BlendOp op;
    };
    // A 1 in params[0] changes nothing, and 0.5 in params[1] or params[3] turns neither flag on.
    const Row rows[] = {
        {{0, 0, 0, 0}, {false, false}, platform::BlendOp::Add},
        {{1, 0, 0, 0}, {false, false}, platform::BlendOp::Add},
        {{0, 1, 0, 0}, {false, true}, platform::BlendOp::ReverseSubtract},
        {{0, 0.5f, 0, 0.5f}, {false, false}, platform::BlendOp::Add},
        {{0, 0, 0, 1}, {true, false}, platform::BlendOp::Add},
    };
    for (const Row& r : rows) {
        FxPrimMaterial m;
        m.params = r.params;
        // An arbitrary bias other than zero, which as_material() must hand on unchanged.
        m.depth_bias = 900048.0f;
        EXPECT_EQ(m.key(), r.key) << r.params[1] << " " << r.params[3];
        const platform::Material out = m.as_material();
        EXPECT_EQ(out.depth_bias, 900048.0f);
        EXPECT_EQ(out.alpha_mode, r.key.opaque ? platform::AlphaMode::Opaque : platform::AlphaMode::Blend);
        // Counted rather than searched for, so a define added twice fails as well.
        EXPECT_EQ(std::count(out.defines.begin(), out.defines.end(), "FX_OPAQUE"), r.key.opaque ? 1 : 0);
        // The blend is not checked for an opaque row, so the op in the last row is not used.
        if (r.key.opaque) continue;
        ASSERT_TRUE(out.target_blend.has_value());
        EXPECT_EQ(out.target_blend->colour.op, r.op);
        // ReverseSubtract with both factors One gives target minus source: 0.5 in the target and
        // 0.2 in the source leave 0.3. The alpha component, Zero and One with Add, keeps the
        // target's alpha as it was.
        if (r.key.subtract) {
            EXPECT_EQ(out.target_blend->colour.src, platform::BlendFactor::One);
            EXPECT_EQ(out.target_blend->colour.dst, platform::BlendFactor::One);
            EXPECT_EQ(out.target_blend->alpha,
                      (platform::BlendComponent{platform::BlendFactor::Zero, platform::BlendFactor::One,
                                                platform::BlendOp::Add}));
        } else {
            // An ordinary blend keeps 1 - source alpha of the target, and alpha uses the same
            // component as colour.
            EXPECT_EQ(out.target_blend->colour.dst, platform::BlendFactor::OneMinusSrcAlpha);
            EXPECT_EQ(out.target_blend->alpha, out.target_blend->colour);
        }
    }
}

// The FX lists are drawn in PostUpdate, after the frame's ticks and Update,
// and before the visibility pass and the FX material's draw records, so that
// a prim shown or spawned in a frame is drawn in that frame.
TEST(EffectDrawPlugins, TheFxListsDrawInPostUpdateBeforeVisibility) {
    platform::App app;
    app.add_plugin<FxDrawPlugin>();
    platform::Schedules& s = app.world().schedules();
    // Update may not exist at all, as find can return null; that counts as not holding the system.
    EXPECT_FALSE(s.find(platform::schedule::Update) && s.find(platform::schedule::Update)->contains(kDrawFxSystem));
    ASSERT_NE(s.find(platform::schedule::PostUpdate), nullptr);
    const std::vector<std::string> order = s.find(platform::schedule::PostUpdate)->order();
    // Position in the run order, or n when the name is missing.
    const auto at = [&](std::string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    // A missing name must fail here first: its position n would otherwise compare as later than
    // every real system.
    ASSERT_LT(at(kDrawFxSystem.name()), n);
    for (const std::string_view later : {std::string_view{"visibility_propagate_system"}, kFxPrimMaterialDrawsSystem.name()}) {
        ASSERT_LT(at(later), n) << later;
        EXPECT_LT(at(kDrawFxSystem.name()), at(later)) << later;
    }
}

// After a level change every draw resource is a new one.
TEST(EffectDrawPlugins, EveryDrawResourceIsNewAfterALevelUnload) {
    platform::App app;
    // Added by hand before the plug-ins, since no level plug-in is in this app; the test runs it
    // itself below.
    app.add_schedule(level_schedule::LevelUnload);
    app.add_plugin<FxDrawPlugin>();
    app.add_plugin<ReticlePlugin>();
    app.add_plugin<DodovoviPlugin>();
    app.add_plugin<TeslaPlugin>();
    app.add_plugin<ReactivePlugin>();
    // Not added above: one of the draw plug-ins brings it in.
    EXPECT_TRUE(app.has_plugin("FxPrimPlugin"));
    platform::World& w = app.world();
    // Each resource gets at least one value that a new one would not have, so a plug-in that fails
    // to renew its own is caught.
    w.res_mut<FxDraw>().had_play = true;
    w.res_mut<FxDraw>().list1.entries.resize(3);
    w.res_mut<ReticleDraw>().gate = {true, 5};
    w.res_mut<ReticleDraw>().cache.entries.resize(2);
    w.res_mut<DodovoviDraw>().gate = {true, 6};
    w.res_mut<TeslaDraw>().cache.textures.resize(4);
    w.res_mut<ReactiveDraw>().caches[2].entries.resize(1);
    w.res_mut<ReactiveDraw>().gate.built = true;
    // Stands in for the level change. The commands are applied before the checks, so a reset that
    // was queued has taken effect.
    w.run_schedule(level_schedule::LevelUnload);
    w.apply_commands();
    // Each resource is fetched again from the world, as a reference from before the unload could
    // refer to the replaced one.
    EXPECT_FALSE(w.res<FxDraw>().had_play);
    EXPECT_TRUE(w.res<FxDraw>().list1.entries.empty());
    EXPECT_FALSE(w.res<ReticleDraw>().gate.built);
    EXPECT_TRUE(w.res<ReticleDraw>().cache.entries.empty());
    EXPECT_EQ(w.res<DodovoviDraw>().gate.last_tick, 0u);
    EXPECT_TRUE(w.res<TeslaDraw>().cache.textures.empty());
    EXPECT_TRUE(w.res<ReactiveDraw>().caches[2].entries.empty());
    EXPECT_FALSE(w.res<ReactiveDraw>().gate.built);
}

}  // namespace
}  // namespace qz::engine
