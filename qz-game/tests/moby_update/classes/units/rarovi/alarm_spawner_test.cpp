// The level-15 alarm station: the shared alarm level's ramp (30 frame steps
// each way, held at 0 low on the level or while the hero walks to a point),
// the siren's start and stop, the frozen station, the hunt's releases (one
// at a time, only in sight, the countdown restarted only by a release), the
// released member, and a headless run of a guard raising a station, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"

#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rat_p = rarovi_alarm_pvar;
namespace rat_w = rarovi_alarm_word;
namespace rat_h = creature_host;

// Slots in the arena's table. The owner check in the siren test expects the station's slot plus
// one, so slot 1 is recorded there as 2.
constexpr uint64_t kRatStation = 1, kRatMemberA = 2, kRatMemberB = 3, kRatGuard = 4;

// Shared by the tests below. The hero starts at y 300 on level 15, above the 240 line that the
// level cases probe, so the alarm level can rise unless a test moves him or changes his state.
struct RaroviAlarmRig : test::RaroviArena {
    RaroviAlarmRig() : RaroviArena(5) {
        animated(kRaroviAlarmClass, 12, 8);
        game().current_level = 15;
        hero_at(120, 300);
    }
    // Builds the station from a zeroed block, so a test starts with no active word, countdown or
    // release wait left over. The block has to be assigned before the writes that follow, as they
    // go into it. The two members wait in state 1, and a release shows as state 2.
    void station(uint8_t state, int32_t variant = 0) {
        MobyRecord& m = moby(kRatStation);
        m.class_id = kRaroviAlarmClass;
        m.state = state;
        m.pvars.assign(rat_p::kBlock, 0);
        place(kRatStation, 120, 130, 8);
        set_i32(kRatStation, rat_p::kVariant, variant);
        set_i32(kRatStation, rat_p::kGroup, 2);
        // Five updates between releases; the hunt test counts them.
        pvar_write_u32(ctx.table, kRatStation, rat_p::kInterval, 5);
        for (uint64_t r : {kRatMemberA, kRatMemberB}) {
            moby(r).class_id = 200;
            moby(r).state = 1;
            // Long enough for the word at offset 104 that a release writes and the hunt test reads
            // back.
            moby(r).pvars.assign(128, 0);
        }
        // The number has to match the kGroup value written above, since the station finds its
        // members through it.
        group(2, {kRatMemberA, kRatMemberB});
    }
    // An address with no entry reads as 0, the same as a cleared word. Looking it up with find
    // adds no entry to the map, which the headless digest walks.
    uint32_t word(uint32_t address) {
        const auto f = game().console_globals.find(address);
        return f == game().console_globals.end() ? 0u : f->second;
    }
    // The word holds the level as raw float bits, so it is converted and not cast: a cast would
    // turn the bits of 1.0 into a huge number.
    float level() { return Ps2Float::from_bits(word(rat_w::kLevel)).to_host(); }
    // The update runs before the animation advance, so it sees the cycle-end flag left by the step
    // before.
    void step() {
        rarovi_alarm_spawner_update(ctx, kRatStation);
        moby_anim_advance(ctx, kRatStation);
    }
};

// Counts steps until the level reaches each end. The request word is written before every step, so
// the count doesn't depend on whether a step keeps it. The cap of 100 ends the loop if the level
// sticks, and the count check then fails instead of hanging.
TEST(RaroviAlarmLevel, ThirtyFrameStepsUpAndThirtyDown) {
    RaroviAlarmRig r;
    r.station(2);
    int up = 0;
    while (r.level() < 1.0f && up < 100) {
        r.game().console_globals[rat_w::kAnyActive] = 1;
        alarm_spawner_frame_step(r.ctx, kRatStation);
        ++up;
    }
    EXPECT_EQ(up, 30);
    // An exact compare: the loop stops at 1.0 or above, so this also shows that the thirtieth step
    // doesn't overshoot.
    EXPECT_EQ(r.level(), 1.0f);
    EXPECT_EQ(r.word(rat_w::kSiren), 1u);
    int down = 0;
    while (r.level() > 0.0f && down < 100) {
        r.game().console_globals[rat_w::kAnyActive] = 0;
        alarm_spawner_frame_step(r.ctx, kRatStation);
        ++down;
    }
    EXPECT_EQ(down, 30);
    EXPECT_EQ(r.word(rat_w::kSiren), 0u);
}

// One step is taken from level 0, so a level above 0 afterwards means it rose, and exactly 0 means
// it was held.
struct RaroviLevelCase {
    const char* name;
    uint32_t level_number;
    float hero_y;
    uint32_t hero_state;
    bool rises;
};

