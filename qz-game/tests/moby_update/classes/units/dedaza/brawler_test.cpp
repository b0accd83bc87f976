// The dedaza brawler: its first tick and the short block, the hits (the
// class-176 cost and half slide, the hit lock), the looping sound with and
// without a provider, the strafing quadrant and its 100-degree hold, the
// pack's goal against a plain model, the patrol's skips and wrap, the guard
// post taken only without a cooldown and left with one, the area that
// refuses steps, the breath's draws, the registry row and a headless run of
// three brawlers on the hero.
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"

#include <bit>
#include <optional>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/brawler_field.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace brp = brawler_pvar;
namespace brs = brawler_state;
namespace brh = creature_host;

using test::BrawlerRig;
// Row 0 of the table is the hero's own moby, which the pack tests read as the target, so the
// brawlers start at row 1. Calls that name no row, such as step(), state() and x(), are checked
// here as acting on row 1.
constexpr uint64_t kBrawler1 = 1, kBrawler2 = 2, kBrawler3 = 3;
constexpr int32_t kBrawlerTestPatrol = test::kBrawlerPatrolPath;
constexpr float kBrawlerTestPi = std::numbers::pi_v<float>;

// The two runs differ in patrol path and spot: path -1 at (110, 110) must settle in idle, a real
// path in patrol. The other checks are what the first tick writes whichever way it goes, and later
// tests rely on them: health 1.0, marker 1, cooldown 60 and home height 8.
TEST(DedazaBrawler, TheFirstTickWritesItsRecordAndPicksIdleOrPatrol) {
    for (int32_t patrol : {-1, kBrawlerTestPatrol}) {
        BrawlerRig r;
        r.brawler(kBrawler1, patrol == -1 ? 110 : 100, patrol == -1 ? 110 : 140, patrol);
        r.step();
        EXPECT_EQ(r.state(), patrol == -1 ? brs::kIdle : brs::kPatrol) << patrol;
        EXPECT_EQ(r.f(kBrawler1, brp::kHealth), 1.0f);
        EXPECT_EQ(brh::pvar_u8(r.ctx.table, kBrawler1, brp::kAlive), 1);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown), 60) << "counted before the set-up";
        EXPECT_EQ(r.f(kBrawler1, brp::kHome + 8), 8.0f);
        EXPECT_EQ(r.moby(kBrawler1).activation_distance, 32);
        if (patrol != -1) {
            // The patrol walk starts sequence 1 blended over 10.
            BrawlerRig fresh;
            // This second rig is not stepped. It plays and advances the sequence by hand from the
            // same spawn state, so the whole animation record can be compared, blend included, and
            // not just the sequence number.
            fresh.brawler(kBrawler1, 100, 140, patrol);
            ASSERT_TRUE(moby_play_anim(fresh.ctx, kBrawler1, 1, 0, 10));
            moby_anim_advance(fresh.ctx, kBrawler1);
            EXPECT_EQ(r.moby(kBrawler1).anim, fresh.moby(kBrawler1).anim);
        }
    }
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    // One byte short, 687 instead of 688. The update must give up before it writes anything: the
    // state stays at kStart, and the activation distance stays 0 where a full block would get 32.
    r.moby(kBrawler1).pvars.resize(brp::kSize - 1);
    r.step();
    EXPECT_EQ(r.state(), brs::kStart) << "a block short of 688 bytes does nothing";
    EXPECT_EQ(r.moby(kBrawler1).activation_distance, 0);
}

TEST(DedazaBrawler, AMarkerOtherThanOneRemovesItSilently) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    // This has to follow a first step, because the first tick writes the marker as 1 and would
    // overwrite the 2.
    pvar_write_u8(r.ctx.table, kBrawler1, brp::kAlive, 2);
    // Remembering the event count lets the loop below look at just the events of the removing
    // tick, and not at what the first tick raised.
    const size_t events = r.game().moby_events.size();
    r.step();
    EXPECT_TRUE(r.gone(kBrawler1));
    for (size_t k = events; k < r.game().moby_events.size(); ++k)
        EXPECT_NE(r.game().moby_events[k].sound, 1) << "no death sound";
}

// A hit of the classes that cost exactly 1.0, that halve the slide, both or
// neither; the flinch's slide starts at 10 / 15 at a frame factor of 1.
TEST(DedazaBrawler, HitsOfClass176CostOneAndSlideHalfAsFar) {
    // The five sources cover each pairing of the two rules: 176 has both, 177 costs 1.0 with a
    // full slide, 305 halves the slide at the plain cost, 200 has neither. Source 0 stands for a
    // hit with no source moby, which also changes where the brawler looks.
    struct Case {
        uint16_t source;
        bool costs_one;
        bool half_slide;
    };
    // Keeps the loss of the last plain case. It starts at -1 so that it holds no believable damage
    // before a plain case has run.
    float plain_damage = -1.0f;
    for (const Case& c : {Case{200, false, false}, Case{176, true, true}, Case{177, true, false},
                          Case{305, false, true}, Case{0, false, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        // Gives the defence weight of 1 that makes a hit end in a flinch. With a weight of 2 the
        // same kind of hit costs health and aggravates, but leaves the state alone.
        r.weighty(kBrawler1);
        // The first tick sets health to 1.0, so a hit that costs 1.0 would remove the brawler and
        // leave no flinch to look at. Three leaves room, and it must be written after that tick.
        r.setf(kBrawler1, brp::kHealth, 3.0f);
        r.hit_from(kBrawler1, c.source);
        r.step();
        ASSERT_EQ(r.state(), brs::kFlinch) << c.source;
        const float lost = 3.0f - r.f(kBrawler1, brp::kHealth);
        if (c.costs_one) {
            EXPECT_EQ(lost, 1.0f) << c.source;
        } else {
            plain_damage = lost;
            EXPECT_GT(lost, 0.0f) << c.source;
            EXPECT_NE(lost, 1.0f) << c.source << ": the reaction's own damage";
        }
        const float full = 10.0f / 15.0f;
        // At full speed the value left after one tick is 0.6667 - 0.0444 = 0.6222, at half speed
        // 0.3333 - 0.0444 = 0.2889. The halving applies to the starting speed and not to the decay
        // of each tick.
        const float slide_at_start = c.half_slide ? full * 0.5f : full;
        // The slide ran once this tick: v - 10 / 225.
        EXPECT_EQ(r.f(kBrawler1, brp::kSlide), slide_at_start - 10.0f / 225.0f) << c.source;
        // The hit sets 240 and the same tick already counts one off, so the reaction comes before
        // the aggravation's countdown.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAggravation), 240 - 1) << c.source;
        // The heading turns away from the source (the hero at (140, 100)
        // without a source moby, else the hitter at (100, 110)): the
        // brawler at (110, 110) looks toward it.
        const float heading = brh::f(r.moby(kBrawler1).rotation.z);
        // With no source moby the direction is (140 - 110, 100 - 110) = (30, -10), about -0.32
        // radians. With the hitter due west at (100, 110) it is pi.
        EXPECT_NEAR(heading, c.source == 0 ? std::atan2(-10.0f, 30.0f) : kBrawlerTestPi, 1e-5f) << c.source;
    }
    EXPECT_NE(plain_damage, 1.0f) << "the plain hit must differ for the table to mean anything";
}

TEST(DedazaBrawler, TheHitLockKeepsASecondHitFromReacting) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    r.weighty(kBrawler1);
    r.setf(kBrawler1, brp::kHealth, 3.0f);
    r.hit_from(kBrawler1, 176);
    r.step();
    ASSERT_EQ(r.f(kBrawler1, brp::kHealth), 2.0f);
    const uint8_t lock = brh::pvar_u8(r.ctx.table, kBrawler1, brp::kHitLock);
    // The lock still holds its full 20 at the end of the tick that set it, unlike the aggravation,
    // which has lost one by then. The five ticks that follow take it to 15.
    EXPECT_EQ(lock, 20);
    for (int k = 0; k < 5; ++k) {
        r.hit_from(kBrawler1, 176);
        r.step();
    }
    EXPECT_EQ(r.f(kBrawler1, brp::kHealth), 2.0f) << "no reaction while the lock runs";
    EXPECT_EQ(brh::pvar_u8(r.ctx.table, kBrawler1, brp::kHitLock), 15);
    // The slot is back at 255 although the five hits had no effect, so the lock drops a hit and
    // does not put it off until the lock ends.
    EXPECT_EQ(r.moby(kBrawler1).damage_slot, 255);
}

// Once the lock has run out a second hit reacts while the first flinch still
// plays: it costs again, the slide starts afresh at its full speed, the lock
// and the flinch's sequence start over and the brawler faces its new hitter,
// so it still flinches when the first flinch would have ended.
TEST(DedazaBrawler, ASecondHitWhileFlinchingStartsTheFlinchOver) {
    // Brings a rig to the tick on which the lock of 20 has just run out while the flinch still
    // plays. Both rigs go through it, so a duration measured on one holds for the other.
    const auto first_flinch = [](BrawlerRig& r) {
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.weighty(kBrawler1);
        r.setf(kBrawler1, brp::kHealth, 3.0f);
        r.hit_from(kBrawler1, 176);
        r.step();
        for (int k = 0; k < 20; ++k) r.step();
    };
    // The first flinch alone: how long it lasts from here.
    BrawlerRig alone;
    first_flinch(alone);
    ASSERT_EQ(alone.state(), brs::kFlinch) << "still flinching when the lock has run out";
    ASSERT_EQ(brh::pvar_u8(alone.ctx.table, kBrawler1, brp::kHitLock), 0);
    // Counts the ticks the untouched flinch still needs. The bound of 200 keeps a flinch that does
    // not end from hanging the test, and the assertion after the loop reports it.
    int left = 0;
    while (alone.state() == brs::kFlinch && left < 200) {
        alone.step();
        ++left;
    }
    ASSERT_LT(left, 200) << "the flinch ends";

    BrawlerRig r;
    first_flinch(r);
    const float slide_before = r.f(kBrawler1, brp::kSlide);
    // The second hit, from a class-177 hitter west of it: one more, the
    // full slide. Turned away since the first, it faces its hitter again.
    r.moby(kBrawler1).rotation.z = brh::w(0.5f);
    // Class 177 is chosen because it costs exactly 1.0 but does not halve the slide: health goes
    // 3, 2, 1, and the restarted slide (0.6222 after its first tick) can be told from the
    // half-speed slide of the first hit.
    r.hit_from(kBrawler1, 177);
    r.step();
    ASSERT_EQ(r.state(), brs::kFlinch);
    EXPECT_EQ(r.f(kBrawler1, brp::kHealth), 1.0f) << "the second hit costs";
    EXPECT_EQ(r.f(kBrawler1, brp::kSlide), 10.0f / 15.0f - 10.0f / 225.0f) << "the slide starts afresh";
    EXPECT_LT(slide_before, r.f(kBrawler1, brp::kSlide));
    EXPECT_EQ(brh::pvar_u8(r.ctx.table, kBrawler1, brp::kHitLock), 20);
    // The absolute value is compared because a hitter due west may come out as pi or as -pi, which
    // are the same heading.
    EXPECT_NEAR(std::fabs(brh::f(r.moby(kBrawler1).rotation.z)), kBrawlerTestPi, 1e-5f) << "faces its hitter";
    EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 8);
    // Runs another 'left' ticks. With the tick of the second hit that makes left + 1 since the
    // shared starting point, one more than the first flinch had to live, so a flinch that merely
    // went on would be over by now.
    for (int k = 1; k < left + 1; ++k) r.step();
    EXPECT_EQ(r.state(), brs::kFlinch) << "the flinch started over outlasts the first";
}

