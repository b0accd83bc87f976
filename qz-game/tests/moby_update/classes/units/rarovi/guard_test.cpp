// The rarovi guard's frame and senses: the waking and sleeping cuboids
// (with the flights that are never put to sleep), the hits (the exact death
// blow, the throw of a class-71 hit), noticing and the disguise, the sight
// limit, the rest draw, the squad alert (the wall that hides a fellow, no
// group, the hero walking to a point), the setup and the start links, the
// walking turn and speed, and a headless run of a squad, pinned.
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
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rgt_p = rarovi_guard_pvar;
namespace rgt_h = creature_host;

// Rows of the arena's table that the tests fill. A link to a row is stored in one of two ways: the
// alarm, the start links and links A and B hold the row itself, while the target, the raiser, the
// watched fellow and a shot's owner hold row + 1, so that 0 there names nothing. Mixing the two up
// points a link at the neighbouring row.
constexpr uint64_t kRgtGuard = 1, kRgtFellowA = 2, kRgtFellowB = 3, kRgtOther = 4;

// The shared rig: an arena with rows 1 to 5 and a fixed seed, so that a test's draws come out the
// same on each run. The tests either run the whole frame through step() or call one part (senses,
// run_state, present) directly, which leaves out what the rest of the frame would change.
struct RaroviGuardRig : test::RaroviArena {
    RaroviGuardRig() : RaroviArena(5) { ctx.seed = 0x51a7u; }
    // Reads through at(), so an offset past the row's block throws and fails the test instead of
    // reading stray memory.
    uint8_t byte(uint64_t row, uint64_t at) { return moby(row).pvars.at(at); }
    uint16_t u16(uint64_t row, uint64_t at) { return pvar_read_u16(ctx.table, row, at); }
    int32_t i32(uint64_t row, uint64_t at) { return rgt_h::pvar_i32(ctx.table, row, at); }
    float f32(uint64_t row, uint64_t at) { return rgt_h::pvar_f32(ctx.table, row, at); }
    // One whole frame of the guard: the block's growth, the flow and sleep checks, the timers, the
    // senses and the state's handler. The animation is not advanced here; tests that need
    // sequences to end call moby_anim_advance after it.
    void step(uint64_t row = kRgtGuard) { rarovi_guard_update(ctx, row); }
};

// ---- Waking and sleeping ------------------------------------------------------------------

struct RaroviActivationCase {
    const char* name;
    // Cuboid indices written into the guard's block, -1 for none.
    int32_t wake_a, wake_b, sleep_a, sleep_b;
    // Where the hero is put, which in this rig also moves the view position that the cuboids are
    // tested against.
    float view_x, view_y;
    uint8_t state;
    bool hidden;
};

// Drives one frame per case and reads the outcome from the flags. The waking pair decides first:
// if the first waking cuboid is set, the sleeping pair has no say, and the second waking cuboid
// counts only beside the first.
TEST(RaroviGuardActivation, TheViewPositionAgainstTheWakingAndSleepingCuboids) {
    // Cuboid 0 holds (140, 140), cuboid 1 holds (90, 90), and (150, 150) lies in neither. So
    // waking 0 and 1 at (150, 150) hides the guard, at (90, 90) the second cuboid keeps it awake,
    // and with the first waking cuboid at -1 the same far point leaves it awake.
    const RaroviActivationCase cases[] = {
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
    for (const RaroviActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, c.state);
        r.set_i32(kRgtGuard, rgt_p::kActivationA, c.wake_a);
        r.set_i32(kRgtGuard, rgt_p::kActivationB, c.wake_b);
        r.set_i32(kRgtGuard, rgt_p::kSleepA, c.sleep_a);
        r.set_i32(kRgtGuard, rgt_p::kSleepB, c.sleep_b);
        r.hero_at(c.view_x, c.view_y);
        // Preset to 1 so that the 0 expected of a hidden guard must have been written by this
        // frame.
        r.moby(kRgtGuard).kept_in_grid = 1;
        r.step();
        const MobyRecord& g = r.moby(kRgtGuard);
        // Both bits of 0x41 have to be set for the guard to count as hidden; one alone is not
        // enough.
        EXPECT_EQ((g.flags & 0x41) == 0x41, c.hidden);
        // The collected flag is the exact opposite of hidden in these cases, the two flights
        // included: a guard that is awake is in the collected list, one put to sleep is taken out.
        EXPECT_EQ((g.flags & moby_flag::kCollected) != 0, !c.hidden);
        if (c.hidden) {
            EXPECT_EQ(g.kept_in_grid, 0);
            EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTarget), 0) << "a sleeping guard looks for nothing";
        } else if (c.state == 2) {
            // Checked for the post state alone. The stored value is the hero's row + 1, so a hero
            // in row 0 still differs from the 0 of no target.
            EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTarget), static_cast<int32_t>(r.ctx.hero_slot + 1));
        }
    }
}

// Sleep stops the looking but not the damage. The hero stands outside waking cuboid 0, so the
// guard is asleep, yet the hit of 5 against a health of 3 leaves -2 and starts the death flight in
// the same frame.
TEST(RaroviGuardActivation, ASleepingGuardStillTakesItsHitAndIsThrown) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 2);
    r.set_i32(kRgtGuard, rgt_p::kActivationA, 0);
    r.hero_at(150, 150);
    r.hit(kRgtGuard, 5.0f, false);
    r.step();
    EXPECT_LE(r.f32(kRgtGuard, rgt_p::kHealth), 0.0f);
    EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kDeathFlight);
    EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kFlashColour), 240);
    // 255 is the empty damage slot: the hit has been taken and cannot count again next frame.
    EXPECT_EQ(r.moby(kRgtGuard).damage_slot, 255);
}

// The order inside the frame matters here: the block is grown first, then the pending flow hides
// the guard and ends the frame before the senses run. That is why the hit of 5 leaves the health
// at 3 and the state at 2.
TEST(RaroviGuardFrame, APendingLevelFlowHidesTheGuardAndStopsItsTick) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 2);
    // Shorter than the guard's full block, so that the frame has to grow it before anything reads
    // a field near its end.
    r.moby(kRgtGuard).pvars.resize(600);
    r.game().flow_mode = 2;
    r.hit(kRgtGuard, 5.0f, false);
    r.step();
    EXPECT_EQ(r.moby(kRgtGuard).pvars.size(), rgt_p::kBlock) << "grown first";
    EXPECT_EQ(r.moby(kRgtGuard).flags & 0x41, 0x41);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kHealth), 3.0f);
    EXPECT_EQ(r.moby(kRgtGuard).state, 2);
}

// ---- Hits ----------------------------------------------------------------------------------------

struct RaroviHitCase {
    const char* name;
    // Class of the moby the hit comes from; 71 is the one that throws a guard that survives.
    uint16_t source_class;
    float strength;
    uint8_t state;
    uint8_t flash;
};

// The health starts at 3. A hit of 3.0 brings it to exactly 0 and counts as death, so the test is
// "at or below 0". Class 71 with 0.5 leaves 2.5 and throws (state 21, flash 120), but with 3.0 the
// death blow is chosen over the throw (state 23, flash 240).
TEST(RaroviGuardHits, TheHitsThatThrowAndTheOnesThatKill) {
    const RaroviHitCase cases[] = {
        {"health to exactly 0 is a death blow", 200, 3.0f, 23, 240},
        {"beyond 0", 200, 4.5f, 23, 240},
        {"class 71 throws", 71, 0.5f, 21, 120},
        {"class 71 that kills still kills", 71, 3.0f, 23, 240},
    };
    for (const RaroviHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, 2);
        r.moby(kRgtOther).class_id = c.source_class;
        r.moby(kRgtOther).state = 1;
        // The senses are called without the frame around them, so the collected flag is set by
        // hand. It has to be there beforehand for the death blow's clearing of it to show.
        r.moby(kRgtGuard).flags = static_cast<uint16_t>(r.moby(kRgtGuard).flags | moby_flag::kCollected);
        r.hit_from(kRgtGuard, kRgtOther, c.strength);
        rarovi_guard_senses(r.ctx, kRgtGuard, false);
        EXPECT_EQ(r.moby(kRgtGuard).state, c.state);
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kFlashColour), c.flash);
        EXPECT_FLOAT_EQ(r.f32(kRgtGuard, rgt_p::kHealth), 3.0f - c.strength);
        // Both kinds of flight write the value 2 here, the throw as well as the death.
        EXPECT_EQ(r.moby(kRgtGuard).scene_state, 2);
        EXPECT_EQ(r.moby(kRgtGuard).flags & moby_flag::kCollected, c.state == 23 ? 0 : moby_flag::kCollected)
            << "a death blow leaves the collected list";
    }
}

// The hit is consumed without being counted: the health stays at -1 instead of falling to -2,
// while the slot goes back to empty. Left in the slot, the hit would still be pending on the next
// tick.
TEST(RaroviGuardHits, AGuardInItsDeathFlightTakesNoFurtherHit) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kDeathFlight);
    rgt_h::set_pvar_f32(r.ctx.table, kRgtGuard, rgt_p::kHealth, -1.0f);
    r.hit(kRgtGuard, 1.0f, false);
    rarovi_guard_senses(r.ctx, kRgtGuard, true);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kHealth), -1.0f);
    EXPECT_EQ(r.moby(kRgtGuard).damage_slot, 255);
}

TEST(RaroviGuardHits, AMarkedPushScalesTheFlightBySpeedAcrossAndUp) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 2);
    r.moby(kRgtOther).class_id = 71;
    r.moby(kRgtOther).state = 1;
    HitReaction hit;
    hit.record.source_kind = 1;
    // The fourth component carries the push marker's bit pattern, not a length. It marks the
    // vector as one whose across part (3, 4), of length 5, and up part 2 are scaled separately.
    hit.record.direction = rgt_h::point(3, 4, 2, Ps2Float::from_bits(kPlanarPushMarker).to_host());
    // Of the plain numbers, 20, 6 and 4 are per-second values that the launch turns into per-tick
    // ones, 5 and 10 are stored unchanged at 80 and 84 of the launch block, and the last, 21, is
    // the state the guard enters.
    rarovi_guard_launch(r.ctx, kRgtGuard, hit, 20, 6, 4, 0, 5, 10, 7, 21);
    // Field 24: 6/60 x |(3, 4)|; field 28: 4/60 x 2; field 16: 20/3600.
    EXPECT_FLOAT_EQ(r.f32(kRgtGuard, rgt_p::kLaunch + 16), 20.0f / 3600.0f);
    EXPECT_FLOAT_EQ(r.f32(kRgtGuard, rgt_p::kLaunch + 80), 5.0f);
    EXPECT_FLOAT_EQ(r.f32(kRgtGuard, rgt_p::kLaunch + 84), 10.0f);
    EXPECT_EQ(r.moby(kRgtGuard).state, 21);
    EXPECT_EQ(r.moby(kRgtGuard).scene_state, 2);
}

