// The weapon effects over 300 scripted ticks: the held item changes every
// 50 ticks, the reticles and the weapon states (the beam, the vortex, the
// whistle's rings through their own tick, the morph beam) move every tick
// and some ticks leave a state unwritten; every tick's prims of the
// reticle, tesla and reactive draws are digested. Two runs give the same
// digests, pinned. A second run of 300 ticks does the same for the held
// thruster's flame, the screen tints and the world camera flown along a
// developer path with its mirror and missile-view passes. A third run of
// 300 ticks does it for the electric fist's effect, its arcs moved by the
// weapon's own arc step.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/switches.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/dodovovi_render/dodovovi_render.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/post/mirror_render.hpp"
#include "qz-engine/src/reactive_render/reactive_render.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"
#include "qz-engine/src/post/screen_tint.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"
#include "qz-engine/src/thruster_render/flame_prims.hpp"
#include "qz-engine/src/post/zadazeru_view.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/effects/screen_tints.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"
#include "qz-game/src/hero/gadgets/zazaroz.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"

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

// ---- The thruster's flame, the screen tints and the camera path --------------

// Record 1 of the moby table serves both the flame (its words at +4, +8,
// +32, +44, +64..) and the tint unit (its timer at +172).
void weh_word(game::MobyRecord& m, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct WehSwitchGuard {
    ~WehSwitchGuard() { set_switch("QZ_SCREEN_TINT", std::nullopt); }
};

struct WehSceneCounts {
    uint64_t flame_ticks = 0, flame_quads = 0, tinted_ticks = 0, most_tints = 0, path_end_ticks = 0;
    uint64_t mirror_ticks = 0, overlay_ticks = 0, overlay_mode15_ticks = 0;
};

std::vector<uint64_t> weh_scene_run(WehSceneCounts& counts) {
    using game::test::rf;
    WehSwitchGuard guard;
    FlameTableCell cell;
    {
        FlameTables t;
        for (size_t i = 0; i < kFlameTablePoints; ++i) {
            const float f = static_cast<float>(i);
            t.positions.push_back({rf(f / 50.0f), rf(-f / 40.0f), rf(std::sin(f * 0.1f) * 0.25f)});
            t.colours.push_back(0x80000000u | static_cast<uint32_t>(i * 0x010203u & 0xFFFFFFu));
            t.uvs.push_back({rf(f / 196.0f), rf(0.5f - f / 392.0f)});
        }
        for (size_t r = 0; r < 4; ++r) {
            const float f = static_cast<float>(r);
            t.transform_a[r] = {rf(f * 0.5f), rf(1.0f), rf(2.0f - f)};
            t.transform_b[r] = {rf(-f), rf(0.25f), rf(1.0f)};
            t.word_pairs[r] = {std::bit_cast<uint32_t>(0.5f * f), std::bit_cast<uint32_t>(1.0f - 0.25f * f)};
        }
        for (const auto& uv : t.uvs) cell.scroll_uvs.push_back({uv[0].to_host(), uv[1].to_host()});
        cell.tables = t;
    }
    game::ItemModel model;
    {
        game::ItemClassRecord thruster;
        thruster.class_id = kThrusterClass;
        thruster.pose = game::test::wrench_pose();
        thruster.attach_points = {{0}, {0, 1}, {0}, {0, 1}};
        thruster.scale = rf(1.0f);
        model.classes = std::make_shared<std::vector<game::ItemClassRecord>>(1, thruster);
    }
    const uint16_t unit = game::unit_record_at(12, 0x304D98).value();

    platform::World w;
    w.insert_resource(CameraPath{{0, 0, 5, 1, 0, 5}, {10, -4, 8, 11, 2, 5}, 240});
    w.insert_resource(FrameNumber{0});
    const platform::Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    w.insert(camera, platform::Transform{});
    w.insert_resource(gameplay::Play{});
    w.resource_mut<gameplay::Play>()->game.tick.mobys.records.resize(3);

    std::vector<uint64_t> out;
    for (uint64_t t = 0; t < 300; ++t) {
        const float s = static_cast<float>(t);
        w.resource_mut<FrameNumber>()->value = t;
        gameplay::Play& play = *w.resource_mut<gameplay::Play>();
        play.game.tick.frame = t;
        game::MobyRecord& m = play.game.tick.mobys.records[1];
        m.pvars.assign(176, 0);
        // The flame: out every sixth tick from 5, its attach-point pair
        // swapped every 40 ticks, its sizes growing.
        weh_word(m, 8, t % 6 == 5 ? 0 : 1);
        weh_word(m, 4, static_cast<uint32_t>((t / 40) % 2));
        weh_word(m, 32, std::bit_cast<uint32_t>(2.0f + 0.01f * s));
        weh_word(m, 44, std::bit_cast<uint32_t>(0.5f));
        for (size_t k = 0; k < 4; ++k)
            weh_word(m, 64 + 4 * k, std::bit_cast<uint32_t>(0.1f * static_cast<float>(k + 1) + 0.001f * s));
        // The tint unit's timer, its flash queued every fifth tick.
        const uint16_t timer = static_cast<uint16_t>(t % 90);
        m.pvars[172] = static_cast<uint8_t>(timer & 0xFF);
        m.pvars[173] = static_cast<uint8_t>(timer >> 8);
        play.game.game.deferred.calls.clear();
        if (t % 5 == 0) play.game.game.deferred.calls.push_back({9, 0, unit, 0, 1});

        game::HeroRecord& hero = play.game.tick.hero;
        game::HeldItem held;
        held.held_item_class = kThrusterClass;
        held.held_item_position = {rf(10 + std::sin(s * 0.05f)), rf(20), rf(30 + 0.01f * s)};
        // The model turns about its y axis, so the flame's frame leans.
        const float turn_c = std::cos(s * 0.02f), turn_s = std::sin(s * 0.02f);
        held.held_item_rows = {game::Ps2Vec{rf(turn_c), {}, rf(turn_s), {}}, game::Ps2Vec{{}, rf(1), {}, {}},
                               game::Ps2Vec{rf(-turn_s), {}, rf(turn_c), {}}};
        hero.held_item = held;
        hero.held_item_tag = t >= 120 && t < 130 ? 0 : 2;  // put away for ten ticks

        // The red pulse on ticks 60-179, the console's fade on 200-259 (its
        // alpha 0 on the first), the switch's tint on 150-169 (unreadable on
        // the last five).
        auto& globals = play.game.game.console_globals;
        if (t >= 60 && t < 180)
            globals[game::kPulseGlobal] = std::bit_cast<uint32_t>(0.5f + 0.001f * s);
        else
            globals.erase(game::kPulseGlobal);
        globals[game::kFadeEnableGlobal] = t >= 200 && t < 260 ? 1 : 0;
        globals[game::kFadeColourGlobal] =
            t >= 200 ? static_cast<uint32_t>((t - 200) * 2 % 256) << 24 | 0x102030u : 0x40102030u;
        globals[game::kFadeBlendLowGlobal] = t % 2 == 0 ? 0 : 0x0Au;
        set_switch("QZ_SCREEN_TINT", t >= 150 && t < 165   ? std::optional<std::string>("800000FF:44")
                                     : t >= 165 && t < 170 ? std::optional<std::string>("800000FF")
                                                           : std::nullopt);

        // The picture mirrored on ticks 90-140 and 200-210 (any non-zero
        // byte); the missile view's overlay on 230-270, the level switching
        // from 3 (mode 23) to 6 (mode 15) at 250.
        play.camera_settings.mirror = t >= 90 && t <= 140 ? 1 : t >= 200 && t <= 210 ? 7 : 0;
        play.zadazeru_view.overlay = t >= 230 && t <= 270 ? 1 : 0;
        play.level = t >= 250 ? 6 : 3;

        game::Digest d;
        const FxPoint3 eye{4.0f + std::cos(s * 0.02f) * 15, std::sin(s * 0.02f) * 15, 32};
        const std::vector<FxPrimGroup> flame =
            thruster_flame_prims(cell, {play.game.tick.mobys, hero, &model, 3}, 1, eye);
        weh_digest(d, flame);
        d.add(static_cast<uint64_t>(cell.scroll_uvs.size()));
        for (const auto& uv : cell.scroll_uvs) d.add(uv[0], uv[1]);
        counts.flame_ticks += !flame.empty();
        if (!flame.empty()) counts.flame_quads += flame[0].buffers.vertex_count() / 4;

        update_screen_tint(w);
        update_mirror(w);
        update_missile_view_overlay(w);
        w.apply_commands();
        camera_path_system(w);
        const ScreenTint* tint = w.get<ScreenTint>(camera);
        d.add(tint != nullptr);
        if (tint)
            for (const uint32_t word : tint->words) d.add(word);
        const MirrorFlip* mirror = w.get<MirrorFlip>(camera);
        d.add(mirror != nullptr, mirror ? mirror->on : 0u);
        const MissileViewOverlay* overlay = w.get<MissileViewOverlay>(camera);
        d.add(overlay != nullptr);
        if (overlay)
            d.add(overlay->rect[0], overlay->rect[1], overlay->rect[2], overlay->rect[3], overlay->mode,
                  overlay->screen_height, overlay->band, overlay->dark_lines);
        counts.mirror_ticks += mirror != nullptr;
        counts.overlay_ticks += overlay != nullptr;
        counts.overlay_mode15_ticks += overlay != nullptr && overlay->mode == 15;
        const platform::Transform& place = *w.get<platform::Transform>(camera);
        d.add(place.translation.x, place.translation.y, place.translation.z, place.rotation.x, place.rotation.y,
              place.rotation.z, place.rotation.w, place.scale.x, place.scale.y, place.scale.z);
        const uint32_t tints = tint ? tint->words[20] : 0;
        counts.tinted_ticks += tints != 0;
        counts.most_tints = std::max<uint64_t>(counts.most_tints, tints);
        counts.path_end_ticks += place.translation.x == 10.0f;
        out.push_back(d.finish());
    }
    return out;
}

TEST(WeaponEffectsHeadless, TheFlameTheScreenTintsAndTheCameraPathRepeatAndArePinned) {
    WehSceneCounts counts, again;
    const std::vector<uint64_t> a = weh_scene_run(counts);
    const std::vector<uint64_t> b = weh_scene_run(again);
    ASSERT_EQ(a, b) << "two runs part";
    // The flame on every tick but the sixth ones from 5 (50) and the nine
    // others of ticks 120-129 with the model put away, two quads each.
    EXPECT_EQ(counts.flame_ticks, 300u - 50u - 9u);
    EXPECT_EQ(counts.flame_quads, 2 * counts.flame_ticks);
    // Tinted: the pulse's 120 ticks, the fade's 59 (not its first, alpha 0)
    // and the flashes outside both (a timer of 80 or more gives none: ticks
    // 80, 85, 170, 175, 260, 265): 12 before tick 60, 5 from 180 to 200 and
    // 6 from 270. At most three: a flash, the pulse and the switch's tint.
    EXPECT_EQ(counts.tinted_ticks, 120u + 59u + 12u + 5u + 6u);
    EXPECT_EQ(counts.most_tints, 3u);
    // The camera reaches the path's end at frame 240 and stays there.
    EXPECT_EQ(counts.path_end_ticks, 60u);
    EXPECT_EQ(counts.mirror_ticks, 51u + 11u);
    EXPECT_EQ(counts.overlay_ticks, 41u);
    EXPECT_EQ(counts.overlay_mode15_ticks, 21u);
    game::Digest all;
    all.add(a);
    const uint64_t got[] = {a[0], a[1], a[60], a[125], a[155], a[201], a[299], all.finish(), a[260]};
    const uint64_t pinned[] = {0xdbbdf197997bfc2cull, 0x9601db44fc83caa4ull, 0x9af467a1c7ac2aa5ull,
                               0x8b3aa20de21b3cf0ull, 0x7fb88bc3cace06f0ull, 0xa9b050700721ff8cull,
                               0x450abdfd00aa5c2cull, 0x6411227896217777ull, 0x8bd71799076776d9ull};
    for (size_t i = 0; i < std::size(pinned); ++i) EXPECT_EQ(got[i], pinned[i]) << i;
}

// ---- The electric fist ------------------------------------------------------

struct WehFistCounts {
    uint64_t drawn_ticks = 0, dim_ticks = 0, arc_prims = 0;
};

// A lunge every 60 ticks: the fist active on ticks 10..39 of each, its glow
// up over five ticks from 10, full to 25, down over fifteen to 40; the
// arcs stepped every tick while one lives or the fist is active (the
// weapon's own step, its generator), and then the block marked drawn and
// the flicker byte drawn from the game's generator as the drain's call
// does. Item 19 is held on ticks 100..129, a cut-scene runs on 200..209,
// every seventeenth tick from 8 leaves the block unwritten; the eye circles
// the fist and the hero's down vector leans on 150..179.
std::vector<uint64_t> weh_fist_run(WehFistCounts& counts) {
    gameplay::Play play;
    game::DodovoviBlock& b = play.game.tick.hero.equipment.dodovovi;
    uint32_t arc_seed = 0x1234u, game_seed = 0x00C0FFEEu;
    std::vector<uint64_t> out;
    for (uint64_t t = 0; t < 300; ++t) {
        play.game.tick.frame = t + 1;
        game::HeroRecord& hero = play.game.tick.hero;
        hero.current_item_id = t >= 100 && t < 130 ? 19 : game::kDodovoviItem;
        play.game.game.flow_mode = t >= 200 && t < 210 ? 2 : 0;
        const float s = static_cast<float>(t);
        const std::array<float, 3> fist = {2.0f + 0.02f * s, 1.0f, 1.5f};
        const std::array<float, 3> eye = {fist[0] + 5.0f * std::cos(s * 0.05f), fist[1] + 5.0f * std::sin(s * 0.05f),
                                          3.0f};
        play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(eye[0]), formats::Ps2Float::from_host(eye[1]),
                                          formats::Ps2Float::from_host(eye[2])};
        const float lean = t >= 150 && t < 180 ? 0.3f : 0.0f;
        hero.gravity_direction = {formats::Ps2Float::from_host(lean), formats::Ps2Float::from_host(0.0f),
                                  formats::Ps2Float::from_host(-1.0f), formats::Ps2Float::from_host(0.0f)};
        const uint64_t phase = t % 60;
        const bool active = phase >= 10 && phase < 40;
        const float glow = !active ? 0.0f
                           : phase < 15 ? static_cast<float>(phase - 9) / 5.0f
                           : phase < 25 ? 1.0f
                                        : static_cast<float>(40 - phase) / 15.0f;
        b.glow = formats::Ps2Float::from_host(glow);
        const bool living = std::any_of(b.arcs.begin(), b.arcs.end(), [](const game::WallArc& a) { return a.life != 0; });
        if ((living || active) && t % 17 != 8) {
            game::dodovovi_arcs_step(b.arcs, active, fist, eye, arc_seed);
            b.wall_drawn = 1;
            b.wall_tick = static_cast<int32_t>(t);
            b.fist_position = {formats::Ps2Float::from_host(fist[0]), formats::Ps2Float::from_host(fist[1]),
                               formats::Ps2Float::from_host(fist[2])};
            b.fist_axis = {formats::Ps2Float::from_host(0.4f), formats::Ps2Float::from_host(0.0f),
                           formats::Ps2Float::from_host(0.1f)};
            play.game.game.deferred_coin = (game::rand_next(game_seed) & 0x30000u) != 0 ? 1 : 0;
        }
        const std::vector<FxPrimGroup> prims = dodovovi_prims(play);
        game::Digest d;
        weh_digest(d, prims);
        out.push_back(d.finish());
        counts.drawn_ticks += !prims.empty();
        counts.dim_ticks += !prims.empty() && play.game.game.deferred_coin != 0;
        counts.arc_prims += prims.empty() ? 0 : prims.size() - 1;
    }
    return out;
}

