// The ravazi trooper: its set-up (walking record, shot slots, segment
// lengths, the guard wait), the short block, the map bounds, hits (death,
// knock-back), the launch against a plain model, the turn rule's table, the
// shot's clamp to 30 degrees, the flee point on a one-point path, the blow-up
// with and without a train, the parked trooper's respawn and its removal
// with the mission done, the trace lines, the registry row and a headless
// run from aim to respawn.
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rtf = ravazi_trooper_field;
namespace rst = ravazi_trooper_state;
namespace rth = creature_host;

// These numbers are slots in the moby table. kTrooperPath is the index at which the rig's
// push_back lands, so the arena must bring exactly two paths of its own.
constexpr uint64_t kTrooperA = 1, kTrooperB = 2, kTrain = 3;
constexpr int32_t kTrooperPath = 2;

// The arena with a trooper path (path 2: four points along y = 100 from
// x = 100 to 118, on the floor) and a level group table whose groups are
// all still open.
struct RavaziTrooperRig : test::UnitArena {
    // ctx holds a pointer to this member, so a rig must stay where it was built; a copied or moved
    // rig would leave ctx pointing at the old one.
    LevelGroupRecords groups;
    RavaziTrooperRig() : UnitArena(4) {
        animated(kRavaziTrooperClass, 14, 40);
        auto& paths = game().path_table;
        // Each point's w starts at 0, so a length that the set-up writes can be told from one it
        // left alone.
        paths.push_back({rth::point(100, 100, 8, 0), rth::point(106, 100, 8, 0), rth::point(112, 100, 8, 0),
                         rth::point(118, 100, 8, 0)});
        ctx.level_groups = &groups;
        // The hero stands about 70.7 from the path's start (50 in x and in y), far beyond the
        // sight of 16, so a test's first step can set the trooper up without it reacting to him.
        hero_at(150, 150);
        // A fixed seed makes each run draw the same random numbers, which the pinned digests at
        // the end need.
        ctx.seed = 0x51a7e5u;
    }
    // A trooper at the path's start: sight 16, retreat 6, no ambush, no
    // approach, guard, train, ride or trigger; flee step +1.
    void trooper(uint64_t r, int32_t path = kTrooperPath) {
        MobyRecord& m = moby(r);
        m.class_id = kRavaziTrooperClass;
        m.state = rst::kInit;
        // Trooper A gets spawn id 21 and both get group 2, the numbers the trace lines print. The
        // mission-done test closes that same group through states[2].
        m.spawn_id = static_cast<int16_t>(20 + r);
        m.respawn_group = 2;
        m.always_active = 1;
        m.pvars.assign(rtf::kSize, 0);
        place(r, 100, 100, 8);
        MobyArray& t = ctx.table;
        // Zero would be a real slot or path index here (the ride test uses slot 0), so "none" has
        // to be written as -1 over the cleared block.
        for (uint64_t at : {rtf::kTrainLink, rtf::kRide, rtf::kGuard, rtf::kApproach, rtf::kTrigger})
            set_i(r, at, -1);
        set_i(r, rtf::kLevelPath, path);
        pvar_write_u8(t, r, rtf::kFleeStep, 1);
        rth::set_pvar_f32(t, r, rtf::kSight, 16.0f);
        rth::set_pvar_f32(t, r, rtf::kRetreat, 6.0f);
    }
    // The bit cast carries -1 through the unsigned write as all ones, so i() reads it back as -1.
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    int32_t i(uint64_t r, uint64_t at) { return rth::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return rth::pvar_f32(ctx.table, r, at); }
    // One tick: the unit's update, then its animation, which is skipped when the update removed
    // the trooper. Tests that call ravazi_trooper_update directly do so without moving the
    // animation on.
    void step(uint64_t r) {
        ravazi_trooper_update(ctx, r);
        if (!gone(r)) moby_anim_advance(ctx, r);
    }
};

