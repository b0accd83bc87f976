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
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rap = rarovi_alarm_pvar;
namespace raw = rarovi_alarm_word;
namespace rah = creature_host;

constexpr uint64_t kStation = 1, kMemberA = 2, kMemberB = 3, kAlarmGuard = 4;

struct AlarmRig : test::RaroviArena {
    AlarmRig() : RaroviArena(5) {
        animated(kRaroviAlarmClass, 12, 8);
        game().current_level = 15;
        hero_at(120, 300);
    }
    void station(uint8_t state, int32_t variant = 0) {
        MobyRecord& m = moby(kStation);
        m.class_id = kRaroviAlarmClass;
        m.state = state;
        m.pvars.assign(rap::kBlock, 0);
        place(kStation, 120, 130, 8);
        set_i32(kStation, rap::kVariant, variant);
        set_i32(kStation, rap::kGroup, 2);
        pvar_write_u32(ctx.table, kStation, rap::kInterval, 5);
        for (uint64_t r : {kMemberA, kMemberB}) {
            moby(r).class_id = 200;
            moby(r).state = 1;
            moby(r).pvars.assign(128, 0);
        }
        group(2, {kMemberA, kMemberB});
    }
    uint32_t word(uint32_t address) {
        const auto f = game().console_globals.find(address);
        return f == game().console_globals.end() ? 0u : f->second;
    }
    float level() { return Ps2Float::from_bits(word(raw::kLevel)).to_host(); }
    void step() {
        rarovi_alarm_spawner_update(ctx, kStation);
        moby_anim_advance(ctx, kStation);
    }
};

TEST(RaroviAlarmLevel, ThirtyFrameStepsUpAndThirtyDown) {
    AlarmRig r;
    r.station(2);
    int up = 0;
    while (r.level() < 1.0f && up < 100) {
        r.game().console_globals[raw::kAnyActive] = 1;
        alarm_spawner_frame_step(r.ctx, kStation);
        ++up;
    }
    EXPECT_EQ(up, 30);
    EXPECT_EQ(r.level(), 1.0f);
    EXPECT_EQ(r.word(raw::kSiren), 1u);
    int down = 0;
    while (r.level() > 0.0f && down < 100) {
        r.game().console_globals[raw::kAnyActive] = 0;
        alarm_spawner_frame_step(r.ctx, kStation);
        ++down;
    }
    EXPECT_EQ(down, 30);
    EXPECT_EQ(r.word(raw::kSiren), 0u);
}

struct LevelCase {
    const char* name;
    uint32_t level_number;
    float hero_y;
    uint32_t hero_state;
    bool rises;
};

TEST(RaroviAlarmLevel, WhereTheLevelRisesWithAnActiveStation) {
    const LevelCase cases[] = {
        {"high on level 15", 15, 240.5f, 0, true},
        {"at y 240 on level 15", 15, 240.0f, 0, false},
        {"low on another level", 14, 100.0f, 0, true},
        {"the hero walking to a point", 15, 300.0f, 101, false},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig r;
        r.station(5);
        pvar_write_u32(r.ctx.table, kStation, rap::kActive, 1);
        r.game().current_level = c.level_number;
        r.hero_at(120, c.hero_y);
        r.ctx.hero.state = c.hero_state;
        r.game().console_globals[raw::kAnyActive] = 1;
        alarm_spawner_frame_step(r.ctx, kStation);
        EXPECT_EQ(r.level() > 0.0f, c.rises);
        if (c.hero_state == 101) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kStation, rap::kActive), 0u);
        }
    }
}

TEST(RaroviAlarmSiren, WithoutASoundProviderEveryStepWhileTheLevelIsUpStartsIt) {
    AlarmRig r;
    r.station(2);
    r.ctx.sound = nullptr;
    r.game().console_globals[raw::kLevel] = Ps2Float::from_host(0.5f).bits;
    r.game().console_globals[raw::kAnyActive] = 1;
    const size_t before = r.game().moby_events.size();
    alarm_spawner_frame_step(r.ctx, kStation);
    alarm_spawner_frame_step(r.ctx, kStation);
    EXPECT_EQ(r.game().moby_events.size(), before + 2);
    EXPECT_EQ(r.game().moby_events.back().sound, 5);
    EXPECT_EQ(r.word(raw::kSirenVoice), 0u);
    EXPECT_EQ(r.word(raw::kSirenOwner), kStation + 1);
}

struct FrozenCase {
    const char* name;
    uint8_t state;
    bool finished;
    uint8_t after;
};

TEST(RaroviAlarmFrozen, AFrozenStationWaitsClosedAndShutsDownOpen) {
    const FrozenCase cases[] = {
        {"state 1 waits", 1, false, 1},
        {"state 3 waits", 3, false, 3},
        {"state 4 closes", 4, true, 10},
        {"state 5 shuts down", 5, false, 10},
        {"state 8 shuts down", 8, false, 9},
    };
    for (const FrozenCase& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRig r;
        r.station(c.state);
        r.hero_at(120, 125);
        pvar_write_u32(r.ctx.table, kStation, rap::kActive, 1);
        pvar_write_u32(r.ctx.table, kStation, rap::kCountdown, 50);
        r.game().flow_mode = 2;
        if (c.finished) r.moby(kStation).anim.advance_flags = 2;
        rarovi_alarm_spawner_update(r.ctx, kStation);
        EXPECT_EQ(r.moby(kStation).state, c.after);
        EXPECT_EQ(r.moby(kMemberA).state, 1) << "nobody released";
    }
}