// Its target is the hero wherever he stands, its territory (which ends at
// x = 124) or not: aggravated, it chases him out of the territory within
// twice its sight of 8; beyond that it does not.
TEST(DedazaBrawler, AggravatedItChasesTheHeroOutOfItsTerritory) {
    // From x = 123.5 the three heroes are 6.5, 14.5 and 17.5 away, all of them past the edge at
    // 124. Twice the sight of 8 is 16, so the first two are chased and the third is not.
    for (const auto& [hero_x, chases] : {std::pair{130.0f, true}, std::pair{138.0f, true}, std::pair{141.0f, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 123.5f, 110);
        r.hero_at(hero_x, 110);
        r.step();
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 0);
        // Both fields are set after the first tick, which writes 60 to the cooldown. The
        // aggravation loses one per tick, so 200 outlasts the 90 ticks the loop may take.
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAggravation, 200);
        bool chased = false;
        // Stops at the first chasing tick, because the state may move on to something else before
        // the 90 ticks are over.
        for (int k = 0; k < 90 && !chased; ++k) {
            r.step();
            chased = r.state() == brs::kChase;
        }
        EXPECT_EQ(chased, chases) << hero_x;
    }
}

TEST(DedazaBrawler, AFatalHitBurstsAndRemovesIt) {
    BrawlerRig r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    // Read before the hit: the handle is needed afterwards to recognise the release, and by then
    // the brawler is gone.
    const int32_t voice = brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice);
    ASSERT_GE(voice, 0);
    // Health is left at the 1.0 of the first tick, so the flat cost of 1.0 for class 176 uses it
    // up exactly. Reaching zero is enough to remove the brawler.
    r.hit_from(kBrawler1, 176);
    r.step();
    EXPECT_TRUE(r.gone(kBrawler1));
    ASSERT_FALSE(sound.releases.empty());
    // The release must name both the voice and the row that owns it. Without it the looping sound
    // would play on after its brawler has been removed.
    EXPECT_EQ(sound.releases.back(), (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kBrawler1)}));
    EXPECT_EQ(r.game().moby_events.back().sound, 1) << "the death sound";
}

TEST(DedazaBrawler, TheSoundRestartsOnlyWhileTheSequenceIsAtMostSeven) {
    BrawlerRig r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    const int32_t voice = brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice);
    ASSERT_GE(voice, 0);
    // Counts the start requests of the looping sound among the events raised so far. The list is
    // not cleared between steps here, so the count can only grow, and a restart shows as one more.
    const auto starts = [&] {
        size_t n = 0;
        for (const MobyEvent& e : r.game().moby_events) n += e.sound == 0 && e.kind == 4 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(starts(), 1u);
    r.step();
    EXPECT_EQ(starts(), 1u) << "still playing";
    // Emptying the provider's entry makes the voice look finished while the brawler still holds
    // its handle. The next tick has to notice that and ask for the sound again.
    sound.voices[size_t(voice)] = {};
    r.step();
    EXPECT_EQ(starts(), 2u) << "gone: started again";
    ASSERT_FALSE(sound.second_values.empty());
    // The smoothed level is 1024 - 34.13 = 989.87, and the provider is handed a whole number with
    // the fraction cut off, not rounded to 990.
    EXPECT_EQ(sound.second_values.back().second, 989u) << "the level, 1024 moved by 34.13 toward 614.4";
    // Sequence 8 (the flinch's) stops it and nothing restarts it.
    const int32_t again = brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice);
    r.moby(kBrawler1).state = brs::kFlinch;
    moby_play_anim(r.ctx, kBrawler1, 8, 0, 1);
    // The voice is emptied here as well, which restarted the sound a moment ago. This time the
    // sequence is 8, so the start count stays at 2, the handle goes to -1 and exactly one release
    // is made.
    sound.voices[size_t(again)] = {};
    const size_t released = sound.releases.size();
    r.step();
    EXPECT_EQ(starts(), 2u);
    EXPECT_EQ(brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice), -1);
    EXPECT_EQ(sound.releases.size(), released + 1);
}

// The smoothing does not build up from tick to tick: after three ticks the level is one step below
// 1024, not three. So the values can be checked after a sequence change without knowing how long
// the brawler ran before it.
TEST(DedazaBrawler, WithoutAProviderTheVoiceStaysNoneAndTheSmoothingRuns) {
    BrawlerRig r;
    r.ctx.sound = nullptr;
    r.brawler(kBrawler1, 110, 110);
    for (int k = 0; k < 3; ++k) r.step();
    EXPECT_EQ(brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice), -1);
    // Each tick starts again at 1024 and moves one step toward 614.4.
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundLevel), 1024.0f - 34.133335f);
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundPitch), 0.0f);
    moby_play_anim(r.ctx, kBrawler1, 2, 0, 1);
    r.step();
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundLevel), 1024.0f) << "sequence 2 aims at 1024";
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundPitch), -0.13333334f) << "and a pitch of -2, one step";
    moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
    r.step();
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundLevel), 1024.0f) << "sequence 1 aims at 1024";
    // The tick before left the pitch at -0.1333. One step up from there would give 0, so the
    // 0.1333 found here shows that the pitch, like the level, starts afresh on each tick, from 0.
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundPitch), 0.13333334f) << "and a pitch of 3";
    moby_play_anim(r.ctx, kBrawler1, 6, 0, 1);
    r.step();
    EXPECT_EQ(r.f(kBrawler1, brp::kSoundLevel), 1024.0f - 34.133335f) << "sequence 6 aims at 819.2";
}