// ---- Noticing and the disguise -----------------------------------------------------------------

struct RaroviNoticeCase {
    const char* name;
    // The guard stands at x 90, so the distance is this minus 90: 100 is 10 ahead, 84 is 6 behind,
    // 155 is 65 ahead.
    float hero_x;
    uint8_t body;
    uint8_t state;
    uint16_t alert;
    uint8_t unaware_before;
    // 0 means that the target is identified, 2 that there is none to act on.
    int32_t result;
    uint8_t unaware;
    // Set to 1 when the guard saw the hero but was fooled by the disguise; the disguise reaction
    // at a post depends on it.
    uint16_t seen;
    uint8_t sight;
};

// Sight and noticing are separate answers. At 6 units behind, the line of sight is clear (sight 1)
// but the result stays 2 unless the guard is aiming or firing (states 16 and 17). At 65 units the
// sight itself fails. The disguise, body 3, fools a guard that is calm and unaware, but not one
// with alert time left that is already aware.
TEST(RaroviGuardNoticing, InFrontBehindFarAndInTheDisguise) {
    // The guard at (90, 120) faces +x; the hero at (hero_x, 120).
    const RaroviNoticeCase cases[] = {
        {"in front, own body: identified at once", 100, 0, 2, 0, 1, 0, 0, 0, 1},
        {"in front, disguised, first seen: fooled", 100, 3, 2, 0, 1, 2, 1, 1, 1},
        {"in front, disguised, alert and aware: not fooled", 100, 3, 2, 50, 0, 0, 0, 0, 1},
        {"behind: not noticed", 84, 0, 2, 0, 1, 2, 1, 0, 1},
        {"behind while aiming: noticed", 84, 0, 16, 0, 1, 0, 0, 0, 1},
        {"behind while firing: noticed", 84, 0, 17, 0, 1, 0, 0, 0, 1},
        {"more than 64 away: no line of sight", 155, 0, 2, 0, 0, 2, 1, 0, 0},
    };
    for (const RaroviNoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 90, 120, c.state);
        r.hero_at(c.hero_x, 120);
        r.ctx.hero.active_body = c.body;
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kAlertTimer, c.alert);
        pvar_write_u8(r.ctx.table, kRgtGuard, rgt_p::kUnaware, c.unaware_before);
        rarovi_guard_senses(r.ctx, kRgtGuard, false);
        EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTargetResult), c.result);
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kUnaware), c.unaware);
        EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kDisguiseSeen), c.seen);
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kSight), c.sight);
        // The target names the hero even in the cases where he is not noticed. Code that wants to
        // know whether the guard may act on him has to read the target result, not this field.
        EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTarget), static_cast<int32_t>(r.ctx.hero_slot + 1));
    }
}

// The guard faces +y and the hero stands 20 units straight ahead, well inside the 64-unit limit.
// The wall between them is therefore the one thing that can take the sight away.
TEST(RaroviGuardNoticing, TheWallHidesTheHero) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 150, 2, -1, 1.5707964f);
    r.hero_at(120, 170);
    rarovi_guard_senses(r.ctx, kRgtGuard, false);
    EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kSight), 0);
    EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTargetResult), 2);
    EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kLookAt), 0);
}

// The same placing as the first noticing case, which identifies the hero at once; the pending flow
// alone turns the result into 2.
TEST(RaroviGuardNoticing, ALevelFlowRequestLeavesNoTarget) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 90, 120, 2);
    r.hero_at(100, 120);
    r.game().flow_mode = 2;
    rarovi_guard_senses(r.ctx, kRgtGuard, false);
    EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kTargetResult), 2);
}

// A rest request is a one-shot: the senses clear it, draw a countdown once and from then on take 1
// off per call. The second half shows that a guard still in its setup state neither takes hits nor
// picks a target.
TEST(RaroviGuardSenses, TheRestRequestDrawsOneCountdownAndTheSetupStateSensesNothing) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 90, 120, 2);
    pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kRestRequest, 1);
    const uint32_t before = r.ctx.seed;
    rarovi_guard_senses(r.ctx, kRgtGuard, false);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtGuard, rgt_p::kRestRequest), 0u);
    const float rest = r.f32(kRgtGuard, rgt_p::kRest);
    // The countdown is a whole number from 179 to 238, so there are sixty possible values.
    EXPECT_GE(rest, 179.0f);
    EXPECT_LT(rest, 239.0f);
    EXPECT_EQ(rest, static_cast<float>(static_cast<int>(rest))) << "a whole count";
    // The number of draws is part of the behaviour. The seed is shared by all mobys in the
    // context, so one draw more or less here would shift each later draw and with it the pinned
    // headless runs.
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u);
    rarovi_guard_senses(r.ctx, kRgtGuard, false);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kRest), rest - 1.0f);

    RaroviGuardRig s;
    s.guard(kRgtGuard, 90, 120, rarovi_guard_state::kSetup);
    s.hit(kRgtGuard, 5.0f, false);
    rarovi_guard_senses(s.ctx, kRgtGuard, false);
    // The hit of 5 would have killed a guard with 3 health; in the setup state it leaves the
    // health alone.
    EXPECT_EQ(s.f32(kRgtGuard, rgt_p::kHealth), 3.0f);
    EXPECT_EQ(s.i32(kRgtGuard, rgt_p::kTarget), 0);
}

// ---- The squad alert -------------------------------------------------------------------------------

TEST(RaroviGuardSquad, AHitRaisesTheFellowsThatSeeTheGuard) {
    // A hit guard alerts itself and those of its group that have a clear line to it. The hit of
    // 0.5 does not kill, so the alert is what remains to be seen. The first fellow, 10 units away
    // on the same side of the wall, is raised; the second, 20 units away across it, keeps its
    // timer at 0 and stays unaware.
    RaroviGuardRig r;
    // The guard and the first fellow beyond the wall, the second before it
    // (the wall faces the second).
    r.guard(kRgtGuard, 120, 170, 2);
    r.guard(kRgtFellowA, 110, 170, 2);
    r.guard(kRgtFellowB, 120, 150, 2);
    r.group(0, {kRgtGuard, kRgtFellowA, kRgtFellowB});
    r.hit(kRgtGuard, 0.5f, false);
    rarovi_guard_senses(r.ctx, kRgtGuard, false);
    // The expected value goes through the same frame scaling as the code, so the test holds for
    // whatever scale the context uses. A hit raises the alert for 300 frames; a plain squad alert
    // gives 180.
    const uint16_t raised = static_cast<uint16_t>(rgt_h::scaled_frames(r.ctx, 300));
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kAlertTimer), raised);
    EXPECT_EQ(r.i32(kRgtGuard, rgt_p::kRaisedBy), 0) << "not raised by itself";
    EXPECT_EQ(r.u16(kRgtFellowA, rgt_p::kAlertTimer), raised);
    EXPECT_EQ(r.byte(kRgtFellowA, rgt_p::kUnaware), 0);
    // Stored as row + 1. The hit guard itself keeps 0, so its head does not turn to look for a
    // raiser.
    EXPECT_EQ(r.i32(kRgtFellowA, rgt_p::kRaisedBy), static_cast<int32_t>(kRgtGuard + 1));
    EXPECT_EQ(r.u16(kRgtFellowA, rgt_p::kSquadTimer), rgt_h::scaled_frames(r.ctx, 180));
    EXPECT_EQ(r.u16(kRgtFellowB, rgt_p::kAlertTimer), 0) << "the wall hides it";
    EXPECT_EQ(r.byte(kRgtFellowB, rgt_p::kUnaware), 1);
}

// A fellow whose squad timer still runs is not refreshed at each alert. One number is drawn, and
// the fellow is raised again if bits 16 to 19 of the new seed are all 0, a chance of one in
// sixteen. Of 64 seeds about 4 should pass, hence the loose bounds of more than 0 and fewer than
// 20.
TEST(RaroviGuardSquad, ARaisedFellowIsRaisedAgainOnlyWhenTheDrawAllows) {
    int again = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        RaroviGuardRig r;
        r.ctx.seed = seed * 0x9e3779b9u;
        r.guard(kRgtGuard, 120, 140, 2);
        r.guard(kRgtFellowA, 110, 140, 2);
        r.group(0, {kRgtGuard, kRgtFellowA});
        // Any value above 0 marks the fellow as already raised. The alert is called directly,
        // without a frame that counts timers down, so a refused fellow must still show exactly 7.
        pvar_write_u16(r.ctx.table, kRgtFellowA, rgt_p::kSquadTimer, 7);
        const uint32_t before = r.ctx.seed;
        rarovi_guard_alert_squad(r.ctx, kRgtGuard);
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u);
        const bool taken = (r.ctx.seed & 0xF0000u) == 0;
        EXPECT_EQ(r.u16(kRgtFellowA, rgt_p::kSquadTimer), taken ? rgt_h::scaled_frames(r.ctx, 180) : 7);
        again += taken ? 1 : 0;
    }
    EXPECT_GT(again, 0);
    EXPECT_LT(again, 20) << "one draw in sixteen lets it through";
}

// Without a group the guard still alerts itself. The second call depends on the first: the 180
// frames it left are what the hero's walk to a point has to wipe to 0.
TEST(RaroviGuardSquad, WithoutAGroupOrWhileTheHeroWalksToAPoint) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 140, 2);
    rarovi_guard_alert_squad(r.ctx, kRgtGuard);
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kAlertTimer), rgt_h::scaled_frames(r.ctx, 180));
    r.ctx.hero.state = kRaroviGuardHeroWalkState;
    rarovi_guard_alert_squad(r.ctx, kRgtGuard);
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kAlertTimer), 0);
}

