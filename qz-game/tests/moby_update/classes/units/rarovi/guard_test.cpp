// The rarovi guard's frame and senses: the waking and sleeping cuboids
// (with the flights that are never put to sleep), the hits (the exact death
// blow, the throw of a class-71 hit), noticing and the disguise, the sight
// limit, the rest draw, the squad alert (the wall that hides a fellow, no
// group, the hero walking to a point), the setup and the start links, and
// a headless run of a squad, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rgp = rarovi_guard_pvar;
namespace rgh = creature_host;

constexpr uint64_t kGuard = 1, kFellowA = 2, kFellowB = 3, kOther = 4;

struct GuardRig : test::RaroviArena {
    GuardRig() : RaroviArena(5) { ctx.seed = 0x51a7u; }
    uint8_t byte(uint64_t row, uint64_t at) { return moby(row).pvars.at(at); }
    uint16_t u16(uint64_t row, uint64_t at) { return pvar_read_u16(ctx.table, row, at); }
    int32_t i32(uint64_t row, uint64_t at) { return rgh::pvar_i32(ctx.table, row, at); }
    float f32(uint64_t row, uint64_t at) { return rgh::pvar_f32(ctx.table, row, at); }
    void step(uint64_t row = kGuard) { rarovi_guard_update(ctx, row); }
};

// ---- Waking and sleeping ------------------------------------------------------------------

struct ActivationCase {
    const char* name;
    int32_t wake_a, wake_b, sleep_a, sleep_b;
    float view_x, view_y;
    uint8_t state;
    bool hidden;
};

TEST(RaroviGuardActivation, TheViewPositionAgainstTheWakingAndSleepingCuboids) {
    const ActivationCase cases[] = {
        {"no cuboid", -1, -1, -1, -1, 150, 150, 2, false},
        {"inside the first waking cuboid", 0, -1, -1, -1, 140, 140, 2, false},
        {"outside both waking cuboids", 0, 1, -1, -1, 150, 150, 2, true},
        {"inside the second waking cuboid only", 0, 1, -1, -1, 90, 90, 2, false},
        {"the second waking cuboid alone does nothing", -1, 1, -1, -1, 150, 150, 2, false},
        {"inside the first sleeping cuboid", -1, -1, 0, -1, 140, 140, 2, true},
        {"inside the second sleeping cuboid", -1, -1, 0, 1, 90, 90, 2, true},
        {"outside the sleeping cuboids", -1, -1, 0, 1, 150, 150, 2, false},
        {"a waking cuboid overrules the sleeping ones", 0, -1, 0, -1, 140, 140, 2, false},
        {"thrown: never put to sleep", 0, -1, -1, -1, 150, 150, 21, false},
        {"death flight: never put to sleep", 0, -1, -1, -1, 150, 150, 23, false},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardRig r;
        r.guard(kGuard, 120, 120, c.state);
        r.set_i32(kGuard, rgp::kActivationA, c.wake_a);
        r.set_i32(kGuard, rgp::kActivationB, c.wake_b);
        r.set_i32(kGuard, rgp::kSleepA, c.sleep_a);
        r.set_i32(kGuard, rgp::kSleepB, c.sleep_b);
        r.hero_at(c.view_x, c.view_y);
        r.moby(kGuard).kept_in_grid = 1;
        r.step();
        const MobyRecord& g = r.moby(kGuard);
        EXPECT_EQ((g.flags & 0x41) == 0x41, c.hidden);
        EXPECT_EQ((g.flags & moby_flag::kCollected) != 0, !c.hidden);
        if (c.hidden) {
            EXPECT_EQ(g.kept_in_grid, 0);
            EXPECT_EQ(r.i32(kGuard, rgp::kTarget), 0) << "a sleeping guard looks for nothing";
        } else if (c.state == 2) {
            EXPECT_EQ(r.i32(kGuard, rgp::kTarget), static_cast<int32_t>(r.ctx.hero_slot + 1));
        }
    }
}

