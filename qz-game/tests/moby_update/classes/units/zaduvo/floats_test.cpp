// The zaduvo riding floats: the float's rest 0.3 below its placing, the
// sinking at 0.35 a second under a rider with no lowest height, the 29
// ticks it still counts as ridden, the landing sound only from a timer of
// 0, the tilt toward the rider's side, the sink and rise sounds at the
// depth below the base (not for the bobbing alone), the carry handed to the
// hero, a hero position that is not finite, the sunken float linked (5.0
// down until its moby is removed, the deep rise) and unlinked, and a
// headless run of both floats sinking and rising, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/floats.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zfp = zaduvo_floats_pvar;
namespace zfs = zaduvo_floats_state;

// Rows of the moby table. place() also uses them for the position, so the mobys stand 10 apart
// along x.
constexpr uint64_t kFloat = 1;
constexpr uint64_t kSunken = 2;
constexpr uint64_t kFloatLink = 3;

struct FloatsRig {
    test::MobyRunLevel level;
    // Advanced by every call of tick(), whichever float it runs. When both floats are ticked in
    // turn, each sees only every second frame.
    uint64_t frame = 1;
    FloatsRig() : level(test::MobyRunLevel::plain(4, 4)) {
        place(kFloat, 664, 10.0f);
        place(kSunken, 1293, 12.0f);
        // Must follow place(), which zeroes the block. All ones means no link, so the sunken float
        // rests at its placing unless a test writes a row here before the first tick.
        pvar_write_u32(level.table, kSunken, zfp::kLink, ~0u);
        level.table.records[kFloatLink].state = 1;
        // Far from both floats, so no test starts with the hero near one.
        level.hero.position = {f(50), f(50), f(0), f(0)};
    }
    void place(uint64_t slot, uint16_t class_id, float z) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = class_id;
        m.state = 0;
        m.pvars.assign(zfp::kBlock, 0);
        m.position = {f(static_cast<float>(slot) * 10.0f), f(0), f(z), f(0)};
        // Entries 0, 5, 10 and 15 are 1, which makes the identity.
        for (int i = 0; i < 16; ++i) m.matrix[i] = f(i % 5 == 0 ? 1.0f : 0.0f);
    }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    float f32(uint64_t slot, uint64_t at) { return pvar_read_word(level.table, slot, at).to_host(); }
    int32_t i32(uint64_t slot, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, slot, at)); }
    float z(uint64_t slot) { return m(slot).position.z.to_host(); }
    // The height without the bobbing.
    float level_z(uint64_t slot) { return z(slot) - f32(slot, zfp::kBobOffset); }
    // Puts the hero one unit above the float's present height, shifted by dx and dy. What makes
    // the float ridden is the ground hit and not the height: the sinking test calls this once and
    // the float goes on sinking 7 units away from him.
    void stand_on(uint64_t slot, float dx = 0.0f, float dy = 0.0f) {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = slot;
        level.hero.ground_hold = 0;
        level.hero.position = {f(m(slot).position.x.to_host() + dx), f(m(slot).position.y.to_host() + dy),
                               f(z(slot) + 1.0f), f(0)};
    }
    // Clears only the kind of the hit. The row and the hero's position stay, so the kind alone
    // decides whether he still stands there.
    void step_off() { level.hero.ground_hit_kind = 0; }
    void tick(uint64_t slot) {
        ServicesContext ctx = level.context(frame++);
        if (slot == kFloat) zaduvo_floats_update(ctx, slot);
        else zaduvo_floats_sunken_update(ctx, slot);
    }
    int events(int32_t sound) {
        int n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.sound == sound ? 1 : 0;
        return n;
    }
};