TEST(RavaziTrooper, InitWritesItsRecordAndNumbersTheShotSlots) {
    RavaziTrooperRig r;
    // With a factor of 2 the product checked at 252 is 2 x 15 = 30, so the test shows that the
    // frame time really enters it.
    r.game().frame_time_factor = Ps2Float::from_host(2.0f);
    r.trooper(kTrooperA);
    r.trooper(kTrooperB);
    // Moved off the path on purpose: the position check below passes only if the set-up itself
    // puts the trooper at the first point.
    r.place(kTrooperA, 130, 130, 8);
    // Starting at 7 makes the second trooper cross the wrap from slot 7 to slot 0.
    r.game().console_globals[kTrooperSlotGlobal] = 7;
    ravazi_trooper_update(r.ctx, kTrooperA);
    ravazi_trooper_update(r.ctx, kTrooperB);
    const MobyRecord& m = r.moby(kTrooperA);
    EXPECT_EQ(m.state, rst::kIdle);
    EXPECT_EQ(m.shadow_byte, 28);
    EXPECT_EQ(rth::f(m.position.x), 100.0f) << "placed at the path's first point";
    EXPECT_EQ(r.f(kTrooperA, rtf::kHealth), 3.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTrooperA, rtf::kMaxHealth), 3);
    EXPECT_EQ(r.i(kTrooperA, rtf::kMainPath), kTrooperPath);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTrooperA, 208), 640u);
    EXPECT_EQ(r.f(kTrooperA, 252), 30.0f * 0.10000001f) << "the console product 2 x 15, times the word at 244";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTrooperA, 276), 0x3d567751u);
    EXPECT_EQ(r.i(kTrooperA, rtf::kRadius), 716);
    EXPECT_NE(m.flags & moby_flag::kCollected, 0);
    // Slots from the global: 7 then 8 (taken modulo 8 as 0).
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTrooperA, rtf::kShotSlot), 7);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTrooperB, rtf::kShotSlot), 0);
    // The counter itself runs on from 7 through 8 to 9; the modulo applies to the slot stored in
    // each trooper, not to the global.
    EXPECT_EQ(r.game().console_globals.at(kTrooperSlotGlobal), 9u);
    // Segment lengths for the points before the last two only.
    const PathPoints& p = r.game().path_table.at(kTrooperPath);
    // The lengths are the x gaps, 106 - 100 and 112 - 106. The gap from p[2] to p[3] is 6 as well,
    // yet p[2].w stays 0.
    EXPECT_EQ(rth::f(p[0].w), 6.0f);
    EXPECT_EQ(rth::f(p[1].w), 6.0f);
    EXPECT_EQ(rth::f(p[2].w), 0.0f);
    EXPECT_EQ(rth::f(p[3].w), 0.0f);
}

TEST(RavaziTrooper, TwoPointsGetNoSegmentLengthAndAGuardWaits) {
    RavaziTrooperRig r;
    // Shortened before the first update, because that is when the lengths are written. With two
    // points, both count as the last two, so neither gets a length.
    r.game().path_table.at(kTrooperPath).resize(2);
    r.trooper(kTrooperA);
    // B is not set up here; a guard link other than -1 is enough to send the set-up to kGuard in
    // place of kIdle.
    r.set_i(kTrooperA, rtf::kGuard, int32_t(kTrooperB));
    ravazi_trooper_update(r.ctx, kTrooperA);
    EXPECT_EQ(rth::f(r.game().path_table.at(kTrooperPath)[0].w), 0.0f);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kGuard);
}

TEST(RavaziTrooper, AShortBlockDoesNothingAndTheBoundsRemoveFirst) {
    {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        // 128 bytes end before fields the set-up would write, such as the word at 208. The update
        // has to notice this and leave the record in kInit where it stands.
        r.moby(kTrooperA).pvars.assign(128, 0);
        const MobyRecord before = r.moby(kTrooperA);
        for (int k = 0; k < 5; ++k) ravazi_trooper_update(r.ctx, kTrooperA);
        EXPECT_EQ(r.moby(kTrooperA).state, before.state);
        EXPECT_EQ(r.moby(kTrooperA).position, before.position);
    }
    // The x bound is strict: 1021.0 stays and 1021.5 goes. A path of -1 also removes the trooper,
    // except while it is dying, when the death has to run to its end.
    struct Case {
        float x;
        int32_t path;
        uint8_t state;
        bool removed;
    };
    for (const Case& c : {Case{1021.5f, kTrooperPath, rst::kIdle, true}, Case{1021.0f, kTrooperPath, rst::kIdle, false},
                          Case{110.0f, -1, rst::kIdle, true}, Case{110.0f, -1, rst::kDying, false}}) {
        RavaziTrooperRig r;
        r.trooper(kTrooperA, c.path);
        // Setting the state by hand skips the set-up, so health is still 0 from the cleared block
        // and damage taken before the removal would show in it.
        r.moby(kTrooperA).state = c.state;
        r.place(kTrooperA, c.x, 100, 8);
        r.hit(kTrooperA, 1.0f, true);
        ravazi_trooper_update(r.ctx, kTrooperA);
        EXPECT_EQ(r.gone(kTrooperA), c.removed) << c.x << " path " << c.path;
        if (c.removed) {
            EXPECT_EQ(r.f(kTrooperA, rtf::kHealth), 0.0f) << "no hit taken first";
        }
    }
}

TEST(RavaziTrooper, TheAlertWidensTheSightWhileItRuns) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    ravazi_trooper_update(r.ctx, kTrooperA);
    // The request is a one-shot flag: the same update clears it, starts the timer (already at 239
    // afterwards) and widens the range by 5, from 16 to 21.
    r.set_i(kTrooperA, rtf::kAlertRequest, 1);
    ravazi_trooper_update(r.ctx, kTrooperA);
    EXPECT_EQ(r.i(kTrooperA, rtf::kAlertRequest), 0);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTrooperA, rtf::kAlertTimer), 239);
    EXPECT_EQ(r.f(kTrooperA, rtf::kRange), 21.0f);
    // Jumps to the timer's last tick. The update that brings it to 0 also puts the range back to
    // 16, with no extra tick at the wide range.
    pvar_write_u16(r.ctx.table, kTrooperA, rtf::kAlertTimer, 1);
    ravazi_trooper_update(r.ctx, kTrooperA);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTrooperA, rtf::kAlertTimer), 0);
    EXPECT_EQ(r.f(kTrooperA, rtf::kRange), 16.0f);
}