// The first two cases put the limit on level 15 between 240.0, which still counts as low, and
// 240.5. The third, at y 100 on level 14, shows that the height doesn't hold the level back there.
TEST(RaroviAlarmLevel, WhereTheLevelRisesWithAnActiveStation) {
    const RaroviLevelCase cases[] = {
        {"high on level 15", 15, 240.5f, 0, true},
        {"at y 240 on level 15", 15, 240.0f, 0, false},
        {"low on another level", 14, 100.0f, 0, true},
        {"the hero walking to a point", 15, 300.0f, 101, false},
    };
    for (const RaroviLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviAlarmRig r;
        r.station(5);
        // Set by hand so that the last check can see it cleared: a hero in state 101 not only
        // holds the level at 0 but also switches the station off.
        pvar_write_u32(r.ctx.table, kRatStation, rat_p::kActive, 1);
        r.game().current_level = c.level_number;
        r.hero_at(120, c.hero_y);
        r.ctx.hero.state = c.hero_state;
        r.game().console_globals[rat_w::kAnyActive] = 1;
        alarm_spawner_frame_step(r.ctx, kRatStation);
        EXPECT_EQ(r.level() > 0.0f, c.rises);
        if (c.hero_state == 101) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRatStation, rat_p::kActive), 0u);
        }
    }
}

// With no provider there is no voice to ask about, so the siren can't be seen as already playing:
// two steps add two events, and the voice word stays 0.
TEST(RaroviAlarmSiren, WithoutASoundProviderEveryStepWhileTheLevelIsUpStartsIt) {
    RaroviAlarmRig r;
    r.station(2);
    r.ctx.sound = nullptr;
    // Starting halfway up puts the level above 0 on the first step, with no ramp to wait for.
    r.game().console_globals[rat_w::kLevel] = Ps2Float::from_host(0.5f).bits;
    r.game().console_globals[rat_w::kAnyActive] = 1;
    const size_t before = r.game().moby_events.size();
    alarm_spawner_frame_step(r.ctx, kRatStation);
    alarm_spawner_frame_step(r.ctx, kRatStation);
    EXPECT_EQ(r.game().moby_events.size(), before + 2);
    EXPECT_EQ(r.game().moby_events.back().sound, 5);
    EXPECT_EQ(r.word(rat_w::kSirenVoice), 0u);
    EXPECT_EQ(r.word(rat_w::kSirenOwner), kRatStation + 1);
}

struct RaroviFrozenCase {
    const char* name;
    uint8_t state;
    bool finished;
    uint8_t after;
};

// The hero stands 5 units from the station, which is active with 50 left on its countdown, so the
// frozen flow is what keeps the members waiting. States 1 and 3 are left as they are, while 4, 5
// and 8 move on to a closing state.
TEST(RaroviAlarmFrozen, AFrozenStationWaitsClosedAndShutsDownOpen) {
    const RaroviFrozenCase cases[] = {
        {"state 1 waits", 1, false, 1},
        {"state 3 waits", 3, false, 3},
        {"state 4 closes", 4, true, 10},
        {"state 5 shuts down", 5, false, 10},
        {"state 8 shuts down", 8, false, 9},
    };
    for (const RaroviFrozenCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviAlarmRig r;
        r.station(c.state);
        r.hero_at(120, 125);
        pvar_write_u32(r.ctx.table, kRatStation, rat_p::kActive, 1);
        pvar_write_u32(r.ctx.table, kRatStation, rat_p::kCountdown, 50);
        r.game().flow_mode = 2;
        // Value 2 marks the animation cycle as finished; state 4 is tested with it set, and moves
        // to 10.
        if (c.finished) r.moby(kRatStation).anim.advance_flags = 2;
        rarovi_alarm_spawner_update(r.ctx, kRatStation);
        EXPECT_EQ(r.moby(kRatStation).state, c.after);
        EXPECT_EQ(r.moby(kRatMemberA).state, 1) << "nobody released";
    }
}

