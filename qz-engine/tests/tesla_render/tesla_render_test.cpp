// The tesla beam and the reactive effects drawn: keyed quads grouped into
// prims, the conditions each effect is drawn under, the eye and down vector
// they are built for, and the three reactive lists always drawn in order.
#include "qz-engine/src/tesla_render/tesla_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/src/app.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/dodovovi_render/dodovovi_render.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/reactive_render/reactive_render.hpp"
#include "qz-game/src/effects/suck_vortex_mesh.hpp"
#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

namespace qz::engine {
namespace {

// A unit square in the z = 0 plane with one grey for its corners; `alpha` fills the top byte, so
// the default gives 0x80404040 and 0 gives a clear quad.
game::FxKeyedQuad tr_quad(uint64_t texture, uint32_t alpha = 0x80) {
    game::FxKeyedQuad q;
    q.texture = texture;
    q.prim.corners = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
    q.prim.colours.fill(0x00404040u | alpha << 24);
    return q;
}

TEST(FxGroupKeyedQuads, ANewPrimAtEveryChangeOfTexture) {
    struct Case {
        std::vector<uint64_t> keys;
        std::vector<uint64_t> textures;  // of the prims
        std::vector<uint32_t> vertices;  // of each prim
    };
    // Only neighbours with the same key share a prim. The keys 8, 8, 3, 8, 3, 3 break into runs of
    // 2, 1, 1 and 2 quads, and at four vertices a quad that gives 8, 4, 4 and 8. Sorting the keys
    // or collecting them by texture would give two prims and change the drawing order. Key 0 is a
    // texture like the others, not an end mark.
    const Case cases[] = {
        {{}, {}, {}},
        {{8}, {8}, {4}},
        {{8, 8, 3, 8, 3, 3}, {8, 3, 8, 3}, {8, 4, 4, 8}},
        {{5, 5, 5}, {5}, {12}},
        {{0, 1, 0}, {0, 1, 0}, {4, 4, 4}},
    };
    for (const Case& c : cases) {
        std::vector<game::FxKeyedQuad> quads;
        for (uint64_t k : c.keys) quads.push_back(tr_quad(k));
        const std::vector<FxPrimGroup> prims = fx_group_keyed_quads(quads);
        ASSERT_EQ(prims.size(), c.textures.size()) << c.keys.size();
        for (size_t i = 0; i < prims.size(); ++i) {
            EXPECT_EQ(prims[i].texture, c.textures[i]);
            EXPECT_EQ(prims[i].mode, 1);
            EXPECT_EQ(prims[i].subtract, 0);
            EXPECT_EQ(prims[i].buffers.vertex_count(), c.vertices[i]) << i;
        }
    }
    // A clear quad makes its prim but adds nothing to it.
    const std::vector<game::FxKeyedQuad> clear{tr_quad(4), tr_quad(6, 0), tr_quad(4)};
    const std::vector<FxPrimGroup> prims = fx_group_keyed_quads(clear);
    // The clear quad still ends the run of texture 4, so the two quads around it stay in separate
    // prims.
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[1].texture, 6u);
    EXPECT_EQ(prims[1].buffers.vertex_count(), 0u);
}

TEST(FxEffectEye, TheFollowCamerasEyeAndTheHerosDownThroughTheConsoleClamp) {
    gameplay::Play play;
    using formats::Ps2Float;
    // 0x7F800000 and 0xFFC00000 are infinity and a negative NaN to the host, but plain large
    // numbers on the console. The conversion must give the largest finite float with the sign
    // kept, so that neither reaches the vertex maths.
    play.game.tick.camera.view.eye = {Ps2Float::from_host(1.5f), Ps2Float::from_bits(0x7F800000u),
                                      Ps2Float::from_bits(0xFFC00000u)};
    // The fourth component, 9, has no place in the three-float result.
    play.game.tick.hero.gravity_direction = {Ps2Float::from_host(0.0f), Ps2Float::from_bits(0xFF800001u),
                                             Ps2Float::from_host(-1.0f), Ps2Float::from_host(9.0f)};
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(fx_effect_eye(play), (std::array<float, 3>{1.5f, big, -big}));
    EXPECT_EQ(fx_effect_down(play), (std::array<float, 3>{0.0f, -big, -1.0f}));
}

// A play state at tick 10 with a fired beam and a valid vortex, both
// written by tick 9, and a level of 24 FX textures.
struct EffectWorld {
    platform::World w;
    // The beam, the vortex and the rings are all made ready to draw, so `item` alone decides which
    // one is. A test then spoils one condition at a time. The stamps are 9 against frame 10,
    // because the draws take a state written in the tick before the current frame count.
    explicit EffectWorld(uint32_t item) {
        gameplay::Play play;
        play.game.tick.frame = 10;
        game::HeroRecord& hero = play.game.tick.hero;
        hero.current_item_id = item;
        game::TeslaBeam& beam = hero.equipment.tesla;
        for (size_t i = 0; i < game::kTeslaPoints; ++i) beam.points[i] = beam.draw_points[i] = {static_cast<float>(i), 0, 1};
        beam.point_count = 6;
        beam.colour = 0x007f2020u;
        beam.drawn = 1;
        beam.drawn_frame = 9;
        game::SuckVortex& v = hero.equipment.vortex;
        for (size_t j = 0; j < game::kVortexSpinePoints; ++j)
            for (size_t k = 0; k < game::kVortexRingPoints; ++k) {
                // A tenth of pi a point, so twenty points go once round. The radius grows by 0.2 a
                // ring: ring 0 has 1, ring 5 has 2.
                const float a = 0.31415927f * static_cast<float>(k);
                v.rings[j][k] = {static_cast<float>(j), (1.0f + 0.2f * static_cast<float>(j)) * std::cos(a),
                                 (1.0f + 0.2f * static_cast<float>(j)) * std::sin(a)};
            }
        v.ring_light.fill(40);
        v.valid = 1;
        v.frame = 9;
        game::ZazarozState& z = hero.equipment.zazaroz;
        z.taunt_rings_on = 1;
        z.taunt_rings_tick = 9;
        z.ring_rate = 1.0f / 30.0f;
        z.ring_center = {100, 200, 300};
        z.ring_axis = {1, 0, 0};
        z.ring_back = {0, 1, 0};
        // The first number is the distance along the axis from the centre: with the centre at x =
        // 100, ring 2 stands at x = 102 and ring 5 at 106. The last number is the active flag, off
        // for ring 8, so the builder makes squares of rings 2, 5 and 7.
        z.taunt_rings[2] = {2.0f, 15, 20, 1};
        z.taunt_rings[5] = {6.0f, 28, 20, 1};
        z.taunt_rings[7] = {9.0f, 0, 20, 1};  // run out: alpha 0, its quad dropped
        z.taunt_rings[8] = {4.0f, 20, 20, 0};
        play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(0.0f),
                                          formats::Ps2Float::from_host(30.0f)};
        w.insert_resource(std::move(play));
        LevelData level;
        level.particles.banks.emplace();
        // Indices 0 to 23, which covers the textures these tests expect by number, 21 the highest.
        level.particles.banks->fx_textures.assign(24, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
        w.insert_resource(std::move(level));
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    // Counts the prims that would be seen. An empty slot is skipped before its entity is looked
    // up, and a prim kept in the cache but hidden does not count.
    size_t shown(const FxPrimCache& cache) {
        size_t n = 0;
        for (const auto& e : cache.entries)
            if (e && *w.get<platform::Visibility>(e->entity) != platform::Visibility::Hidden) ++n;
        return n;
    }
    // Draws both effects whatever is held, so an effect that should go away gets its chance to
    // hide. The commands are applied before the counts are read, since these look up components on
    // the entities.
    void frame() {
        draw_tesla(w);
        draw_reactive(w);
        w.apply_commands();
    }
    size_t tesla() { return shown(w.res<TeslaDraw>().cache); }
    // The caches follow the order of the lists from `reactive_prims`: 0 is the vortex, 1 the
    // rings.
    size_t vortex() { return shown(w.res<ReactiveDraw>().caches[0]); }
    size_t rings() { return shown(w.res<ReactiveDraw>().caches[1]); }
};

TEST(DrawTesla, TheBeamFiredInTheLatestTickWithTheRodozAvedHeld) {
    struct Case {
        const char* what;
        uint32_t item;
        uint64_t drawn, stamp;
        uint32_t mode;
        bool shown;
    };
    // The first row draws; the others change one thing from it. The active word counts when it is
    // not 0, so 7 draws as 1 does, and the stamp must be the frame less one: 9 passes and 8 does
    // not.
    const Case cases[] = {
        {"fired in the latest tick", 19, 1, 9, 0, true},
        {"not written this tick", 19, 1, 8, 0, false},
        {"not fired", 19, 0, 9, 0, false},
        {"any active word", 19, 7, 9, 0, true},
        {"another item held", 9, 1, 9, 0, false},
        {"in a cut-scene", 19, 1, 9, 2, false},
    };
    for (const Case& c : cases) {
        EffectWorld rig(c.item);
        rig.play().game.tick.hero.equipment.tesla.drawn = c.drawn;
        rig.play().game.tick.hero.equipment.tesla.drawn_frame = c.stamp;
        rig.play().game.game.flow_mode = c.mode;
        const std::vector<FxPrimGroup> prims = tesla_prims(rig.play());
        EXPECT_EQ(!prims.empty(), c.shown) << c.what;
        rig.frame();
        EXPECT_EQ(rig.tesla() > 0, c.shown) << c.what;
        // The arcs without glow give prims without a quad: hidden.
        const auto drawn = std::count_if(prims.begin(), prims.end(),
                                         [](const FxPrimGroup& g) { return !g.buffers.indices.empty(); });
        EXPECT_EQ(rig.tesla(), static_cast<size_t>(drawn)) << c.what;
    }
    // The prims are the beam builder's quads for the follow camera's eye.
    EffectWorld rig(19);
    const game::HeroRecord& hero = rig.play().game.tick.hero;
    // Builds the expected quads straight from the builder with the rig's eye written out, so a
    // wrong eye or a wrong beam state changes the positions.
    const std::vector<FxPrimGroup> want = fx_group_keyed_quads(
        game::build_tesla_beam_mesh(hero.equipment.tesla, {4.0f, 0.0f, 30.0f}, {0.0f, 0.0f, -1.0f}));
    const std::vector<FxPrimGroup> got = tesla_prims(rig.play());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].texture, want[i].texture);
        EXPECT_EQ(got[i].buffers.positions, want[i].buffers.positions) << i;
    }
    rig.frame();
    const auto& entries = rig.w.res<TeslaDraw>().cache.entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(rig.w.get<platform::Name>(entries[0]->entity)->value, "tesla draw 0");
    // The last prim's bias is 900064 plus its index: with 3 entries it is 900066.
    EXPECT_EQ(rig.w.res<FxPrimMaterials>().get(entries.back()->material)->depth_bias,
              900064.0f + static_cast<float>(entries.size() - 1));
}

