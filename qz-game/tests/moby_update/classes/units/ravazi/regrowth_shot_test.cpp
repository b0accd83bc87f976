// The regrowth launcher's shot: flight (growth, move, gravity, lifetime,
// tilt and spin), the bounds, the crowding push, the lifetime running out,
// the fall onto a floor that brings it to rest and revives a slot moby of
// its launcher there (grown with flag 0x04), a class without a template,
// and a headless run of a launcher with its shots, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rgp = regrowth_pvar;
namespace rsp = regrowth_shot_pvar;

// Flies single shots through regrowth_shot_update on a small level and checks the shot's record,
// its pvars and the slot moby it revives. ShotRig holds the level, with the launcher in slot 1
// naming slot 2 as its one slot moby. Tests fire through launcher_fire_shot, so a shot starts with
// the launcher's usual set-up, then overwrite single fields to reach their case and tick it.
// ShotRun reuses the rig but runs the launcher's own update too, and its state is digested and
// compared with pinned values.
constexpr uint64_t kShotLauncher = 1;
constexpr uint64_t kShotSlotMoby = 2;
constexpr uint16_t kShotPlainClass = 101;

// Outside ShotRun the launcher's update is not called, so here the launcher is a passive record:
// it supplies the slot list and the flags that a landing shot reads.
struct ShotRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // The second argument is the number of free slots that shots can spawn into.
    explicit ShotRig(bool floor = true) : level(test::MobyRunLevel::plain(3, 20)) {
        // This is the full size a shot grows toward. A fired shot starts at a thousandth of it,
        // 0.002.
        level.classes->templates[kRegrowthShotClass] = MobySpawnTemplate{.has_update = 1, .scale = f(2.0f)};
        level.classes->templates[kShotPlainClass] = MobySpawnTemplate{.scale = f(1.0f)};
        if (floor) {
            test::LevelBuilder b;
            b.floor(22, 28, 22, 28, 10.0, 31);  // no surface kind: the bounces damp
            level.world->level = b.build();
        }
        MobyRecord& l = level.table.records[kShotLauncher];
        l.class_id = kRegrowthLauncherClass;
        l.state = 2;
        l.position = {f(90.0f), f(90.0f), f(10.0f), f(1.0f)};
        l.activation_distance = 255;
        l.pvars.assign(rgp::kBlock, 0);
        // Entries hold plain slot numbers, so the zeros left by the assign would name record 0.
        // All ones stands for no moby.
        for (uint64_t k = 0; k < rgp::kSlotCount; ++k)
            pvar_write_u32(level.table, kShotLauncher, rgp::kSlots + 4 * k, 0xFFFFFFFFu);
        pvar_write_u32(level.table, kShotLauncher, rgp::kSlots, kShotSlotMoby);
        MobyRecord& s = level.table.records[kShotSlotMoby];
        s.class_id = kShotPlainClass;
        // A slot moby has to be in a removed state to be revived; a live one is passed over.
        s.state = moby_state::kRemovedStatic;
        // Far from the shots, which fly around 50 and 100, and the view position and record 0 are
        // kept at the same place.
        level.hero.position = {f(300.0f), f(300.0f), f(10.0f), f(1.0f)};
        level.view_position = level.hero.position;
        level.table.records[0].position = level.hero.position;
    }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    // Uses the current frame without advancing it, so the shot's first tick runs on the frame it
    // was fired in. A failed spawn marks the test as failed but does not stop it.
    uint64_t fire(std::array<float, 4> at, std::array<float, 4> v, uint8_t flags = 0) {
        ServicesContext ctx = level.context(frame);
        const RegrowthShotSpawn s = launcher_fire_shot(ctx, kShotLauncher, at, v, 0, flags);
        EXPECT_TRUE(s.ok);
        return s.shot;
    }
    void tick(uint64_t shot) {
        ServicesContext ctx = level.context(frame++);
        regrowth_shot_update(ctx, shot);
    }
    // Matches kRemoved alone. A knocked-out slot moby is in kRemovedStatic, which does not count
    // as gone here.
    bool gone(uint64_t shot) { return m(shot).state == moby_state::kRemoved; }
    std::array<float, 4> velocity(uint64_t shot) {
        const Ps2Vec v = pvar_read_vec4(level.table, shot, rsp::kVelocity);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
};