// The words of a class-408 moby used here are the one at 8, nonzero while the alarm is on, and the
// one at 24, its countdown. While the guard's alert runs it refills that countdown to 180 frames
// each tick, which is how one alert guard keeps the alarm from running out.
TEST(RaroviGuardFrame, TheTimersCountDownAndARunningAlertKeepsTheAlarmOn) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 140, 2);
    r.moby(kRgtOther).class_id = 408;
    r.moby(kRgtOther).state = 1;
    r.moby(kRgtOther).pvars.assign(28, 0);
    pvar_write_u32(r.ctx.table, kRgtOther, 8, 1);
    r.set_i32(kRgtGuard, rgt_p::kAlarm, static_cast<int32_t>(kRgtOther));
    pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kAlertTimer, 2);
    pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kDisguiseCooldown, 1);
    // The timers are unsigned 16-bit words. Counting down from 0 without a check would wrap to
    // 65535 and leave the squad timer running for minutes.
    pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kSquadTimer, 0);
    r.step();
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kAlertTimer), 1);
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kDisguiseCooldown), 0);
    EXPECT_EQ(r.u16(kRgtGuard, rgt_p::kSquadTimer), 0) << "not below 0";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 24), static_cast<uint32_t>(rgt_h::scaled_frames(r.ctx, 180)));
    // Cleared by hand, so that a refill in the next frame would show. That frame takes the alert
    // timer from 1 to 0, and with no alert left the alarm is no longer touched.
    pvar_write_u32(r.ctx.table, kRgtOther, 24, 0);
    r.step();  // the alert runs out: the alarm is left alone
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 24), 0u);
}

// ---- Setup and the start links ------------------------------------------------------------------

TEST(RaroviGuardSetup, AnEmptyAreaRemovesTheGuardElseItTakesItsPost) {
    RaroviGuardRig gone;
    // Area 9 holds nothing in this arena; a guard without an area to stand in removes itself
    // during setup.
    gone.guard(kRgtGuard, 120, 120, 0, 9);
    gone.step();
    EXPECT_TRUE(gone.gone(kRgtGuard));

    // A normal setup: the guard goes straight to state 2, gets its health of 3 whatever the block
    // held, remembers its position and heading as its post, counts as arrived at a waypoint, and
    // has its pause raised by one, from 4 to 5.
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 0, test::kRaroviArea, 0.75f);
    pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kPauseFrames, 4);
    rgt_h::set_pvar_f32(r.ctx.table, kRgtGuard, rgt_p::kHealth, 0.0f);
    r.step();
    EXPECT_EQ(r.moby(kRgtGuard).state, 2);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kHealth), 3.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtGuard, rgt_p::kPauseFrames), 5u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtGuard, rgt_p::kAtWaypoint), 1u);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kPostHeading), 0.75f);
    EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kPost), 120.0f);

    // A start link holds the guard back. Setup moves it to state 1, where it looks at the linked
    // moby each frame and goes on to 2 once that moby's state is greater than 1.
    RaroviGuardRig w;
    w.guard(kRgtGuard, 120, 120, 0, test::kRaroviArea);
    w.set_i32(kRgtGuard, rgt_p::kStartLinks + 8, static_cast<int32_t>(kRgtOther));
    w.moby(kRgtOther).state = 1;
    w.step();
    EXPECT_EQ(w.moby(kRgtGuard).state, 1);
    w.step();
    EXPECT_EQ(w.moby(kRgtGuard).state, 1) << "the link is not past state 1";
    w.moby(kRgtOther).state = 2;
    w.step();
    EXPECT_EQ(w.moby(kRgtGuard).state, 2);
}

// ---- Turning, pacing, the disguise reaction and the flights ---------------------------------------

struct RaroviTurnCase {
    const char* name;
    // The heading to turn to. The guard starts at heading 0, so this is also the size and
    // direction of the turn.
    float target;
    uint8_t state;
    uint8_t sequence;
    // What turn_to returns: true if a turn sequence was started, false if the guard went straight
    // to the next state.
    bool started;
    bool negative_amount;
};

// The size of the turn picks the sequence: small turns are skipped, up to and including 120
// degrees a quarter turn is played in the turn's own direction, and beyond that the turn around.
// The turn around runs in one direction, so its amount is negative for +121 as well as for -121
// degrees.
TEST(RaroviGuardTurns, TheTurnSequenceByTheSizeOfTheTurn) {
    const float deg = 0.017453292f;
    const RaroviTurnCase cases[] = {
        {"44 degrees: no turn, the next state at once", 44 * deg, 16, 3, false, false},
        {"100 degrees up: the rising quarter turn", 100 * deg, 7, 11, true, false},
        {"100 degrees down: the falling quarter turn", -100 * deg, 6, 10, true, true},
        {"exactly 2 pi / 3: still the quarter turn", 2.0943952f, 7, 11, true, false},
        {"121 degrees: the turn around, turned the other way", 121 * deg, 8, 12, true, true},
        {"-121 degrees: the turn around", -121 * deg, 8, 12, true, true},
        {"180 degrees", 3.1415927f, 8, 12, true, true},
    };
    for (const RaroviTurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, 2);
        EXPECT_EQ(rarovi_guard_turn_to(r.ctx, kRgtGuard, c.target, 16, 3), c.started);
        EXPECT_EQ(r.moby(kRgtGuard).state, c.state);
        EXPECT_EQ(r.moby(kRgtGuard).anim.target_sequence, c.sequence);
        // The follow-up state and sequence are stored in each case, also when no turn is made. The
        // turn states read them at their end to know where to go.
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kNextState), 16);
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kNextSequence), 3);
        EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kTurnAmount) < 0.0f, c.negative_amount);
    }
}

// Plays the turn out. States 6 to 8 are the three turns, so the loop ends as soon as the guard
// enters its follow-up state; the tick count is a stop for a turn that does not finish. The
// handler runs before the animation advances, the same order as in a frame.
void rarovi_guard_turn_to_end(RaroviGuardRig& r, int ticks) {
    for (int i = 0; i < ticks && r.moby(kRgtGuard).state >= 6 && r.moby(kRgtGuard).state <= 8; ++i) {
        rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        moby_anim_advance(r.ctx, kRgtGuard);
    }
}

// A quarter turn covers exactly 90 degrees whatever was asked for: from 0.25 with a wish of 100
// degrees the guard ends at about 1.821, not 1.995. Whoever starts the turn must expect to be up
// to 30 degrees short.
TEST(RaroviGuardTurns, AQuarterTurnEndsNinetyDegreesOnAndATargetAheadStopsIt) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 2, -1, 0.25f);
    // No target, or the guard could break the turn off early to engage it, as the last part of
    // this test does.
    pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
    rarovi_guard_turn_to(r.ctx, kRgtGuard, 0.25f + 100 * 0.017453292f, 2, 0);
    rarovi_guard_turn_to_end(r, 200);
    EXPECT_EQ(r.moby(kRgtGuard).state, 2);
    EXPECT_NEAR(rgt_h::f(r.moby(kRgtGuard).rotation.z), 0.25f + 1.5707964f, 1e-5f);

    // A turn sequence longer than its table ends on the table's last value.
    RaroviGuardRig l;
    // Sequences of 40 frames run past the end of the turn's angle table; the heading must then
    // hold the last entry, the full 90 degrees, instead of reading beyond it.
    l.animated(kRaroviGuardClass, 24, 40);
    l.guard(kRgtGuard, 120, 120, 2, -1, 0.25f);
    pvar_write_u32(l.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
    rarovi_guard_turn_to(l.ctx, kRgtGuard, 0.25f - 100 * 0.017453292f, 2, 0);
    rarovi_guard_turn_to_end(l, 200);
    EXPECT_EQ(l.moby(kRgtGuard).state, 2);
    EXPECT_NEAR(rgt_h::f(l.moby(kRgtGuard).rotation.z), 0.25f - 1.5707964f, 1e-5f);

    RaroviGuardRig s;
    s.guard(kRgtGuard, 120, 120, 2);
    rarovi_guard_turn_to(s.ctx, kRgtGuard, -2.0f, 2, 0);
    // The turn towards -2 radians has just begun when a target appears nearly straight ahead. One
    // call of the handler is enough to drop the turn, enter the stance and store the aim (state
    // 16) as what follows.
    pvar_write_u32(s.ctx.table, kRgtGuard, rgt_p::kTargetResult, 0);
    pvar_write_vec4(s.ctx.table, kRgtGuard, rgt_p::kTargetPosition, rgt_h::point(130, 121, 8, 1));  // 6 degrees off
    rarovi_guard_run_state(s.ctx, kRgtGuard, s.ctx.hero.position);
    EXPECT_EQ(s.moby(kRgtGuard).state, rarovi_guard_state::kStance) << "engaged through the stance";
    EXPECT_EQ(s.byte(kRgtGuard, rgt_p::kNextState), 16);
    EXPECT_EQ(s.moby(kRgtGuard).scene_state, 1);
}