TEST(RaroviGuardActivation, ASleepingGuardStillTakesItsHitAndIsThrown) {
    GuardRig r;
    r.guard(kGuard, 120, 120, 2);
    r.set_i32(kGuard, rgp::kActivationA, 0);
    r.hero_at(150, 150);
    r.hit(kGuard, 5.0f, false);
    r.step();
    EXPECT_LE(r.f32(kGuard, rgp::kHealth), 0.0f);
    EXPECT_EQ(r.moby(kGuard).state, rarovi_guard_state::kDeathFlight);
    EXPECT_EQ(r.byte(kGuard, rgp::kFlashColour), 240);
    EXPECT_EQ(r.moby(kGuard).damage_slot, 255);
}

TEST(RaroviGuardFrame, APendingLevelFlowHidesTheGuardAndStopsItsTick) {
    GuardRig r;
    r.guard(kGuard, 120, 120, 2);
    r.moby(kGuard).pvars.resize(600);
    r.game().flow_mode = 2;
    r.hit(kGuard, 5.0f, false);
    r.step();
    EXPECT_EQ(r.moby(kGuard).pvars.size(), rgp::kBlock) << "grown first";
    EXPECT_EQ(r.moby(kGuard).flags & 0x41, 0x41);
    EXPECT_EQ(r.f32(kGuard, rgp::kHealth), 3.0f);
    EXPECT_EQ(r.moby(kGuard).state, 2);
}

// ---- Hits ----------------------------------------------------------------------------------------

struct HitCase {
    const char* name;
    uint16_t source_class;
    float strength;
    uint8_t state;
    uint8_t flash;
};

TEST(RaroviGuardHits, TheHitsThatThrowAndTheOnesThatKill) {
    const HitCase cases[] = {
        {"health to exactly 0 is a death blow", 200, 3.0f, 23, 240},
        {"beyond 0", 200, 4.5f, 23, 240},
        {"class 71 throws", 71, 0.5f, 21, 120},
        {"class 71 that kills still kills", 71, 3.0f, 23, 240},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardRig r;
        r.guard(kGuard, 120, 120, 2);
        r.moby(kOther).class_id = c.source_class;
        r.moby(kOther).state = 1;
        r.moby(kGuard).flags = static_cast<uint16_t>(r.moby(kGuard).flags | moby_flag::kCollected);
        r.hit_from(kGuard, kOther, c.strength);
        rarovi_guard_senses(r.ctx, kGuard, false);
        EXPECT_EQ(r.moby(kGuard).state, c.state);
        EXPECT_EQ(r.byte(kGuard, rgp::kFlashColour), c.flash);
        EXPECT_FLOAT_EQ(r.f32(kGuard, rgp::kHealth), 3.0f - c.strength);
        EXPECT_EQ(r.moby(kGuard).scene_state, 2);
        EXPECT_EQ(r.moby(kGuard).flags & moby_flag::kCollected, c.state == 23 ? 0 : moby_flag::kCollected)
            << "a death blow leaves the collected list";
    }
}

TEST(RaroviGuardHits, AGuardInItsDeathFlightTakesNoFurtherHit) {
    GuardRig r;
    r.guard(kGuard, 120, 120, rarovi_guard_state::kDeathFlight);
    rgh::set_pvar_f32(r.ctx.table, kGuard, rgp::kHealth, -1.0f);
    r.hit(kGuard, 1.0f, false);
    rarovi_guard_senses(r.ctx, kGuard, true);
    EXPECT_EQ(r.f32(kGuard, rgp::kHealth), -1.0f);
    EXPECT_EQ(r.moby(kGuard).damage_slot, 255);
}