// The chase's quadrant: kept while the goal stays within 100 degrees of it,
// else the one g = f + 45 degrees falls in; the sequence follows it.
TEST(DedazaBrawler, TheStrafeQuadrantHoldsWithin100Degrees) {
    // Quadrants are quarter turns from the heading: 0 ahead, 1 at 90 degrees, 2 behind, 3 at -90.
    // 'after' is the quadrant expected once the walk has run, 'sequence' the animation then
    // playing.
    struct Case {
        uint8_t quadrant;
        float degrees;  // the goal's direction from the heading (0)
        uint8_t after;
        uint8_t sequence;
    };
    // Example: quadrant 1 with the goal at -20 degrees is 110 degrees off, so it is given up; -20
    // + 45 = 25 falls in quadrant 0. Quadrant 0 at 99 degrees is kept, though 99 + 45 = 144 alone
    // would pick 1. A new quadrant starts its own sequence (0, 1, 2, 3 play 1, 4, 2, 3), while a
    // kept one leaves the running sequence 1 alone, as in the row for quadrant 2 at 170 degrees.
    const Case cases[] = {
        {0, 90.0f, 0, 1},   {0, 99.0f, 0, 1},    {0, 101.0f, 1, 4},  {0, -101.0f, 3, 3}, {1, -20.0f, 0, 1},
        {2, 170.0f, 2, 1},  {3, -179.0f, 3, 1},  {1, -95.0f, 3, 3},  {2, 10.0f, 0, 1},   {3, 0.0f, 3, 1},
        {0, 160.0f, 2, 2}, {2, 50.0f, 1, 4}, {2, -170.0f, 2, 1},
    };
    for (const Case& c : cases) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.moby(kBrawler1).rotation.z = brh::w(0.0f);
        moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
        pvar_write_u8(r.ctx.table, kBrawler1, brp::kQuadrant, c.quadrant);
        // A hold still running would keep the sequence from changing, and the expected sequence
        // could not show.
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kWalkHold, 0);
        const float a = c.degrees * kBrawlerTestPi / 180.0f;
        BrawlerGoal goal;
        // Five units away is well outside the 0.1 at which the walk stops and stands, so each case
        // takes a real step.
        goal.point = {110 + 5 * std::cos(a), 110 + 5 * std::sin(a), 8, 0};
        brawler_strafe_walk(r.ctx, kBrawler1, goal);
        EXPECT_EQ(brh::pvar_u8(r.ctx.table, kBrawler1, brp::kQuadrant), c.after) << c.quadrant << " " << c.degrees;
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, c.sequence) << c.quadrant << " " << c.degrees;
        // The walk goes 0.05 along the quadrant's direction.
        const float walk = static_cast<float>(c.after) * kBrawlerTestPi / 2.0f;
        EXPECT_NEAR(r.x() - 110.0f, 0.05f * std::cos(walk), 1e-4f) << c.quadrant << " " << c.degrees;
        EXPECT_NEAR(r.y() - 110.0f, 0.05f * std::sin(walk), 1e-4f) << c.quadrant << " " << c.degrees;
    }
}

TEST(DedazaBrawler, TheStrafeStandsCloseToItsGoalAndAtTheAreaEdge) {
    {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        moby_play_anim(r.ctx, kBrawler1, 4, 0, 1);
        BrawlerGoal goal;
        // The goal is 0.05 away, inside the 0.1 at which the brawler stands. Sequence 4 was
        // started before so that the change to 0 can be seen.
        goal.point = {110.05f, 110, 8, 0};
        brawler_strafe_walk(r.ctx, kBrawler1, goal);
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 0) << "closer than 0.1: stand";
        EXPECT_EQ(r.x(), 110.0f);
        // The hold keeps the next change back 15 frames.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kWalkHold), 15);
        // A goal 10 away would normally start a walk. The walk is called directly, with no tick in
        // between to count the hold of 15 down, so the standing sequence has to stay.
        goal.point = {100, 110, 8, 0};
        brawler_strafe_walk(r.ctx, kBrawler1, goal);
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 0) << "held";
    }
    BrawlerRig r;
    // One step of 0.05 would end at 124.03, past the edge. The step is dropped as a whole: x keeps
    // its exact old value and is not clipped to 124.
    r.brawler(kBrawler1, 123.98f, 110);  // the territory ends at x = 124
    r.step();
    r.moby(kBrawler1).rotation.z = brh::w(0.0f);
    moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
    pvar_write_u16(r.ctx.table, kBrawler1, brp::kWalkHold, 0);
    const float before = r.x();
    BrawlerGoal goal;
    goal.point = {130, 110, 8, 0};
    brawler_strafe_walk(r.ctx, kBrawler1, goal);
    EXPECT_EQ(r.x(), before) << "the step would leave the area";
    EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 0);
    // A refused step returns 0.0 and moves nothing. The accepted one below returns 8.0 and puts
    // the brawler exactly on the point it was given, so callers can tell the two apart by the
    // result.
    EXPECT_EQ(brawler_step(r.ctx, kBrawler1, {124.5f, 110, 8, 0}, 0.57f), 0.0f);
    EXPECT_EQ(r.x(), before);
    EXPECT_FALSE(brawler_in_area(r.ctx, kBrawler1, {124.5f, 110, 8, 0}));
    // An area number past the end of the table means no limit, not an empty area, so the same
    // point that was refused just above is now inside.
    r.set_i(kBrawler1, brp::kArea, 7);  // past the table: unbounded
    EXPECT_TRUE(brawler_in_area(r.ctx, kBrawler1, {124.5f, 110, 8, 0}));
    EXPECT_EQ(brawler_step(r.ctx, kBrawler1, {124.0f, 110, 8, 0}, 0.57f), 8.0f);
    EXPECT_EQ(r.x(), 124.0f);
}

// ---- The pack's goal against a plain model -------------------------------------------------

struct BrawlerPackModel {
    std::array<float, 4> point{};
    float angle = 0;
};
// Two zero differences give plain +0. std::atan2 looks at the signs of its zeros and could answer
// pi or -0, which would fail a comparison of bits.
float brawler_model_atan(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx); }

// Plain arithmetic for one brawler's goal. The nearest to the target goes straight for it; another
// one adds a push away from its neighbours to a pull onto a ring around the target and divides by
// the total weight. With nobody close and the target 8 away at the same height, the ring gives 50
// / 10 = 5 units toward it. 'me' is the brawler's index in the pack.
BrawlerPackModel brawler_pack_model(const std::vector<std::array<float, 4>>& pack, size_t me, const std::array<float, 4>& target) {
    const auto& b = pack[me];
    // Distance on the ground: height is left out of the neighbour test, the nearest test and the
    // final 1.0 test.
    const auto flat = [](const std::array<float, 4>& p, const std::array<float, 4>& q) {
        return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]));
    };
    float weight = 0;
    std::array<float, 4> push{};
    bool nearest = true;
    for (size_t o = 0; o < pack.size(); ++o) {
        if (o == me) continue;
        // Each neighbour closer than 3.0 weighs 6. One neighbour 2 units away on the x axis pushes
        // by 6 * 2 = 12, which over a weight of 6 + 10 makes 0.75 units. A neighbour on the very
        // same point adds weight but no push.
        if (flat(b, pack[o]) < 3.0f) {
            weight += 6.0f;
            for (int c = 0; c < 4; ++c) push[c] += 6.0f * (b[c] - pack[o][c]);
        }
        // The comparison is strict, so brawlers at equal distance both count as nearest and both
        // run at the target.
        if (flat(pack[o], target) < flat(b, target)) nearest = false;
    }
    BrawlerPackModel out;
    if (nearest) {
        out.point = target;
    } else {
        const float ax = b[0] - target[0], ay = b[1] - target[1], az = b[2] - target[2], aw = b[3] - target[3];
        const float d = std::sqrt(ax * ax + ay * ay);
        // The distance that chooses the direction is flat, but the vector is scaled by its full
        // length, so a height difference shortens the flat part of the pull. Between 4.5 and 5.5 k
        // stays 0 and the ring does not pull at all.
        const float l = std::sqrt(ax * ax + ay * ay + az * az);
        float k = 0;
        if (d < 4.5f) k = 50;
        if (d > 5.5f) k = -50;
        // The zero test avoids a division by zero when the brawler stands exactly on the target.
        // The w lane is not scaled by k / l in either branch, yet it goes into the sum below, so
        // the model has to carry it to match in all four lanes.
        const std::array<float, 4> ring =
            l == 0.0f ? std::array<float, 4>{0, 0, 0, aw} : std::array<float, 4>{ax * k / l, ay * k / l, az * k / l, aw};
        for (int c = 0; c < 4; ++c) out.point[c] = b[c] + (push[c] + ring[c]) / (weight + 10.0f);
    }
    // A goal less than 1.0 away is not worth a walk: the brawler keeps its place and turns to the
    // target. At exactly 1.0 it still walks, because the comparison includes equality.
    if (flat(b, out.point) >= 1.0f) {
        out.angle = brawler_model_atan(out.point[1] - b[1], out.point[0] - b[0]);
    } else {
        out.point = b;
        out.angle = brawler_model_atan(target[1] - b[1], target[0] - b[0]);
    }
    return out;
}