TEST(ZaduvoFloatsRest, TheFloatRestsBelowItsPlacingTheUnlinkedSunkenOneAtIt) {
    struct Case {
        const char* what;
        uint64_t slot;
        float placed, base;
    };
    const Case cases[] = {{"float: 0.3 below", kFloat, 10.0f, 9.7f}, {"unlinked sunken: at its placing", kSunken, 12.0f, 12.0f}};
    for (const Case& c : cases) {
        FloatsRig r;
        for (int i = 0; i < 400; ++i) r.tick(c.slot);
        // The base is fixed from the placing: 10.0 less 0.3 gives 9.7 for the float, while the
        // unlinked sunken one keeps its 12.0.
        EXPECT_FLOAT_EQ(r.f32(c.slot, zfp::kBase), c.base) << c.what;
        EXPECT_LE(std::fabs(r.z(c.slot) - c.base), 0.1401f) << c.what << ": bobbing 0.14 at most";
    }
}

TEST(ZaduvoFloatsRide, SinksAtPointThreeFiveASecondWhileRiddenWithNoBottom) {
    FloatsRig r;
    // The first tick is the placement, which sets the base and the bobbing. The starting height is
    // read only after it.
    r.tick(kFloat);
    const float start = r.level_z(kFloat);
    r.stand_on(kFloat);
    for (int i = 0; i < 1200; ++i) r.tick(kFloat);
    // 0.35 / 60 is 0.0058333 a tick, or 7.0 over 1200 ticks. The bobbing has to be left out of
    // both heights, since its 0.14 would swamp the tolerance of 0.01.
    EXPECT_NEAR(start - r.level_z(kFloat), 1200 * 0.0058333334f, 0.01f) << "7 units in 20 seconds";
}

TEST(ZaduvoFloatsRide, CountsAsRiddenTwentyNineTicksAfterTheHeroLeaves) {
    FloatsRig r;
    r.tick(kFloat);
    r.stand_on(kFloat);
    for (int i = 0; i < 40; ++i) r.tick(kFloat);
    r.step_off();
    int sinking = 0;
    float last = r.level_z(kFloat);
    for (int i = 0; i < 60; ++i) {
        r.tick(kFloat);
        const float now = r.level_z(kFloat);
        // Just under one tick's sinking of 0.00583, so a tick of full sinking counts and a tick of
        // rest or rising does not.
        if (now < last - 0.005f) ++sinking;
        last = now;
    }
    EXPECT_EQ(sinking, 29);
    // Checked 60 ticks after leaving, well past the 29, so the timer has run out and stays at 0.
    EXPECT_EQ(r.i32(kFloat, zfp::kAboard), 0);
}

TEST(ZaduvoFloatsRide, LandsWithASoundOnlyFromATimerOfZero) {
    struct Case {
        const char* what;
        int away;
        int sounds;
    };
    // The first landing sounds in both cases. After 20 ticks away the timer still runs and the
    // return is silent. After 40 it has reached 0 and the return sounds again.
    const Case cases[] = {{"back within 29 ticks", 20, 1}, {"back after 29 ticks", 40, 2}};
    for (const Case& c : cases) {
        FloatsRig r;
        r.tick(kFloat);
        r.stand_on(kFloat);
        r.tick(kFloat);
        r.step_off();
        for (int i = 0; i < c.away; ++i) r.tick(kFloat);
        r.stand_on(kFloat);
        r.tick(kFloat);
        EXPECT_EQ(r.events(0), c.sounds) << c.what;
    }
}