// The walking turn: the rate (kept at 312) gains 0.0034906589 a tick up to
// 0.11635529 and loses the same braking when the guard would overshoot
// (1.1 times it when even that is too little); the heading moves by the new
// rate. Far off the walking speed
// stays 0; straight ahead it rises by 0.0025 a tick to the speed asked for
// and the guard steps along its heading.
TEST(RaroviGuardWalk, TheTurnRateAndTheWalkingSpeedAgainstAPlainModel) {
    // From rest the top rate takes about 34 ticks to reach, so the 12-tick cases stay on the ramp
    // and end at a rate of about 0.042. The case that starts at the top shows that the rate is
    // held there.
    const float accel = 0.0034906589f, top = 0.11635529f;
    struct Case {
        const char* name;
        float off;          // the point's bearing from the guard, heading 0
        float rate;         // the rate at the start
        float rate_change;  // a tick
        int ticks;
        bool ahead;  // within a quarter turn: the guard walks while it turns
    };
    // The braking cases run for 2 ticks because the model has no end of turn. After these the
    // heading has come 0.221 of the 0.3 and 0.0095 of the 0.012, still short of the point, so the
    // braking holds throughout.
    const Case cases[] = {
        {"from rest, far to the left", 3.0f, 0.0f, accel, 12, false},
        {"from rest, far to the right", -3.0f, 0.0f, -accel, 12, false},
        {"at the top rate, far off", 3.0f, top, 0.0f, 6, false},
        {"at the top rate, just short: the harder braking", 0.3f, top, -(accel * 1.1f), 2, true},
        {"slow, just short: the braking", 0.012f, 0.01f, -accel, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, 4);
        rgt_h::set_pvar_f32(r.ctx.table, kRgtGuard, rgt_p::kWalkTurnRate, c.rate);
        const Ps2Vec p = rgt_h::point(120 + 10 * std::cos(c.off), 120 + 10 * std::sin(c.off), 8, 1);
        float rate = c.rate, heading = 0.0f;
        for (int k = 0; k < c.ticks; ++k) {
            EXPECT_FALSE(rarovi_guard_walk_to(r.ctx, kRgtGuard, 0.05f, p));
            rate += c.rate_change;
            heading += rate;
            // Compared exactly, not nearly. The model adds the same floats in the same order as
            // the guard's code, so rearranging the arithmetic there can fail this test even where
            // the result is equal on paper.
            EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kWalkTurnRate), rate) << k;
            EXPECT_EQ(rgt_h::f(r.moby(kRgtGuard).rotation.z), heading) << k;
            EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kWalkSpeed), c.ahead ? 0.0025f * static_cast<float>(k + 1) : 0.0f)
                << k;
        }
        // While the point lies more than a quarter turn to the side the guard turns on the spot,
        // so its position must not drift at all.
        if (!c.ahead) {
            EXPECT_FLOAT_EQ(rgt_h::f(r.moby(kRgtGuard).position.x), 120.0f);
            EXPECT_FLOAT_EQ(rgt_h::f(r.moby(kRgtGuard).position.y), 120.0f);
        }
    }
    // Straight ahead: no turn, the speed ramps to 1/30 and the guard walks.
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 4);
    const Ps2Vec p = rgt_h::point(130, 120, 8, 1);
    float v = 0.0f, walked = 0.0f;
    for (int k = 0; k < 16; ++k) {
        const float before = rgt_h::f(r.moby(kRgtGuard).position.x);
        EXPECT_FALSE(rarovi_guard_walk_to(r.ctx, kRgtGuard, 0.033333335f, p));
        // 13 steps of 0.0025 give 0.0325; a 14th would give 0.035, over the 0.0333 asked for, so
        // from k = 13 on the speed is held at the limit.
        v = k < 13 ? v + 0.0025f : 0.033333335f;
        walked += v;
        EXPECT_EQ(r.f32(kRgtGuard, rgt_p::kWalkSpeed), v) << k;
        EXPECT_EQ(rgt_h::f(r.moby(kRgtGuard).rotation.z), 0.0f) << k;
        // (The first two steps also settle the guard onto the floor.)
        if (k > 1) {
            // Near 120 neighbouring floats lie about 0.0000076 apart, so the difference of two
            // positions cannot match the speed exactly; the tolerance allows for a few such steps.
            EXPECT_NEAR(rgt_h::f(r.moby(kRgtGuard).position.x) - before, v, 2e-5f) << k;
        }
        EXPECT_NEAR(rgt_h::f(r.moby(kRgtGuard).position.y), 120.0f, 1e-5f) << k;
    }
    // The ramp adds up to 0.0025 x 91 = 0.2275 and the three ticks at the limit to 0.1, so the
    // guard ends near x 120.33.
    EXPECT_NEAR(rgt_h::f(r.moby(kRgtGuard).position.x), 120.0f + walked, 2e-4f);
}

// Guards that share a patrol path move on together. The first has arrived and would leave after
// its pause, but a fellow in its group that still walks to a waypoint (0 or 1) holds it at state
// 2. A fellow with waypoint -1 is heading nowhere and holds nobody, so the guard enters state 3
// with its pause of 20 as the countdown.
TEST(RaroviGuardPatrol, AnArrivedGuardWaitsForAFellowStillWalkingToItsWaypoint) {
    for (const int32_t fellow_waypoint : {0, 1, -1}) {
        SCOPED_TRACE(fellow_waypoint);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 110, 110, 2, test::kRaroviArea);
        r.guard(kRgtFellowA, 120, 110, 4, test::kRaroviArea);
        for (uint64_t g : {kRgtGuard, kRgtFellowA}) r.set_i32(g, rgt_p::kPatrol, test::kRaroviPatrol);
        r.group(0, {kRgtGuard, kRgtFellowA});
        r.set_i32(kRgtGuard, rgt_p::kWaypoint, 0);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kAtWaypoint, 1);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kPauseFrames, 20);
        r.set_i32(kRgtFellowA, rgt_p::kWaypoint, fellow_waypoint);
        const bool waits = fellow_waypoint >= 0;
        // Asked before the handler runs, because the handler acts on the same answer and may
        // change the guard's state.
        EXPECT_EQ(rarovi_guard_may_advance(r.ctx, kRgtGuard), !waits);
        rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        EXPECT_EQ(r.moby(kRgtGuard).state, waits ? 2 : 3);
        if (!waits) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtGuard, rgt_p::kCountdown), 20u);
        }
    }
}

// The conditions for holding the squad, one at a time: each row after the first changes a single
// thing about the walking fellow, and any one of these changes lets the guard go on.
TEST(RaroviGuardPatrol, OnlyAWalkingFellowOnAPatrolPathHoldsTheSquad) {
    struct Case {
        const char* name;
        int32_t patrol;
        uint32_t arrived;
        uint8_t unit_byte;
        bool holds;
    };
    const Case cases[] = {
        {"walking on the patrol path", test::kRaroviPatrol, 0, 0, true},
        {"arrived at its waypoint", test::kRaroviPatrol, 1, 0, false},
        {"no patrol path", -1, 0, 0, false},
        {"busy (unit byte 1)", test::kRaroviPatrol, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 110, 110, 2, test::kRaroviArea);
        r.guard(kRgtFellowA, 120, 110, 4, test::kRaroviArea);
        r.set_i32(kRgtGuard, rgt_p::kPatrol, test::kRaroviPatrol);
        r.set_i32(kRgtFellowA, rgt_p::kPatrol, c.patrol);
        r.group(0, {kRgtGuard, kRgtFellowA});
        r.set_i32(kRgtGuard, rgt_p::kWaypoint, 0);
        r.set_i32(kRgtFellowA, rgt_p::kWaypoint, 1);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kAtWaypoint, 1);  // the guard itself has arrived
        pvar_write_u32(r.ctx.table, kRgtFellowA, rgt_p::kAtWaypoint, c.arrived);
        // The byte that the engaged states set to 1. A fellow that is busy with a target must not
        // hold up the others' patrol.
        r.moby(kRgtFellowA).scene_state = c.unit_byte;
        EXPECT_EQ(rarovi_guard_may_advance(r.ctx, kRgtGuard), !c.holds);
    }
}

// The alarm stands 4 units ahead and the guard stops 1.5 before it, at about x 122.5, where it
// starts the alarm and goes over to working it. Without a link it stays in the run state without
// moving, for all 300 ticks.
TEST(RaroviGuardAlarm, TheRunStopsShortOfTheAlarmAndNeedsOne) {
    for (const bool alarm : {true, false}) {
        SCOPED_TRACE(alarm);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kRunToAlarm);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        r.moby(kRgtOther).class_id = 408;
        r.moby(kRgtOther).state = 1;
        r.moby(kRgtOther).group = 255;
        r.moby(kRgtOther).pvars.assign(28, 0);
        r.place(kRgtOther, 124, 120, 8);
        // The alarm moby stands in the arena in both cases. The guard goes by its link, not by
        // what is near, so leaving the link out is enough to keep it in place.
        if (alarm) r.set_i32(kRgtGuard, rgt_p::kAlarm, static_cast<int32_t>(kRgtOther));
        int ticks = 0;
        while (r.moby(kRgtGuard).state == rarovi_guard_state::kRunToAlarm && ticks < 300) {
            rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
            moby_anim_advance(r.ctx, kRgtGuard);
            ++ticks;
        }
        if (alarm) {
            EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kWorkAlarm);
            EXPECT_EQ(r.moby(kRgtOther).state, 2) << "the alarm was started";
            EXPECT_NEAR(r.moby(kRgtGuard).position.x.to_host(), 122.5f, 0.2f) << "1.5 short of it";
            // Covering about 2.5 units has to take more than 20 ticks, so a guard that jumped to
            // the alarm would fail here.
            EXPECT_GT(ticks, 20);
        } else {
            EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kRunToAlarm);
            EXPECT_EQ(r.moby(kRgtGuard).position.x.to_host(), 120.0f) << "nowhere to run to";
            EXPECT_EQ(r.moby(kRgtOther).state, 1);
        }
    }
}

// What a poke does depends on the alarm's state: 1 is idle and gets started, 3 is waiting and, if
// it is off, has its countdown restarted at 120. A waiting alarm that is already on keeps its own
// countdown.
TEST(RaroviGuardAlarm, APokeStartsAnIdleAlarmFromItsFirstFrameAndRestartsAWaitingOnesCountdown) {
    struct Case {
        const char* name;
        uint8_t state;
        uint32_t on;
        // 28 bytes is the least that holds the countdown word at 24. With 24 bytes the poke must
        // leave the moby alone, its state included.
        size_t block;
        uint8_t want_state;
        uint32_t want_countdown;
    };
    const Case cases[] = {
        {"idle: started", 1, 0, 28, 2, 0},
        {"waiting and off: the countdown restarts", 3, 0, 28, 3, 120},
        {"waiting and on: left alone", 3, 1, 28, 3, 0},
        {"too short a block: left alone", 1, 0, 24, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.animated(408, 4, 8);
        MobyRecord& a = r.moby(kRgtOther);
        a.class_id = 408;
        a.state = c.state;
        a.pvars.assign(c.block, 0);
        if (c.block >= 28) pvar_write_u32(r.ctx.table, kRgtOther, 8, c.on);
        rarovi_guard_poke_alarm(r.ctx, kRgtOther);
        EXPECT_EQ(r.moby(kRgtOther).state, c.want_state);
        if (c.block >= 28) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 24), c.want_countdown);
        }
        if (c.state == 1 && c.want_state == 2) {
            EXPECT_EQ(r.moby(kRgtOther).anim.target_sequence, 1);
            EXPECT_EQ(r.moby(kRgtOther).anim.next_frame, 0) << "from its first frame";
        }
    }
}