// ---- The launch ------------------------------------------------------------------------

struct LaunchCase {
    // g and h give the upward speed sqrt(h * g), and c is divided by the flight time to give part
    // of the horizontal speed.
    float g, h, c;
    bool halve;
    LaunchPush push;
};

TEST(RavaziTrooper, TheLaunchMatchesThePlainModel) {
    // The second push is unmarked, so its (0, -2) sets the angle but scales no speed. The third
    // has length 1 in x and y, so its horizontal speed is changed by halve alone. The fourth has
    // no x or y, which makes the horizontal speed 0 while z doubles the upward one.
    const LaunchCase cases[] = {
        {0.011111112f, 4.0f, 3.0f, false, {1.0f, 0.0f, 1.0f, false}},
        {0.022222225f, 2.0f, 2.5f, false, {0.0f, -2.0f, 1.0f, false}},
        {0.022222225f, 2.0f, 2.5f, true, {0.6f, 0.8f, 0.5f, true}},
        {0.022222225f, 2.0f, 2.5f, false, {0.0f, 0.0f, 2.0f, true}},
    };
    for (const LaunchCase& c : cases) {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        const float angle = knockback_launch(r.ctx.table, kTrooperA, 112, c.push, c.g, c.h, c.c, c.halve);
        // sqrt(h g), its flight time 2 l / g, then c / t + t / 72.
        float l = std::sqrt(c.h * c.g);
        // For the first case l = sqrt(4 / 90) = 0.2108 and t = 2 x 0.2108 x 90 = 37.95 ticks, so m
        // = 3 / 37.95 + 37.95 / 72 = 0.079 + 0.527 = 0.606.
        const float t = 2.0f * l / c.g;
        float m = c.c / t + t * 0.013888891f;
        if (c.halve) m *= 0.5f;
        // A marked push scales the upward speed by z and the horizontal one by the length of (x,
        // y), after any halving. The results are compared exactly, so the order of these float
        // operations matters.
        if (c.push.marked) {
            l *= c.push.z;
            m *= std::sqrt(c.push.x * c.push.x + c.push.y * c.push.y);
        }
        EXPECT_EQ(r.f(kTrooperA, 128), c.g);
        EXPECT_EQ(r.f(kTrooperA, 136), m);
        EXPECT_EQ(r.f(kTrooperA, 140), l);
        // The 9 is written by every launch in this table; the light-hit test reads the same word
        // to tell that a launch took place.
        EXPECT_EQ(r.i(kTrooperA, 148), 9);
        EXPECT_EQ(angle, (c.push.x == 0.0f && c.push.y == 0.0f) ? 0.0f : std::atan2(c.push.y, c.push.x));
    }
    // The death launch's known figures.
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    knockback_launch(r.ctx.table, kTrooperA, 112, {}, 0.011111112f, 4.0f, 3.0f, false);
    // The expected figures are rounded decimals, so these two allow a small error where the cases
    // above ask for equal floats.
    EXPECT_NEAR(r.f(kTrooperA, 140), 0.2108185f, 1e-6f);
    EXPECT_NEAR(r.f(kTrooperA, 136), 3.0f / 37.947332f + 37.947332f / 72.0f, 1e-5f);
}

// ---- Hits --------------------------------------------------------------------------

TEST(RavaziTrooper, AHeavyHitKillsAndTheDeathFlightEndsInABlowUp) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    // The first step is the set-up, which gives the trooper its health of 3. A hit of 5 then has
    // to bring it to 0 or below.
    r.step(kTrooperA);
    r.hit(kTrooperA, 5.0f, true);
    r.step(kTrooperA);
    const MobyRecord& m = r.moby(kTrooperA);
    ASSERT_EQ(m.state, rst::kDying);
    EXPECT_LE(r.f(kTrooperA, rtf::kHealth), 0.0f);
    EXPECT_EQ(rth::pvar_u8(r.ctx.table, kTrooperA, rtf::kFlashLength), 250);
    EXPECT_EQ(r.f(kTrooperA, rtf::kAirStep), 0.027777782f);
    EXPECT_EQ(r.f(kTrooperA, rtf::kAirSpeed), 0.033333335f);
    EXPECT_EQ(m.flags & moby_flag::kCollected, 0);
    EXPECT_EQ(m.anim.target_sequence, 7);
    bool death_event = false;
    // Other events may be queued too, so the whole list is searched for sound 3 coming from this
    // slot.
    for (const MobyEvent& e : r.game().moby_events) death_event = death_event || (e.sound == 3 && e.slot == kTrooperA);
    EXPECT_TRUE(death_event);
    // A second hit while dying takes nothing.
    const float health = r.f(kTrooperA, rtf::kHealth);
    r.hit(kTrooperA, 1.0f, true);
    r.step(kTrooperA);
    EXPECT_EQ(r.f(kTrooperA, rtf::kHealth), health);
    // The cap of 400 ticks keeps a death that does not end from hanging the test; the check after
    // the loop then reports it.
    for (int k = 0; k < 400 && !r.gone(kTrooperA); ++k) r.step(kTrooperA);
    EXPECT_TRUE(r.gone(kTrooperA)) << "no train link: removed once it blew up";
}