TEST(ZaduvoFloatsRide, TiltsTowardTheRidersSide) {
    struct Case {
        const char* what;
        bool turned;  // rows (0, 0.8, 0.6) and (-0.6, 0, 0.8) in place of the identity's
        float dx, dy;
        float tilt_x, tilt_y;
    };
    // The offset along row 0 times 0.1 is the tilt about y, and the offset along row 1 times -0.1
    // is the tilt about x. The hero is also one unit up, which the identity rows do not pick up
    // but the turned rows do.
    const Case cases[] = {
        {"a unit along row 0: about y toward +0.1", false, 1.0f, 0.0f, 0.0f, 0.1f},
        {"a unit along row 1: about x toward -0.1", false, 0.0f, 1.0f, -0.1f, 0.0f},
        {"on the centre: level", false, 0.0f, 0.0f, 0.0f, 0.0f},
        // The hero a unit north and a unit up: row 0 gives 0.8 + 0.6, row 1
        // his height's 0.8.
        {"turned: north and up", true, 0.0f, 1.0f, -0.08f, 0.14f},
        // A unit west and a unit up: row 1 gives 0.6 + 0.8, row 0 0.6.
        {"turned: west and up", true, -1.0f, 0.0f, -0.14f, 0.06f},
    };
    for (const Case& c : cases) {
        FloatsRig r;
        r.tick(kFloat);
        // The tilt nears its target gradually, so the run is long enough to come within 0.002 of
        // it.
        for (int i = 0; i < 900; ++i) {
            // Written again before each tick, so the rows under test hold whatever the last tick
            // left in the matrix.
            if (c.turned) {
                MobyRecord& m = r.m(kFloat);
                m.matrix = {};
                m.matrix[1] = f(0.8f);
                m.matrix[2] = f(0.6f);
                m.matrix[4] = f(-0.6f);
                m.matrix[6] = f(0.8f);
                m.matrix[10] = f(1.0f);
            }
            // Repeated each tick because the float sinks about 5 units during the run. The turned
            // rows count the hero's height, so he has to stay exactly one unit above it.
            r.stand_on(kFloat, c.dx, c.dy);
            r.tick(kFloat);
        }
        EXPECT_NEAR(r.f32(kFloat, zfp::kTiltX), c.tilt_x, 2e-3f) << c.what;
        EXPECT_NEAR(r.f32(kFloat, zfp::kTiltY), c.tilt_y, 2e-3f) << c.what;
    }
}

TEST(ZaduvoFloatsRide, AFreeFloatLevelsAtMostFiveDegreesASecond) {
    struct Case {
        const char* what;
        uint64_t slot;
    };
    const Case cases[] = {{"float", kFloat}, {"unlinked sunken float", kSunken}};
    const float limit = 5.0f * 0.017453292f * 0.016666668f;  // 0.0014544411 a tick
    for (const Case& c : cases) {
        FloatsRig r;
        // Set before the placement tick, so the float starts out with this tilt.
        r.m(c.slot).rotation.x = f(1.5f);
        r.tick(c.slot);
        float last = r.f32(c.slot, zfp::kTiltX), fastest = 0.0f;
        for (int i = 0; i < 600; ++i) {
            r.tick(c.slot);
            const float now = r.f32(c.slot, zfp::kTiltX);
            // Keeps the largest fall of the tilt in one tick. Both bounds below are needed: the
            // upper one shows the limit holds, the lower one that it was the limit and not a weak
            // spring that set the pace.
            fastest = std::max(fastest, last - now);
            last = now;
        }
        EXPECT_LE(fastest, limit * 1.0001f) << c.what;
        EXPECT_GE(fastest, limit * 0.9999f) << c.what << ": the limit is reached";
        // 600 ticks at the limit could take off at most 0.87, and at least 0.5 of it has to be
        // gone.
        EXPECT_LT(last, 1.5f - 0.5f) << c.what;
    }
}

TEST(ZaduvoFloatsRide, ARiddenFloatTiltsAtMostTenDegreesASecond) {
    struct Case {
        const char* what;
        uint64_t slot;
    };
    const Case cases[] = {{"float", kFloat}, {"unlinked sunken float", kSunken}};
    const float limit = 0.017453292f * 10.0f * 0.016666668f;  // 0.0029088822 a tick
    for (const Case& c : cases) {
        FloatsRig r;
        r.tick(c.slot);
        float last = 0.0f, fastest = 0.0f;
        for (int i = 0; i < 300; ++i) {
            // Far enough out that the target of 0.8 cannot be reached quickly: even at the limit
            // it takes about 275 ticks, so the speed is held by the limit for a long stretch.
            r.stand_on(c.slot, 8.0f, 0.0f);  // far out along row 0: toward 0.8
            r.tick(c.slot);
            const float now = r.f32(c.slot, zfp::kTiltY);
            // The other way round from the levelling test, because here the tilt grows from 0.
            fastest = std::max(fastest, now - last);
            last = now;
        }
        EXPECT_LE(fastest, limit * 1.0001f) << c.what;
        EXPECT_GE(fastest, limit * 0.9999f) << c.what << ": the limit is reached";
    }
}