// When the hero is walked to a point, a guard that is looking about gives up and goes back. If its
// linked alarm is on, it also switches that alarm off: the on word, the countdown and the shared
// level are all cleared. An alarm that is off is not written to, so its countdown stays at 77.
TEST(RaroviGuardAlarm, TheHerosWalkToAPointSendsALookingGuardBackAndSilencesItsAlarm) {
    struct Case {
        const char* name;
        bool linked;
        uint32_t on;
        bool silenced;
    };
    const Case cases[] = {
        {"an alarm that is on", true, 1, true},
        {"an alarm that is off", true, 0, false},
        {"no alarm", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kLook);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        MobyRecord& a = r.moby(kRgtOther);
        a.class_id = 408;
        a.group = 255;
        a.pvars.assign(28, 0);
        pvar_write_u32(r.ctx.table, kRgtOther, 8, c.on);
        pvar_write_u32(r.ctx.table, kRgtOther, 24, 77);
        if (c.linked) r.set_i32(kRgtGuard, rgt_p::kAlarm, static_cast<int32_t>(kRgtOther));
        // Preset to something other than 0, like the countdown of 77 above, so that "left alone"
        // can be told from "cleared".
        r.game().console_globals[0x161ABC] = 0x3F800000u;
        r.ctx.hero.state = kRaroviGuardHeroWalkState;
        rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kBackToPost);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 8), c.silenced ? 0u : c.on);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 24), c.silenced ? 0u : 77u);
        EXPECT_EQ(r.game().console_globals[0x161ABC], c.silenced ? 0u : 0x3F800000u) << "the shared alarm level";
    }
}

// Both conditions are needed for the aim: a result of 0 and a guard that is aware. The target lies
// straight ahead, so no turn comes between and the aiming state is reached in one call.
TEST(RaroviGuardSearch, ALookingGuardAimsAtATargetItIsAwareOfAndOtherwiseSearchesOrStandsDown) {
    // Calm (no alert time): without the aim the guard stands down.
    struct Case {
        const char* name;
        uint32_t result;  // 2: no target
        uint8_t unaware;
        uint8_t want;
    };
    const Case cases[] = {
        {"a target it is aware of, straight ahead", 0, 0, rarovi_guard_state::kAimRight},
        {"a target it is not aware of", 0, 1, rarovi_guard_state::kBackToPost},
        {"no target", 2, 0, rarovi_guard_state::kBackToPost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kLook);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, c.result);
        pvar_write_u8(r.ctx.table, kRgtGuard, rgt_p::kUnaware, c.unaware);
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kTargetPosition, rgt_h::point(130, 120, 8, 1));
        rarovi_guard_run_state(r.ctx, kRgtGuard, rgt_h::point(130, 120, 8, 1));
        EXPECT_EQ(r.moby(kRgtGuard).state, c.want);
    }
}

// The guard already stands at its post, so the first call counts as the arrival. A calm guard
// returns to the post state and clears its engaged byte and its arrived word; an alert one goes on
// looking and leaves both as they were.
TEST(RaroviGuardAlarm, BackAtThePostAfterTheAlarmACalmGuardStandsDownAnAlertOneLooks) {
    for (const bool alert : {false, true}) {
        SCOPED_TRACE(alert);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kAfterAlarm);
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kPost, rgt_h::point(120, 120, 8, 0));
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kTargetPosition, rgt_h::point(130, 120, 8, 1));
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kAlertTimer, alert ? 50 : 0);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kAtWaypoint, 1);
        r.moby(kRgtGuard).scene_state = 1;
        rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        EXPECT_EQ(r.moby(kRgtGuard).state, alert ? rarovi_guard_state::kLook : rarovi_guard_state::kPost);
        EXPECT_EQ(r.moby(kRgtGuard).scene_state, alert ? 1 : 0);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtGuard, rgt_p::kAtWaypoint), alert ? 1u : 0u);
    }
}

TEST(RaroviGuardDisguise, TheReactionAtAPostNeverRunsInTheCooldownAndOtherwiseByTheDraw) {
    // Puts the guard back into the same starting position for each of the 1,200 seeds, since the
    // handler changes its state and block. The heading of 2 radians, away from the post's 0, gives
    // a guard that does not react something visible to do: it starts the turn of about -115
    // degrees back.
    const auto at_post = [](RaroviGuardRig& r, bool linked, uint16_t cooldown) {
        r.guard(kRgtGuard, 120, 120, 2);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kDisguiseSeen, 1);
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kDisguiseCooldown, cooldown);
        if (linked) r.set_i32(kRgtGuard, rgt_p::kLinkA, static_cast<int32_t>(kRgtOther));
        r.ctx.hero.state = kRaroviGuardHeroDisguiseAction;
        r.moby(kRgtGuard).rotation.z = rgt_h::w(2.0f);
    };
    struct Case {
        bool linked;
        uint16_t cooldown;
        bool draws;
    };
    // Unlinked: held (and no draw) while the cooldown runs, else one draw in
    // 120. Linked: the draw decides whatever the cooldown.
    const Case cases[] = {{false, 30, false}, {false, 1, false}, {false, 0, true}, {true, 30, true}, {true, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "linked " << c.linked << " cooldown " << c.cooldown);
        int reactions = 0;
        RaroviGuardRig r;
        for (uint32_t k = 0; k < 1200; ++k) {
            r.ctx.seed = k * 0x2545f491u + 7;
            at_post(r, c.linked, c.cooldown);
            const uint32_t before = r.ctx.seed;
            rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
            // The draw itself is checked as well as its result. A held guard must not touch the
            // seed at all, or the cooldown would change the draws of other mobys.
            ASSERT_EQ(test::lcg_steps(before, r.ctx.seed), c.draws ? 1u : 0u);
            const bool reacted = r.moby(kRgtGuard).state == rarovi_guard_state::kDisguiseReaction;
            // The draw is the 15-bit number above the seed's low 16 bits, and the guard reacts
            // when 120 divides it. Over 1,200 seeds that is about 10 reactions, which the bounds
            // further down leave room around.
            ASSERT_EQ(reacted, c.draws && ((r.ctx.seed >> 16) & 0x7FFFu) % 120 == 0) << k;
            if (reacted) {
                // The way back is stored when the reaction starts: state 2 with sequence 0, the
                // post again.
                EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kNextState), 2);
                EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kNextSequence), 0);
            } else {
                EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kTurnMinus)
                    << "no reaction: the guard turns back to its post's heading";
            }
            reactions += reacted ? 1 : 0;
        }
        if (c.draws) {
            EXPECT_GT(reactions, 2);
            EXPECT_LT(reactions, 25) << "about one in 120";
        } else {
            EXPECT_EQ(reactions, 0);
        }
    }
}

// The class-71 hit of 0.5 leaves 2.5 health, so this guard is alive when it is thrown. Landing on
// the floor still destroys it, with the explosion's event (sound 13).
TEST(RaroviGuardFlights, AThrownGuardThatLandsOnTheFloorExplodes) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 120, 120, 2);
    r.moby(kRgtOther).class_id = 71;
    r.moby(kRgtOther).state = 1;
    r.hit_from(kRgtGuard, kRgtOther, 0.5f);
    r.step();
    ASSERT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kThrown);
    for (int i = 0; i < 600 && !r.gone(kRgtGuard); ++i) {
        r.step();
        // The step may have removed the guard, and the animation of a removed row must not be
        // advanced.
        if (!r.gone(kRgtGuard)) moby_anim_advance(r.ctx, kRgtGuard);
    }
    EXPECT_TRUE(r.gone(kRgtGuard));
    bool exploded = false;
    for (const auto& e : r.game().moby_events) exploded = exploded || e.sound == 13;
    EXPECT_TRUE(exploded);
}

// Two things destroy a guard whose throw ends in the air: floor anywhere below it, or being 5 or
// more under its post. 8.0 - 3.1 = 4.9 still recovers, 8.0 - 3.0 = 5 does not, and being above the
// post does no harm. At 22 over the floor the probe finds ground, so equal height with the post
// does not help.
TEST(RaroviGuardFlights, AThrowEndingInTheAirRecoversOnlyWithNothingBelowAndNearItsPost) {
    // A thrown guard hanging still (no gravity) whose throw animation ends
    // this tick. The arena's floor (z 8) covers x, y 80..160; x 70 has
    // nothing below. The probe runs down to the height 0.01 itself, so a
    // guard high over the floor still finds it.
    struct Case {
        const char* name;
        float x, z, post_z;
        bool destroyed;
    };
    const Case cases[] = {
        {"nothing below, at its post's height", 70, 8.0f, 8.0f, false},
        {"nothing below, 4.9 under its post", 70, 3.1f, 8.0f, false},
        {"nothing below, 5 under its post", 70, 3.0f, 8.0f, true},
        {"nothing below, above its post", 70, 12.0f, 8.0f, false},
        {"22 over the floor, at its post's height", 120, 30.0f, 30.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, c.x, 100, rarovi_guard_state::kThrown);
        r.place(kRgtGuard, c.x, 100, c.z);
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kPost, rgt_h::point(c.x, 100, c.post_z, 0));
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        r.moby(kRgtGuard).anim.advance_flags = 2;  // the throw's animation has ended
        // Counted from here, so that events left by the placing of the guard cannot be taken for
        // the blast.
        const size_t events = r.game().moby_events.size();
        rarovi_guard_run_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        EXPECT_EQ(r.gone(kRgtGuard), c.destroyed);
        EXPECT_EQ(r.game().moby_events.size() - events, c.destroyed ? 1u : 0u) << "the blast's event";
        if (!c.destroyed) {
            EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kStance) << "engaged through the stance";
        }
    }
}

TEST(RaroviGuardAlarm, WorkingTheAlarmSetsItsCountdownAndLeavesANonAlarmLinkAlone) {
    // The guard's work at the alarm ends: an ungrouped alarm with its 28-byte
    // block gets the 180-frame countdown; a linked moby without a group and
    // with a shorter block (no alarm: the run to it counts it as off) is left
    // as it is, and the guard still turns away.
    struct Case {
        const char* name;
        size_t block;
        bool counted;
    };
    const Case cases[] = {{"an alarm", 28, true}, {"no alarm, 8-byte block", 8, false}, {"no alarm, no block", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, rarovi_guard_state::kWorkAlarm);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        r.set_i32(kRgtGuard, rgt_p::kAlarm, static_cast<int32_t>(kRgtOther));
        r.moby(kRgtOther).group = 255;
        r.moby(kRgtOther).pvars.assign(c.block, 0);
        // The flag that the sequence has reached its end; the handler acts on it at once, so the
        // test need not play the working animation through.
        r.moby(kRgtGuard).anim.advance_flags = 2;
        rarovi_guard_run_state(r.ctx, kRgtGuard, rgt_h::point(120, 140, 8, 1));
        // The size is checked first: the handler must not grow another moby's block to make room
        // for the alarm's words.
        ASSERT_EQ(r.moby(kRgtOther).pvars.size(), c.block);
        if (c.counted) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 8), 1u);
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtOther, 24), 180u);
        } else {
            EXPECT_EQ(r.moby(kRgtOther).pvars, std::vector<uint8_t>(c.block, 0));
        }
        EXPECT_NE(r.moby(kRgtGuard).state, rarovi_guard_state::kWorkAlarm) << "the guard turns away";
    }
}