TEST(RegrowthShot, FlightGrowsMovesFallsAndSpins) {
    ShotRig r(false);
    const uint64_t s = r.fire({50, 50, 40, 1}, {0.1f, -0.2f, 0.3f, 0});
    r.tick(s);
    const MobyRecord& m = r.m(s);
    // Each tick closes a twentieth of the gap to full size: 0.002 + 1.998 x 0.05 = 0.1019.
    EXPECT_NEAR(m.scale.to_host(), 0.002f + (2.0f - 0.002f) * 0.05f, 1e-6f);
    EXPECT_NEAR(m.position.x.to_host(), 50.1f, 1e-5f);
    // The move uses the launch velocity and gravity is taken off afterwards, so the first tick
    // climbs the whole 0.3 and only the stored velocity shows the drop.
    EXPECT_NEAR(m.position.z.to_host(), 40.3f, 1e-5f);
    EXPECT_NEAR(r.velocity(s)[2], 0.3f - 0.0027222226f, 1e-7f);
    // The tilt replaces the rotation instead of adding to it. That is why an exact value can be
    // expected although the shot was fired with a random rotation.
    EXPECT_NEAR(m.rotation.x.to_host(), 0.1f + 0.01f, 1e-6f) << "tilted to the velocity, then spun";
    EXPECT_NEAR(m.rotation.y.to_host(), -0.2f + 0.02f, 1e-6f);
    EXPECT_EQ(pvar_read_u16(r.level.table, s, rsp::kLifetime), 499);
    EXPECT_EQ(m.state, 0);
    EXPECT_TRUE(r.level.game.moby_events.empty()) << "nothing hit, no sound";
    // A tilt of 4 wraps into [-pi, pi).
    pvar_write_f32(r.level.table, s, rsp::kVelocity, f(4.0f));
    r.tick(s);
    // 4 - 6.2831855 + 0.01 is about -2.273. The 0.11 of the first tick does not carry over.
    EXPECT_NEAR(r.m(s).rotation.x.to_host(), 4.0f - 6.2831855f + 0.01f, 1e-5f);
}

// The two limits act differently: a height out of range removes the shot, while an x out of range
// is moved to the nearest edge and the shot flies on. Height 5 itself is still inside.
TEST(RegrowthShot, OutsideHeights5To500ItGoesInsideItIsKeptOnTheMap) {
    struct Case {
        const char* what;
        float x, z;
        bool gone;
        float kept_x;
    };
    const Case cases[] = {
        {"z 4.9", 50, 4.9f, true, 0},
        {"z 500.5", 50, 500.5f, true, 0},
        {"z 5", 50, 5.0f, false, 50},
        {"x 2: to 5", 2, 50, false, 5},
        {"x 2000: to 1018", 2000, 50, false, 1018},
    };
    for (const Case& c : cases) {
        ShotRig r(false);
        const uint64_t s = r.fire({c.x, 50, c.z + 0.0027222226f, 1}, {0, 0, 0, 0});
        // Held still: no velocity, at the height of the case.
        pvar_write_f32(r.level.table, s, rsp::kVelocity + 8, f(0.0f));
        // The shot was fired one tick's gravity higher. Writing the height again makes it exact,
        // which the case at 5 needs, and with no velocity the move leaves it there.
        r.m(s).position.z = f(c.z);
        r.tick(s);
        EXPECT_EQ(r.gone(s), c.gone) << c.what;
        if (!c.gone) {
            EXPECT_EQ(r.m(s).position.x.to_host(), c.kept_x) << c.what;
        }
    }
}