TEST(DrawReactive, TheHeldItemChoosesTheVortexAndSwitchingHidesIt) {
    EffectWorld rig(9);
    const std::array<std::vector<FxPrimGroup>, 3> lists = reactive_prims(rig.play());
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_TRUE(lists[1].empty());
    EXPECT_TRUE(lists[2].empty());
    const FxPrimGroup& g = lists[0][0];
    EXPECT_EQ(g.texture, 21u);
    EXPECT_EQ(g.mode, 1);
    const std::vector<game::FxPrim> quads =
        game::build_suck_vortex_mesh(rig.play().game.tick.hero.equipment.vortex, {4.0f, 0.0f, 30.0f});
    // An empty mesh would let the vertex count below pass as 0 = 0.
    ASSERT_FALSE(quads.empty());
    EXPECT_LT(quads.size(), 180u);
    // The last strip's quads are clear at one edge, never wholly: every quad draws.
    EXPECT_EQ(g.buffers.vertex_count(), 4 * quads.size());
    rig.frame();
    EXPECT_EQ(rig.vortex(), 1u);
    const auto& caches = rig.w.res<ReactiveDraw>().caches;
    EXPECT_EQ(rig.w.get<platform::Name>(caches[0].entries[0]->entity)->value, "suck vortex draw 0");
    EXPECT_EQ(rig.w.res<FxPrimMaterials>().get(caches[0].entries[0]->material)->depth_bias, 3000064.0f);

    // The next tick with another item: the vortex is hidden.
    rig.play().game.tick.frame = 11;
    // The stamp moves on with the frame, so the vortex is still fresh and the change of item is
    // the only reason left to hide it.
    rig.play().game.tick.hero.equipment.vortex.frame = 10;
    rig.play().game.tick.hero.current_item_id = 14;
    rig.frame();
    EXPECT_EQ(rig.vortex(), 0u);

    struct Case {
        const char* what;
        uint32_t item;
        uint64_t valid, stamp;
        uint32_t mode;
        size_t prims;
    };
    // A valid word of 2 draws nothing, unlike the beam's and the rings' words, where 7 and 3 draw
    // as 1 does.
    const Case cases[] = {
        {"held, valid, written", 9, 1, 9, 0, 1},
        {"held but inactive", 9, 0, 9, 0, 0},
        {"valid word 2", 9, 2, 9, 0, 0},
        {"stale", 9, 1, 7, 0, 0},
        {"cut-scene", 9, 1, 9, 2, 0},
        {"the Rodoz Aved held", 19, 1, 9, 0, 0},
    };
    for (const Case& c : cases) {
        EffectWorld r(c.item);
        r.play().game.tick.hero.equipment.vortex.valid = c.valid;
        r.play().game.tick.hero.equipment.vortex.frame = c.stamp;
        r.play().game.game.flow_mode = c.mode;
        EXPECT_EQ(reactive_prims(r.play())[0].size(), c.prims) << c.what;
    }
}