// ---- The arm guns, the shot, the broadcast, the glow and the eyes ------------------------------

constexpr uint64_t kRgtShot = 4, kRgtStruck = 3;

// One shot, one update: what stands in its way and what must come of it.
struct RaroviShotCase {
    const char* name;
    uint16_t struck_class;  // 0: nothing in the way
    bool struck_is_owner;
    float y, vy;             // start and speed along y (x 120, z 10)
    bool explodes;
    int area_hits;           // damage entries beyond the ray's own
};

// The shot moves 0.3 in this tick and the moby stands 0.2 ahead, so the ray between the old and
// the new position meets it. The owner is passed over. Anything else that is struck ends the shot,
// with an area hit on top unless it is of class 78. The last case crosses level geometry near y
// 160, which does not stop the shot.
TEST(RaroviGuardShot, WhatTheShotMeetsDecidesWhetherItExplodes) {
    const RaroviShotCase cases[] = {
        {"nothing: flies on, its countdown falls", 0, false, 120, 0.3f, false, 0},
        {"its own guard: flies through", 200, true, 120, 0.3f, false, 0},
        {"another moby: explodes with the area hit", 200, false, 120, 0.3f, true, 1},
        {"a class-78 moby: explodes without the area hit", 78, false, 120, 0.3f, true, 0},
        {"level geometry: flies on", 0, false, 159.8f, 0.3f, false, 0},
    };
    for (const RaroviShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 100, 100, 2);
        MobyRecord& s = r.moby(kRgtShot);
        s.class_id = kRaroviGuardShotClass;
        s.state = 0;
        s.pvars.assign(rarovi_guard_shot_pvar::kBlock, 0);
        r.place(kRgtShot, 120, c.y, 10);
        pvar_write_vec4(r.ctx.table, kRgtShot, rarovi_guard_shot_pvar::kVelocity, rgt_h::point(0, c.vy, 0, 0));
        pvar_write_u32(r.ctx.table, kRgtShot, rarovi_guard_shot_pvar::kCountdown, 100);
        const uint64_t owner = c.struck_is_owner ? kRgtStruck : kRgtGuard;
        pvar_write_u32(r.ctx.table, kRgtShot, rarovi_guard_shot_pvar::kOwner, static_cast<uint32_t>(owner + 1));
        if (c.struck_class != 0) {
            r.moby(kRgtStruck).class_id = c.struck_class;
            r.moby(kRgtStruck).state = 1;
            r.stand(kRgtStruck, 120, c.y + 0.2f, 10);
            // Without this flag the moby would not be something that the shot can strike.
            r.moby(kRgtStruck).flags = static_cast<uint16_t>(r.moby(kRgtStruck).flags | moby_flag::kTakesHits);
        }
        const uint8_t head = r.game().damage_table.head;
        rarovi_guard_shot_update(r.ctx, kRgtShot);
        EXPECT_EQ(r.gone(kRgtShot), c.explodes);
        if (!c.explodes) {
            EXPECT_FLOAT_EQ(rgt_h::f(r.moby(kRgtShot).position.y), c.y + c.vy);
            EXPECT_FLOAT_EQ(rgt_h::f(r.moby(kRgtShot).rotation.x), 0.104719765f) << "the spin";
        }
        if (c.explodes) {
            // Subtracted in 8 bits, so the count stays right when the table's head runs over from
            // 255 to 0 between the two readings.
            const int entries = static_cast<uint8_t>(r.game().damage_table.head - head);
            EXPECT_EQ(entries, 1 + c.area_hits);
        }
        if (c.struck_class == 0 && c.y == 120) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kRgtShot, rarovi_guard_shot_pvar::kCountdown), 99u);
        }
    }
}

TEST(RaroviGuardShot, AShortBlockRemovesTheShotAndAGuardsShotStartsAsTold) {
    RaroviGuardRig r;
    r.moby(kRgtShot).class_id = kRaroviGuardShotClass;
    r.moby(kRgtShot).state = 0;
    // One byte short of 64, where the owner word at 60 ends. Such a shot cannot tell whose it is
    // and is removed instead of flying.
    r.moby(kRgtShot).pvars.assign(63, 0);
    rarovi_guard_shot_update(r.ctx, kRgtShot);
    EXPECT_TRUE(r.gone(kRgtShot));

    RaroviGuardRig g;
    g.guard(kRgtGuard, 100, 100, 17);
    g.moby(kRgtGuard).colour = {1, 2, 3, 4};
    ASSERT_TRUE(rarovi_guard_spawn_shot(g.ctx, kRgtGuard, rgt_h::point(0.1f, 0.1f, 0.05f, 0), rgt_h::point(100, 101, 9, 1)));
    // The spawn reports success but not the row, so the table is searched. The table's size stands
    // for "not found", which the assertion below catches before the row is used.
    uint64_t shot = g.ctx.table.size();
    for (uint64_t k = 0; k < g.ctx.table.size(); ++k)
        if (g.moby(k).class_id == kRaroviGuardShotClass && !g.gone(k)) shot = k;
    ASSERT_LT(shot, g.ctx.table.size());
    const MobyRecord& s = g.moby(shot);
    EXPECT_EQ(s.alpha, 48);
    EXPECT_EQ(s.colour, g.moby(kRgtGuard).colour);
    EXPECT_EQ(s.flags & 0x200, 0x200);
    EXPECT_NEAR(rgt_h::f(s.rotation.z), 0.7853982f, 1e-6f);
    // The direction rises 0.05 over an across length of 0.141, about 19.5 degrees up, which is
    // stored as a negative pitch. Its equal x and y parts give the heading of 45 degrees.
    EXPECT_LT(rgt_h::f(s.rotation.y), 0.0f) << "pitched up: the pitch is the negated elevation";
    EXPECT_FLOAT_EQ(rgt_h::f(pvar_read_vec4(g.ctx.table, shot, 0).x), 0.5f);
    EXPECT_EQ(pvar_read_u32(g.ctx.table, shot, 60), kRgtGuard + 1);
    EXPECT_EQ(pvar_read_u32(g.ctx.table, shot, 56), static_cast<uint32_t>(rgt_h::scaled_frames(g.ctx, 240)));
}

// After a shot the guard aims again with the same arm if the target is within the 45 degrees that
// need no turn. At 60 degrees it makes a quarter turn first and keeps the aim as the state to
// follow. The fired mark is cleared either way, so that the next firing state can shoot.
TEST(RaroviGuardFiring, AfterAShotATargetFarToTheSideTurnsTheGuardFirst) {
    const float deg = 0.017453292f;
    for (const float side : {40.0f, 60.0f}) {
        SCOPED_TRACE(side);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 100, 100, rarovi_guard_state::kFireLeft);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 0);
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kTargetPosition,
                        rgt_h::point(100 + 10 * std::cos(side * deg), 100 + 10 * std::sin(side * deg), 8, 1));
        r.moby(kRgtGuard).anim.advance_flags = 2;
        pvar_write_u8(r.ctx.table, kRgtGuard, rgt_p::kShotFired, 1);
        rarovi_guard_fire_state(r.ctx, kRgtGuard, r.ctx.hero.position);
        if (side < 45.0f) {
            EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kAimLeft);
            EXPECT_EQ(r.moby(kRgtGuard).anim.target_sequence, 5);
        } else {
            EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kTurnPlus);
            EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kNextState), rarovi_guard_state::kAimLeft);
        }
        EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kShotFired), 0);
    }
}

// Raising the alarm comes before further shooting. The alarm is in state 3 with its on word at 0,
// so it is waiting and off, and the guard runs for it instead of aiming again.
TEST(RaroviGuardFiring, AfterAShotAnIdleAlarmSendsTheGuardRunningToIt) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 100, 100, rarovi_guard_state::kFireRight);
    MobyRecord& alarm = r.moby(kRgtOther);
    alarm.class_id = 408;
    alarm.state = 3;
    alarm.pvars.assign(28, 0);
    r.set_i32(kRgtGuard, rgt_p::kAlarm, static_cast<int32_t>(kRgtOther));
    r.moby(kRgtGuard).anim.advance_flags = 2;
    pvar_write_u8(r.ctx.table, kRgtGuard, rgt_p::kShotFired, 1);
    rarovi_guard_fire_state(r.ctx, kRgtGuard, r.ctx.hero.position);
    EXPECT_EQ(r.moby(kRgtGuard).state, rarovi_guard_state::kRunToAlarm);
    EXPECT_EQ(r.moby(kRgtGuard).anim.target_sequence, 14);
    // The blend of 20 frames, as a plain start of the sequence gives it.
    RaroviGuardRig m;
    m.guard(kRgtGuard, 100, 100, 2);
    moby_play_anim(m.ctx, kRgtGuard, 14, 0, rgt_h::scaled_frames(m.ctx, 20));
    // The whole animation record is compared with that of a second guard started by hand, so the
    // sequence, the start frame and the blend length all have to agree.
    EXPECT_EQ(r.moby(kRgtGuard).anim, m.moby(kRgtGuard).anim);
    EXPECT_EQ(r.byte(kRgtGuard, rgt_p::kShotFired), 0);
}

// Which guard of a tick publishes what: each guard's alert timer, target
// result and disguise flag, in update order.
struct RaroviBroadcastGuard {
    uint16_t alert;
    int32_t result;
    uint16_t seen;
};
struct RaroviBroadcastCase {
    const char* name;
    RaroviBroadcastGuard first, second;
    int16_t level;
    // Whether the word at 0x1613e8 holds the frame number; a guard that sees the hero writes 0
    // there instead.
    bool stamped;  // the word holds the frame (else 0)
};