TEST(RaroviAlarmHunt, OneReleaseAtATimeInSightAndTheCountdownOnlyAfterARelease) {
    AlarmRig r;
    r.station(8);
    r.hero_at(120, 140);
    pvar_write_u32(r.ctx.table, kStation, rap::kActive, 1);
    pvar_write_u32(r.ctx.table, kStation, rap::kCountdown, 500);
    const uint32_t before = r.ctx.seed;
    r.ctx.frame = 1;
    rarovi_alarm_spawner_update(r.ctx, kStation);
    EXPECT_EQ(r.moby(kMemberA).state, 2);
    EXPECT_EQ(r.moby(kMemberB).state, 1) << "one a tick";
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u) << "the member's turn";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kStation, rap::kRelease), 5u);
    EXPECT_FLOAT_EQ(rah::f(r.moby(kMemberA).position.z), 7.0f);
    EXPECT_NEAR(rah::f(r.moby(kMemberA).rotation.z), 1.5707964f, 1e-6f) << "facing the hero";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kMemberA, 104), static_cast<uint32_t>(rah::scaled_frames(r.ctx, 60)));
    int ticks = 0;
    while (r.moby(kMemberB).state == 1 && ticks < 20) {
        r.ctx.frame = 2 + static_cast<uint64_t>(ticks++);
        rarovi_alarm_spawner_update(r.ctx, kStation);
    }
    EXPECT_EQ(ticks, 5) << "the interval's countdown first";

    AlarmRig h;  // behind the wall: nothing goes, the countdown stays run out
    h.station(8);
    h.place(kStation, 120, 150, 8);
    h.hero_at(120, 162);
    pvar_write_u32(h.ctx.table, kStation, rap::kActive, 1);
    pvar_write_u32(h.ctx.table, kStation, rap::kCountdown, 500);
    for (int k = 0; k < 3; ++k) rarovi_alarm_spawner_update(h.ctx, kStation);
    EXPECT_EQ(h.moby(kMemberA).state, 1);
    EXPECT_EQ(pvar_read_u32(h.ctx.table, kStation, rap::kRelease), 0u);
}

TEST(RaroviAlarmGlow, TheStationsPulseRunsBetweenItsBaseAndPeak) {
    AlarmRig r;
    r.station(1);
    std::set<uint32_t> blues;
    for (int k = 0; k < 60; ++k) {
        alarm_spawner_glow(r.ctx.table, kStation, 0x801414BCu, 0x801414DCu, 2.0f * 3.1415927f);
        const uint32_t c = r.moby(kStation).colour_override;
        EXPECT_EQ(c >> 24, 128u);
        EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 20, 1) << "20 x g + 20 x h, truncated";
        blues.insert(c & 0xFF);
    }
    EXPECT_GE(*blues.begin(), 188u);
    EXPECT_LE(*blues.rbegin(), 220u);
    EXPECT_GT(blues.size(), 10u);
}

// ---- A headless run ---------------------------------------------------------------------------------

// A guard linked to a station of variant 1 (it opens into the hunt) with
// two waiting members; the
// hero comes into the guard's sight at tick 100 and stays near the station
// until 700, then leaves the room; 900 ticks.
struct AlarmRun : AlarmRig {
    std::set<uint8_t> seen;
    AlarmRun() {
        station(0, 1);
        guard(kAlarmGuard, 112, 118, 0, test::kRaroviArea);
        set_i32(kAlarmGuard, rarovi_guard_pvar::kAlarm, static_cast<int32_t>(kStation));
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        if (t < 100) hero_at(150, 300);
        else if (t < 700) hero_at(124 + 2 * std::sin(0.02f * static_cast<float>(t)), 126);
        else hero_at(150, 300);
        game().deferred.calls.clear();
        if (!gone(kAlarmGuard)) {
            rarovi_guard_update(ctx, kAlarmGuard);
            if (!gone(kAlarmGuard)) moby_anim_advance(ctx, kAlarmGuard);
        }
        step();
        seen.insert(moby(kStation).state);
    }
};

const test::GoldenDigests kAlarmGoldens[] = {
    {"RaroviAlarmRun", 900, 0xc75650584498df02,
     {0x283de137d05f8385, 0xbbd46d5b9b0b29b8, 0x5d3f22c62764bbfb, 0x6ced0a654b871afb, 0x27800d09741ed497,
      0x2e57a08b4f49ddb4, 0x298569b53b2bf5c2, 0x4fef754d26b028a8, 0x15d8483a3443bd23, 0x747a18a24ffbfac0,
      0xea1887a171947d8c, 0x4ace2e73646945be, 0x14292850966c50a8, 0x5f0f2b46521503e0, 0xf5fa844960a7ed20,
      0xebd35d28f98d3c2f}},
};

void alarm_run_digest(Digest& d, const std::unique_ptr<AlarmRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.colour_override, m.anim.target_sequence);
    }
    d.add(v->ctx.seed, v->game().moby_events.size());
    for (const auto& [address, word] : v->game().console_globals) d.add(address, word);
}

TEST(RaroviAlarmHeadless, AGuardRaisesTheStationRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<AlarmRun>(); };
    auto tick = [](std::unique_ptr<AlarmRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, alarm_run_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, alarm_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kAlarmGoldens, "RaroviAlarmRun", digests));
}

TEST(RaroviAlarmHeadless, TheStationOpensReleasesAndCloses) {
    AlarmRun r;
    float top = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        r.tick(t);
        top = std::max(top, r.level());
    }
    for (int s : {3, 4, 7, 8}) EXPECT_EQ(r.seen.count(static_cast<uint8_t>(s)), 1u) << s;
    EXPECT_EQ(top, 1.0f) << "the alarm level reached 1.0";
    EXPECT_EQ(r.moby(kMemberA).state, 2) << "a member released";
}

}  // namespace
}  // namespace qz::game