// The neighbour stands on the low x side, so a push shows as a gain in x. At 1.0 apart the shot
// moves 0.4, which puts the reach at 1.4 in this set-up, and 1.8 is beyond it. With both at one
// point there is no direction to push along, and the shot stays.
TEST(RegrowthShot, CrowdingPushesByTheOverlap) {
    struct Case {
        const char* what;
        float gap;
        float moved;
    };
    const Case cases[] = {
        {"1.0 apart: pushed 0.4", 1.0f, 0.4f},
        {"touching at 0: no push", 0.0f, 0.0f},
        {"1.8 apart: none", 1.8f, 0.0f},
    };
    for (const Case& c : cases) {
        ShotRig r(false);
        MobyRecord& other = r.m(3);
        // Slot 3 is neither the launcher nor its slot moby, so the neighbour matters only as an
        // obstacle.
        other.class_id = kShotPlainClass;
        other.state = 1;
        other.activation_distance = 255;
        other.position = {f(50.0f - c.gap), f(50.0f), f(40.0f), f(1.0f)};
        const uint64_t s = r.fire({50, 50, 40, 1}, {0, 0, 0, 0});
        r.tick(s);
        EXPECT_NEAR(r.m(s).position.x.to_host() - 50.0f, c.moved, 1e-5f) << c.what;
    }
}

TEST(RegrowthShot, LifetimeOutFadesAndGoesWithoutReviving) {
    ShotRig r(false);
    const uint64_t s = r.fire({50, 50, 400, 1}, {0, 0, 0.0027222226f, 0});
    // One tick left, so the next update uses it up and the shot enters state 2, the fade.
    pvar_write_u16(r.level.table, s, rsp::kLifetime, 1);
    // At full size the growth step adds nothing, so the fade starts from exactly 2.0 and the tick
    // count below can be worked out.
    r.m(s).scale = f(2.0f);
    r.tick(s);
    EXPECT_EQ(r.m(s).state, 2);
    int ticks = 0;
    // The limit of 200 stops the loop if the shot never goes. Height can't end it early: from 400,
    // 59 ticks of falling cost less than 5 units.
    while (!r.gone(s) && ticks < 200) {
        r.tick(s);
        ++ticks;
    }
    // 2 x 0.95^n below 0.1: n = 59.
    EXPECT_EQ(ticks, 59);
    EXPECT_EQ(r.m(kShotSlotMoby).state, moby_state::kRemovedStatic) << "nothing revived";
}

TEST(RegrowthShot, FallsOntoTheFloorComesToRestAndRevivesASlotMoby) {
    // The same landing with and without the growing flag on the shot. Only the revived moby's
    // final scale should differ.
    for (uint8_t flags : {uint8_t{0}, kRegrowthShotGrows}) {
        ShotRig r;
        // The launcher's own flags say how small a revived moby starts.
        pvar_write_u8(r.level.table, kShotLauncher, rgp::kShotFlags, kRegrowthShotSmall);
        const uint64_t s = r.fire({100, 100, 14, 1}, {0.02f, 0, 0, 0}, flags);
        int landed_at = -1, gone_at = -1;
        // 600 ticks outlast the 500 of the lifetime plus a fade, so a shot that never comes to
        // rest also ends, with landed_at still -1.
        for (int i = 0; i < 600 && gone_at < 0; ++i) {
            const uint8_t before = r.m(s).state;
            r.tick(s);
            // The state is read before the tick and the index overwritten each time, so landed_at
            // ends as the last tick that began in state 1. The shot must go on a later one.
            if (before == 1) landed_at = i;
            if (r.gone(s)) gone_at = i;
        }
        ASSERT_GE(landed_at, 0) << int{flags};
        ASSERT_GT(gone_at, landed_at) << int{flags};
        EXPECT_FALSE(r.level.game.moby_events.empty()) << "the bounces sound";
        const MobyRecord& revived = r.m(kShotSlotMoby);
        EXPECT_NE(revived.state, moby_state::kRemovedStatic) << int{flags};
        // The moby is placed 0.2 above the floor's height of 10.
        EXPECT_NEAR(revived.position.z.to_host(), 10.2f, 1e-3f) << int{flags} << ": on the floor";
        // The removed shot's record still holds its last position, so the two can be compared
        // after it has gone.
        EXPECT_NEAR(revived.position.x.to_host(), r.m(s).position.x.to_host(), 1e-5f);
        if (flags & kRegrowthShotGrows) {
            // From 0.1, the tenth of its class scale of 1.0 that the launcher's small flag gives
            // it.
            EXPECT_GE(revived.scale.to_host(), 0.99f) << "grown to its class's scale before the shot goes";
        } else {
            EXPECT_EQ(revived.scale.to_host(), 0.1f) << "kept at the tenth it was revived at";
        }
    }
}

