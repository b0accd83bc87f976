// The reticles drawn: two prims per reticle from its squares, and the draw
// system's conditions (the latest tick wrote them, no cut-scene, a play state).
#include "qz-engine/src/reticle_render/reticle_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/app.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"

namespace qz::engine {
namespace {

// The colour holds alpha in its top byte, then blue, green and red: 0x80102030 is expected below
// as alpha 0x80, blue 0x10, green 0x20 and red 0x30.
game::WorldReticle rr_reticle(uint32_t colour, uint64_t texture_a = 3, uint64_t texture_b = 5) {
    return {{texture_a, texture_b, 30, 0.5f, colour, 1}, {4, 5, 6}, {0, 0, 1}};
}

TEST(ReticlePrims, TwoPrimsPerReticleFromItsSquares) {
    // The three colours differ in what matters, alpha: 0x80 draws, 0 does not even with full
    // white, and 1 does even with black. Reticle i gives prims 2i and 2i + 1, so the undrawn one
    // still holds places 2 and 3.
    const std::vector<game::WorldReticle> reticles{rr_reticle(0x80102030u), rr_reticle(0x00FFFFFFu, 7, 8),
                                                   rr_reticle(0x01000000u, 9, 2)};
    const std::vector<FxPrimGroup> prims = reticle_prims(reticles, 11);
    ASSERT_EQ(prims.size(), 6u);
    const uint64_t textures[] = {3, 5, 7, 8, 9, 2};
    for (size_t i = 0; i < prims.size(); ++i) {
        EXPECT_EQ(prims[i].texture, textures[i]) << i;
        EXPECT_EQ(prims[i].mode, 1) << i;
        EXPECT_EQ(prims[i].subtract, 0) << i;
    }
    EXPECT_EQ(prims[2].buffers.vertex_count(), 0u) << "alpha 0: the prims stay, empty";
    EXPECT_TRUE(prims[3].buffers.indices.empty());
    EXPECT_EQ(prims[4].buffers.vertex_count(), 4u) << "any alpha but 0 draws";

    const auto squares = game::reticle_quads(reticles[0], 11);
    for (size_t s = 0; s < 2; ++s) {
        const MeshBuffers& b = prims[s].buffers;
        ASSERT_EQ(b.vertex_count(), 4u);
        EXPECT_EQ(b.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
        const std::array<std::array<float, 2>, 4> uvs{{{0, 1}, {1, 1}, {0, 0}, {1, 0}}};
        for (size_t c = 0; c < 4; ++c) {
            const auto& p = squares[s].corners[c];
            // The mesh has other axes than the squares: a corner at (4, 5, 6) must arrive as (4,
            // 6, -5).
            EXPECT_EQ(b.positions[c].x, p[0]);
            EXPECT_EQ(b.positions[c].y, p[2]);
            EXPECT_EQ(b.positions[c].z, -p[1]);
            EXPECT_EQ(b.uvs[c].x, uvs[c][0]) << c;
            EXPECT_EQ(b.uvs[c].y, uvs[c][1]) << c;
            // Colour bytes are divided by 128, not 255: red 0x30 gives 0.375 and alpha 0x80 gives
            // 1.0.
            EXPECT_FLOAT_EQ(b.colours[c].x, 0x30 / 128.0f);
            EXPECT_FLOAT_EQ(b.colours[c].y, 0x20 / 128.0f);
            EXPECT_FLOAT_EQ(b.colours[c].z, 0x10 / 128.0f);
            EXPECT_FLOAT_EQ(b.colours[c].w, 1.0f);
        }
    }
    EXPECT_TRUE(reticle_prims({}, 11).empty());
}

struct ReticleWorld {
    platform::World w;
    ReticleWorld() {
        gameplay::Play play;
        play.game.tick.frame = 10;
        play.world_reticles = {rr_reticle(0x80808080u), rr_reticle(0x80808080u, 1, 2)};
        // The frame counter stands one past the latest tick, so at frame 10 a stamp of 9 marks the
        // reticles as current.
        play.world_reticles_stamp = 9;
        w.insert_resource(std::move(play));
        LevelData level;
        level.particles.banks.emplace();
        // Eight pictures cover the texture indices 1, 2, 3 and 5 that the two reticles use. Each
        // is 2 by 2 at four bytes a pixel, hence 16 bytes.
        level.particles.banks->fx_textures.assign(8, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
        w.insert_resource(std::move(level));
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    const ReticleDraw& draw() { return w.res<ReticleDraw>(); }
    // The shown entities' count after one frame.
    size_t frame() {
        draw_reticle(w);
        // Commands queued by the draw are applied first, so the count sees this frame's entities.
        w.apply_commands();
        size_t shown = 0;
        for (const auto& e : draw().cache.entries)
            if (e && *w.get<platform::Visibility>(e->entity) != platform::Visibility::Hidden) ++shown;
        return shown;
    }
};

TEST(DrawReticle, OnlyReticlesTheLatestTickWroteOutsideACutScene) {
    struct Case {
        const char* what;
        uint64_t stamp;
        uint32_t mode;
        size_t shown;
    };
    // Stamps 8 and 10 around the good 9 show that the match is exact, not "at least". Mode 6
    // shares a bit with mode 2 yet draws, so the cut-scene test must compare the whole word.
    const Case cases[] = {
        {"written by the latest tick", 9, 0, 4},
        {"written a tick before", 8, 0, 0},
        {"stamped ahead", 10, 0, 0},
        {"in a cut-scene", 9, 2, 0},
        {"another mode word", 9, 6, 4},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps entities cached by one case out of the next count.
        ReticleWorld rig;
        rig.play().world_reticles_stamp = c.stamp;
        rig.play().game.game.flow_mode = c.mode;
        EXPECT_EQ(rig.frame(), c.shown) << c.what;
    }
    ReticleWorld rig;
    rig.play().game.tick.frame = 0;
    // This is what 0 - 1 wraps to in 64 bits, so comparing the stamp with frame - 1 alone would
    // take it for a match at frame 0.
    rig.play().world_reticles_stamp = ~uint64_t{0};
    EXPECT_EQ(rig.frame(), 0u) << "no tick ran yet";
}

TEST(DrawReticle, NamedAndBiasedByPlaceAndHiddenWhenTheTickMovesOn) {
    ReticleWorld rig;
    EXPECT_EQ(rig.frame(), 4u);
    const auto& entries = rig.draw().cache.entries;
    ASSERT_EQ(entries.size(), 4u);
    const auto& materials = rig.w.res<FxPrimMaterials>();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.w.get<platform::Name>(entries[i]->entity)->value, "reticle draw " + std::to_string(i));
        // The bias grows by one per entry in list order. Floats hold whole numbers of this size
        // exactly, so plain equality works.
        EXPECT_EQ(materials.get(entries[i]->material)->depth_bias, 900048.0f + static_cast<float>(i));
    }
    rig.play().world_reticles.clear();
    EXPECT_EQ(rig.frame(), 4u) << "no tick in between: nothing is rebuilt";
    // Frame 11 needs stamp 10, but the stamp is still 9, so even the new list stays hidden.
    rig.play().game.tick.frame = 11;
    rig.play().world_reticles = {rr_reticle(0x80808080u)};
    EXPECT_EQ(rig.frame(), 0u) << "the reticles were not written again";
    rig.play().world_reticles_stamp = 11;
    rig.play().game.tick.frame = 12;
    EXPECT_EQ(rig.frame(), 2u) << "written again: one reticle, its two squares";
    // The draw must cope with the resource being gone; rig.play() cannot be used from here on.
    rig.w.remove_resource<gameplay::Play>();
    EXPECT_EQ(rig.frame(), 0u) << "leaving play hides them";
}

TEST(DrawReticle, ThePluginDrawsInPostUpdateBeforeVisibility) {
    platform::App app;
    app.add_plugin<ReticlePlugin>();
    EXPECT_TRUE(app.has_plugin("FxPrimPlugin"));
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::PostUpdate)->order();
    const auto at = [&](std::string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    // A name not found gives order.size(), so this proves the system is scheduled before its place
    // is compared.
    ASSERT_LT(at(kDrawReticleSystem.name()), static_cast<std::ptrdiff_t>(order.size()));
    EXPECT_LT(at(kDrawReticleSystem.name()), at("visibility_propagate_system"));
    EXPECT_LT(at(kDrawReticleSystem.name()), at(kFxPrimMaterialDrawsSystem.name()));
}

}  // namespace
}  // namespace qz::engine