TEST(WeaponEffectsHeadless, TheFistsArcsAndGlowRepeatAndArePinned) {
    WehFistCounts counts, again;
    const std::vector<uint64_t> a = weh_fist_run(counts);
    const std::vector<uint64_t> b = weh_fist_run(again);
    ASSERT_EQ(a, b) << "two runs part";
    // Drawn on the active ticks of each lunge and while its last arcs live,
    // less the lunge with item 19 held (110..129), the cut-scene's and the
    // unwritten ticks; three in four of them dimmed (bit 16 or 17 of the
    // generator); the arcs' prims over all drawn ticks.
    EXPECT_EQ(counts.drawn_ticks, 140u);
    EXPECT_EQ(counts.dim_ticks, 110u);
    EXPECT_EQ(counts.arc_prims, 2720u);
    game::Digest all;
    all.add(a);
    // Ticks 0, 115, 205 and 299 draw nothing (before the lunge, item 19, the
    // cut-scene, between lunges): the empty list's digest.
    const uint64_t got[] = {a[0], a[11], a[20], a[41], a[115], a[155], a[205], a[299], all.finish()};
    const uint64_t pinned[] = {0x34c96acdcadb1bbbull, 0x0c728fa88f5a57b9ull, 0xbf0d7e40aa58cca3ull,
                               0x983c5758c9f2bff4ull, 0x34c96acdcadb1bbbull, 0x6d35dbecb168a30cull,
                               0x34c96acdcadb1bbbull, 0x34c96acdcadb1bbbull, 0x8b50ae5749d86e4eull};
    for (size_t i = 0; i < std::size(pinned); ++i) EXPECT_EQ(got[i], pinned[i]) << i;
}

}  // namespace
}  // namespace qz::engine