// The first rig has a clear line to the hero and follows two releases with the wait between them;
// the second has the line blocked and shows that a refused release costs no wait.
TEST(RaroviAlarmHunt, OneReleaseAtATimeInSightAndTheCountdownOnlyAfterARelease) {
    RaroviAlarmRig r;
    r.station(8);
    r.hero_at(120, 140);
    pvar_write_u32(r.ctx.table, kRatStation, rat_p::kActive, 1);
    pvar_write_u32(r.ctx.table, kRatStation, rat_p::kCountdown, 500);
    const uint32_t before = r.ctx.seed;
    r.ctx.frame = 1;
    rarovi_alarm_spawner_update(r.ctx, kRatStation);
    EXPECT_EQ(r.moby(kRatMemberA).state, 2);
    EXPECT_EQ(r.moby(kRatMemberB).state, 1) << "one a tick";
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u) << "the member's turn";
    // The release has just loaded the interval, so the wait reads the full 5 and has not yet
    // counted down.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRatStation, rat_p::kRelease), 5u);
    // One unit below the station, which stands at z 8.
    EXPECT_FLOAT_EQ(rat_h::f(r.moby(kRatMemberA).position.z), 7.0f);
    // The hero is straight along +y from the station (same x, y 140 against 130), so the member's
    // heading is a quarter turn.
    EXPECT_NEAR(rat_h::f(r.moby(kRatMemberA).rotation.z), 1.5707964f, 1e-6f) << "facing the hero";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRatMemberA, 104), static_cast<uint32_t>(rat_h::scaled_frames(r.ctx, 60)));
    int ticks = 0;
    // The counter goes up before the update, so 5 means that member B left on the fifth further
    // update. The cap of 20 ends the loop if it never leaves.
    while (r.moby(kRatMemberB).state == 1 && ticks < 20) {
        r.ctx.frame = 2 + static_cast<uint64_t>(ticks++);
        rarovi_alarm_spawner_update(r.ctx, kRatStation);
    }
    EXPECT_EQ(ticks, 5) << "the interval's countdown first";

    RaroviAlarmRig h;  // behind the wall: nothing goes, the countdown stays run out
    h.station(8);
    h.place(kRatStation, 120, 150, 8);
    h.hero_at(120, 162);
    pvar_write_u32(h.ctx.table, kRatStation, rat_p::kActive, 1);
    pvar_write_u32(h.ctx.table, kRatStation, rat_p::kCountdown, 500);
    for (int k = 0; k < 3; ++k) rarovi_alarm_spawner_update(h.ctx, kRatStation);
    EXPECT_EQ(h.moby(kRatMemberA).state, 1);
    // Still 0 after three refused updates: had a refusal reloaded the interval, this would not be
    // 0.
    EXPECT_EQ(pvar_read_u32(h.ctx.table, kRatStation, rat_p::kRelease), 0u);
}

// Calls the release directly, without the station's update, so sight and countdown play no part. A
// missing template doesn't stop the release; it just leaves the grid byte at 0.
TEST(RaroviAlarmHunt, AReleasedMemberTakesItsClassTemplatesGridByteAndNoneWithoutATemplate) {
    struct Case {
        const char* name;
        bool has_template;
        uint8_t grid;
        uint8_t want;
    };
    const Case cases[] = {
        {"a template kept in the grid", true, 1, 1},
        {"a template left out of the grid", true, 0, 0},
        {"no template (the provider's not-found)", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviAlarmRig r;
        r.station(8);
        if (c.has_template) {
            MobySpawnTemplate t;
            t.kept_in_grid = c.grid;
            // The rig's own level() hides the arena's data member of that name, so the cast to the
            // base is needed to reach it.
            static_cast<test::CreatureRig&>(r).level.level.classes->templates[200] = t;
        }
        // No case expects 7, so a byte that the release failed to write would show in each of
        // them, also where 0 is wanted.
        r.moby(kRatMemberA).kept_in_grid = 7;
        ASSERT_TRUE(alarm_spawner_release(r.ctx, 2, rat_h::point(120, 130, 8, 1)));
        EXPECT_EQ(r.moby(kRatMemberA).state, 2);
        EXPECT_EQ(r.moby(kRatMemberA).kept_in_grid, c.want);
    }
}

// Two of the colour bytes have the same base and peak, 20, so they stand still, give or take one
// lost to truncation. The low byte swings between 188 and 220, and more than ten distinct values
// show that it really moves.
TEST(RaroviAlarmGlow, TheStationsPulseRunsBetweenItsBaseAndPeak) {
    RaroviAlarmRig r;
    r.station(1);
    std::set<uint32_t> blues;
    for (int k = 0; k < 60; ++k) {
        alarm_spawner_glow(r.ctx.table, kRatStation, 0x801414BCu, 0x801414DCu, 2.0f * 3.1415927f);
        const uint32_t c = r.moby(kRatStation).colour_override;
        EXPECT_EQ(c >> 24, 128u);
        EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 20, 1) << "20 x g + 20 x h, truncated";
        EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 20, 1);
        blues.insert(c & 0xFF);
    }
    EXPECT_GE(*blues.begin(), 188u);
    EXPECT_LE(*blues.rbegin(), 220u);
    EXPECT_GT(blues.size(), 10u);
}