TEST(DedazaBrawler, ThePackGoalMatchesAPlainModelBitForBit) {
    // The fixed seed makes the 300 rounds the same on each run, so the round and brawler printed
    // by a failure can be reproduced.
    std::mt19937 gen(0xb7a3u);
    std::uniform_real_distribution<float> around(-7.0f, 7.0f);
    std::uniform_int_distribution<int> size(1, 3);
    int spread = 0;
    for (int round = 0; round < 300; ++round) {
        BrawlerRig r;
        const float hx = 110, hy = 110;
        r.hero_at(hx, hy);
        const int n = size(gen);
        std::vector<std::array<float, 4>> pack;
        for (int k = 0; k < n; ++k) {
            const uint64_t row = kBrawler1 + uint64_t(k);
            // Now and then two brawlers on one point, or one on the hero.
            float x = hx + around(gen), y = hy + around(gen);
            if (round % 17 == 0 && k == 1) x = pack[0][0], y = pack[0][1];
            if (round % 23 == 0 && k == 0) x = hx, y = hy;
            r.brawler(row, x, y);
            // Gives each brawler its own w (0, 0.25, 0.5). With equal values the differences in
            // that lane would be zero, and a mistake in it would not show.
            r.moby(row).position.w = brh::w(0.25f * float(k));
            r.moby(row).position.z = brh::w(8.0f + 0.5f * around(gen));
            // The goal is asked for without a tick first, so the 32 that the first tick would have
            // written is put in by hand.
            r.moby(row).activation_distance = 32;
            // The model gets the position read back from the table and not x and y, so both sides
            // start from the same bits.
            pack.push_back(brh::vec(r.moby(row).position));
        }
        const std::array<float, 4> target = brh::vec(r.moby(0).position);
        for (int k = 0; k < n; ++k) {
            BrawlerGoal goal;
            const float angle = brawler_pack_goal(goal, r.ctx, kBrawler1 + uint64_t(k), 8.0f);
            const BrawlerPackModel want = brawler_pack_model(pack, size_t(k), target);
            // The bits are compared because EXPECT_EQ on floats takes +0 and -0 as equal. The
            // model therefore has to follow the order of operations exactly, not just come close.
            EXPECT_EQ(std::bit_cast<uint32_t>(angle), std::bit_cast<uint32_t>(want.angle)) << round << " " << k;
            EXPECT_EQ(goal.angle, angle);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(std::bit_cast<uint32_t>(goal.point[c]), std::bit_cast<uint32_t>(want.point[c]))
                    << round << " " << k << " lane " << c;
            // Counts the goals that are neither the target nor the brawler's own place, that is,
            // those the ring and the push really formed. Without this the comparison could pass on
            // the two easy cases alone.
            if (want.point != target && want.point != pack[size_t(k)]) ++spread;
        }
    }
    EXPECT_GT(spread, 100) << "the ring and the push must be reached";
    // One exactly 1.0 from the target behind a nearer one.
    BrawlerRig r;
    r.hero_at(110, 110);
    r.brawler(kBrawler1, 111, 110);
    // Brawler 2 is 0.5 from the hero and so the nearest; brawler 1 has to take the weighted path.
    // At equal heights it gets 3 from its neighbour and 50 from the ring: 111 + 53 / 16 = 114.3125
    // along x, away from the hero.
    r.brawler(kBrawler2, 110.5f, 110);
    std::vector<std::array<float, 4>> pack;
    for (uint64_t row : {kBrawler1, kBrawler2}) {
        r.moby(row).activation_distance = 32;
        pack.push_back(brh::vec(r.moby(row).position));
    }
    BrawlerGoal goal;
    brawler_pack_goal(goal, r.ctx, kBrawler1, 8.0f);
    const BrawlerPackModel want = brawler_pack_model(pack, 0, brh::vec(r.moby(0).position));
    EXPECT_EQ(goal.point, want.point);
    EXPECT_EQ(goal.angle, want.angle);
}

// With no other brawler it is always the nearest, so the goal is the hero's position in all four
// lanes and not a point on the ring. The angle comes from the offset (6, 3).
TEST(DedazaBrawler, ASingleBrawlerRunsStraightAtItsTarget) {
    BrawlerRig r;
    r.hero_at(110, 110);
    r.brawler(kBrawler1, 104, 107);
    r.moby(kBrawler1).activation_distance = 32;
    BrawlerGoal goal;
    const float angle = brawler_pack_goal(goal, r.ctx, kBrawler1, 8.0f);
    EXPECT_EQ(goal.point, brh::vec(r.moby(0).position));
    EXPECT_FLOAT_EQ(angle, std::atan2(3.0f, 6.0f));
}

// ---- Patrol and guard posts -----------------------------------------------------------------

TEST(DedazaBrawler, ThePatrolSkipsPointsBehindAndNearAndWraps) {
    // 'point' is the patrol point before the call, 'after' the one expected after it. The heading
    // decides what lies behind: a point more than 135 degrees (about 2.356 radians) off it is
    // skipped.
    struct Case {
        const char* what;
        float x, y, heading;
        int32_t point;
        int32_t after;
    };
    // The first point is (100, 146), so 2.3 and 2.4 radians fall on the two sides of the limit.
    // There are four points, and skipping index 3 leads back to 0. An index past them reads as (0,
    // 0), which from (90, 152) lies at about -2.1 radians: behind a heading of 1.5, so it wraps,
    // but straight ahead of -2.1, so index 4 is kept.
    const Case cases[] = {
        {"ahead: kept", 96, 146, 0.0f, 0, 0},
        {"behind: skipped", 104, 146, 0.0f, 0, 1},
        {"just inside 135 degrees: kept", 100 - std::cos(2.3f) * 4, 146 - std::sin(2.3f) * 4, 0.0f, 0, 0},
        {"just past 135 degrees: skipped", 100 - std::cos(2.4f) * 4, 146 - std::sin(2.4f) * 4, 0.0f, 0, 1},
        {"within 1.0: skipped", 100.5f, 146.5f, 3.0f, 0, 1},
        {"the last point wraps", 96.5f, 152.3f, 0.0f, 3, 0},
        {"out of range: (0, 0), wraps", 90, 152, 1.5f, 9, 0},
        {"one past the last: (0, 0), wraps", 90, 152, 1.5f, 4, 0},
        {"one past the last, ahead toward (0, 0): kept", 90, 152, -2.1f, 4, 4},
    };
    for (const Case& c : cases) {
        BrawlerRig r;
        r.brawler(kBrawler1, c.x, c.y, kBrawlerTestPatrol);
        r.step();
        // The first tick already walks the patrol, so the brawler is put back on the exact spot;
        // some cases lie close to a limit and would tip over after a small move.
        r.place(kBrawler1, c.x, c.y, 8);
        r.moby(kBrawler1).rotation.z = brh::w(c.heading);
        r.set_i(kBrawler1, brp::kPatrolPoint, c.point);
        TargetPick none;
        BrawlerGoal goal;
        brawler_patrol_goal(goal, r.ctx, kBrawler1, none, 100.0f);
        EXPECT_EQ(brh::pvar_i32(r.ctx.table, kBrawler1, brp::kPatrolPoint), c.after) << c.what;
    }
}