TEST(RaroviGuardHits, AMarkedPushScalesTheFlightBySpeedAcrossAndUp) {
    GuardRig r;
    r.guard(kGuard, 120, 120, 2);
    r.moby(kOther).class_id = 71;
    r.moby(kOther).state = 1;
    HitReaction hit;
    hit.record.source_kind = 1;
    hit.record.direction = rgh::point(3, 4, 2, Ps2Float::from_bits(kPlanarPushMarker).to_host());
    rarovi_guard_launch(r.ctx, kGuard, hit, 20, 6, 4, 0, 5, 10, 7, 21);
    // Field 24: 6/60 x |(3, 4)|; field 28: 4/60 x 2; field 16: 20/3600.
    EXPECT_FLOAT_EQ(r.f32(kGuard, rgp::kLaunch + 16), 20.0f / 3600.0f);
    EXPECT_FLOAT_EQ(r.f32(kGuard, rgp::kLaunch + 80), 5.0f);
    EXPECT_FLOAT_EQ(r.f32(kGuard, rgp::kLaunch + 84), 10.0f);
    EXPECT_EQ(r.moby(kGuard).state, 21);
    EXPECT_EQ(r.moby(kGuard).scene_state, 2);
}

// ---- Noticing and the disguise -----------------------------------------------------------------

struct NoticeCase {
    const char* name;
    float hero_x;
    uint8_t body;
    uint8_t state;
    uint16_t alert;
    uint8_t unaware_before;
    int32_t result;
    uint8_t unaware;
    uint16_t seen;
    uint8_t sight;
};

TEST(RaroviGuardNoticing, InFrontBehindFarAndInTheDisguise) {
    // The guard at (90, 120) faces +x; the hero at (hero_x, 120).
    const NoticeCase cases[] = {
        {"in front, own body: identified at once", 100, 0, 2, 0, 1, 0, 0, 0, 1},
        {"in front, disguised, first seen: fooled", 100, 3, 2, 0, 1, 2, 1, 1, 1},
        {"in front, disguised, alert and aware: not fooled", 100, 3, 2, 50, 0, 0, 0, 0, 1},
        {"behind: not noticed", 84, 0, 2, 0, 1, 2, 1, 0, 1},
        {"behind while aiming: noticed", 84, 0, 16, 0, 1, 0, 0, 0, 1},
        {"behind while firing: noticed", 84, 0, 17, 0, 1, 0, 0, 0, 1},
        {"more than 64 away: no line of sight", 155, 0, 2, 0, 0, 2, 1, 0, 0},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardRig r;
        r.guard(kGuard, 90, 120, c.state);
        r.hero_at(c.hero_x, 120);
        r.ctx.hero.active_body = c.body;
        pvar_write_u16(r.ctx.table, kGuard, rgp::kAlertTimer, c.alert);
        pvar_write_u8(r.ctx.table, kGuard, rgp::kUnaware, c.unaware_before);
        rarovi_guard_senses(r.ctx, kGuard, false);
        EXPECT_EQ(r.i32(kGuard, rgp::kTargetResult), c.result);
        EXPECT_EQ(r.byte(kGuard, rgp::kUnaware), c.unaware);
        EXPECT_EQ(r.u16(kGuard, rgp::kDisguiseSeen), c.seen);
        EXPECT_EQ(r.byte(kGuard, rgp::kSight), c.sight);
        EXPECT_EQ(r.i32(kGuard, rgp::kTarget), static_cast<int32_t>(r.ctx.hero_slot + 1));
    }
}

TEST(RaroviGuardNoticing, TheWallHidesTheHero) {
    GuardRig r;
    r.guard(kGuard, 120, 150, 2, -1, 1.5707964f);
    r.hero_at(120, 170);
    rarovi_guard_senses(r.ctx, kGuard, false);
    EXPECT_EQ(r.byte(kGuard, rgp::kSight), 0);
    EXPECT_EQ(r.i32(kGuard, rgp::kTargetResult), 2);
    EXPECT_EQ(r.byte(kGuard, rgp::kLookAt), 0);
}