// A guard that sees the hero publishes level 2 with stamp 0. Others publish with the frame as
// stamp: 2 when alarmed, 1 when fooled, 0 when calm. A later guard is held back if the stamp is
// the same and the level already there is higher. So an alarm survives a calm guard, but calm
// after seeing still writes 0, because the stamps differ.
TEST(RaroviGuardBroadcast, TheLastGuardWinsUnlessAnEarlierOneIsHigherWithTheSameStamp) {
    const RaroviBroadcastGuard alarmed{50, 2, 0}, calm{0, 2, 0}, fooled{0, 2, 1}, seeing{0, 0, 0};
    const RaroviBroadcastCase cases[] = {
        {"a guard that sees the hero: level 2, stamp 0", calm, seeing, 2, false},
        {"alarmed, then calm: the alarm stays", alarmed, calm, 2, true},
        {"calm, then alarmed", calm, alarmed, 2, true},
        {"alarmed, then fooled: the alarm stays", alarmed, fooled, 2, true},
        {"calm, then fooled", calm, fooled, 1, true},
        {"alarmed, then seeing: the new stamp wins", alarmed, seeing, 2, false},
        {"seeing, then calm: the new stamp wins", seeing, calm, 0, true},
    };
    for (const RaroviBroadcastCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        // Any frame but 0 will do; at frame 0 the two kinds of stamp could not be told apart.
        r.ctx.frame = 77;
        r.guard(kRgtGuard, 100, 100, 2);
        r.guard(kRgtFellowA, 110, 100, 2);
        for (const auto& [row, g] : {std::pair{kRgtGuard, c.first}, std::pair{kRgtFellowA, c.second}}) {
            pvar_write_u16(r.ctx.table, row, rgt_p::kAlertTimer, g.alert);
            pvar_write_u32(r.ctx.table, row, rgt_p::kTargetResult, static_cast<uint32_t>(g.result));
            pvar_write_u16(r.ctx.table, row, rgt_p::kDisguiseSeen, g.seen);
            rarovi_guard_present(r.ctx, row);
        }
        EXPECT_EQ(hero_snapshot(r.ctx).alert_level, c.level);
        EXPECT_EQ(r.game().console_globals.at(0x1613e8), c.stamped ? 77u : 0u);
    }
}

// Follows the glow over 2,000 frames and checks its shape instead of single colours: each channel
// repeats after the period within 1 step, and the dominant channel is green for a calm guard and
// red for an alarmed one.
TEST(RaroviGuardGlow, ACalmGuardPulsesGreenOver170FramesAnAlarmedOneRedOver50) {
    for (const bool alarmed : {false, true}) {
        SCOPED_TRACE(alarmed);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 100, 100, 2);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kTargetResult, 2);
        std::vector<uint32_t> colours;
        for (uint64_t frame = 0; frame < 2000; ++frame) {
            r.ctx.frame = frame;
            // Written anew each frame, so the guard stays calm or alarmed for the whole run.
            pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kAlertTimer, alarmed ? 100 : 0);
            rarovi_guard_present(r.ctx, kRgtGuard);
            colours.push_back(r.moby(kRgtGuard).colour_override);
        }
        const uint32_t period = alarmed ? 50 : 170;
        // Channel 0, the lowest byte, is red, then come green and blue.
        const auto channel = [](uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); };
        int red_high = 0, green_high = 0;
        // Starts at frame 1500, which leaves the colour time to settle, and stops one period
        // before the end so that the later sample exists.
        for (size_t f = 1500; f + period < colours.size(); ++f) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(channel(colours[f], k), channel(colours[f + period], k), 1) << "periodic";
            red_high += channel(colours[f], 0) > channel(colours[f], 1) ? 1 : 0;
            green_high += channel(colours[f], 1) > channel(colours[f], 0) ? 1 : 0;
        }
        EXPECT_EQ(alarmed ? green_high : red_high, 0);
        // Around the middle of the pulse: calm green about 180, alarmed red
        // about 180 with green about 25, blue about 20.
        const uint32_t mid = colours[1999];
        EXPECT_NEAR(channel(mid, alarmed ? 0 : 1), 180, 75);
        EXPECT_NEAR(channel(mid, 2), 20, 12);
    }
}

// The three eye points lie 16 bytes apart in the block. Each glow takes the guard's colour but not
// its top byte: 0x80204060 becomes 0x30204060.
TEST(RaroviGuardEyes, ThreeGlowsOfTheGuardsColourAndOneCallPerTick) {
    RaroviGuardRig r;
    r.guard(kRgtGuard, 100, 100, 2);
    r.moby(kRgtGuard).colour_override = 0x80204060u;
    for (uint64_t k = 0; k < 3; ++k)
        pvar_write_vec4(r.ctx.table, kRgtGuard, rgt_p::kEyes + 16 * k, rgt_h::point(1, 2, 3, 1));  // all at one point
    const std::vector<FxBillboard> eyes = rarovi_guard_eyes_list(r.moby(kRgtGuard), 0, 3);
    ASSERT_EQ(eyes.size(), 3u);
    for (const FxBillboard& e : eyes) {
        EXPECT_EQ(e.half_size, 0.2f);
        EXPECT_EQ(e.camera_offset, 0.08f);
        EXPECT_EQ(e.position, (std::array<float, 3>{1, 2, 3}));
        EXPECT_EQ(e.colour, 0x30204060u);
    }
    // The drawing is put off: presenting the guard queues a single deferred call that carries its
    // row, so the row has to stay valid until the queue is run.
    const size_t before = r.game().deferred.calls.size();
    rarovi_guard_present(r.ctx, kRgtGuard);
    ASSERT_EQ(r.game().deferred.calls.size(), before + 1);
    EXPECT_EQ(r.game().deferred.calls.back().kind, 8);
    EXPECT_EQ(r.game().deferred.calls.back().value, 384);
    EXPECT_EQ(r.game().deferred.calls.back().argument, kRgtGuard);
}

// The striking flag decides which source is used, and there is no falling back: with the flag set
// and a link that names no row, the head gets no point even though the squad timer runs and a
// raiser is known.
TEST(RaroviGuardHead, TheLookPointTakesTheWatchedFellowFirstAndNothingWhenItNamesNoMoby) {
    // The guard at (120, 120) facing +x in its post state; the watched
    // fellow (row 2) stands to its left, the guard that raised it (row 3) to
    // its right. The head turns 0.7 and the body 0.3 of the way, limited to
    // 60 degrees.
    struct Case {
        const char* name;
        uint32_t watched;  // index + 1
        uint16_t striking;
        uint16_t squad_timer;
        int want;  // sign of the head's yaw goal
    };
    // The watched link is a row + 1, so 3 is the fellow on the left (positive yaw), 0 is nobody,
    // and 200 lies past the table and must be treated like 0 instead of being read.
    const Case cases[] = {
        {"the striking fellow", kRgtFellowA + 1, 1, 5, +1},
        {"a striking flag naming no moby: no point, the raiser is not looked at", 0, 1, 5, 0},
        {"a striking flag naming a row past the table", 200, 1, 5, 0},
        {"no striking flag: the raiser while the squad timer runs", kRgtFellowA + 1, 0, 5, -1},
        {"nothing", kRgtFellowA + 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviGuardRig r;
        r.guard(kRgtGuard, 120, 120, 2);
        r.place(kRgtFellowA, 120, 130, 8);
        r.place(kRgtFellowB, 120, 110, 8);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kWatched, c.watched);
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kWatchedStrikes, c.striking);
        pvar_write_u16(r.ctx.table, kRgtGuard, rgt_p::kSquadTimer, c.squad_timer);
        pvar_write_u32(r.ctx.table, kRgtGuard, rgt_p::kRaisedBy, kRgtFellowB + 1);
        rarovi_guard_aim_head(r.ctx, kRgtGuard);
        // The manipulators take their goals and start turning the joints'
        // yaw angles toward them.
        const float head = r.f32(kRgtGuard, rgt_p::kHeadManip + 72);
        const float body = r.f32(kRgtGuard, rgt_p::kBodyManip + 72);
        if (c.want == 0) {
            EXPECT_EQ(head, 0.0f);
            EXPECT_EQ(body, 0.0f);
        } else {
            EXPECT_GT(head * static_cast<float>(c.want), 0.0f);
            EXPECT_GT(body * static_cast<float>(c.want), 0.0f);
            EXPECT_GT(std::fabs(head), std::fabs(body)) << "the head takes 0.7 of the turn, the body 0.3";
        }
    }
}

// ---- A headless run ---------------------------------------------------------------------------------

// A squad of three in the area, two of them on the patrol path and the
// third at a post watching a striking fellow (class 635, group 1), the hero
// walking a loop through the room and now and then behind the wall; from
// tick 600 in the disguise; hits on the first guard at 300 (light) and 1500
// (fatal), a class-71 throw of the second at 900.
constexpr uint64_t kRgtWatchedFellow = 5;
// Sets up the squad in state 0, so that the setup is part of the run. The two sets record what
// happened, for the plain checks at the end; they take no part in the digest.
struct RaroviGuardSquadRun : RaroviGuardRig {
    std::set<uint8_t> seen;
    std::set<uint64_t> shots;
    RaroviGuardSquadRun() {
        guard(kRgtGuard, 112, 112, 0, test::kRaroviArea);
        guard(kRgtFellowA, 128, 112, 0, test::kRaroviArea, 3.1f);
        guard(kRgtFellowB, 120, 130, 0, test::kRaroviArea, -1.5f);
        for (uint64_t g : {kRgtGuard, kRgtFellowA}) set_i32(g, rgt_p::kPatrol, test::kRaroviPatrol);
        for (uint64_t g : {kRgtGuard, kRgtFellowA}) pvar_write_u32(ctx.table, g, rgt_p::kPauseFrames, 40);
        set_i32(kRgtFellowB, rgt_p::kWatchGroup, 1);
        fellow(kRgtWatchedFellow, 124, 126, 7);
        group(0, {kRgtGuard, kRgtFellowA, kRgtFellowB});
        group(1, {kRgtWatchedFellow});
        moby(kRgtOther).class_id = 71;
        moby(kRgtOther).state = 1;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.007f * static_cast<float>(t);
        // The hero's y runs from 85 to 165, so he passes behind the wall near the top of each
        // loop. A loop takes about 898 ticks, which gives two in the run.
        hero_at(120 + 18 * std::cos(a), 125 + 40 * std::sin(a));
        ctx.hero.active_body = t >= 600 ? 3 : 0;
        if (t == 300) hit(kRgtGuard, 0.5f, false);
        if (t == 900) hit_from(kRgtFellowA, kRgtOther, 0.5f);
        // The hit at 300 took the first guard from 3 to 2.5; this one of 9 is far more than is
        // left.
        if (t == 1500) hit(kRgtGuard, 9.0f, false);
        // Emptied each tick, so the number of calls in the digest is that of one tick and the list
        // does not grow over the run.
        game().deferred.calls.clear();
        // Shots move before the guards act, so a shot fired in this tick makes its first move in
        // the next. Changing the order would change the pinned digests.
        for (uint64_t k = 0; k < ctx.table.size(); ++k) {
            if (moby(k).class_id != kRaroviGuardShotClass || gone(k)) continue;
            shots.insert(k);
            rarovi_guard_shot_update(ctx, k);
        }
        for (uint64_t g : {kRgtGuard, kRgtFellowA, kRgtFellowB}) {
            if (gone(g)) continue;
            step(g);
            // Asked a second time because the step itself may remove the guard; without it a
            // removed row would be animated and its state recorded.
            if (gone(g)) continue;
            moby_anim_advance(ctx, g);
            seen.insert(moby(g).state);
        }
    }
};