TEST(DedazaBrawler, AGuardPostIsTakenOnlyWithoutACooldownAndLeftWithOne) {
    for (uint16_t cooldown : {0, 3}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 108.5f, 146.5f, kBrawlerTestPatrol);  // inside cuboid 3
        r.step();
        // Written after the first tick, which leaves 60 here and would keep the post from being
        // taken in both runs.
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, cooldown);
        r.set_i(kBrawler1, brp::kPatrolPoint, 2);
        TargetPick none;
        BrawlerGoal goal;
        brawler_patrol_goal(goal, r.ctx, kBrawler1, none, 100.0f);
        EXPECT_EQ(r.state(), cooldown == 0 ? brs::kPost : brs::kPatrol) << cooldown;
        if (cooldown == 0) {
            // Taking a post records which cuboid it was and starts its phases at 0; the ticks
            // spent in the post state go on from these two fields.
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kGuardTaken), test::kUnitWakeCuboid);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kGuardPhase), 0);
        }
    }
    // Only the four ids count, and a point on the cuboid's face lies inside.
    struct Edge {
        const char* what;
        float x;
        bool fifth;
        bool taken;
    };
    // The cuboid ends at x = 110, which still counts as inside, while 110.01 does not. In the
    // third case the brawler stands inside, but the matching id sits in the word after the four
    // ids.
    for (const Edge& c : {Edge{"on the face", 110.0f, false, true}, Edge{"past it", 110.01f, false, false},
                          Edge{"a fifth id", 108.0f, true, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, c.x, 146, kBrawlerTestPatrol);
        r.step();
        r.place(kBrawler1, c.x, 146, 8);
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 0);
        r.set_i(kBrawler1, brp::kPatrolPoint, 2);
        if (c.fifth) {
            // The ids are 4 bytes each, so offsets 0 to 12 are cleared to -1 and offset 16 gets
            // the cuboid. If the search ran one entry too far, the post would be taken.
            for (uint64_t k = 0; k < 4; ++k) r.set_i(kBrawler1, brp::kGuardCuboids + 4 * k, -1);
            r.set_i(kBrawler1, brp::kGuardCuboids + 16, test::kUnitWakeCuboid);
        }
        TargetPick none;
        BrawlerGoal goal;
        brawler_patrol_goal(goal, r.ctx, kBrawler1, none, 100.0f);
        EXPECT_EQ(r.state(), c.taken ? brs::kPost : brs::kPatrol) << c.what;
    }
    // A post reached, posed and left: the tick by tick run of the post.
    BrawlerRig r;
    r.brawler(kBrawler1, 108.5f, 146.5f, kBrawlerTestPatrol);
    r.step();
    // Enters the post by hand with the same fields the patrol sets when it takes one, so the run
    // starts at phase 0 without waiting for a walk there.
    r.moby(kBrawler1).state = brs::kPost;
    pvar_write_u16(r.ctx.table, kBrawler1, brp::kGuardTaken, test::kUnitWakeCuboid);
    pvar_write_u16(r.ctx.table, kBrawler1, brp::kGuardPhase, 0);
    r.set_i(kBrawler1, brp::kPatrolPoint, 2);
    r.moby(kBrawler1).rotation.z = brh::w(1.0f);  // turned off the post's heading 0
    std::set<uint16_t> phases;
    int ticks = 0;
    // The bound ends the test if the post is not left. The phase is collected after each tick, and
    // all three values must turn up, so a skipped phase fails as well.
    while (r.state() == brs::kPost && ticks < 2000) {
        r.step();
        phases.insert(pvar_read_u16(r.ctx.table, kBrawler1, brp::kGuardPhase));
        ++ticks;
    }
    EXPECT_EQ(r.state(), brs::kPatrol);
    EXPECT_EQ(phases, (std::set<uint16_t>{0, 1, 2}));
    // The full 240 and not 239: it is written after that tick's countdown. Since a post is taken
    // only without a cooldown, this keeps the brawler from going straight back to the post it has
    // just left.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown), 240) << "leaving sets 240 frames";
    EXPECT_NEAR(r.x(), 108.0f, 1.0f);
    EXPECT_NEAR(r.y(), 146.0f, 1.0f);
}

// ---- The breath --------------------------------------------------------------------------

TEST(DedazaBrawler, TheBreathDrawsSevenStepsOnlyWithTheCameraNear) {
    // The camera is at height 30 and the brawler near 8, so even the first case is about 29 away
    // in space. Drawing at 19 shows that the range is measured on the ground, and 20.0 itself is
    // already too far.
    for (float camera : {19.0f, 20.0f, 21.0f}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.moby(kBrawler1).state = brs::kFlinch;  // no movement draws
        moby_play_anim(r.ctx, kBrawler1, 8, 0, 1);
        r.ctx.view_position = brh::point(110 + camera, 110, 30, 0);
        r.moby(kBrawler1).always_active = 0;
        const uint32_t before = r.ctx.seed;
        const uint64_t puffs = r.game().particle_types.counts[22];
        dedaza_brawler_update(r.ctx, kBrawler1);
        // Six draws of the breath and the type-22 spawn's own without a
        // particle system.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), camera < 20.0f ? 7 : 0) << camera;
        EXPECT_EQ(r.game().particle_types.counts[22], puffs + (camera < 20.0f ? 1 : 0)) << camera;
    }
}

// The puff against a plain model of its draws: the brawler turned a
// quarter round, so that its rows carry the local drift (x, y, z) to
// (-y, x, z).
TEST(DedazaBrawler, TheBreathPuffFollowsItsDrawsAndTheBrawlersRows) {
    // Collects which of the two kinds of puff came up. The 24 seeds are spread out so that both
    // do, and the check at the end fails if one branch was not reached.
    std::set<bool> kinds;
    for (uint32_t seed = 0x1234u; seed < 0x1234u + 24u * 0x3779u; seed += 0x3779u) {
        BrawlerRig r;
        ParticleSystem particles;
        r.run.install(r.ctx, &particles);
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.moby(kBrawler1).state = brs::kFlinch;
        moby_play_anim(r.ctx, kBrawler1, 8, 0, 1);
        MobyRecord& m = r.moby(kBrawler1);
        // The matrix is replaced by a known quarter turn, so a puff that ignored the brawler's
        // rows, or used columns instead, would drift the wrong way.
        m.matrix = {};
        m.matrix[1] = formats::ps2::kOne;                    // row 0: (0, 1, 0)
        m.matrix[4] = formats::ps2_neg(formats::ps2::kOne);  // row 1: (-1, 0, 0)
        m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        r.ctx.view_position = brh::point(112, 110, 30, 0);
        r.creature.type22.clear();
        // Set after the first step, which may draw numbers of its own. From here the model and the
        // update start from the same seed.
        r.ctx.seed = seed;
        dedaza_brawler_update(r.ctx, kBrawler1);
        ASSERT_EQ(r.creature.type22.size(), 1u) << seed;
        // Repeats the draws on a copy of the seed. The order is part of the check: each draw moves
        // the seed on, so swapping two of them would change all the values that follow.
        uint32_t model = seed;
        const float a = ps2_rand_float(model, brh::w(1.0f), brh::w(-1.0f)).to_host();
        const float b = ps2_rand_float(model, brh::w(1.0f), brh::w(-1.0f)).to_host();
        const float c = ps2_rand_float(model, brh::w(0.8f), brh::w(1.2f)).to_host();
        const uint32_t raw = rand_next(model);
        const Ps2Float size = ps2_rand_float(model, brh::w(75000.0f), brh::w(100000.0f));
        const uint32_t last = rand_next(model);
        const bool odd = (raw & 0x10000u) != 0;
        const uint32_t field = (last >> 16) & 0x7fffu;
        // The kind comes from bit 16 of the fourth draw and the lifetime from the last: 10 to 15
        // for the short puff, 20 to 30 for the long one.
        const uint32_t life = odd ? field % 6 + 10 : field % 11 + 20;
        // Speeds per second turned into one tick's drift at 60 ticks a second. Sideways it stays
        // within 0.1 / 60 either way; along z it lies between -0.033 and -0.05.
        const float lx = a * 0.1f / 60.0f, ly = b * 0.1f / 60.0f, lz = -2.5f * c / 60.0f;
        const Type22Request& q = r.creature.type22[0];
        EXPECT_EQ(q.words[4], brh::w(0.0f * lx + -1.0f * ly).bits) << seed;
        EXPECT_EQ(q.words[5], brh::w(1.0f * lx + 0.0f * ly).bits) << seed;
        EXPECT_EQ(q.words[6], brh::w(lz).bits) << seed;
        EXPECT_EQ(q.words[8], size.bits) << seed;
        EXPECT_EQ(q.words[9], odd ? 0x400f0f7fu : 0x407f7f7fu) << seed;
        EXPECT_EQ(q.words[10], 0x272727u) << seed;
        EXPECT_EQ(q.words[11], life) << seed;
        EXPECT_EQ(q.words[0], m.position.x.bits) << "joint 0 of the one-joint class: its origin";
        kinds.insert(odd);
    }
    EXPECT_EQ(kinds.size(), 2u) << "both the short grey-red and the long grey puffs";
}

