// The water zone controller of level 5: the start-up that keeps the fog in
// force as fog A and sets up the murky fog B, the fog switches on entering
// KB and KA (both together alternating), the forced water surface in this
// tick's hero snapshot, the underwater tint across KT against a plain
// model, and a headless run of the hero walking through the cuboids, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/water_zone.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace wzp = water_zone_pvar;

constexpr uint64_t kZone = 1;
const FogRecord kZoneLevelFog{10.0f, 800.0f, 20.0f, 200.0f, {1, 2, 3}};

// The controller in slot 1 with KA = cuboid 0 around (0, 0, 0), KB = cuboid
// 1 around (10, 0, 0) and KT = cuboid 2 around (20, 0, 0), each a box of
// half-size 2; a current fog in force; the hero far away.
struct ZoneRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    uint64_t frame = 1;
    ZoneRig() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(10, 0, 0), test::cuboid_at(20, 0, 0)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.reported_fog = {1, kZoneLevelFog};
        level.game.underwater_look.tint = {24, 48, 144, 64};
        MobyRecord& m = level.table.records[kZone];
        m.class_id = kWaterZoneClass;
        m.state = 0;
        m.pvars.assign(wzp::kBlock, 0);
        set_box(wzp::kSurfaceBox, 0);
        set_box(wzp::kFogBox, 1);
        set_box(wzp::kTintBox, 2);
        hero(100.0f);
    }
    void set_box(uint64_t at, int32_t box) { pvar_write_u32(level.table, kZone, at, static_cast<uint32_t>(box)); }
    void hero(float x, float y = 0.0f, float z = 0.0f) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    MobyRecord& zone() { return level.table.records[kZone]; }
    float pf(uint64_t at) { return pvar_read_word(level.table, kZone, at).to_host(); }
    uint8_t pb(uint64_t at) { return zone().pvars.at(at); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        rorive_water_zone_update(ctx, kZone);
    }
    uint32_t tint() const { return water_zone_tint_word(level.game.underwater_look); }
};

TEST(WaterZone, RowRunsTheController) {
    EXPECT_EQ(test::only_row_routine("U198 841"), &rorive_water_zone_update);
}