TEST(RavaziTrooper, ALightHitKnocksItBack) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.step(kTrooperA);
    // One point out of 3 leaves 2, so the trooper lives and is thrown back instead of dying.
    r.hit(kTrooperA, 1.0f, true);
    r.step(kTrooperA);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kKnocked);
    EXPECT_EQ(r.f(kTrooperA, rtf::kHealth), 2.0f);
    EXPECT_EQ(rth::pvar_u8(r.ctx.table, kTrooperA, rtf::kFlashLength), 120);
    EXPECT_EQ(r.i(kTrooperA, 148), 9) << "a launch";
    for (int k = 0; k < 200 && r.moby(kTrooperA).state == rst::kKnocked; ++k) r.step(kTrooperA);
    EXPECT_NE(r.moby(kTrooperA).state, rst::kKnocked) << "the knock-back ends";
    EXPECT_FALSE(r.gone(kTrooperA));
}

// ---- Turning and shooting ------------------------------------------------------------------

TEST(RavaziTrooper, TheTurnRuleByAngleSequenceAndLock) {
    // One row of the turn rule: the angle to the hero, the sequence playing, the lock left and the
    // turn sequence expected. From sequence 0 with no lock, 30 degrees gives no turn, 60 plays 9
    // and 80 plays 1. A lock of 5 holds back the turn at 60 but not the one at 100.
    struct Case {
        float degrees;
        uint8_t sequence;
        uint8_t lock;
        int played;  // -1 no turn
    };
    const Case cases[] = {{50, 1, 0, -1}, {100, 1, 0, 1}, {60, 0, 0, 9}, {60, 0, 5, -1}, {30, 0, 0, -1},
                          {100, 0, 5, 1}, {80, 0, 0, 1}};
    for (const Case& c : cases) {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        r.step(kTrooperA);
        const float a = c.degrees * 3.14159265f / 180.0f;
        // The trooper faces angle 0, so the hero's bearing is the whole difference to turn. At 10
        // he is inside the sight of 16 and beyond the striking distance of 3.5.
        r.hero_at(100 + 10 * std::cos(a), 100 + 10 * std::sin(a), 8);
        r.moby(kTrooperA).rotation.z = Ps2Float{};
        moby_play_anim(r.ctx, kTrooperA, c.sequence, 0, 0);
        // Stored one higher than the row says, so that the row's figure is what remains after this
        // tick's countdown.
        pvar_write_u8(r.ctx.table, kTrooperA, rtf::kTurnLock, static_cast<uint8_t>(c.lock + 1));
        // Called without step so that the chosen sequence is checked before the animation moves
        // on.
        ravazi_trooper_update(r.ctx, kTrooperA);
        const MobyRecord& m = r.moby(kTrooperA);
        // The state is not pinned further here, since a hero at this distance may well make the
        // trooper aim instead.
        if (c.played < 0) {
            EXPECT_NE(m.state, rst::kTurning) << c.degrees;
        } else {
            EXPECT_EQ(m.state, rst::kTurning) << c.degrees;
            EXPECT_EQ(m.anim.target_sequence, c.played) << c.degrees;
            EXPECT_EQ(m.scene_state, rst::kIdle) << "the state to return to";
            EXPECT_NEAR(r.f(kTrooperA, rtf::kTurnGoal), a, 1e-5f);
        }
    }
}