// Falling 0.2 a tick from 0.35 above the floor: the sweep 0.2 ahead of the
// new position (10.15) meets the floor, moves the shot 0.215 on toward the
// hit and bounces it (halved); the rest probe, then under the floor's face,
// finds nothing. Without the sweep the probe would push it out above 10.15.
TEST(RegrowthShot, SweepAheadAndRestProbeEachBounce) {
    ShotRig r;
    const uint64_t s = r.fire({100, 100, 10.35f, 1}, {0, 0, -0.2f, 0});
    r.tick(s);
    // The fall of 0.2 is turned round and halved to 0.1, then the tick's gravity is taken off:
    // about 0.0973.
    EXPECT_NEAR(r.velocity(s)[2], 0.2f * 0.5f - 0.0027222226f, 1e-5f);
    EXPECT_NEAR(r.m(s).position.z.to_host(), 10.15f - 0.215f, 1e-5f) << "moved on toward the sweep's hit";
}

// The blob shadow is 0.3 of the shot's share of its full size.
TEST(RegrowthShot, ShadowSizeIsThreeTenthsOfItsGrowth) {
    for (float scale : {2.0f, 1.0f}) {
        ShotRig r;
        const uint64_t s = r.fire({100, 100, 12, 1}, {0, 0, 0, 0});
        r.m(s).scale = f(scale);
        r.tick(s);
        // Fatal on failure, because the next line indexes the first entry.
        ASSERT_EQ(r.level.game.blob_shadows.entries.size(), 1u) << scale;
        const BlobShadow& b = r.level.game.blob_shadows.entries[0];
        EXPECT_EQ(b.slot, s);
        // The shot grows before its shadow is sized. From 1.0 it becomes 1.05 and the shadow 1.05
        // x 0.3 / 2 x 0.75 = 0.118; at 2.0 it stays 2.0 and gives 0.225.
        const float grown = scale + (2.0f - scale) * 0.05f;
        // 2 above the floor: the shadow service's own factor (8 - 2) / 8.
        EXPECT_NEAR(b.size, grown * 0.3f / 2.0f * 0.75f, 1e-6f) << scale;
    }
}

TEST(RegrowthShot, ClassWithoutATemplateFliesWithoutAShadow) {
    ShotRig r(false);
    const uint64_t s = r.fire({50, 50, 40, 1}, {0, 0, 0, 0});
    // Erased only once the shot is in flight, so firing still finds the template and the updates
    // don't.
    r.level.classes->templates.erase(kRegrowthShotClass);
    r.m(s).scale = f(0.5f);
    for (int i = 0; i < 3; ++i) r.tick(s);
    EXPECT_TRUE(std::isfinite(r.m(s).scale.to_host()));
    // With 0 as the size to grow toward, three ticks give 0.475, 0.45125 and about 0.4287.
    EXPECT_LT(r.m(s).scale.to_host(), 0.5f) << "grows toward 0";
}

// The other tests call the update directly; this one ties it to the registry row.
TEST(RegrowthShot, TheRegistryRowRunsTheShot) {
    EXPECT_EQ(test::only_row_routine("U134 545"), &regrowth_shot_update);
}

// ---- Headless ----------------------------------------------------------------------