TEST(WaterZone, StartUpKeepsTheFogInForceAndSetsUpTheMurkyFog) {
    struct Case {
        const char* name;
        bool fog_set;
        size_t block;  // the level's block
        std::array<float, 4> fog_a;
        std::array<uint8_t, 3> colour_a;
    };
    const Case cases[] = {
        {"a current fog: it becomes fog A", true, 60, {10.0f, 20.0f, 800.0f, 200.0f}, {1, 2, 3}},
        {"no current fog: the level's fog A stays", false, 60, {5.0f, 6.0f, 7.0f, 8.0f}, {9, 8, 7}},
        {"no current fog and an empty block: zeros", false, 0, {0.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneRig rig;
        if (!c.fog_set) rig.level.game.reported_fog.flag = 0;
        for (uint64_t k = 0; k < 4; ++k) pvar_write_f32(rig.level.table, kZone, 4 * k, f(5.0f + float(k)));
        for (uint64_t k = 0; k < 3; ++k) rig.zone().pvars[wzp::kColourA + k] = static_cast<uint8_t>(9 - k);
        rig.zone().pvars.resize(c.block);
        rig.level.game.underwater_look.tint = {0x11, 0x22, 0x33, 0x44};
        rig.tick();
        ASSERT_EQ(rig.zone().pvars.size(), 60u);
        EXPECT_EQ(rig.zone().state, 1);
        for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(rig.pf(wzp::kFogA + 4 * k), c.fog_a[k]) << k;
        for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(rig.pb(wzp::kColourA + k), c.colour_a[k]) << k;
        const std::array<float, 4> fog_b{0.0f, 255.0f, 33792.0f, 0.0f};
        for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(rig.pf(wzp::kFogB + 4 * k), fog_b[k]) << k;
        EXPECT_EQ(rig.pb(wzp::kColourB), 73);
        EXPECT_EQ(rig.pb(wzp::kColourB + 1), 83);
        EXPECT_EQ(rig.pb(wzp::kColourB + 2), 12);
        EXPECT_EQ(pvar_read_u32(rig.level.table, kZone, wzp::kTintStart), 0x44332211u);
        EXPECT_EQ(pvar_read_u32(rig.level.table, kZone, wzp::kTintFar), 0x40408070u);
        // The start-up applies no fog.
        EXPECT_EQ(rig.level.game.fog_request.flag, 0);
    }
}

TEST(WaterZone, StoreFogWritesTheBlocksOrderAndStopsPastTheBlock) {
    ZoneRig rig;
    water_zone_store_fog(rig.level.table, kZone, 0x10, 0x23, FogRecord{1.0f, 2.0f, 3.0f, 4.0f, {5, 6, 7}});
    EXPECT_EQ(rig.pf(0x10), 1.0f);
    EXPECT_EQ(rig.pf(0x14), 3.0f);
    EXPECT_EQ(rig.pf(0x18), 2.0f);
    EXPECT_EQ(rig.pf(0x1c), 4.0f);
    EXPECT_EQ(rig.pb(0x23), 5);
    EXPECT_EQ(rig.pb(0x25), 7);
    EXPECT_EQ(rig.pb(0x26), 0);
    EXPECT_DEATH(water_zone_store_fog(rig.level.table, kZone, 48, 0, kZoneLevelFog), "");
}

TEST(WaterZone, FogSwitchesOnlyOnEnteringTheOtherCuboid) {
    struct Case {
        const char* name;
        std::function<void(ZoneRig&)> change;
        std::vector<float> walk;  // the hero's x each tick after start-up
        std::vector<uint8_t> states;
        std::vector<uint64_t> request_frames;  // 0: no request yet
    };
    const Case cases[] = {
        {"into KB: fog B; staying does nothing more", [](ZoneRig&) {}, {10, 10, 11}, {2, 2, 2}, {2, 2, 2}},
        {"into KB, back into KA: fog A", [](ZoneRig&) {}, {10, 50, 0, 0}, {2, 2, 1, 1}, {2, 2, 4, 4}},
        {"KA alone in state 1: nothing", [](ZoneRig&) {}, {0, 1}, {1, 1}, {0, 0}},
        {"KA and KB together alternate", [](ZoneRig& r) { r.set_box(wzp::kFogBox, 0); }, {0, 0, 0},
         {2, 1, 2}, {2, 3, 4}},
        {"no KB: never fog B", [](ZoneRig& r) { r.set_box(wzp::kFogBox, -1); }, {10, 0}, {1, 1}, {0, 0}},
        {"KB past the list", [](ZoneRig& r) { r.set_box(wzp::kFogBox, 3); }, {10}, {1}, {0}},
        {"no KA: never back", [](ZoneRig& r) { r.set_box(wzp::kSurfaceBox, -2); }, {10, 0}, {2, 2}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneRig rig;
        c.change(rig);
        rig.tick();
        for (size_t k = 0; k < c.walk.size(); ++k) {
            SCOPED_TRACE(k);
            rig.hero(c.walk[k]);
            rig.tick();
            EXPECT_EQ(rig.zone().state, c.states[k]);
            EXPECT_EQ(rig.level.game.fog_request.frame, c.request_frames[k]);
        }
    }
    // The fogs applied: B the murky one, A the one in force at start-up.
    ZoneRig rig;
    rig.tick();
    rig.level.game.reported_fog = {};
    rig.hero(9.0f, 1.0f, -1.0f);
    rig.tick();
    const FogRecord murk{0.0f, 33792.0f, 255.0f, 0.0f, {73, 83, 12}};
    EXPECT_EQ(rig.level.game.reported_fog.flag, 1);
    EXPECT_EQ(rig.level.game.reported_fog.fog, murk);
    EXPECT_EQ(rig.level.game.fog_request.flag, 1);
    EXPECT_EQ(rig.level.game.fog_request.fog, murk);
    rig.hero(-2.0f, 2.0f, 2.0f);  // on KA's corner
    rig.tick();
    EXPECT_EQ(rig.level.game.reported_fog.fog, kZoneLevelFog);
    EXPECT_EQ(rig.level.game.fog_request.fog, kZoneLevelFog);
    EXPECT_EQ(rig.level.game.fog_request.frame, 3u);
}

TEST(WaterZone, SurfaceIsForcedIntoThisTicksSnapshotWhileInsideKA) {
    struct Case {
        const char* name;
        uint8_t state;
        float x;
        bool forced;
    };
    const Case cases[] = {
        {"inside KA at start-up", 0, 0.0f, true},
        {"inside KA, state 1", 1, 1.5f, true},
        {"inside KA, state 2", 2, -2.0f, true},
        {"just outside KA", 1, 2.01f, false},
        {"inside KB only", 1, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneRig rig;
        rig.tick();
        rig.zone().state = c.state;
        rig.level.game.hero_snapshot_cache.reset();
        rig.level.hero.water_level = f(-3.0f);
        rig.hero(c.x);
        rig.frame = 40;
        rig.tick();
        ASSERT_EQ(rig.level.game.hero_snapshot_cache.has_value(), c.forced);
        if (c.forced) {
            EXPECT_EQ(rig.level.game.hero_snapshot_cache->first, 40u);
            EXPECT_EQ(rig.level.game.hero_snapshot_cache->second.water_height.to_host(), 500.0f);
            // The next tick renews it.
            rig.tick();
            EXPECT_EQ(rig.level.game.hero_snapshot_cache->first, 41u);
            EXPECT_EQ(rig.level.game.hero_snapshot_cache->second.water_height.to_host(), 500.0f);
        }
    }
    ZoneRig rig;
    rig.set_box(wzp::kSurfaceBox, -1);
    rig.hero(0.0f);
    rig.tick();
    EXPECT_FALSE(rig.level.game.hero_snapshot_cache.has_value());
}

// The blend as plainly written: byte by byte (1 - t) a + t b, truncated.
uint32_t zone_model_blend(float t, uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const float v = (1.0f - t) * float((a >> (8 * k)) & 0xff) + t * float((b >> (8 * k)) & 0xff);
        out |= (static_cast<uint32_t>(v) & 0xff) << (8 * k);
    }
    return out;
}

TEST(WaterZone, TintIsBlendedAcrossKT) {
    const uint32_t start = 0x40903018u;  // the rig's (24, 48, 144, 64)
    struct Case {
        const char* name;
        float x;  // the hero's x; KT spans 18..22
        uint32_t tint;
    };
    const Case cases[] = {
        {"near face x = -1: the start-up tint", 18.0f, start},
        {"far face x = +1: the far tint", 22.0f, 0x40408070u},
        {"a quarter", 19.0f, zone_model_blend(0.25f, start, 0x40408070u)},
        {"the middle", 20.0f, zone_model_blend(0.5f, start, 0x40408070u)},
        {"three quarters", 21.0f, zone_model_blend(0.75f, start, 0x40408070u)},
        {"outside: unchanged", 22.01f, 0x01020304u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneRig rig;
        rig.tick();
        rig.level.game.underwater_look.tint = {4, 3, 2, 1};
        rig.hero(c.x);
        rig.tick();
        EXPECT_EQ(rig.tint(), c.tint);
    }
    // The model agrees along the whole cuboid.
    for (int k = 0; k <= 40; ++k) {
        ZoneRig rig;
        rig.tick();
        const float x = 18.0f + 0.1f * float(k);
        rig.hero(x);
        rig.tick();
        const formats::LevelShape& kt = rig.level.game.shared_level_record->shapes->cuboids[2];
        const float along = (formats::point_to_shape_space(kt, {x, 0.0f, 0.0f})[0] + 1.0f) * 0.5f;
        // The console blend of the cuboid's own coordinate exactly; the plain
        // model within one step a byte (console products truncate).
        EXPECT_EQ(rig.tint(), rgba_lerp_ps2(f(along), start, 0x40408070u)) << x;
        const uint32_t model = zone_model_blend(along, start, 0x40408070u);
        for (int b = 0; b < 4; ++b) {
            const int got = int((rig.tint() >> (8 * b)) & 0xff), want = int((model >> (8 * b)) & 0xff);
            EXPECT_LE(std::abs(got - want), 1) << x << " byte " << b;
        }
    }
    // Without KT the tint is never changed, in any state.
    ZoneRig rig;
    rig.set_box(wzp::kTintBox, -1);
    rig.hero(20.0f);
    for (int k = 0; k < 3; ++k) rig.tick();
    EXPECT_EQ(rig.tint(), start);
}

// ---- Headless run ---------------------------------------------------------------------------------

// The hero swims back and forth along x through KA, KB and KT (and beyond),
// a new fog reported by the engine at tick 200.
struct ZoneRun {
    ZoneRig rig;
    void tick(uint64_t t) {
        const float phase = static_cast<float>(t % 200) * 0.15f;
        rig.hero(t % 400 < 200 ? -5.0f + phase : 25.0f - phase, 0.5f, -0.5f);
        if (t == 200) rig.level.game.reported_fog = {1, FogRecord{3.0f, 300.0f, 30.0f, 90.0f, {7, 8, 9}}};
        rig.tick();
    }
};

void zone_digest(Digest& d, const std::unique_ptr<ZoneRun>& r) {
    const GameState& g = r->rig.level.game;
    d.add(r->rig.zone().state, r->rig.zone().pvars);
    d.add(g.reported_fog.flag, g.reported_fog.fog.near, g.reported_fog.fog.far, g.reported_fog.fog.near_value,
          g.reported_fog.fog.far_value, g.reported_fog.fog.colour);
    d.add(g.fog_request.flag, g.fog_request.frame, g.fog_request.fog.near, g.fog_request.fog.far,
          g.fog_request.fog.near_value, g.fog_request.fog.far_value, g.fog_request.fog.colour);
    d.add(g.underwater_look.tint);
    d.add(g.hero_snapshot_cache.has_value());
    if (g.hero_snapshot_cache) d.add(g.hero_snapshot_cache->first, g.hero_snapshot_cache->second.water_height.bits);
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kZoneGoldens[] = {
    {"WaterZone", 600, 0x254deedcc2a14766,
     {0xa7416b48c8da5eb4, 0xee31c15ba24f2408, 0xa7ec857a255d9e1b, 0x7432a8a95f27037f, 0x42b3076b1736baf4,
      0xcc28f2004f6e2feb, 0x0e11f6510812a05c, 0x3f3fd8b7ae937cd1, 0x19d8770289b03543, 0x4f3c063d5a6a14be,
      0x4cbe3962c3582879}},
};

TEST(WaterZoneHeadless, HeroThroughTheCuboidsRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZoneRun>(); };
    const auto tick = [](std::unique_ptr<ZoneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zone_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zone_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZoneGoldens, "WaterZone", digests));
    // Forward walks switch to fog B in KB, the walk back switches to A in KA
    // (KB on the way back and KA on the way out change nothing); the tint is
    // left near KT's far face.
    ZoneRun run;
    std::vector<uint64_t> switches;
    for (uint64_t t = 0; t < 600; ++t) {
        const uint8_t before = run.rig.zone().state;
        run.tick(t);
        if (before != 0 && run.rig.zone().state != before) switches.push_back(t);
    }
    EXPECT_EQ(switches.size(), 3u);
    EXPECT_EQ(run.rig.zone().state, 2);
    EXPECT_EQ(run.rig.tint(), 0x40427d6cu);
}

}  // namespace
}  // namespace qz::game