TEST(RavaziTrooper, AShotFortyDegreesOffLeavesAtThirty) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.step(kTrooperA);
    const float a = 40.0f * 3.14159265f / 180.0f;
    r.hero_at(100 + 10 * std::cos(a), 100 + 10 * std::sin(a), 8);
    r.moby(kTrooperA).rotation.z = Ps2Float{};
    r.moby(kTrooperA).state = rst::kShoot;
    // A long lock holds the body still, so the hero stays 40 degrees off and the shot alone has to
    // limit the angle.
    pvar_write_u8(r.ctx.table, kTrooperA, rtf::kTurnLock, 100);
    moby_play_anim(r.ctx, kTrooperA, 4, 0, 0);
    // A snapshot of the slots in use: made_since compares against it and gives the table's size
    // while nothing new has appeared, which is how the loop and the assert below tell that there
    // is no shot yet.
    std::vector<bool> before = r.live();
    for (int k = 0; k < 12 && r.made_since(before) == r.ctx.table.size(); ++k) r.step(kTrooperA);
    const uint64_t s = r.made_since(before);
    ASSERT_LT(s, r.ctx.table.size()) << "a shot at frame 8";
    EXPECT_EQ(r.moby(s).class_id, kRavaziTrooperShotClass);
    const rth::Vec4 v = rth::pvar_vec(r.ctx.table, s, ravazi_trooper_shot_field::kVelocity);
    const float thirty = 0.52359879f;
    // 6 units a second over 60 ticks is 0.1 a tick, so the shot moves about 0.0866 in x and 0.05
    // in y. The factors stay in this order because the comparison is exact.
    EXPECT_EQ(v[0], std::cos(thirty) * (1.0f / 60.0f) * 6.0f);
    EXPECT_EQ(v[1], std::sin(thirty) * (1.0f / 60.0f) * 6.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(rth::pvar_f32(r.ctx.table, s, ravazi_trooper_shot_field::kYaw), thirty);
    // This is the float just above 0.1f, the rounded result of (1 / 60) x 6, so writing 0.1f here
    // would fail.
    EXPECT_EQ(rth::pvar_f32(r.ctx.table, s, ravazi_trooper_shot_field::kSpeed), 0.100000009f);
    EXPECT_EQ(rth::pvar_u8(r.ctx.table, kTrooperA, rtf::kShots), 1);
}

TEST(RavaziTrooper, AOnePointPathKeepsTheFleeCounterAtZero) {
    RavaziTrooperRig r;
    r.game().path_table.at(kTrooperPath).resize(1);
    r.trooper(kTrooperA);
    pvar_write_u32(r.ctx.table, kTrooperA, rtf::kPathMode, 0);
    // The hero will stand 4 away: inside this retreat distance of 20, so the trooper flees, and
    // outside 3.5, so it does not strike.
    rth::set_pvar_f32(r.ctx.table, kTrooperA, rtf::kRetreat, 20.0f);
    r.step(kTrooperA);
    r.hero_at(104, 100, 8);
    r.moby(kTrooperA).state = rst::kAim;
    // 5 lies past the end of a one-point path. The flee choice has to bring the counter back to 0,
    // or the next lookup of a point would miss the path.
    r.set_i(kTrooperA, rtf::kMainCounter, 5);
    pvar_write_u8(r.ctx.table, kTrooperA, rtf::kTurnLock, 100);
    ravazi_trooper_update(r.ctx, kTrooperA);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kRun) << "a retreat";
    EXPECT_EQ(r.i(kTrooperA, rtf::kMainCounter), 0);
}

TEST(RavaziTrooper, MoreThanFiveAboveTheGroundItFallsAndBlowsUpBelowFive) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.step(kTrooperA);
    // The floor is at 8, so this is 6 above it, over the limit of 5.
    r.place(kTrooperA, 110, 110, 14.0f);
    r.step(kTrooperA);
    ASSERT_EQ(r.moby(kTrooperA).state, rst::kFalling);
    EXPECT_EQ(r.moby(kTrooperA).anim.target_sequence, 11);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTrooperA, rtf::kGravity), 0x3bb26751u);
    EXPECT_EQ(r.f(kTrooperA, rtf::kMotion + 8), -0.0027222226f) << "the tick's falling speed, downward";
    // 5.0 above the ground only is no fall.
    RavaziTrooperRig q;
    q.trooper(kTrooperA);
    q.step(kTrooperA);
    // The limit is 8 + 5 = 13. The added amount is the tick's falling step, so the trooper is 5.0
    // above the floor once that step is taken, which is not yet more than 5.
    q.place(kTrooperA, 110, 110, 13.0f + 0.0027222226f);
    q.step(kTrooperA);
    EXPECT_EQ(q.moby(kTrooperA).state, rst::kIdle);
    // The fall passes the floor (the sphere keeps only x and y) and ends below 5.
    int ticks = 0;
    while (!r.gone(kTrooperA) && ticks < 400) {
        r.step(kTrooperA);
        ++ticks;
    }
    EXPECT_TRUE(r.gone(kTrooperA));
    // The position is read after the removal, which works because the record keeps its last
    // values.
    EXPECT_LT(rth::f(r.moby(kTrooperA).position.z), 5.0f);
}