// A wave launcher over the floor (three slot mobys, maximum 3, spread) and
// its shots, each updated after it in slot order, for 900 ticks; the hero
// stands within its near radius. Revived mobys are knocked out again every
// 200 ticks, so waves follow one another.
struct ShotRun {
    ShotRig rig;
    ShotRun() {
        MobyArray& t = rig.level.table;
        // Back to state 0, so the launcher runs its own set-up, unlike in the single-shot tests.
        rig.m(kShotLauncher).state = 0;
        rig.m(kShotLauncher).position = {f(100.0f), f(100.0f), f(10.5f), f(1.0f)};
        // Mobys 2 and 3 fill entries 0 and 1. With a maximum of 3, a full wave has one shot more
        // than there are mobys to revive.
        for (uint64_t s = 2; s <= 3; ++s) {
            rig.m(s).class_id = kShotPlainClass;
            rig.m(s).state = 1;
            pvar_write_u32(t, kShotLauncher, rgp::kSlots + 4 * (s - 2), static_cast<uint32_t>(s));
        }
        pvar_write_u8(t, kShotLauncher, rgp::kMaximum, 3);
        pvar_write_u8(t, kShotLauncher, rgp::kShotFlags, kRegrowthShotGrows | kRegrowthSpread);
        pvar_write_f32(t, kShotLauncher, rgp::kRange, f(8.0f));
        pvar_write_f32(t, kShotLauncher, rgp::kNearRadius, f(30.0f));
        pvar_write_f32(t, kShotLauncher, rgp::kGravity, f(36.0f));
        pvar_write_f32(t, kShotLauncher, rgp::kSpeedFactor, f(0.05f));
        // Cleared to all ones because 0 is a valid cuboid index.
        for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(t, kShotLauncher, rgp::kTargets + 4 * k, 0xFFFFFFFFu);
        pvar_write_u32(t, kShotLauncher, rgp::kTrigger, 0xFFFFFFFFu);
        rig.level.hero.position = {f(104.0f), f(100.0f), f(10.0f), f(1.0f)};
    }
    void tick(uint64_t t) {
        // Falls on ticks 199, 399, 599 and 799, before the launcher's update, so the launcher sees
        // the mobys gone in the same tick.
        if (t % 200 == 199)
            for (uint64_t s = 2; s <= 3; ++s) rig.m(s).state = moby_state::kRemovedStatic;
        ServicesContext ctx = rig.level.context(rig.frame++);
        if (rig.m(kShotLauncher).state < moby_state::kDormant) regrowth_launcher_update(ctx, kShotLauncher);
        // Scanned after the launcher has run, so a shot fired in this tick also makes its first
        // move in it. The order is part of what the digests pin.
        for (uint64_t s = 4; s < rig.level.table.records.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            if (m.class_id == kRegrowthShotClass && m.state < moby_state::kDormant) regrowth_shot_update(ctx, s);
        }
    }
};

// Covers each record's motion, scale and pvars, the random seed and the number of events so far,
// but not what the events hold. The seed catches an extra or missing random draw even when nothing
// visible has moved yet.
void shot_digest(Digest& d, const std::unique_ptr<ShotRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.scale, m.pvars);
    d.add(r->rig.level.seed, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// The name and the 900 ticks match the run below. The hashes are recorded results, so they shift
// with the digested fields, with their order or with the rig's set-up.
const test::GoldenDigests kShotGoldens[] = {
    {"RegrowthShots", 900, 0x3443a1ad4a6b8c23,
     {0x8516f629c54c3ac3, 0xc08fac017d68c944, 0x40b7448746a061de, 0x6024653c029bdd1c, 0x7e37a21f030fccb9,
      0x36c49276e61457dd, 0x7f226cd553582792, 0x960c6b6da199f3d9, 0x0e735ec22f5804dd, 0x138951a53b61e14d,
      0x9b6c8b0f74023780, 0xda77bc95b9d31eb4, 0xb7b6211008bbff06, 0x0653c31ca9cc0478, 0x29ac30055ef00fcb,
      0x7d890e93f4057e5e}},
};

TEST(RegrowthShotHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShotRun>(); };
    const auto tick = [](std::unique_ptr<ShotRun>& r, uint64_t t) { r->tick(t); };
    // Two runs from fresh rigs separate a run that doesn't repeat from one that repeats but has
    // moved away from the pinned values.
    const auto digests = test::run_headless(build, tick, shot_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shot_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "RegrowthShots", digests));
    // Guards against a run that is stable only because nothing happens in it.
    EXPECT_GT(test::distinct_digests(digests), 300u);

    // Each knock-out is followed by a wave whose shots revive both slot
    // mobys on the floor and then go.
    ShotRun run;
    int revivals = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        // Read before the tick, so a change from removed to revived within one tick is counted
        // once.
        const uint8_t before = run.rig.m(2).state;
        run.tick(t);
        if (before == moby_state::kRemovedStatic && run.rig.m(2).state != moby_state::kRemovedStatic) {
            ++revivals;
            EXPECT_NEAR(run.rig.m(2).position.z.to_host(), 10.2f, 1e-3f) << t;
        }
    }
    EXPECT_GE(revivals, 4);
}

}  // namespace
}  // namespace qz::game