// The second rig is the model: it plays the same two sequences by hand with a ten-frame blend, and
// the animation steps are compared, so no step value is written here. The countdown going from 50
// to 49 shows that the wait goes on in the same update.
TEST(RaroviAlarmGlow, AnOpenStationBackAtItsFirstSequenceBlendsOverTenFrames) {
    RaroviAlarmRig r;
    r.station(5);
    moby_play_anim(r.ctx, kRatStation, 8, 0, 0);
    r.moby(kRatStation).anim.advance_flags = 2;
    pvar_write_u32(r.ctx.table, kRatStation, rat_p::kCountdown, 50);
    rarovi_alarm_spawner_update(r.ctx, kRatStation);
    RaroviAlarmRig m;
    m.station(5);
    moby_play_anim(m.ctx, kRatStation, 8, 0, 0);
    moby_play_anim(m.ctx, kRatStation, 0, 0, rat_h::scaled_frames(m.ctx, 10));
    EXPECT_EQ(r.moby(kRatStation).anim.target_sequence, 0);
    EXPECT_EQ(r.moby(kRatStation).anim.step, m.moby(kRatStation).anim.step);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRatStation, rat_p::kCountdown), 49u);
}

// ---- A headless run ---------------------------------------------------------------------------------

// A guard linked to a station of variant 1 (it opens into the hunt) with
// two waiting members; the
// hero comes into the guard's sight at tick 100 and stays near the station
// until 700, then leaves the room; 900 ticks.
struct RaroviAlarmRun : RaroviAlarmRig {
    std::set<uint8_t> seen;
    RaroviAlarmRun() {
        station(0, 1);
        guard(kRatGuard, 112, 118, 0, test::kRaroviArea);
        set_i32(kRatGuard, rarovi_guard_pvar::kAlarm, static_cast<int32_t>(kRatStation));
    }
    // The guard runs before the station, so an alarm it raises is there for the station's update
    // in the same tick.
    void tick(uint64_t t) {
        ctx.frame = t;
        if (t < 100) hero_at(150, 300);
        else if (t < 700) hero_at(124 + 2 * std::sin(0.02f * static_cast<float>(t)), 126);
        else hero_at(150, 300);
        // Nothing here runs the deferred calls, so they are dropped each tick to keep the list
        // from growing over the run.
        game().deferred.calls.clear();
        if (!gone(kRatGuard)) {
            rarovi_guard_update(ctx, kRatGuard);
            // Asked again because the guard's own update may have removed it.
            if (!gone(kRatGuard)) moby_anim_advance(ctx, kRatGuard);
        }
        step();
        seen.insert(moby(kRatStation).state);
    }
};

const test::GoldenDigests kRaroviAlarmGoldens[] = {
    {"RaroviAlarmRun", 900, 0xc75650584498df02,
     {0x283de137d05f8385, 0xbbd46d5b9b0b29b8, 0x5d3f22c62764bbfb, 0x6ced0a654b871afb, 0x27800d09741ed497,
      0x2e57a08b4f49ddb4, 0x298569b53b2bf5c2, 0x4fef754d26b028a8, 0x15d8483a3443bd23, 0x747a18a24ffbfac0,
      0xea1887a171947d8c, 0x4ace2e73646945be, 0x14292850966c50a8, 0x5f0f2b46521503e0, 0xf5fa844960a7ed20,
      0xebd35d28f98d3c2f}},
};

// Slot 0 is left out. Sound events go in by number alone, so a different event in place of another
// would not change the digest.
void rarovi_alarm_run_digest(Digest& d, const std::unique_ptr<RaroviAlarmRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.colour_override, m.anim.target_sequence);
    }
    d.add(v->ctx.seed, v->game().moby_events.size());
    for (const auto& [address, word] : v->game().console_globals) d.add(address, word);
}

// Each run gets a newly built rig, so nothing carries over. Comparing two runs first tells a run
// that isn't repeatable from one that is repeatable but differs from the pinned values.
TEST(RaroviAlarmHeadless, AGuardRaisesTheStationRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviAlarmRun>(); };
    auto tick = [](std::unique_ptr<RaroviAlarmRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rarovi_alarm_run_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_alarm_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kRaroviAlarmGoldens, "RaroviAlarmRun", digests));
}

TEST(RaroviAlarmHeadless, TheStationOpensReleasesAndCloses) {
    RaroviAlarmRun r;
    float top = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        r.tick(t);
        // Taken each tick, because the level may have fallen again by the end, when the hero has
        // long left the room.
        top = std::max(top, r.level());
    }
    for (int s : {3, 4, 7, 8}) EXPECT_EQ(r.seen.count(static_cast<uint8_t>(s)), 1u) << s;
    EXPECT_EQ(top, 1.0f) << "the alarm level reached 1.0";
    EXPECT_EQ(r.moby(kRatMemberA).state, 2) << "a member released";
}

}  // namespace
}  // namespace qz::game