TEST(RaroviGuardNoticing, ALevelFlowRequestLeavesNoTarget) {
    GuardRig r;
    r.guard(kGuard, 90, 120, 2);
    r.hero_at(100, 120);
    r.game().flow_mode = 2;
    rarovi_guard_senses(r.ctx, kGuard, false);
    EXPECT_EQ(r.i32(kGuard, rgp::kTargetResult), 2);
}

TEST(RaroviGuardSenses, TheRestRequestDrawsOneCountdownAndTheSetupStateSensesNothing) {
    GuardRig r;
    r.guard(kGuard, 90, 120, 2);
    pvar_write_u32(r.ctx.table, kGuard, rgp::kRestRequest, 1);
    const uint32_t before = r.ctx.seed;
    rarovi_guard_senses(r.ctx, kGuard, false);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kGuard, rgp::kRestRequest), 0u);
    const float rest = r.f32(kGuard, rgp::kRest);
    EXPECT_GE(rest, 179.0f);
    EXPECT_LT(rest, 239.0f);
    EXPECT_EQ(rest, static_cast<float>(static_cast<int>(rest))) << "a whole count";
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u);
    rarovi_guard_senses(r.ctx, kGuard, false);
    EXPECT_EQ(r.f32(kGuard, rgp::kRest), rest - 1.0f);

    GuardRig s;
    s.guard(kGuard, 90, 120, rarovi_guard_state::kSetup);
    s.hit(kGuard, 5.0f, false);
    rarovi_guard_senses(s.ctx, kGuard, false);
    EXPECT_EQ(s.f32(kGuard, rgp::kHealth), 3.0f);
    EXPECT_EQ(s.i32(kGuard, rgp::kTarget), 0);
}

// ---- The squad alert -------------------------------------------------------------------------------

TEST(RaroviGuardSquad, AHitRaisesTheFellowsThatSeeTheGuard) {
    GuardRig r;
    // The guard and the first fellow beyond the wall, the second before it
    // (the wall faces the second).
    r.guard(kGuard, 120, 170, 2);
    r.guard(kFellowA, 110, 170, 2);
    r.guard(kFellowB, 120, 150, 2);
    r.group(0, {kGuard, kFellowA, kFellowB});
    r.hit(kGuard, 0.5f, false);
    rarovi_guard_senses(r.ctx, kGuard, false);
    const uint16_t raised = static_cast<uint16_t>(rgh::scaled_frames(r.ctx, 300));
    EXPECT_EQ(r.u16(kGuard, rgp::kAlertTimer), raised);
    EXPECT_EQ(r.i32(kGuard, rgp::kRaisedBy), 0) << "not raised by itself";
    EXPECT_EQ(r.u16(kFellowA, rgp::kAlertTimer), raised);
    EXPECT_EQ(r.byte(kFellowA, rgp::kUnaware), 0);
    EXPECT_EQ(r.i32(kFellowA, rgp::kRaisedBy), static_cast<int32_t>(kGuard + 1));
    EXPECT_EQ(r.u16(kFellowA, rgp::kSquadTimer), rgh::scaled_frames(r.ctx, 180));
    EXPECT_EQ(r.u16(kFellowB, rgp::kAlertTimer), 0) << "the wall hides it";
    EXPECT_EQ(r.byte(kFellowB, rgp::kUnaware), 1);
}

TEST(RaroviGuardSquad, ARaisedFellowIsRaisedAgainOnlyWhenTheDrawAllows) {
    int again = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        GuardRig r;
        r.ctx.seed = seed * 0x9e3779b9u;
        r.guard(kGuard, 120, 140, 2);
        r.guard(kFellowA, 110, 140, 2);
        r.group(0, {kGuard, kFellowA});
        pvar_write_u16(r.ctx.table, kFellowA, rgp::kSquadTimer, 7);
        const uint32_t before = r.ctx.seed;
        rarovi_guard_alert_squad(r.ctx, kGuard);
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u);
        const bool taken = (r.ctx.seed & 0xF0000u) == 0;
        EXPECT_EQ(r.u16(kFellowA, rgp::kSquadTimer), taken ? rgh::scaled_frames(r.ctx, 180) : 7);
        again += taken ? 1 : 0;
    }
    EXPECT_GT(again, 0);
    EXPECT_LT(again, 20) << "one draw in sixteen lets it through";
}

