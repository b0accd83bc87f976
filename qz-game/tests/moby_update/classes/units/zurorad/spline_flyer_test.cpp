// The zurorad spline flyer: the start (no spline removes it; the pace from
// the first segment, or from the origin for one point), the flight along the
// looping spline against the path sampler, the wrap of the place, the hit
// (flags, kinds, the story flag from a turret), the fall (below height 10
// it goes quietly; touching the floor it explodes), the grid byte, the trail,
// and a headless run, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/spline_flyer.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sfp = zurorad_flyer_pvar;
namespace sfs = zurorad_flyer_state;

constexpr uint64_t kFlyer = 1;

// A square loop of four points 40 apart at height 30.
std::vector<SplinePoint> flyer_square() {
    return {{20, 20, 30, 0}, {60, 20, 30, 0}, {60, 60, 30, 0}, {20, 60, 30, 0}};
}

struct FlyerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 8);
    uint64_t frame = 1;
    explicit FlyerRig(std::vector<SplinePoint> spline = flyer_square(), int32_t index = 0, float along = 0.25f) {
        level.game.splines = {std::move(spline)};
        MobyRecord& m = level.table.records[kFlyer];
        m.class_id = kZuroradFlyerClass;
        m.state = sfs::kStart;
        m.damage_slot = 255;
        m.position = {f(40), f(40), f(30), f(1)};
        m.matrix[0] = f(1);
        m.matrix[5] = f(1);
        m.matrix[10] = f(1);
        m.pvars.assign(sfp::kBlock, 0);
        pvar_write_u32(level.table, kFlyer, sfp::kSpline, uint32_t(index));
        pvar_write_f32(level.table, kFlyer, sfp::kAlong, f(along));
    }
    MobyRecord& m() { return level.table.records[kFlyer]; }
    float pv(uint64_t at) { return pvar_read_word(level.table, kFlyer, at).to_host(); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        if (m().state < 128) zurorad_flyer_update(ctx, kFlyer);
    }
    bool gone() { return m().state >= moby_state::kRemovedStatic; }
    // A shot's hit on the flyer: hit flags, source kind.
    void hit(int32_t flags, uint64_t kind = 1) {
        DamageRecord r;
        r.target = kFlyer;
        r.hit_kind = flags;
        r.source_kind = kind;
        r.strength = f(1);
        level.game.damage_table.records.push_back(r);
        m().damage_slot = uint8_t(level.game.damage_table.records.size() - 1);
    }
    // Particle requests of every type so far.
    uint64_t particle_requests() {
        uint64_t n = 0;
        for (const auto& [type, count] : level.game.particle_types.counts) n += count;
        return n;
    }
    uint64_t requests_of(uint8_t type) {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    uint64_t story_flags_raised() {
        uint64_t n = 0;
        for (uint8_t b : level.game.story_flags) n += b != 0;
        return n;
    }
};

TEST(SplineFlyer, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U274 438"), &zurorad_flyer_update);
}

// No spline: gone in its first tick. A short block: nothing at all.
TEST(SplineFlyer, NoSplineRemovesItAndAShortBlockDoesNothing) {
    FlyerRig none({}, -1);
    none.tick();
    EXPECT_TRUE(none.gone());
    FlyerRig short_block;
    short_block.m().pvars.resize(31);
    const MobyRecord before = short_block.m();
    short_block.tick();
    EXPECT_EQ(short_block.m().state, sfs::kStart);
    EXPECT_EQ(short_block.m().position, before.position);
}

// The start: pace 0.75000006 / the first segment's length (to the origin for
// a one-point spline), the place a fraction of the points, the height within
// 5 either way, always updated; then it flies at once.
TEST(SplineFlyer, TheStartSetsPaceAndPlace) {
    struct Case {
        std::vector<SplinePoint> spline;
        float pace;
        float along;  // after the first tick's step
    };
    const Case cases[] = {
        {flyer_square(), 0.75000006f / 40.0f, 0.25f * 4.0f + 0.75000006f / 40.0f},
        {{{3, 4, 0, 0}}, 0.75000006f / 5.0f, 0.25f * 1.0f + 0.75000006f / 5.0f},
    };
    for (const Case& c : cases) {
        FlyerRig rig(c.spline);
        rig.tick();
        EXPECT_EQ(rig.m().state, sfs::kFlying);
        EXPECT_EQ(rig.m().activation_distance, 255);
        EXPECT_FLOAT_EQ(rig.pv(sfp::kPace), c.pace);
        EXPECT_FLOAT_EQ(rig.pv(sfp::kAlong), c.along);
        EXPECT_LE(std::fabs(rig.pv(sfp::kHeight)), 5.0f);
    }
}