TEST(DrawReactive, AVortexFacingAwayStillMakesItsPrim) {
    EffectWorld rig(9);
    game::SuckVortex& v = rig.play().game.tick.hero.equipment.vortex;
    for (auto& ring : v.rings) ring.fill({0, 0, 0});  // no face has a normal
    const auto lists = reactive_prims(rig.play());
    // Held, valid and fresh are enough for a prim, even with nothing in it.
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0].buffers.vertex_count(), 0u);
    rig.frame();
    EXPECT_EQ(rig.vortex(), 0u) << "an empty prim is hidden";
    EXPECT_EQ(rig.w.res<ReactiveDraw>().caches[0].entries.size(), 1u);
}

TEST(DrawReactive, TheZazarozRingsAreOnePrimOfTheirSquaresWhenHeldAndFresh) {
    struct Case {
        const char* what;
        uint32_t item;
        uint32_t on;
        int32_t stamp;
        uint32_t mode;
        size_t prims;
    };
    // With frame 10 only stamp 9 draws: 8 is too old and 10 too new. The stamp is signed, and -1
    // must draw nothing either.
    const Case cases[] = {
        {"held, on, written", 14, 1, 9, 0, 1},
        {"any on word", 14, 3, 9, 0, 1},
        {"off", 14, 0, 9, 0, 0},
        {"stale", 14, 1, 8, 0, 0},
        {"written this tick", 14, 1, 10, 0, 0},
        {"a negative tick", 14, 1, -1, 0, 0},
        {"cut-scene", 14, 1, 9, 2, 0},
        {"the Dora Dezeri held", 9, 1, 9, 0, 0},
    };
    for (const Case& c : cases) {
        EffectWorld r(c.item);
        game::ZazarozState& z = r.play().game.tick.hero.equipment.zazaroz;
        z.taunt_rings_on = c.on;
        z.taunt_rings_tick = c.stamp;
        r.play().game.game.flow_mode = c.mode;
        const auto lists = reactive_prims(r.play());
        EXPECT_EQ(lists[1].size(), c.prims) << c.what;
        // Asked for item 14 only: the last row holds item 9, whose vortex is valid and fresh in
        // this world, so list 0 is rightly filled there.
        if (c.item == 14) {
            EXPECT_TRUE(lists[0].empty() && lists[2].empty()) << c.what;
        }
    }

    // The prim holds the builder's squares of the block, the spent ring's
    // clear square left out: rings 2 and 5 in record order.
    EffectWorld rig(14);
    const game::ZazarozState& z = rig.play().game.tick.hero.equipment.zazaroz;
    const auto lists = reactive_prims(rig.play());
    ASSERT_EQ(lists[1].size(), 1u);
    const FxPrimGroup& g = lists[1][0];
    EXPECT_EQ(g.texture, 8u);
    EXPECT_EQ(g.mode, 1);
    MeshBuffers want;
    const std::vector<game::FxPrim> squares = game::build_zazaroz_ring_mesh(game::zazaroz_ring_mesh_input(z));
    // Three squares come from the builder, since the spent ring 7 is active and still gets one.
    // `push_quad` drops it for being clear, which leaves 2 x 4 = 8 vertices.
    ASSERT_EQ(squares.size(), 3u);
    for (const game::FxPrim& q : squares) push_quad(want, q.corners, q.uv, q.colours);
    EXPECT_EQ(g.buffers.vertex_count(), 8u);
    EXPECT_EQ(g.buffers.positions, want.positions);
    ASSERT_EQ(g.buffers.positions.size(), 8u);
    // Corner 0 of each square lies in its ring's plane: 100 + 2 for ring 2 and, four vertices on,
    // 100 + 6 for ring 5.
    EXPECT_FLOAT_EQ(g.buffers.positions[0].x, 102.0f);
    EXPECT_FLOAT_EQ(g.buffers.positions[4].x, 106.0f);
    rig.frame();
    EXPECT_EQ(rig.rings(), 1u);
    EXPECT_EQ(rig.vortex(), 0u);
    const auto& caches = rig.w.res<ReactiveDraw>().caches;
    EXPECT_EQ(rig.w.get<platform::Name>(caches[1].entries[0]->entity)->value, "zazaroz rings draw 0");
    EXPECT_EQ(rig.w.res<FxPrimMaterials>().get(caches[1].entries[0]->material)->depth_bias, 900128.0f);

    // No ring alive: the prim is made, empty and hidden.
    for (game::TauntRing& ring : rig.play().game.tick.hero.equipment.zazaroz.taunt_rings) ring.active = 0;
    const auto none = reactive_prims(rig.play());
    // The on word, the stamp and the item still hold, and they are enough for the prim to be made.
    ASSERT_EQ(none[1].size(), 1u);
    EXPECT_EQ(none[1][0].buffers.vertex_count(), 0u);

    // The next tick with the vortex held: the rings are hidden, the vortex shown.
    rig.play().game.tick.frame = 11;
    // The vortex's stamp has to follow the frame to 10; left at 9 it would be stale and stay
    // hidden.
    rig.play().game.tick.hero.equipment.vortex.frame = 10;
    rig.play().game.tick.hero.equipment.zazaroz.taunt_rings_tick = 10;
    rig.play().game.tick.hero.current_item_id = 9;
    rig.frame();
    EXPECT_EQ(rig.rings(), 0u);
    EXPECT_EQ(rig.vortex(), 1u);
}