TEST(ZaduvoFloatsRide, AHeroPositionNotFiniteStillLeavesAFiniteTilt) {
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        FloatsRig r;
        r.tick(kFloat);
        r.stand_on(kFloat);
        // Has to come after stand_on(), which writes the whole position.
        r.level.hero.position.x = f(bad);
        for (int i = 0; i < 10; ++i) r.tick(kFloat);
        // The tilt carries over from one tick to the next, so a single value that is not finite
        // would spoil all the later ones. The stored tilt and the rotation are both checked.
        EXPECT_TRUE(std::isfinite(r.f32(kFloat, zfp::kTiltY))) << bad;
        EXPECT_TRUE(std::isfinite(r.m(kFloat).rotation.y.to_host())) << bad;
    }
}

TEST(ZaduvoFloatsSound, SinkingAndRisingPastTheDepthSoundTheBobbingDoesNot) {
    struct Case {
        const char* what;
        uint64_t slot;
        float depth;
    };
    const Case cases[] = {{"float: 0.25", kFloat, 0.25f}, {"sunken: 0.3", kSunken, 0.3f}};
    for (const Case& c : cases) {
        FloatsRig r;
        for (int i = 0; i < 300; ++i) r.tick(c.slot);
        // Sound 1 belongs to the sinking and 2 to the rising. The bobbing reaches 0.14 at most,
        // less than either depth, so 300 ticks without a rider must give neither.
        EXPECT_EQ(r.events(1) + r.events(2), 0) << c.what << ": the bobbing alone";
        r.stand_on(c.slot);
        const float base = r.f32(c.slot, zfp::kBase);
        // The crossing is judged before the bobbing: from the height the
        // tick starts at to the height the sinking leaves.
        int ticks = 0;
        float before = 0.0f, sunk = 0.0f;
        // At 0.00583 a tick a depth of 0.25 takes roughly 43 ticks and 0.3 roughly 52. The limit
        // of 400 only ends the loop when no sound comes.
        while (r.events(1) == 0 && ticks < 400) {
            before = r.z(c.slot);
            const float old_offset = r.f32(c.slot, zfp::kBobOffset);
            r.tick(c.slot);
            // Swaps the new bobbing for the old one, which leaves only the sinking. If the height
            // goes from 9.5 with an offset of 0.10 to 9.5042 with 0.11, this gives 9.4942, one
            // tick's sinking below 9.5.
            sunk = r.z(c.slot) - r.f32(c.slot, zfp::kBobOffset) + old_offset;
            ++ticks;
        }
        ASSERT_EQ(r.events(1), 1) << c.what;
        EXPECT_GT(before, base - c.depth) << c.what;
        EXPECT_LE(sunk, base - c.depth) << c.what;
        // Sinks further below the depth, to show that the sound belongs to the crossing and does
        // not repeat while the float is down.
        for (int i = 0; i < 100; ++i) r.tick(c.slot);
        r.step_off();
        // Time for the 29 ticks still counted as ridden and for the whole rise. The count of 2
        // below must then be exactly 1, although the float bobs on at its base.
        for (int i = 0; i < 900; ++i) r.tick(c.slot);
        EXPECT_EQ(r.events(1), 1) << c.what;
        EXPECT_EQ(r.events(2), 1) << c.what << ": risen back past the depth once";
        for (const MobyEvent& e : r.level.game.moby_events) {
            EXPECT_EQ(e.kind, 0u) << c.what << ": sound " << e.sound;
            EXPECT_EQ(e.slot, c.slot) << c.what;
            EXPECT_EQ(e.class_id, r.m(c.slot).class_id) << c.what;
        }
    }
}