// Flying: where the sampler puts the place, the height above it, its pitch
// halved; the place steps by the pace and loses the point count only once it
// is past it (exactly the count stays a tick).
TEST(SplineFlyer, ItFliesTheSplineAndWrapsPastTheEnd) {
    FlyerRig rig;
    rig.tick();
    const float height = rig.pv(sfp::kHeight);
    std::vector<Ps2Vec> points;
    for (const SplinePoint& p : flyer_square()) points.push_back({f(p.x), f(p.y), f(p.z), f(p.length)});
    for (int n = 0; n < 50; ++n) {
        const float along = rig.pv(sfp::kAlong);
        rig.tick();
        const PathSample s = path_sample(points, points.size(), true, along, true);
        EXPECT_EQ(rig.m().position.x.to_host(), s.position[0]) << n;
        EXPECT_EQ(rig.m().position.y.to_host(), s.position[1]) << n;
        EXPECT_EQ(rig.m().position.z.to_host(), s.position[2] + height) << n;
        EXPECT_EQ(rig.m().rotation.y.to_host(), s.orientation[1] * 0.5f) << n;
        EXPECT_EQ(rig.m().rotation.z.to_host(), s.orientation[2]) << n;
    }
    pvar_write_f32(rig.level.table, kFlyer, sfp::kAlong, f(3.0f));
    pvar_write_f32(rig.level.table, kFlyer, sfp::kPace, f(1.0f));
    rig.tick();
    EXPECT_EQ(rig.pv(sfp::kAlong), 4.0f) << "exactly the count stays";
    rig.tick();
    EXPECT_EQ(rig.pv(sfp::kAlong), 1.0f);
}

// The hit table: only flag 0x10000 from another kind than 2 brings it down
// (with the story flag when the hero is mounted, state 50); the damage slot
// is 255 after every tick either way.
TEST(SplineFlyer, WhatAHitDoes) {
    struct Case {
        int32_t flags;
        uint64_t kind;
        uint32_t hero_state;
        uint8_t state;
        uint64_t story;
    };
    for (const Case c : {Case{0x10000, 1, 0, sfs::kShotDown, 0}, Case{0x10000, 1, 50, sfs::kShotDown, 1},
                         Case{0x10000, 2, 50, sfs::kFlying, 0}, Case{0x20, 1, 50, sfs::kFlying, 0}}) {
        FlyerRig rig;
        rig.tick();
        rig.tick();
        rig.level.hero.state = c.hero_state;
        const Ps2Vec before = rig.m().position;
        rig.hit(c.flags, c.kind);
        rig.tick();
        EXPECT_EQ(rig.m().state, c.state) << c.flags << " " << c.kind;
        EXPECT_EQ(rig.m().damage_slot, 255);
        EXPECT_EQ(rig.story_flags_raised(), c.story);
        if (c.state == sfs::kShotDown) {
            // The fall starts at this tick's movement, a thirtieth upward more.
            const Ps2Vec v = pvar_read_vec4(rig.level.table, kFlyer, sfp::kFall);
            EXPECT_EQ(v.x.to_host(), rig.m().position.x.to_host() - before.x.to_host());
            EXPECT_EQ(v.z.to_host(), rig.m().position.z.to_host() - before.z.to_host() + 1.0f / 30.0f);
        }
    }
    // A hit while falling does nothing but clear the slot.
    FlyerRig rig;
    rig.tick();
    rig.hit(0x10000);
    rig.tick();
    ASSERT_EQ(rig.m().state, sfs::kShotDown);
    const Ps2Vec v = pvar_read_vec4(rig.level.table, kFlyer, sfp::kFall);
    rig.hit(0x10000);
    rig.tick();
    EXPECT_EQ(rig.m().damage_slot, 255);
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kFlyer, sfp::kFall).x, v.x);
    EXPECT_EQ(pvar_read_vec4(rig.level.table, kFlyer, sfp::kFall).z.to_host(), v.z.to_host() - 0.0041666673f);
}

// The fall: gravity a tick, the tumble, the pitch along the velocity; below
// height 10 it is removed without another explosion; above a floor it blows
// up on touching it.
TEST(SplineFlyer, TheFallEndsBelowTenOrOnTheFloor) {
    for (const bool floor : {false, true}) {
        FlyerRig rig;
        if (floor) rig.level.world->level = test::LevelBuilder().floor(0, 31, 0, 31, 16.0).build();
        rig.tick();
        rig.hit(0x10000);
        rig.tick();
        ASSERT_EQ(rig.m().state, sfs::kShotDown);
        const uint64_t after_first = rig.particle_requests();
        float vz = pvar_read_vec4(rig.level.table, kFlyer, sfp::kFall).z.to_host();
        float z = rig.m().position.z.to_host();
        int ticks = 0;
        while (!rig.gone() && ticks < 2000) {
            const float rx = rig.m().rotation.x.to_host();
            rig.tick();
            ++ticks;
            vz -= 0.0041666673f;
            z += vz;
            if (rig.gone()) break;
            EXPECT_FLOAT_EQ(rig.m().position.z.to_host(), z) << ticks;
            float s = rx + 0.122173056f;
            if (s >= 3.14159265f) s -= 6.2831855f;
            EXPECT_FLOAT_EQ(rig.m().rotation.x.to_host(), rx + s) << ticks;
            // The pitch is minus the climb's angle: nose up while it rises,
            // down (positive) once it falls.
            if (vz > 0.0f) {
                EXPECT_LT(rig.m().rotation.y.to_host(), 0.0f) << ticks;
            } else if (vz < 0.0f) {
                EXPECT_GT(rig.m().rotation.y.to_host(), 0.0f) << ticks;
            }
        }
        ASSERT_TRUE(rig.gone());
        if (floor) {
            // It touched the floor (its probe reaches 1.25) well above 10,
            // and the second explosion's particles were made.
            EXPECT_GT(z, 16.0f);
            EXPECT_LT(z, 17.25f + 1.0f);
            EXPECT_GT(rig.particle_requests(), after_first);
        } else {
            EXPECT_LT(z, 10.0f);
            EXPECT_EQ(rig.particle_requests(), after_first) << "no second explosion";
        }
    }
}