TEST(RaroviGuardSquad, WithoutAGroupOrWhileTheHeroWalksToAPoint) {
    GuardRig r;
    r.guard(kGuard, 120, 140, 2);
    rarovi_guard_alert_squad(r.ctx, kGuard);
    EXPECT_EQ(r.u16(kGuard, rgp::kAlertTimer), rgh::scaled_frames(r.ctx, 180));
    r.ctx.hero.state = kRaroviGuardHeroWalkState;
    rarovi_guard_alert_squad(r.ctx, kGuard);
    EXPECT_EQ(r.u16(kGuard, rgp::kAlertTimer), 0);
}

TEST(RaroviGuardFrame, TheTimersCountDownAndARunningAlertKeepsTheAlarmOn) {
    GuardRig r;
    r.guard(kGuard, 120, 140, 2);
    r.moby(kOther).class_id = 408;
    r.moby(kOther).state = 1;
    r.moby(kOther).pvars.assign(28, 0);
    pvar_write_u32(r.ctx.table, kOther, 8, 1);
    r.set_i32(kGuard, rgp::kAlarm, static_cast<int32_t>(kOther));
    pvar_write_u16(r.ctx.table, kGuard, rgp::kAlertTimer, 2);
    pvar_write_u16(r.ctx.table, kGuard, rgp::kDisguiseCooldown, 1);
    pvar_write_u16(r.ctx.table, kGuard, rgp::kSquadTimer, 0);
    r.step();
    EXPECT_EQ(r.u16(kGuard, rgp::kAlertTimer), 1);
    EXPECT_EQ(r.u16(kGuard, rgp::kDisguiseCooldown), 0);
    EXPECT_EQ(r.u16(kGuard, rgp::kSquadTimer), 0) << "not below 0";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kOther, 24), static_cast<uint32_t>(rgh::scaled_frames(r.ctx, 180)));
    pvar_write_u32(r.ctx.table, kOther, 24, 0);
    r.step();  // the alert runs out: the alarm is left alone
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kOther, 24), 0u);
}

// ---- Setup and the start links ------------------------------------------------------------------

TEST(RaroviGuardSetup, AnEmptyAreaRemovesTheGuardElseItTakesItsPost) {
    GuardRig gone;
    gone.guard(kGuard, 120, 120, 0, 9);
    gone.step();
    EXPECT_TRUE(gone.gone(kGuard));

    GuardRig r;
    r.guard(kGuard, 120, 120, 0, test::kRaroviArea, 0.75f);
    pvar_write_u32(r.ctx.table, kGuard, rgp::kPauseFrames, 4);
    rgh::set_pvar_f32(r.ctx.table, kGuard, rgp::kHealth, 0.0f);
    r.step();
    EXPECT_EQ(r.moby(kGuard).state, 2);
    EXPECT_EQ(r.f32(kGuard, rgp::kHealth), 3.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kGuard, rgp::kPauseFrames), 5u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kGuard, rgp::kAtWaypoint), 1u);
    EXPECT_EQ(r.f32(kGuard, rgp::kPostHeading), 0.75f);
    EXPECT_EQ(r.f32(kGuard, rgp::kPost), 120.0f);

    GuardRig w;
    w.guard(kGuard, 120, 120, 0, test::kRaroviArea);
    w.set_i32(kGuard, rgp::kStartLinks + 8, static_cast<int32_t>(kOther));
    w.moby(kOther).state = 1;
    w.step();
    EXPECT_EQ(w.moby(kGuard).state, 1);
    w.step();
    EXPECT_EQ(w.moby(kGuard).state, 1) << "the link is not past state 1";
    w.moby(kOther).state = 2;
    w.step();
    EXPECT_EQ(w.moby(kGuard).state, 2);
}