TEST(ZaduvoFloatsRide, HandsItsSinkingToTheHeroAsTheCarry) {
    FloatsRig r;
    r.tick(kFloat);
    r.stand_on(kFloat);
    r.tick(kFloat);
    const auto& cache = r.level.game.hero_snapshot_cache;
    // Asserted first, because reading an empty optional is undefined.
    ASSERT_TRUE(cache.has_value());
    // One tick's sinking, 0.35 / 60, with a minus sign for down.
    EXPECT_NEAR(cache->second.copied_vectors[1].z.to_host(), -0.0058333334f, 1e-5f);
}

TEST(ZaduvoFloatsSunken, ALinkedFloatWaitsFiveBelowUntilItsMobyIsRemovedThenRises) {
    struct Case {
        const char* what;
        uint8_t link_state;
        bool released;
    };
    const Case cases[] = {{"link alive", 1, false}, {"link removed (253)", 253, true}, {"link freed (254)", 254, true}};
    for (const Case& c : cases) {
        FloatsRig r;
        // Written before the first tick, since placement is where the float decides whether to
        // wait below.
        pvar_write_u32(r.level.table, kSunken, zfp::kLink, kFloatLink);
        const uint32_t seed = r.level.seed;
        r.tick(kSunken);
        // Waiting puts it at 12 - 5 = 7 exactly, with no bobbing, so the height can be compared
        // without a tolerance.
        EXPECT_EQ(r.m(kSunken).state, zfs::kWaitingBelow) << c.what;
        EXPECT_EQ(r.z(kSunken), 7.0f) << c.what;
        EXPECT_NE(r.level.seed, seed) << c.what << ": a random tilt";
        EXPECT_LE(std::fabs(r.m(kSunken).rotation.x.to_host()), 1.5707964f) << c.what;
        // Changed only after the float is waiting. States 253 and 254 both release it on the next
        // tick, while a living link keeps it down.
        r.m(kFloatLink).state = c.link_state;
        r.tick(kSunken);
        EXPECT_EQ(r.m(kSunken).state == zfs::kFloating, c.released) << c.what;
        // The rise starts at about 0.1 a tick, so 60 ticks carry a released float well past 7.5
        // while a held one is still at 7.
        for (int i = 0; i < 60; ++i) r.tick(kSunken);
        EXPECT_EQ(r.level_z(kSunken) > 7.5f, c.released) << c.what;
    }
}

TEST(ZaduvoFloatsSunken, TheDeepRiseAddsASixtiethAUnitAndLevelsHarder) {
    FloatsRig r;
    pvar_write_u32(r.level.table, kSunken, zfp::kLink, 200);  // past the table: released at once
    r.m(kSunken).rotation.x = f(0.5f);
    // The first tick places the float below and the second releases it, so the tick measured
    // further down is the first full one of the rise.
    r.tick(kSunken);
    r.tick(kSunken);
    ASSERT_EQ(r.m(kSunken).state, zfs::kFloating);
    float last = r.level_z(kSunken);
    r.tick(kSunken);
    // 5 below: (12 - 7) / 60 of the gap, and 1/60 more, while deep.
    EXPECT_NEAR(r.level_z(kSunken) - last, 5.0f / 60.0f + 1.0f / 60.0f, 1e-4f);
    // Levelling: three times the spring while deep, against an unlinked
    // float at its base with the same tilt.
    FloatsRig shallow;
    shallow.m(kSunken).rotation.x = f(0.5f);
    // Three ticks here match the three the deep float has had, so both enter the comparison with
    // the same number behind them.
    for (int i = 0; i < 3; ++i) shallow.tick(kSunken);
    for (int i = 0; i < 15; ++i) {
        r.tick(kSunken);
        shallow.tick(kSunken);
    }
    const float deep_turn = 0.5f - r.f32(kSunken, zfp::kTiltX);
    const float shallow_turn = 0.5f - shallow.f32(kSunken, zfp::kTiltX);
    EXPECT_GT(shallow_turn, 0.0f);
    EXPECT_GT(deep_turn / shallow_turn, 2.5f) << "about three times (the damping takes a little)";
    // The upper bound matters too: a ratio above 3 would mean more than a stronger spring is at
    // work.
    EXPECT_LT(deep_turn / shallow_turn, 3.01f);
    for (int i = 0; i < 400; ++i) r.tick(kSunken);
    EXPECT_NEAR(r.z(kSunken), 12.0f, 0.15f) << "up at its base, bobbing";
}