TEST(RavaziTrooper, TheTriggerCuboidStartsTheApproachRunToItsEnd) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.set_i(kTrooperA, rtf::kApproach, test::kUnitEntryPath);
    r.set_i(kTrooperA, rtf::kTrigger, test::kUnitCuboidA);
    r.step(kTrooperA);
    // At about 42 from the trooper the hero is out of sight as well, so the cuboid is the one
    // thing that can set it off in the next steps.
    r.hero_at(130, 130, 8);
    r.step(kTrooperA);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kIdle) << "the hero outside the cuboid";
    EXPECT_NEAR(rth::f(r.moby(kTrooperA).rotation.z), 0.0f, 1e-6f) << "facing the approach's second point";
    r.hero_at(140, 140, 8);
    r.step(kTrooperA);
    ASSERT_EQ(r.moby(kTrooperA).state, rst::kApproachRun);
    EXPECT_EQ(r.i(kTrooperA, rtf::kApproachCounter), 0);
    r.hero_at(150, 150, 8);
    // Runs until the state changes by itself; 600 ticks is the cap for a run that does not arrive.
    for (int k = 0; k < 600 && r.moby(kTrooperA).state == rst::kApproachRun; ++k) r.step(kTrooperA);
    EXPECT_EQ(r.i(kTrooperA, rtf::kApproach), -1) << "the approach used up";
    EXPECT_NE(r.moby(kTrooperA).state, rst::kApproachRun);
    const float dx = rth::f(r.moby(kTrooperA).position.x) - 110.0f, dy = rth::f(r.moby(kTrooperA).position.y) - 104.0f;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 1.5f) << "arrived near the approach's last point";
}

TEST(RavaziTrooper, FromThreeAndAHalfToTheSightRangeItAimsAndNearerItStrikes) {
    struct Case {
        float distance;
        uint8_t state;
    };
    // The aiming range includes 3.5 and excludes 16.0: 3.4 strikes, and at 16.0 the trooper stays
    // idle.
    for (const Case& c : {Case{3.5f, rst::kAim}, Case{3.4f, rst::kMelee}, Case{15.9f, rst::kAim},
                          Case{16.0f, rst::kIdle}}) {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        r.step(kTrooperA);
        // Facing straight at the hero, who stands along +x, keeps the turn rule out of these
        // distance cases.
        r.moby(kTrooperA).rotation.z = Ps2Float{};
        r.hero_at(100 + c.distance, 100, 8);
        ravazi_trooper_update(r.ctx, kTrooperA);
        EXPECT_EQ(r.moby(kTrooperA).state, c.state) << c.distance;
    }
}

TEST(RavaziTrooper, WithoutGroundBelowItFallsAndOnTheGroundTheRideIsKeptOnlyOnAPlatform) {
    {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        r.step(kTrooperA);
        // With no floor the ground counts as 0, so a height of 5.6 is more than 5 above it and
        // starts the fall.
        r.place(kTrooperA, 60, 60, 5.6f);  // off the floor: no ground at all
        r.step(kTrooperA);
        EXPECT_EQ(r.moby(kTrooperA).state, rst::kFalling) << "5.6 above a ground of 0";
    }
    struct Case {
        uint16_t ride_class;
        bool kept;
    };
    for (const Case& c : {Case{821, true}, Case{1210, true}, Case{0, false}, Case{600, false}}) {
        RavaziTrooperRig r;
        r.trooper(kTrooperA);
        r.step(kTrooperA);
        // The ride is slot 0, a real slot, so dropping it has to show as -1. Classes 821 and 1210
        // keep the link, while 0 and 600 lose it after one tick on the ground.
        r.moby(0).class_id = c.ride_class;
        r.set_i(kTrooperA, rtf::kRide, 0);
        r.step(kTrooperA);
        EXPECT_EQ(r.i(kTrooperA, rtf::kRide), c.kept ? 0 : -1) << c.ride_class;
    }
}

// ---- Death, parking and respawn -------------------------------------------------------------

TEST(RavaziTrooper, ABlowUpParksATrainedTrooperAndStateFifteenBringsItBack) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.set_i(kTrooperA, rtf::kTrainLink, int32_t(kTrain));
    r.step(kTrooperA);
    // The trooper is moved off its start and its health lowered, so that parking has to bring back
    // the position and the respawn the health.
    r.place(kTrooperA, 110, 104, 8);
    rth::set_pvar_f32(r.ctx.table, kTrooperA, rtf::kHealth, 0.5f);
    trooper_blow_up(r.ctx, kTrooperA, 0x200);
    const MobyRecord& m = r.moby(kTrooperA);
    ASSERT_FALSE(r.gone(kTrooperA));
    EXPECT_EQ(m.state, rst::kParked);
    EXPECT_EQ(rth::f(m.position.x), 100.0f);
    EXPECT_EQ(m.flags & (moby_flag::kSimple | moby_flag::kNoAnimAdvance), 0x41);
    EXPECT_TRUE(r.game().destroyed_ids.contains({int32_t(r.game().current_level), m.spawn_id})) << "counted as destroyed";
    r.step(kTrooperA);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kParked) << "parked until another object sets its state";
    // Stands in for the train, which sets this state. The same tick goes on through the set-up, so
    // the trooper ends it in kIdle with full health and its flags restored.
    r.moby(kTrooperA).state = rst::kRespawn;
    r.step(kTrooperA);
    EXPECT_EQ(m.state, rst::kIdle);
    EXPECT_EQ(r.f(kTrooperA, rtf::kHealth), 3.0f);
    EXPECT_EQ(m.flags & (moby_flag::kSimple | moby_flag::kNoAnimAdvance), 0);
    EXPECT_NE(m.flags & moby_flag::kCollected, 0);
}