// Digests of the run below. The name and the 1,800 ticks must match those used by the test. A
// change to the rig, the tick order, the number of draws or the fields of the digest changes them
// as surely as a change in the guard does.
const test::GoldenDigests kRaroviGuardGoldens[] = {
    {"RaroviGuardSquad", 1800, 0x926cfa9e679c8793,
     {0x47f4d0e54b99e80b, 0x792401552eef0866, 0x81ac82fc23da3db9, 0x3f98bd2933840ee2, 0x8c63642263b7b716,
      0x4f0f1f0a1e592972, 0x65ef6f1cf8e3ec9d, 0x79178b28fa755309, 0xbc0d0804218117ed, 0x0906b38e76a99f19,
      0xe17b089d396665de, 0x0efeffee6ecdb414, 0x79e5de1ebea7c75f, 0xd1c8443479338544, 0x63badcf157e4035b,
      0x7c5b1ef416b74640, 0x135956a4e26c8e74, 0xe7bcb2fbfd8b2d4b, 0xd2a5902a51665c4d, 0x2d09f386f6b3bc07,
      0x33ac639acaabe8ca, 0x964497369cd8bdeb, 0xfbe4ef4b08a05851, 0x71e8f2931d5f5567, 0xef811ff62891a595,
      0x865848ff294bfa4a, 0xbf7470128893f270, 0x5ecf9f9af97704ae, 0x07568458d3efd93a, 0x61ccdf65cbcb5194,
      0xf4a1c426ea36d458}},
};

// Rows from 1 on go in, with their whole blocks, so a difference in any field of a guard shows.
// The seed catches a draw too many or too few even when no moby has changed yet.
void rarovi_guard_squad_digest(Digest& d, const std::unique_ptr<RaroviGuardSquadRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.colour, m.kept_in_grid);
    }
    d.add(v->ctx.seed, v->game().moby_events.size(), v->game().deferred.calls.size(),
          hero_snapshot(v->ctx).alert_level);
    for (const auto& [address, word] : v->game().console_globals) d.add(address, word);
}

// Two checks with different meanings. If two fresh runs differ, something depends on state outside
// the rig; if they agree but miss the pinned values, the behaviour has changed.
TEST(RaroviGuardHeadless, ASquadRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviGuardSquadRun>(); };
    auto tick = [](std::unique_ptr<RaroviGuardSquadRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rarovi_guard_squad_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_guard_squad_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRaroviGuardGoldens, "RaroviGuardSquad", digests));
}

// Two guards at their posts facing the hero, who stands in the disguise 8
// units in front of them and does the disguise's action in every other
// stretch of 150 ticks; the first guard is unlinked, the second linked to a
// moby (row 4) that its reaction releases. 1,800 ticks.
constexpr uint64_t kRgtPostA = 1, kRgtPostB = 2, kRgtPostLink = 4;
// Both guards have the hero in view, 8 ahead and 4 to the side, and he does not move, so what
// varies is his action and the draws. The reactions are counted per guard to compare the unlinked
// one, bound by its cooldown, with the linked one, which is not.
struct RaroviGuardDisguiseRun : RaroviGuardRig {
    int reactions_a = 0, reactions_b = 0, held_reactions = 0;
    RaroviGuardDisguiseRun() {
        animated(kRaroviGuardClass, 24, 8);
        guard(kRgtPostA, 116, 112, 0, test::kRaroviArea, 1.5707964f);
        guard(kRgtPostB, 124, 112, 0, test::kRaroviArea, 1.5707964f);
        set_i32(kRgtPostB, rgt_p::kLinkA, static_cast<int32_t>(kRgtPostLink));
        moby(kRgtPostLink).class_id = 600;
        moby(kRgtPostLink).state = 1;
        ctx.hero.active_body = kRaroviGuardDisguiseBody;
        hero_at(120, 120);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The first stretch, ticks 0 to 149, is without the action, 150 to 299 with it, and so on:
        // six stretches or 900 ticks of action in the run.
        ctx.hero.state = (t / 150) % 2 == 1 ? kRaroviGuardHeroDisguiseAction : 0;
        game().deferred.calls.clear();
        for (uint64_t g : {kRgtPostA, kRgtPostB}) {
            if (gone(g)) continue;
            // Kept so that a reaction is counted once, on the tick that enters the state, and not
            // on each tick it lasts.
            const uint8_t was = moby(g).state;
            // The frame step counts the cooldown down before the handler runs.
            const bool held = pvar_read_u16(ctx.table, g, rgt_p::kDisguiseCooldown) > 1 &&
                              i32(g, rgt_p::kLinkA) == -1 && i32(g, rgt_p::kLinkB) == -1;
            step(g);
            if (gone(g)) continue;
            moby_anim_advance(ctx, g);
            if (was != rarovi_guard_state::kDisguiseReaction && moby(g).state == rarovi_guard_state::kDisguiseReaction) {
                (g == kRgtPostA ? reactions_a : reactions_b) += 1;
                // Should stay at 0. A cooldown of 1 does not count as held: the step takes it to 0
                // first, and the handler may then draw.
                held_reactions += held ? 1 : 0;
            }
        }
    }
};

void rarovi_guard_disguise_digest(Digest& d, const std::unique_ptr<RaroviGuardDisguiseRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.kept_in_grid);
    }
    d.add(v->ctx.seed, v->game().moby_events.size());
}

const test::GoldenDigests kRaroviGuardDisguiseGoldens[] = {
    {"RaroviGuardDisguise", 1800, 0xd1914224fa176ac6,
     {0xb361e1a1a288169c, 0xe83d7343ea05d5ec, 0xe83d7343ea05d5ec, 0x2cbf55208d4cc8db, 0x5174290b595c18d2,
      0x970f9c371fecd9fb, 0x72c8868052a4163e, 0x3cd42e4258ce5374, 0x6120f24f89f80792, 0x6e1705a44607d5a7,
      0x78abd65455b51e40, 0x29f7bb4c608c8d86, 0xdee9fdf2a4e0c393, 0x51f7cb6ff7ebd2d2, 0x1fb8f4526ace918e,
      0xe472c08ce7da9d9e, 0x342dd3169bac0964, 0x8645b521bda7a11e, 0x04fe04a29bc5fdcd, 0x1d375e877d745fc6,
      0xa299e6baafd1fece, 0xf23153c6a749f45a, 0xac9099c6feabfcba, 0xeda4c2c2795db930, 0xa8bb33790a3902da,
      0x4908412174ff1f8e, 0x0107fcb3ed0856f8, 0x13c12526ab7806aa, 0xdb125c9dbf9bba75, 0xafb975da6640a377,
      0xe3b5838d6b000ccb}},
};

TEST(RaroviGuardHeadless, ThePostsReactToTheDisguisesActionRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviGuardDisguiseRun>(); };
    auto tick = [](std::unique_ptr<RaroviGuardDisguiseRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rarovi_guard_disguise_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_guard_disguise_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRaroviGuardDisguiseGoldens, "RaroviGuardDisguise", digests));
    // A third run, this time on a plain object, because the counters are not in the digests.
    RaroviGuardDisguiseRun r;
    for (uint64_t t = 0; t < 1800; ++t) r.tick(t);
    EXPECT_EQ(r.held_reactions, 0) << "never while an unlinked guard's cooldown runs";
    EXPECT_GT(r.reactions_a, 0);
    // 900 ticks of action at one chance in 120 give 7.5 reactions at most on average, and the
    // reactions and cooldowns take some of these ticks away.
    EXPECT_LT(r.reactions_a, 12) << "the unlinked guard: about once in 120 ticks of the action, after its cooldown";
    EXPECT_GT(r.reactions_b, 0);
    // Going from state 1 to 2 is also what a guard waiting on a start link looks for, so a
    // reaction can set off a guard that is linked to this moby.
    EXPECT_EQ(r.moby(kRgtPostLink).state, 2) << "the linked guard's reaction released its moby";
}

// The digests show that the run is unchanged but not that anything happens in it. This test asks
// for that in plain terms: the throw, the patrol, aiming and firing states, at least one shot, and
// the end of the first guard.
TEST(RaroviGuardHeadless, TheSquadIsThrownAndTheFatalHitEndsTheFirstGuard) {
    RaroviGuardSquadRun r;
    for (uint64_t t = 0; t < 1800; ++t) r.tick(t);
    EXPECT_TRUE(r.seen.count(21) == 1) << "the class-71 throw";
    for (uint8_t st : {3, 4, 11, 16, 17, 18, 19}) EXPECT_EQ(r.seen.count(st), 1u) << int{st};
    EXPECT_FALSE(r.shots.empty()) << "both arm guns fire";
    EXPECT_TRUE(r.gone(kRgtGuard)) << "the fatal hit's flight ends in the explosion";
    // The third guard is neither thrown nor given a hit by the script, so it has to outlast the
    // run.
    EXPECT_FALSE(r.gone(kRgtFellowB));
}

}  // namespace
}  // namespace qz::game