// The grid byte is 0 while any coordinate is below 4, else the class's.
TEST(SplineFlyer, LowCoordinatesKeepItOutOfTheGrid) {
    for (const float x : {3.0f, 10.0f}) {
        FlyerRig rig({{x, 20, 30, 0}, {x, 60, 30, 0}});
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = 1;
        rig.level.classes->templates[kZuroradFlyerClass] = tpl;
        rig.tick();
        EXPECT_EQ(rig.m().kept_in_grid, x < 4.0f ? 0 : 1) << x;
    }
}

// The trail runs only while the flyer is marked active.
TEST(SplineFlyer, TheTrailOnlyWhileActive) {
    for (const uint8_t active : {uint8_t{0}, uint8_t{1}}) {
        FlyerRig rig;
        rig.m().always_active = active;
        const uint32_t seed = rig.level.seed;
        rig.tick();
        rig.tick();
        const uint64_t trail = rig.requests_of(2);
        if (active != 0) {
            EXPECT_EQ(trail, 2u) << "one a tick";
        } else {
            EXPECT_EQ(trail, 0u);
            // One draw: the start's height.
            uint32_t s = seed;
            rand_next(s);
            EXPECT_EQ(rig.level.seed, s);
        }
    }
}

// ---- Headless -------------------------------------------------------------

// A flyer on the square loop with its trail for 400 ticks, shot at 400 from
// a turret, falling onto a floor at 16; a second one flies on without a
// trail. 700 ticks.
struct SplineFlyerRun {
    FlyerRig rig;
    SplineFlyerRun() {
        rig.level.world->level = test::LevelBuilder().floor(0, 31, 0, 31, 16.0).build();
        rig.m().always_active = 1;
        MobyRecord& b = rig.level.table.records[2];
        b = rig.m();
        b.always_active = 0;
        pvar_write_f32(rig.level.table, 2, sfp::kAlong, f(0.6f));
    }
    void tick(uint64_t t) {
        if (t == 400) {
            rig.level.hero.state = 50;
            rig.hit(0x10000);
        }
        ServicesContext ctx = rig.level.context(rig.frame++);
        for (uint64_t s : {kFlyer, uint64_t{2}})
            if (rig.level.table.records[s].state < 128) zurorad_flyer_update(ctx, s);
    }
};

void spline_flyer_digest(Digest& d, const std::unique_ptr<SplineFlyerRun>& r) {
    for (uint64_t s : {kFlyer, uint64_t{2}}) {
        const MobyRecord& m = r->rig.level.table.records[s];
        d.add(m.state, m.position, m.rotation, m.kept_in_grid, m.pvars);
    }
    d.add(r->rig.level.seed, r->rig.particle_requests());
}

const test::GoldenDigests kSplineFlyerGoldens[] = {
    {"SplineFlyer", 700, 0xb9b7f4beb3f105d6,
     {0x031f904a817da868, 0xe873f6909df4135f, 0x40a19324f1c82fa9, 0x984349bf6b4e1a6f, 0xf21ade2f39cda2cc,
      0x0d860a9b9f6ed38c, 0x763d2c0809b159e8, 0xd01cae8a5a57335c, 0xcc4dd9a40e75a3a5, 0x3283cef82d44967e,
      0x75ca24b531960134, 0x0a8a3e3f5a65d88e, 0xf8af371832689e83}},
};

// What the run shows: the shot flyer comes down on the floor and goes, the
// story flag raised from the turret; the other flies on.
TEST(SplineFlyerHeadless, TheShotFlyerFallsAndTheOtherFliesOn) {
    SplineFlyerRun run;
    uint64_t gone_at = 0;
    for (uint64_t t = 0; t < 700; ++t) {
        run.tick(t);
        if (gone_at == 0 && run.rig.gone()) gone_at = t;
    }
    EXPECT_GT(gone_at, 400u);
    EXPECT_LT(gone_at, 700u);
    EXPECT_EQ(run.rig.story_flags_raised(), 1u);
    EXPECT_EQ(run.rig.level.table.records[2].state, sfs::kFlying);
    EXPECT_GT(run.rig.requests_of(2), 390u) << "the first flyer's trail";
}

TEST(SplineFlyerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SplineFlyerRun>(); };
    const auto tick = [](std::unique_ptr<SplineFlyerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, spline_flyer_digest, 700);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, spline_flyer_digest, 700)));
    EXPECT_TRUE(test::matches_golden(kSplineFlyerGoldens, "SplineFlyer", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