TEST(RavaziTrooper, ARespawnWithTheMissionDoneRemoves) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.set_i(kTrooperA, rtf::kTrainLink, int32_t(kTrain));
    r.step(kTrooperA);
    r.moby(kTrooperA).state = rst::kRespawn;
    // Index 2 is the trooper's respawn group, and the table's level is set to the current one so
    // that the entry applies to it.
    r.groups.states[2] = 255;
    r.groups.level = r.game().current_level;
    r.step(kTrooperA);
    EXPECT_TRUE(r.gone(kTrooperA));
}

TEST(RavaziTrooper, TheTraceLines) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.step(kTrooperA);
    r.ctx.frame = 77;
    r.place(kTrooperA, 101.25f, 99.5f, 8.0f);
    r.moby(kTrooperA).position.w = Ps2Float::from_host(1.0f);
    // kDying is 13, printed as 0xd.
    r.moby(kTrooperA).state = rst::kDying;
    EXPECT_EQ(trooper_deleted_text(r.ctx, kTrooperA, "blown up without a train link"),
              "respawn trace: tick 77: trooper 574 moby 1 (spawn id 21, mission 2, train link -1) deleted (blown up "
              "without a train link) at [101.25, 99.5, 8.0, 1.0] in state 0xd");
    // The console's floats have no infinity or NaN, so these values become the largest finite
    // number with their sign kept. The blow-up line prints the trooper's place to one decimal, and
    // 101.25 comes out as 101.2.
    r.ctx.hero.position = rth::point(std::numeric_limits<float>::infinity(), 0.1f, -std::nanf(""), 1);
    EXPECT_EQ(trooper_blew_up_text(r.ctx, kTrooperA, 0x200),
              "respawn trace: tick 77: trooper 574 moby 1 (spawn id 21, mission 2, train link -1) blew up at (101.2, "
              "99.5, 8.0) in state 0xd, death bits 0x200; Brannik at [3.4028235e+38, 0.1, -3.4028235e+38]");
}

TEST(RavaziTrooper, GroupMembersAndLiveMobys) {
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    r.trooper(kTrooperB);
    r.group(4, {kTrooperA, kTrooperB});
    // Both members are still in kInit, which does not count as active.
    EXPECT_FALSE(group_has_active_member(r.ctx, 4));
    r.moby(kTrooperB).state = rst::kApproachRun;
    EXPECT_TRUE(group_has_active_member(r.ctx, 4));
    EXPECT_FALSE(group_has_active_member(r.ctx, 255));
    r.moby(kTrooperB).class_id = 573;
    EXPECT_FALSE(group_has_active_member(r.ctx, 4)) << "class 573 counts in state 5 only";
    r.moby(kTrooperB).state = 5;
    EXPECT_TRUE(group_has_active_member(r.ctx, 4));
    // The flag passed in decides first: with false the trooper is not live whatever its state.
    EXPECT_FALSE(moby_is_live(r.ctx.table, false, kTrooperA));
    EXPECT_TRUE(moby_is_live(r.ctx.table, true, kTrooperA));
    r.moby(kTrooperA).state = moby_state::kRemoved;
    EXPECT_FALSE(moby_is_live(r.ctx.table, true, kTrooperA));
    r.moby(kTrooperA).state = moby_state::kFree;
    EXPECT_TRUE(moby_is_live(r.ctx.table, true, kTrooperA)) << "state 255 counts as live";
}

TEST(RavaziTrooper, TheRegistryRowRunsTheTrooper) {
    const UnitRoutine routine = test::only_row_routine("U130 574");
    ASSERT_NE(routine, nullptr);
    RavaziTrooperRig r;
    r.trooper(kTrooperA);
    // A single call takes the trooper from kInit to kIdle, which shows that the row named here
    // leads to the trooper's update.
    routine(r.ctx, kTrooperA);
    EXPECT_EQ(r.moby(kTrooperA).state, rst::kIdle);
}

// ---- A headless run --------------------------------------------------------------------------

// Two troopers on their path while the hero walks up to them, stands 10
// from their start, then 2, and walks back (every 450 ticks); B
// is linked to a train (a class-822 moby) that sends it back 120 ticks
// after it parks; both are hit every 90 ticks from tick 300 on.
float trooper_hero_x(uint64_t t) {
    const float k = static_cast<float>(t);
    if (t < 60) return 128 - 18 * k / 60;
    if (t < 200) return 110;
    if (t < 260) return 110 - 8 * (k - 200) / 60;
    if (t < 330) return 102;
    return 102 + 26 * (k - 330) / 120;
}