TEST(DrawReactive, TheMorphBeamIsItsMeshGroupedByKeyWhenHeldBurningAndFresh) {
    struct Case {
        const char* what;
        uint32_t item;
        uint64_t active, stamp;
        bool drawn;
    };
    const Case cases[] = {
        {"held, burning, written", 21, 1, 9, true},
        {"stopped", 21, 0, 9, false},
        {"stale", 21, 1, 8, false},
        {"another item held", 9, 1, 9, false},
    };
    for (const Case& c : cases) {
        EffectWorld r(c.item);
        game::MorphBeam& beam = r.play().game.tick.hero.equipment.morph.morph_beam;
        beam.active = c.active;
        beam.frame = c.stamp;
        beam.flare_point = {1, 0, 0};
        beam.gravity_dir = {0, 0, -1};
        const auto lists = reactive_prims(r.play());
        EXPECT_EQ(!lists[2].empty(), c.drawn) << c.what;
        if (!c.drawn) continue;
        // Strands and flare; the tube folded to a point faces nobody.
        const std::vector<FxPrimGroup> want =
            fx_group_keyed_quads(game::build_reactive_ring_mesh(beam, {4.0f, 0.0f, 30.0f}));
        ASSERT_EQ(lists[2].size(), want.size());
        std::vector<uint64_t> keys;
        for (size_t i = 0; i < want.size(); ++i) {
            keys.push_back(lists[2][i].texture);
            EXPECT_EQ(lists[2][i].buffers.positions, want[i].buffers.positions) << i;
        }
        // Textures 14 and 16 alternate and come back, which shows that the quads are neither
        // sorted nor merged across a change of key; 11 closes the list.
        EXPECT_EQ(keys, (std::vector<uint64_t>{14, 16, 14, 16, 11}));
    }
}

TEST(EffectDrawPlugins, TheWeaponEffectDrawsRunInPostUpdateBeforeVisibility) {
    platform::App app;
    app.add_plugin<TeslaPlugin>();
    app.add_plugin<ReactivePlugin>();
    app.add_plugin<DodovoviPlugin>();
    // Asks the built schedule for its order, so the constraints are tested as they were resolved,
    // not as they were declared.
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::PostUpdate)->order();
    // A name that is not in the order gives the order's size, which the first check in the loop
    // turns into a failure.
    const auto at = [&](std::string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    for (const platform::SystemLabel& label : {kDrawTeslaSystem, kDrawReactiveSystem, kDrawDodovoviSystem}) {
        ASSERT_LT(at(label.name()), static_cast<std::ptrdiff_t>(order.size())) << label.name();
        // The draws set what is shown and hidden, so they must run before visibility is passed on;
        // later, a change would show a frame late.
        EXPECT_LT(at(label.name()), at("visibility_propagate_system")) << label.name();
        EXPECT_LT(at(label.name()), at(kFxPrimMaterialDrawsSystem.name())) << label.name();
    }
}

}  // namespace
}  // namespace qz::engine