TEST(DedazaBrawler, AHopLiftsItAndLandsItIdle) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    r.moby(kBrawler1).state = brs::kHop;
    r.step();
    {
        BrawlerRig fresh;
        fresh.brawler(kBrawler1, 110, 110);
        fresh.step();
        // The comparison rig takes the same first step, then has the sequence started and advanced
        // once by hand, which must give the same record as one tick of the hop.
        ASSERT_TRUE(moby_play_anim(fresh.ctx, kBrawler1, 5, 0, 5));
        moby_anim_advance(fresh.ctx, kBrawler1);
        EXPECT_EQ(r.moby(kBrawler1).anim, fresh.moby(kBrawler1).anim) << "sequence 5 blended over 5";
    }
    EXPECT_GT(brh::f(r.moby(kBrawler1).position.z), 8.1f) << "lifted by the fall speed's -0.1278";
    int ticks = 0;
    while (r.state() == brs::kHop && ticks++ < 200) r.step();
    EXPECT_EQ(r.state(), brs::kIdle);
    EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 0);
    EXPECT_GT(brh::f(r.moby(kBrawler1).position.z), 9.0f) << "still high when the hop's sequence ends";
    // The landing's sequence 0 blends over 10.
    BrawlerRig fresh;
    fresh.brawler(kBrawler1, 110, 110);
    fresh.step();
    // Copies the landed brawler's animation and sets the target back to 5, so that starting
    // sequence 0 counts as a change again. The blend step it gets must be the one the landing got.
    fresh.moby(kBrawler1).anim = r.moby(kBrawler1).anim;
    fresh.moby(kBrawler1).anim.target_sequence = 5;
    ASSERT_TRUE(moby_play_anim(fresh.ctx, kBrawler1, 0, 0, 10));
    EXPECT_EQ(r.moby(kBrawler1).anim.step, fresh.moby(kBrawler1).anim.step);
    // Idle is entered while still above 9.0, so the fall has to go on outside the hop. These ticks
    // give it time to end exactly on the floor at 8.0.
    for (int k = 0; k < 120; ++k) r.step();
    EXPECT_EQ(brh::f(r.moby(kBrawler1).position.z), 8.0f) << "then down on the floor";
}

TEST(DedazaBrawler, TheFirstTickOverwritesItsCreatureBytes) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    // The bytes are filled before the first tick with a value that is not expected back, so the
    // right result can come only from the tick's own write and not from what the block held at the
    // start.
    for (uint64_t at = 496; at < 500; ++at) r.moby(kBrawler1).pvars[at] = 0xaa;
    r.step();
    const auto& b = r.moby(kBrawler1).pvars;
    EXPECT_EQ((std::array<uint8_t, 4>{b[496], b[497], b[498], b[499]}), (std::array<uint8_t, 4>{2, 0, 5, 94}));
}

// The strike's reach: a solid moby of radius 0.4 is hit while it lies
// within 0.5 + 0.4 of a limb joint (all at the brawler's origin here).
TEST(DedazaBrawler, TheStrikeHitsWhatLiesWithinHalfAUnitOfItsLimbs) {
    struct Case {
        float gap;
        bool hit;
    };
    // The limit is 0.5 + 0.4 = 0.9 between centres, and the two gaps lie 0.05 to each side of it.
    for (const Case& c : {Case{0.85f, true}, Case{0.95f, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        // Five units off, the hero is out of the strike's reach but still the target it aims at,
        // so the direction of the damage can be checked apart from who is hit.
        r.hero_at(113, 114);
        r.stand(kBrawler2, 110 + c.gap, 110, 8);
        r.solid(kBrawler1, 0.4f);  // its own body lies in the reach too
        r.follow(kBrawler1);
        r.moby(kBrawler1).state = brs::kStrike;
        moby_play_anim(r.ctx, kBrawler1, 7, 20, 0);
        // Starting at frame 20 without a blend and advancing three times makes sequence 7 the
        // current one, past frame 15. The two assertions below confirm this before the strike is
        // tested.
        for (int k = 0; k < 3; ++k) moby_anim_advance(r.ctx, kBrawler1);
        ASSERT_EQ(r.moby(kBrawler1).anim.current_sequence, 7);
        ASSERT_GT(moby_anim_frame(r.ctx, kBrawler1), 15.0f);
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 500);
        dedaza_brawler_update(r.ctx, kBrawler1);
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kBrawler2);
        EXPECT_EQ(e.has_value(), c.hit) << c.gap;
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kBrawler1).has_value()) << "never itself";
        if (e) {
            const DamageRecord& d = r.game().damage_table.records[*e];
            EXPECT_EQ(d.source, kBrawler1);
            EXPECT_EQ(d.hit_kind, 0x10000);
            EXPECT_EQ(brh::f(d.strength), 1.0f);
            // Toward the hero (3, 4, 0 away), a sixth long.
            EXPECT_NEAR(brh::f(d.direction.x), 0.1f, 1e-6f);
            EXPECT_NEAR(brh::f(d.direction.y), 0.13333334f, 1e-6f);
            EXPECT_EQ(brh::f(d.direction.z), 0.0f);
        }
        // The hero is found and is not what was hit first: no cap.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown), 499) << c.gap;
    }
}

TEST(DedazaBrawler, AStrikeThatHitsItsTargetFirstCapsTheCooldown) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    r.hero_at(110.8f, 110);
    r.solid(0, 0.4f);
    r.follow(0);
    r.moby(kBrawler1).state = brs::kStrike;
    moby_play_anim(r.ctx, kBrawler1, 7, 20, 0);
    for (int k = 0; k < 3; ++k) moby_anim_advance(r.ctx, kBrawler1);
    pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 500);
    dedaza_brawler_update(r.ctx, kBrawler1);
    ASSERT_TRUE(damage_current_entry(r.ctx.table, r.game().damage_table, 0).has_value()) << "the hero's moby hit";
    // Without the cap the tick would leave 499, as in the test before. The hero at 0.8 is within
    // 0.9, so here the first thing hit is also the target found.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown), 59);
}

TEST(DedazaBrawler, AStrikeThatFindsNoTargetAndHitsNothingCapsTheCooldown) {
    // The hero stands 3 away, so the strike hits nothing in either run. With him as a target the
    // cooldown just counts to 499; with no target it is capped. Together with the two tests
    // before, the cap goes with the first hit and the target being the same, where none and none
    // also agree.
    for (bool hero_away : {true, false}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.hero_at(113, 110);
        if (hero_away) r.ctx.hero.state = 114;  // a hero state no creature targets
        r.moby(kBrawler1).state = brs::kStrike;
        moby_play_anim(r.ctx, kBrawler1, 7, 20, 0);
        for (int k = 0; k < 3; ++k) moby_anim_advance(r.ctx, kBrawler1);
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 500);
        dedaza_brawler_update(r.ctx, kBrawler1);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown), hero_away ? 59 : 499) << hero_away;
    }
}

// The walking limits of the strafe: a body radius of 0.57 lets it walk up to
// a wall 1.0 away and just past 0.64 from it (the probes reach a little past
// the body), and a drop of 4 off the ledge is refused.
TEST(DedazaBrawler, TheStrafeKeepsItsLimitsAtAWallAndALedge) {
    {
        BrawlerRig r;
        r.brawler(kBrawler1, 120, 159.0f, kBrawlerTestPatrol);  // unbounded; the wall at y = 160
        r.step();
        r.moby(kBrawler1).rotation.z = brh::w(kBrawlerTestPi / 2.0f);
        moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
        pvar_write_u8(r.ctx.table, kBrawler1, brp::kQuadrant, 0);
        BrawlerGoal goal;
        goal.point = {120, 170, 8, 0};
        brawler_strafe_walk(r.ctx, kBrawler1, goal);
        EXPECT_NEAR(r.y(), 159.05f, 1e-4f);
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 1) << "the step stood";
    }
    // Just clear of the wall with a body of 0.57, and just not.
    for (const auto& [from, clear] : {std::pair{159.31f, true}, std::pair{159.33f, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 120, from, kBrawlerTestPatrol);
        r.step();
        r.place(kBrawler1, 120, from, 8);
        r.moby(kBrawler1).rotation.z = brh::w(kBrawlerTestPi / 2.0f);
        moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
        pvar_write_u8(r.ctx.table, kBrawler1, brp::kQuadrant, 0);
        BrawlerGoal goal;
        goal.point = {120, 170, 8, 0};
        brawler_strafe_walk(r.ctx, kBrawler1, goal);
        if (clear) {
            EXPECT_NEAR(r.y(), from + 0.05f, 1e-4f) << from;
        } else {
            EXPECT_LT(r.y(), from + 0.05f - 1e-4f) << from;
        }
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, clear ? 1 : 0) << from;
    }
    BrawlerRig r;
    r.brawler(kBrawler1, 199.97f, 110, kBrawlerTestPatrol);
    r.place(kBrawler1, 199.97f, 110, 12);  // on the plateau's edge
    r.step();
    // Put back on the edge after the tick, because the test needs the exact 199.97: one step of
    // 0.05 leads to 200.02, just over the ledge.
    r.place(kBrawler1, 199.97f, 110, 12);
    r.moby(kBrawler1).rotation.z = brh::w(0.0f);
    moby_play_anim(r.ctx, kBrawler1, 1, 0, 1);
    pvar_write_u8(r.ctx.table, kBrawler1, brp::kQuadrant, 0);
    BrawlerGoal goal;
    goal.point = {210, 110, 8, 0};
    brawler_strafe_walk(r.ctx, kBrawler1, goal);
    EXPECT_LT(r.x(), 200.0f) << "not over the edge";
    EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 0) << "the step failed";
}

