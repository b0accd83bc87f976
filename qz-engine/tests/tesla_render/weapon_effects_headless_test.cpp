// The weapon effects over 300 scripted ticks: the held item changes every
// 50 ticks, the reticles and the weapon states (the beam, the vortex, the
// whistle's rings through their own tick, the morph beam) move every tick
// and some ticks leave a state unwritten; every tick's prims of the
// reticle, tesla and reactive draws are digested. Two runs give the same
// digests, pinned.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/reactive_render/reactive_render.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero/gadgets/zazaroz.hpp"

namespace qz::engine {
namespace {

void weh_digest(game::Digest& d, const std::vector<FxPrimGroup>& groups) {
    d.add(static_cast<uint64_t>(groups.size()));
    for (const FxPrimGroup& g : groups) {
        d.add(g.texture, g.mode, g.subtract, static_cast<uint64_t>(g.buffers.positions.size()), g.buffers.indices);
        for (size_t i = 0; i < g.buffers.positions.size(); ++i) {
            const auto& p = g.buffers.positions[i];
            const auto& u = g.buffers.uvs[i];
            const auto& c = g.buffers.colours[i];
            d.add(p.x, p.y, p.z, u.x, u.y, c.x, c.y, c.z, c.w);
        }
    }
}

// The scripted state of tick t, as the game would leave it after the tick.
void weh_script(gameplay::Play& play, uint64_t t) {
    play.game.tick.frame = t + 1;
    game::HeroRecord& hero = play.game.tick.hero;
    static constexpr uint32_t kItems[] = {19, 9, 14, 19, 9, 21};
    hero.current_item_id = kItems[(t / 50) % 6];
    const float s = static_cast<float>(t);
    play.world_reticles = {
        {{3, 5, 30, 0.5f, 0x80FFFFFFu, 1}, {std::sin(s * 0.05f) * 4, 10, 2}, {0.1f * s, 1, -0.5f}},
        {{7, 7, 0, 0.25f, t % 3 == 0 ? 0u : 0x40102030u, 0}, {1, 2, 3}, {0, 0, 1}},
    };
    play.world_reticles_stamp = t % 7 == 3 ? t - 1 : t;  // every seventh tick from 3 stale
    play.game.game.flow_mode = t >= 280 && t < 290 ? 2 : 0;  // a cut-scene near the end

    game::TeslaBeam& beam = hero.equipment.tesla;
    beam.point_count = static_cast<uint16_t>(2 + t % 19);
    for (size_t i = 0; i < game::kTeslaPoints; ++i) {
        const float x = static_cast<float>(i) * 0.75f;
        beam.points[i] = {x, std::sin(s * 0.1f + x), 1.0f};
        beam.draw_points[i] = {x, std::cos(s * 0.1f + x) * 0.2f, 1.2f};
    }
    for (size_t p = 0; p < game::kTeslaArcs; ++p)
        for (size_t k = 0; k < game::kTeslaArcPoints; ++k)
            beam.arcs[p][k] = {static_cast<float>(k) * 0.3f, static_cast<float>(p) * 0.1f + 0.01f * s, 1.0f};
    beam.arc_glow = {static_cast<uint16_t>(t % 64), 0, 32, 7};
    beam.colour = 0x007f2020u;
    beam.scroll = -0.01f * s;
    beam.drawn = t % 11 == 5 ? 0 : 1;
    beam.drawn_frame = t;

    game::SuckVortex& v = hero.equipment.vortex;
    for (size_t j = 0; j < game::kVortexSpinePoints; ++j) {
        const float r = 1.0f + 0.2f * static_cast<float>(j);
        for (size_t k = 0; k < game::kVortexRingPoints; ++k) {
            const float a = 0.31415927f * static_cast<float>(k) + 0.02f * s;
            v.rings[j][k] = {static_cast<float>(j) + 0.05f * std::sin(s * 0.2f), r * std::cos(a), r * std::sin(a)};
        }
        v.ring_phase[j] = 0.01f * s * static_cast<float>(j);
        v.ring_light[j] = static_cast<int16_t>(static_cast<int32_t>((t + 13 * j) % 100) - 20);
    }
    v.scroll_a_prev = 0.03f * s;
    v.valid = t % 13 == 0 ? 0 : 1;
    v.frame = t;
    // The whistle's ring block: fresh at tick 0, then the rings' own tick;
    // a new ring may start only on ticks of the whistle sequence (two in
    // three); every ninth tick from 4 leaves the block unwritten.
    game::ZazarozState& z = hero.equipment.zazaroz;
    if (t == 0) z.rings_reset = 1;
    z.rings_off = t % 3 == 2 ? 1 : 0;
    game::zazaroz_rings_step(z);
    z.ring_center = {std::sin(s * 0.03f) * 2, 1.0f, 1.5f};
    z.ring_axis = {std::cos(s * 0.02f), std::sin(s * 0.02f), 0.0f};
    z.ring_back = {0.0f, 0.0f, 1.0f};
    z.taunt_rings_on = 1;
    z.taunt_rings_tick = static_cast<int32_t>(t % 9 == 4 ? t - 1 : t);

    // The morph beam: its tube a cone along x that turns, two strands, one
    // pulse live on odd ticks; stopped on every fifth tick.
    game::MorphBeam& morph = hero.equipment.morph.morph_beam;
    for (size_t k = 0; k < game::kMorphRings; ++k)
        for (size_t m = 0; m < game::kMorphRingPoints; ++m) {
            const float a = 0.31415927f * static_cast<float>(m) + 0.03f * s;
            const float r = 0.2f + 0.05f * static_cast<float>(k);
            morph.rings[k][m] = {static_cast<float>(k) * 0.5f, r * std::cos(a), r * std::sin(a)};
        }
    for (size_t n = 0; n < 2; ++n)
        for (size_t i = 0; i < game::kMorphStrandPoints; ++i)
            morph.strands[n][i] = {static_cast<float>(i) * 0.5f, std::sin(s * 0.1f + static_cast<float>(i + n)) * 0.3f,
                                   0.1f * static_cast<float>(n)};
    morph.strand_scroll = 0.02f * s;
    morph.tube_u = 0.01f * s;
    morph.tube_v = {0.005f * s, 0.5f - 0.005f * s};
    morph.pulses[1] = {10, 200.0f - s * 0.5f, 0, 0.3f, {s * 0.01f, 0, 0}, {1, 0, 0}, static_cast<uint8_t>(t % 2)};
    morph.flare_point = {0, 0, 0};
    morph.gravity_dir = {0, 0, -1};
    morph.gold_beam = t >= 275 ? 1 : 0;
    morph.active = t % 5 == 1 ? 0 : 1;
    morph.frame = t;

    play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(4.0f + std::sin(s * 0.01f) * 20),
                                      formats::Ps2Float::from_host(std::cos(s * 0.01f) * 20),
                                      formats::Ps2Float::from_host(6.0f)};
}

struct WehCounts {
    uint64_t reticle_ticks = 0, tesla_ticks = 0, vortex_ticks = 0, ring_ticks = 0, ring_squares = 0, morph_ticks = 0;
};

std::vector<uint64_t> weh_run(WehCounts& counts) {
    gameplay::Play play;
    std::vector<uint64_t> out;
    for (uint64_t t = 0; t < 300; ++t) {
        weh_script(play, t);
        game::Digest d;
        const bool reticles = fx_effect_written(play, play.world_reticles_stamp);
        weh_digest(d, reticles ? reticle_prims(play.world_reticles, play.tick()) : std::vector<FxPrimGroup>{});
        const std::vector<FxPrimGroup> tesla = tesla_prims(play);
        weh_digest(d, tesla);
        const auto reactive = reactive_prims(play);
        for (const std::vector<FxPrimGroup>& list : reactive) weh_digest(d, list);
        counts.reticle_ticks += reticles;
        counts.tesla_ticks += !tesla.empty();
        counts.vortex_ticks += !reactive[0].empty();
        counts.ring_ticks += !reactive[1].empty();
        for (const FxPrimGroup& g : reactive[1]) counts.ring_squares += g.buffers.vertex_count() / 4;
        counts.morph_ticks += !reactive[2].empty();
        out.push_back(d.finish());
    }
    return out;
}

TEST(WeaponEffectsHeadless, ThreeHundredScriptedTicksRepeatAndArePinned) {
    WehCounts counts, again;
    const std::vector<uint64_t> a = weh_run(counts);
    const std::vector<uint64_t> b = weh_run(again);
    ASSERT_EQ(a, b) << "two runs part";
    // Reticles on every tick but the stale ones (every seventh from tick 3)
    // and the cut-scene's nine others; the beam on the ticks of items 19 (100) less
    // the unfired and cut-scene ones; the vortex likewise for item 9.
    EXPECT_EQ(counts.reticle_ticks, 300u - 43u - 9u);
    EXPECT_GT(counts.tesla_ticks, 80u);
    EXPECT_LT(counts.tesla_ticks, 100u);
    EXPECT_GT(counts.vortex_ticks, 80u);
    EXPECT_LT(counts.vortex_ticks, 100u);
    // The rings on item 14's fifty ticks less the unwritten ones (ticks 103,
    // 112, ... 148: six), every one with a live ring; the morph beam on item
    // 21's ticks 250-299 less the stopped ones (ten) and the cut-scene's
    // (280-289, two of them stopped): 32.
    EXPECT_EQ(counts.ring_ticks, 44u);
    EXPECT_GT(counts.ring_squares, 44u);
    EXPECT_EQ(counts.morph_ticks, 32u);
    game::Digest all;
    all.add(a);
    const uint64_t got[] = {a[0], a[1], a[3], a[50], a[150], a[285], a[299], all.finish(), a[120], a[260]};
    const uint64_t pinned[] = {0x086465703fcc7868ull, 0x70cb3e616d9fa7bfull, 0x6d3ddc4dae668698ull,
                               0x852503186de2dd47ull, 0x7491eaa48eb79ee9ull, 0xf628aee62df1d172ull,
                               0x433cc18b3f6bdbbfull, 0x4fa2465e25025682ull, 0x5d3560eeaa167cfdull,
                               0x4019602ff0fd114bull};
    for (size_t i = 0; i < std::size(pinned); ++i) EXPECT_EQ(got[i], pinned[i]) << i;
}

}  // namespace
}  // namespace qz::engine