struct TrooperPatrol : RavaziTrooperRig {
    ParticleSystem particles;
    // The tick at which B parked, with 0 meaning not parked. Tick 0 can serve for that because the
    // first hits come at tick 300.
    uint64_t parked_at = 0;
    // Indexed by slot, so entry 0 stays empty.
    std::array<std::set<uint8_t>, 3> seen;
    bool struck = false;
    TrooperPatrol() {
        run.install(ctx, &particles);
        trooper(kTrooperA);
        trooper(kTrooperB);
        set_i(kTrooperB, rtf::kTrainLink, int32_t(kTrain));
        rth::set_pvar_f32(ctx.table, kTrooperA, rtf::kRetreat, 2.0f);
        pvar_write_u32(ctx.table, kTrooperB, rtf::kPathMode, 1);
        moby(kTrain).class_id = 822;
        moby(kTrain).state = 1;
        moby(kTrain).scene_state = 4;
        place(kTrain, 90, 90, 8);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_at(trooper_hero_x(t % 450), 100.5f, 8);
        if (t >= 300 && t % 90 == 0) {
            // States from kDying up take in parked and removed troopers, which must not be hit. A
            // health of 3 lasts A for three of these hits and B for two.
            if (moby(kTrooperA).state < rst::kDying) hit(kTrooperA, 1.0f, true, 0.6f, 1.0f);
            if (moby(kTrooperB).state < rst::kDying) hit(kTrooperB, 1.5f, true, -0.6f, 1.0f);
        }
        // This comes before the updates, so a trooper sent back here respawns in the same tick and
        // state 15 does not reach the seen set.
        if (moby(kTrooperB).state == rst::kParked) {
            if (parked_at == 0) parked_at = t;
            if (t >= parked_at + 120) {
                moby(kTrooperB).state = rst::kRespawn;
                parked_at = 0;
            }
        }
        for (uint64_t r : {kTrooperA, kTrooperB}) {
            if (gone(r)) continue;
            step(r);
            // Recorded after the step, so the tick that removes a trooper still adds its removed
            // state; the check above skips it from then on.
            seen[r].insert(moby(r).state);
        }
        for (const DamageRecord& d : game().damage_table.records)
            struck = struck || (d.source_kind == 1 && d.target == 0 && (d.source == kTrooperA || d.source == kTrooperB));
        // Shots move after the troopers, so one fired this tick gets its first update in the same
        // tick.
        for (uint64_t s2 = ctx.table.first_dynamic; s2 < ctx.table.size(); ++s2)
            if (!gone(s2) && moby(s2).class_id == kRavaziTrooperShotClass) ravazi_trooper_shot_update(ctx, s2);
    }
};

// The name and the 900 ticks must agree with the run below. A change in behaviour that alters the
// digested fields makes these values differ.
const test::GoldenDigests kTrooperGoldens[] = {
    {"TrooperPatrol", 900, 0x45e80dcc5e35db9d,
     {0xa3130e93a9df9c16, 0x34aba4fc1c88692b, 0xfb0d7b9f3b743e0f, 0xb7b26ea2ba3422f3, 0xb2cf46cf9f7aa302,
      0xb791ec9e7c25f2e3, 0x6fa571456f4acf09, 0x8955d6576707b7ee, 0x4e9b5624c18aaf3c, 0xd5a44e0dd5cd73b3,
      0x2f582370f593b6bc, 0x69bd35062e5fe51d, 0xcd5859f75cafdf04, 0x38055dca1f4e62a1, 0xccd76dac617cd009,
      0x5859fad65ad23424}},
};

TEST(RavaziTrooperHeadless, APatrolGoesFromAimToRespawn) {
    TrooperPatrol p;
    for (uint64_t t = 0; t < 900; ++t) p.tick(t);
    // std::includes needs sorted ranges, which a std::set gives. It asks that these states were
    // seen and lets others occur too.
    const std::set<uint8_t> a{1, 4, 5, 6, 7, 10, 12, 13, 253};
    const std::set<uint8_t> b{1, 4, 5, 7, 10, 12, 13, 14};  // 15 turns into 1 within its tick
    EXPECT_TRUE(std::includes(p.seen[kTrooperA].begin(), p.seen[kTrooperA].end(), a.begin(), a.end()));
    EXPECT_TRUE(std::includes(p.seen[kTrooperB].begin(), p.seen[kTrooperB].end(), b.begin(), b.end()));
    EXPECT_TRUE(p.struck) << "a strike on the hero";
    EXPECT_TRUE(p.gone(kTrooperA)) << "A, without a train, removed";
    EXPECT_FALSE(p.gone(kTrooperB)) << "B parked and sent back";
}

TEST(RavaziTrooperHeadless, APatrolRunsRepeatablyAndAsPinned) {
    // Built on the heap because the context points into the rig, so the object must keep its
    // address while the runner passes it around.
    auto build = [] { return std::make_unique<TrooperPatrol>(); };
    auto tick = [](std::unique_ptr<TrooperPatrol>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<TrooperPatrol>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence);
        }
        // The seed shows a difference in the number of random draws even when no position has
        // changed yet.
        d.add(v->ctx.seed, v->game().moby_events.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kTrooperGoldens, "TrooperPatrol", digests));
    // A world that stands still would also repeat itself exactly, so the run has to yield more
    // than 300 different digests.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