// Against the wall (y = 160) closer than its radius: the states that
// stand in place are pushed off it, a flinch holds still.
TEST(DedazaBrawler, AFlinchHoldsStillWhereStandingInPlaceIsPushedOffAWall) {
    // At 159.7 the brawler is 0.3 from the wall, well inside its radius of 0.57. Strike stands for
    // the states that are pushed out; the flinch must keep the very same y.
    for (uint8_t st : {brs::kFlinch, brs::kStrike}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 120, 159.7f, kBrawlerTestPatrol);
        r.step();
        r.place(kBrawler1, 120, 159.7f, 8);
        r.moby(kBrawler1).state = st;
        moby_play_anim(r.ctx, kBrawler1, st == brs::kFlinch ? 8 : 0, 0, 1);
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 100);
        dedaza_brawler_update(r.ctx, kBrawler1);
        if (st == brs::kFlinch) EXPECT_EQ(r.y(), 159.7f);
        else EXPECT_LT(r.y(), 159.7f) << "pushed off the wall";
    }
}

// The slide's unit is 10 / (15 x the frame factor) with the product a
// console one: a factor whose console product differs from the plain one.
TEST(DedazaBrawler, TheSlideTakesTheConsoleProductOfTheFrameFactor) {
    float factor = 0;
    // Tries factors until one gives different results for the console product and the plain one.
    // With a factor of 1, as in the other slide tests, the two could not be told apart.
    for (float cand : {1.1f, 1.3f, 0.7f, 1.7f, 0.9f, 1.23f, 0.77f}) {
        if (formats::ps2_mul(brh::w(cand), brh::w(15.0f)).to_host() != cand * 15.0f) {
            factor = cand;
            break;
        }
    }
    ASSERT_NE(factor, 0.0f) << "no factor tells the two products apart";
    BrawlerRig r;
    r.game().frame_time_factor = brh::w(factor);
    r.brawler(kBrawler1, 110, 110);
    r.step();
    r.weighty(kBrawler1);
    r.setf(kBrawler1, brp::kHealth, 3.0f);
    r.hit_from(kBrawler1, 200);
    r.step();
    ASSERT_EQ(r.state(), brs::kFlinch);
    const float q = formats::ps2_mul(brh::w(factor), brh::w(15.0f)).to_host();
    // The same formula as at a factor of 1, where q is 15: a start of 10 / q, less one tick's
    // decay of 10 / q squared. Just the inner product, q itself, is the console one.
    EXPECT_EQ(r.f(kBrawler1, brp::kSlide), 10.0f / q - 10.0f / (q * q));
}

// Held by the capture: its sound stops and nothing else runs, no fall, no
// breath, until the capture lets go.
TEST(DedazaBrawler, HeldByTheCaptureItKeepsStillAndSilent) {
    BrawlerRig r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    const int32_t voice = brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice);
    ASSERT_GE(voice, 0);
    r.moby(kBrawler1).state = brs::kRig;
    // One unit above the floor and with the camera one unit away, both a fall and a breath would
    // happen on a normal tick. That is what makes their absence tell something.
    r.place(kBrawler1, 110, 110, 9);  // above the floor
    r.ctx.view_position = brh::point(111, 110, 9, 0);
    const uint32_t seed = r.ctx.seed;
    for (int k = 0; k < 5; ++k) dedaza_brawler_update(r.ctx, kBrawler1);
    EXPECT_EQ(r.state(), brs::kRig);
    EXPECT_EQ(brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice), -1);
    ASSERT_FALSE(sound.releases.empty());
    EXPECT_EQ(sound.releases.front().first, uint32_t(voice));
    EXPECT_EQ(brh::f(r.moby(kBrawler1).position.z), 9.0f) << "no fall";
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 0) << "no breath";
}

TEST(DedazaBrawler, BigHeadsScaleJointSevenAndTakeTheScaleOffAgain) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    // A marker in the word right after the scale. The scale takes three words at offsets 32, 36
    // and 40, and a write of four lanes would destroy the 7.0 at 44.
    r.setf(kBrawler1, brp::kHeadManip + 44, 7.0f);  // past the three scale words
    r.game().manipulators_enabled = 1;
    r.step();
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(r.f(kBrawler1, brp::kHeadManip + 32 + 4 * k), 2.9f) << k;
    EXPECT_EQ(r.f(kBrawler1, brp::kHeadManip + 44), 7.0f);
    EXPECT_EQ(r.moby(kBrawler1).pvars[brp::kHeadManip + 1], 1) << "installed";
    // Switching the setting off must undo the installation on the next tick: the flag in the block
    // is cleared and the moby's list of manipulators is empty again.
    r.game().manipulators_enabled = 0;
    r.step();
    EXPECT_EQ(r.moby(kBrawler1).pvars[brp::kHeadManip + 1], 0) << "taken off";
    EXPECT_TRUE(r.moby(kBrawler1).manipulators.empty());
}

TEST(DedazaBrawler, ARefusedSoundSetsNoVoice) {
    BrawlerRig r;
    test::RecordingSound sound;
    // The provider turns down each start. The handle must stay at -1, and no level or pitch may be
    // sent, since there is no voice they could belong to.
    sound.refuse = true;
    r.ctx.sound = &sound;
    r.brawler(kBrawler1, 110, 110);
    for (int k = 0; k < 3; ++k) r.step();
    EXPECT_EQ(brh::pvar_i32(r.ctx.table, kBrawler1, brp::kVoice), -1);
    EXPECT_TRUE(sound.first_values.empty());
    EXPECT_TRUE(sound.second_values.empty());
}

// Reactions past the knock-backs (weight 2 gives step 7) cost health and
// aggravate, and change nothing more.
TEST(DedazaBrawler, AReactionPastTheKnockBacksOnlyCostsHealth) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.step();
    // Sets the defence weight to 2, written after the first tick. The earlier flinch tests use a
    // weight of 1.
    pvar_write_u8(r.ctx.table, kBrawler1, 40, 2);
    r.setf(kBrawler1, brp::kHealth, 3.0f);
    const uint8_t before = r.state();
    r.hit_from(kBrawler1, 200);
    r.step();
    EXPECT_EQ(r.state(), before);
    EXPECT_LT(r.f(kBrawler1, brp::kHealth), 3.0f);
    EXPECT_EQ(r.f(kBrawler1, brp::kSlide), 0.0f);
    // No lock is set either, so unlike a flinch this reaction does not hold back the next hit.
    EXPECT_EQ(brh::pvar_u8(r.ctx.table, kBrawler1, brp::kHitLock), 0);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kBrawler1, brp::kAggravation), 239);
}

// The touch: the hero within 1.5 (3-D) of an idle or chasing brawler
// starts its strike at once.
TEST(DedazaBrawler, TheHeroWithinOneAndAHalfStartsTheStrike) {
    struct Case {
        float dx, dy, dz;
        uint8_t state;
        bool strike;
    };
    // The distance includes height: (1, 1, 0.4) is about 1.47 away and strikes, (1, 1, 0.8) is
    // about 1.62 and does not, though both are equally far on the ground. Exactly 1.5 is outside,
    // and a patrolling brawler does not react even at 1.0.
    const Case cases[] = {
        {0, 1.4f, 0, brs::kIdle, true},  {0, 1.6f, 0, brs::kIdle, false},  {0, 0, 1.4f, brs::kChase, true},
        {0, 0, 1.6f, brs::kChase, false}, {1.0f, 1.0f, 0.4f, brs::kIdle, true}, {1.0f, 1.0f, 0.8f, brs::kIdle, false},
        {0, 1.0f, 0, brs::kPatrol, false}, {0, 1.5f, 0, brs::kIdle, false},
    };
    for (const Case& c : cases) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110, c.state == brs::kPatrol ? kBrawlerTestPatrol : -1);
        r.step();
        r.moby(kBrawler1).state = c.state;
        r.hero_at(110 + c.dx, 110 + c.dy, 8 + c.dz);
        // A cooldown is left running on purpose: the touch starts the strike all the same.
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kAttackCooldown, 30);
        pvar_write_u16(r.ctx.table, kBrawler1, brp::kNoticed, 1);
        r.setf(kBrawler1, brp::kSight, 0.5f);  // nothing noticed from the rule of sight
        dedaza_brawler_update(r.ctx, kBrawler1);
        EXPECT_EQ(r.state() == brs::kStrike, c.strike) << c.dx << " " << c.dy << " " << c.dz;
        if (c.strike) {
            EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, 7);
        }
    }
}