// ---- A headless run ---------------------------------------------------------------------------------

// A squad of three in the area, the hero walking a loop through the room
// and now and then behind the wall; from tick 600 in the disguise; hits on
// the first guard at 300 (light) and 1500 (fatal), a class-71 throw of the
// second at 900.
struct GuardSquadRun : GuardRig {
    std::set<uint8_t> seen;
    GuardSquadRun() {
        guard(kGuard, 112, 112, 0, test::kRaroviArea);
        guard(kFellowA, 128, 112, 0, test::kRaroviArea, 3.1f);
        guard(kFellowB, 120, 130, 0, test::kRaroviArea, -1.5f);
        group(0, {kGuard, kFellowA, kFellowB});
        moby(kOther).class_id = 71;
        moby(kOther).state = 1;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.007f * static_cast<float>(t);
        hero_at(120 + 18 * std::cos(a), 125 + 40 * std::sin(a));
        ctx.hero.active_body = t >= 600 ? 3 : 0;
        if (t == 300) hit(kGuard, 0.5f, false);
        if (t == 900) hit_from(kFellowA, kOther, 0.5f);
        if (t == 1500) hit(kGuard, 9.0f, false);
        for (uint64_t g : {kGuard, kFellowA, kFellowB}) {
            if (gone(g)) continue;
            step(g);
            if (gone(g)) continue;
            moby_anim_advance(ctx, g);
            seen.insert(moby(g).state);
        }
    }
};

const test::GoldenDigests kGuardGoldens[] = {
    {"RaroviGuardSquad", 1800, 0x87596967fcf3fb57,
     {0x92440968775dfc6c, 0x59e16537cca9d16c, 0x59e16537cca9d16c, 0x119fbbaa52ed13ae, 0x119fbbaa52ed13ae,
      0x84417a68cf2ecb45, 0xabf956a9e4cc2754, 0x45482b4a17d47bde, 0xf139c5adc67ce233, 0x64afeb6947045e8b,
      0xbd86d001dea25ec5, 0xbd86d001dea25ec5, 0xbd86d001dea25ec5, 0xbd86d001dea25ec5, 0x1652f5e9f4bf126b,
      0x5263fd954e6901eb, 0xa1b8bcbbc19f632b, 0xa1b8bcbbc19f632b, 0x1fe6129bd7ec1516, 0x1fe6129bd7ec1516,
      0xa1b8bcbbc19f632b, 0xa1b8bcbbc19f632b, 0x2ab8a56722e0570b, 0xe85093b26b061f1f, 0x014fa56852dc1b7e,
      0xa1b8bcbbc19f632b, 0xa1b8bcbbc19f632b, 0xa1b8bcbbc19f632b, 0xa1b8bcbbc19f632b, 0x5a8c6b69cc6802ba,
      0x32c5ed3d8ad9efaf}},
};

void guard_squad_digest(Digest& d, const std::unique_ptr<GuardSquadRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.colour, m.kept_in_grid);
    }
    d.add(v->ctx.seed, v->game().moby_events.size());
}

TEST(RaroviGuardHeadless, ASquadRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<GuardSquadRun>(); };
    auto tick = [](std::unique_ptr<GuardSquadRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, guard_squad_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, guard_squad_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kGuardGoldens, "RaroviGuardSquad", digests));
}

TEST(RaroviGuardHeadless, TheSquadIsThrownAndTheFatalHitEndsTheFirstGuard) {
    GuardSquadRun r;
    for (uint64_t t = 0; t < 1800; ++t) r.tick(t);
    EXPECT_TRUE(r.seen.count(21) == 1) << "the class-71 throw";
    EXPECT_TRUE(r.gone(kGuard)) << "the fatal hit's flight ends in the explosion";
    EXPECT_FALSE(r.gone(kFellowB));
}

}  // namespace
}  // namespace qz::game