TEST(ZaduvoFloats, TheRegistryRowsRunTheFloats) {
    // Counts the rows found, because a renamed row would otherwise skip its check and let the test
    // pass.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U307 664") {
            EXPECT_EQ(unit_routines()[k], &zaduvo_floats_update);
            ++found;
        }
        if (kUnitRows[k].name == "U316 1293") {
            EXPECT_EQ(unit_routines()[k], &zaduvo_floats_sunken_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------

// The hero rides the float from tick 100 to 400, leaves, and rides the
// sunken float (released at 200 when its link is removed) from 600 to 800.
struct FloatsRun {
    FloatsRig rig;
    // Links the sunken float before its first tick, in place of the rig's no link, so the run
    // begins with it waiting below.
    FloatsRun() { pvar_write_u32(rig.level.table, kSunken, zfp::kLink, kFloatLink); }
    void tick(uint64_t t) {
        // Called on every tick of the ride, so the hero keeps his place off the centre while the
        // float sinks and tilts.
        if (t >= 100 && t < 400) rig.stand_on(kFloat, 0.6f, -0.3f);
        if (t == 400 || t == 800) rig.step_off();
        // Row 3 is marked freed before the floats are ticked, so the sunken one is released in
        // this same tick.
        if (t == 200) rig.m(kFloatLink).state = 254;
        if (t >= 600 && t < 800) rig.stand_on(kSunken, -0.4f, 0.5f);
        // The order is part of the pinned result: the float runs on odd frames and the sunken one
        // on even frames, both with the same seed.
        rig.tick(kFloat);
        rig.tick(kSunken);
    }
};

// Takes in the two floats, the seed and the number of events. The hero and the link moby are left
// out, so a change to what the hero is handed does not show here.
void floats_digest(Digest& d, const std::unique_ptr<FloatsRun>& r) {
    for (uint64_t s : {kFloat, kSunken}) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    d.add(r->rig.level.seed, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// Holds only for this script of rides and 1200 ticks. A change to the script, the digested fields
// or their order gives other values.
const test::GoldenDigests kFloatsGoldens[] = {
    {"ZaduvoFloats", 1200, 0x6fb4edb0839f04ca,
     {0x262c143122070352, 0x1edaae5bcfaa86e9, 0x15e837f348d5b314, 0x02d5ada075ea8a38, 0x08a0718d9647499a,
      0xdf291426c43ddcd3, 0x93f6c26be5689143, 0x125f55e67e67c26f, 0x129a35af09f29b76, 0x4a45dacfcd75bbe1,
      0xfb84b0bbe6e7bc24, 0xbe89cdef428f88d6, 0xe91bcf5bf9a400a0, 0x0b55f04e5286816f, 0x7cccafcb04f57618,
      0x2d109d379c6541f8, 0x19cf1514d52f7ee2, 0xee39b2cfb1e8c4f3, 0xa4c737442c1f89ee, 0x7f188c1255289c4a,
      0x2407f2f2b090eccd}},
};

TEST(ZaduvoFloatsHeadless, SinkAndRiseRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FloatsRun>(); };
    const auto tick = [](std::unique_ptr<FloatsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, floats_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, floats_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kFloatsGoldens, "ZaduvoFloats", digests));
    // More than 1000 of the digests must differ, so a float that stops moving early cannot pass
    // merely by repeating itself.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

}  // namespace
}  // namespace qz::game