TEST(DedazaBrawler, IdleRestartsItsRestOnlyAfterAnotherSequenceEnds) {
    // Both runs differ only in the sequence now playing, while the one aimed at is 1 in both. Idle
    // goes by the current one: 6 is sent back to the rest, 0 is left to go on.
    for (uint8_t settled : {uint8_t{0}, uint8_t{6}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        r.moby(kBrawler1).anim.current_sequence = settled;
        r.moby(kBrawler1).anim.target_sequence = 1;
        r.moby(kBrawler1).anim.advance_flags = 2;
        dedaza_brawler_update(r.ctx, kBrawler1);
        EXPECT_EQ(r.moby(kBrawler1).anim.target_sequence, settled == 0 ? 1 : 0) << int(settled);
    }
}

TEST(DedazaBrawler, TheFirstTickStartsItsFallFromRest) {
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    r.place(kBrawler1, 110, 110, 13);
    // A speed left over from before the first tick. Had the tick kept it, the brawler would drop
    // by more than half a unit at once, not by the small first step expected here.
    r.setf(kBrawler1, brp::kFallSpeed, 0.5f);
    r.step();
    EXPECT_EQ(r.f(kBrawler1, brp::kFallSpeed), 0.0027222226f);
    EXPECT_EQ(brh::f(r.moby(kBrawler1).position.z), 13.0f - 0.0027222226f);
}

TEST(DedazaBrawler, ItsShadowIsRefreshedWhileDrawnAndNearTheCamera) {
    struct Case {
        uint8_t drawn;
        float camera;
        uint8_t shadow;
    };
    // The camera is straight above, so the distance here is one of height, unlike the breath's,
    // which is measured on the ground. Both conditions must hold: not drawn at 20 gives no shadow,
    // and neither does drawn at 28.
    for (const Case& c : {Case{1, 20.0f, 21}, Case{0, 20.0f, 0}, Case{1, 28.0f, 0}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.moby(kBrawler1).always_active = c.drawn;
        r.ctx.view_position = brh::point(110, 110, 8 + c.camera, 0);
        r.step();
        EXPECT_EQ(r.moby(kBrawler1).shadow_byte, c.shadow) << int(c.drawn) << " " << c.camera;
    }
}

// More than 5.0 below its home height it bursts (the floor at 8 here).
TEST(DedazaBrawler, FallenFiveBelowHomeItBursts) {
    // Exactly five below home it stays.
    for (const auto& [home, lost] : {std::pair{13.5f, true}, std::pair{12.5f, false}, std::pair{13.0f, false}}) {
        BrawlerRig r;
        r.brawler(kBrawler1, 110, 110);
        r.step();
        // Home is moved instead of the brawler, after the first tick has written it. With the
        // floor at 8 the three values put it 5.5, 4.5 and exactly 5.0 below home, and the
        // comparison is strict.
        r.setf(kBrawler1, brp::kHome + 8, home);
        r.step();
        EXPECT_EQ(r.gone(kBrawler1), lost) << home;
    }
}

TEST(DedazaBrawler, TheRegistryRowRunsTheBrawler) {
    // Runs the update through the function the registry hands out and not by its name, so a row
    // tied to another routine would fail to bring the brawler to idle.
    const UnitRoutine routine = test::only_row_routine("U163 340");
    ASSERT_NE(routine, nullptr);
    BrawlerRig r;
    r.brawler(kBrawler1, 110, 110);
    routine(r.ctx, kBrawler1);
    EXPECT_EQ(r.state(), brs::kIdle);
}

// ---- A headless run --------------------------------------------------------------------------

// Two brawlers in the territory and one on the patrol; the hero walks in
// from the east, circles inside the territory, crosses to the patrol and
// back; a light hit on the first at 300 (given defence weight 1 so that it
// flinches), a fatal one on the second at 480.
struct BrawlerPack : BrawlerRig {
    // The context gets pointers to these two members in the constructor, so a pack must not be
    // copied or moved to another address while it is in use.
    ParticleSystem particles;
    test::RecordingSound sound;
    std::set<uint8_t> seen;
    BrawlerPack() {
        run.install(ctx, &particles);
        ctx.sound = &sound;
        brawler(kBrawler1, 104, 104);
        brawler(kBrawler2, 118, 114);
        brawler(kBrawler3, 100, 146, kBrawlerTestPatrol);
        hero_at(140, 110);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float s = static_cast<float>(t);
        if (t < 120) {
            // He comes in from x = 140 to 116 over 120 ticks, which is where the circle of radius
            // 6 around (110, 110) starts, so the change of path makes no jump.
            hero_at(140 - 0.2f * s, 110);
        } else if (t < 420) {
            const float a = 0.015f * (s - 120);
            hero_at(110 + 6 * std::cos(a), 110 + 6 * std::sin(a));
        } else {
            // Runs from 0 to 1 over 120 ticks and is then held at 1, so from tick 540 the hero
            // stands at (104, 144), close to the first patrol point.
            const float k = std::min(1.0f, (s - 420) / 120);
            hero_at(116 - 12 * k, 110 + 34 * k);
        }
        // Waits until tick 1, when the first tick at 0 has already written the brawler's record.
        if (t == 1) weighty(kBrawler1);
        if (t == 300 && !gone(kBrawler1)) hit_from(kBrawler1, 200);
        if (t == 480 && !gone(kBrawler2)) hit_from(kBrawler2, 176, 4.0f);
        for (uint64_t row : {kBrawler1, kBrawler2, kBrawler3}) {
            if (gone(row)) continue;
            step(row);
            // Asked again after the step, because the step itself may have removed the brawler, as
            // the fatal hit at 480 does.
            if (!gone(row)) seen.insert(state(row));
        }
    }
};

// The pinned result of one whole run. A deliberate change to the brawler's behaviour, or to the
// order of its random draws, changes these values, and they then have to be taken anew. The tick
// count must agree with the one given to run_headless.
const test::GoldenDigests kBrawlerGoldens[] = {
    {"BrawlerPack", 660, 0x6b39b7da014fc5dd,
     {0x37b9c6185a185ccc, 0xe1ccc748e6822333, 0x71a33aa00924b82e, 0x4f1813fb1213a96c, 0x719a37454dc94786,
      0xca1c7c0773123705, 0x320191161bca81db, 0x3b91d589118f9fa7, 0x499d2eebf82142b1, 0x7b10f581ae11c131,
      0x470c906d43dce698, 0xdc34bab1ef08419d}},
};

TEST(DedazaBrawlerHeadless, APackOnTheHeroRunsRepeatablyAndAsPinned) {
    // The pack is built on the heap, so its address, and with it the pointers in its context,
    // stays good when the runner passes the handle on.
    auto build = [] { return std::make_unique<BrawlerPack>(); };
    auto tick = [](std::unique_ptr<BrawlerPack>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<BrawlerPack>& v) {
        for (uint64_t s : {kBrawler1, kBrawler2, kBrawler3}) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.anim.target_sequence, m.anim.current_sequence);
        }
        // The seed is part of the digest, so one draw more or less shows on the tick it happens,
        // even if no brawler moves differently yet.
        d.add(v->ctx.seed, v->game().moby_events.size(), v->particles.particles.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    };
    const auto digests = test::run_headless(build, tick, digest, 660);
    // A second run in the same process must give the same digests. This catches state carried over
    // between runs, which comparing one run with the pinned values might not explain.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 660)));
    EXPECT_TRUE(test::matches_golden(kBrawlerGoldens, "BrawlerPack", digests));
    // More than 500 of the 660 ticks must differ, so a run in which the brawlers stand still
    // cannot pass just by repeating itself.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

TEST(DedazaBrawlerHeadless, ThePackChasesStrikesFlinchesPatrolsAndLosesOne) {
    BrawlerPack p;
    // The same run as the pinned one, looked at by its events: digests show that something
    // changed, this shows that the run still reaches the states it is meant to cover.
    for (uint64_t t = 0; t < 660; ++t) p.tick(t);
    EXPECT_TRUE(p.seen.contains(brs::kIdle));
    EXPECT_TRUE(p.seen.contains(brs::kChase));
    EXPECT_TRUE(p.seen.contains(brs::kStrike));
    EXPECT_TRUE(p.seen.contains(brs::kFlinch));
    EXPECT_TRUE(p.seen.contains(brs::kPatrol));
    EXPECT_TRUE(p.seen.contains(brs::kPost));
    EXPECT_TRUE(p.gone(kBrawler2)) << "the fatal hit";
    // The first brawler has the 1.0 health of its first tick when the light hit lands at 300, so
    // it lives on only because a class-200 hit costs less than that.
    EXPECT_FALSE(p.gone(kBrawler1));
}

}  // namespace
}  // namespace qz::game
