// The level-18 sinking pads: the short block left alone, the set-up of both
// variants, the fall factor, the arming countdown and the lean it gives, the
// lean clamped per state, the bob against a plain model, the hero's weight
// and the proximity test (the sound once or twice), the sink rates, the
// death fall only deep down with a rider below the death height, the
// despawn, the bubbles (count, draw order, values) and the timer of a drawn
// pad only, the stored motion, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace vsptp = vuduza_sink_pads_pvar;
namespace vspts = vuduza_sink_pads_state;

constexpr uint64_t kVsptPad = 1;
constexpr uint16_t kVsptRow = 278;  // "U556 587"
constexpr float kVsptPi = 3.14159265f;

float vspt_w(Ps2Float v) { return v.to_host(); }
Ps2Float vspt_f(float v) { return Ps2Float::from_host(v); }

// A level with one pad in row 1 at (100, 100, 30) and the hero far enough off, at (150, 150, 40),
// to set nothing going. Tests write state, block words or hero contact directly, then call tick
// and read the record back.
struct VsptRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(13, 8);
    uint64_t frame = 1;
    VsptRig() {
        level.game.current_level = 18;
        // State 200 parks the rows as gone, since the headless run skips states from 128 up; pad()
        // then brings row 1 back to set-up.
        for (uint64_t r = 1; r <= 13; ++r) level.table.records[r].state = 200;
        pad(kVsptPad, 100, 100, 30);
        hero_at(150, 150, 40);
        level.game.level_seed.death_height = vspt_f(25.0f);
    }
    // The block is zeroed, so a fresh pad is plain: no proximity, gentle or second word, and a
    // bubble timer that has already run out. The diagonal of the matrix (elements 0, 5, 10 and 15)
    // makes it the identity.
    void pad(uint64_t row, float x, float y, float z) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kVuduzaSinkPadClass;
        m.state = vspts::kSetup;
        m.always_active = 1;
        m.pvars.assign(vsptp::kBlock, 0);
        m.position = {vspt_f(x), vspt_f(y), vspt_f(z), vspt_f(1.0f)};
        m.matrix = {};
        for (size_t i = 0; i < 4; ++i) m.matrix[5 * i] = vspt_f(1.0f);
    }
    // The hero's position lives both in the hero struct and in row 0 of the table; both are
    // written so that they cannot disagree.
    void hero_at(float x, float y, float z) {
        level.hero.position = {vspt_f(x), vspt_f(y), vspt_f(z), vspt_f(1.0f)};
        level.table.records[0].position = level.hero.position;
    }
    // Sets the contact alone and leaves the hero where he is, so a test can have a rider whose
    // position is far away. It also clears ground_hold, so a test that wants a hold must set it
    // afterwards. Row 0 with kind 0 takes him off.
    void stand_on(uint64_t row, uint64_t kind = 1) {
        level.hero.ground_hit_kind = kind;
        level.hero.ground_hit_moby = row;
        level.hero.ground_hold = 0;
    }
    void tick(uint64_t row = kVsptPad) {
        ServicesContext ctx = level.context(frame);
        vuduza_sink_pads_update(ctx, row);
        ++frame;
    }
    MobyRecord& m(uint64_t row = kVsptPad) { return level.table.records[row]; }
    float f32(uint64_t at, uint64_t row = kVsptPad) { return vspt_w(pvar_read_word(level.table, row, at)); }
    uint32_t u32(uint64_t at, uint64_t row = kVsptPad) { return pvar_read_u32(level.table, row, at); }
    void set_f32(uint64_t at, float v, uint64_t row = kVsptPad) { pvar_write_f32(level.table, row, at, vspt_f(v)); }
    void set_u32(uint64_t at, uint32_t v, uint64_t row = kVsptPad) { pvar_write_u32(level.table, row, at, v); }
    // Events pile up over ticks, so a test that wants the count of one tick clears moby_events
    // first.
    size_t sounds(uint64_t row = kVsptPad) {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == row && e.sound == 1 ? 1 : 0;
        return n;
    }
    // Reads the requested death falls back from the hero overrides of kind 0, giving the argument
    // word of each. With no snapshot cache nothing was requested, and the list is empty.
    std::vector<uint32_t> death_falls() {
        std::vector<uint32_t> out;
        if (!level.game.hero_snapshot_cache) return out;
        for (const HeroOverride& o : level.game.hero_snapshot_cache->second.overrides)
            if (o.kind == 0) out.push_back(o.word_arg);
        return out;
    }
    // Set up, then armed with a countdown of 1: leaning from the next tick.
    void arm() {
        // The first tick must run set-up, which would otherwise overwrite the state; the second
        // takes the countdown from 1 to 0, which switches to leaning and stores the lean rate.
        tick();
        m().state = vspts::kArmed;
        set_u32(vsptp::kCountdown, 1);
        tick();
    }
};

TEST(VuduzaSinkPads, ABlockShorterThan148BytesIsLeftAloneInEveryState) {
    for (uint8_t state = 0; state <= 6; ++state) {
        VsptRig r;
        // One byte short of the full block, the closest length that must be refused.
        r.m().pvars.assign(vsptp::kBlock - 1, 0);
        r.m().state = state;
        // The whole record and the seed are compared, so a stray write or a random draw before the
        // length check would show up.
        const MobyRecord before = r.m();
        const uint32_t seed = r.level.seed;
        r.tick();
        EXPECT_EQ(r.m(), before) << int(state);
        EXPECT_EQ(r.level.seed, seed) << int(state);
    }
}

TEST(VuduzaSinkPads, SetUpKeepsTheHeightsDrawsTheBobPhaseAndPicksTheIdleState) {
    // Values 1 and 7 both pick the second idle state: the word is tested for non-zero, not for 1.
    for (const uint32_t second : {0u, 1u, 7u}) {
        VsptRig r;
        r.set_u32(vsptp::kSecond, second);
        r.set_f32(vsptp::kCleared, 9.0f);
        r.set_u32(vsptp::kFlags, 0x40);
        // A copy of the seed is advanced by one angle draw. If the pad drew more, less or
        // something else, the seeds would differ after the tick.
        uint32_t model = r.level.seed;
        const float phase = vspt_w(ps2_rand_angle(model));
        r.tick();
        EXPECT_EQ(r.m().state, second != 0 ? vspts::kIdleSecond : vspts::kIdle) << second;
        EXPECT_EQ(r.f32(vsptp::kRest), 30.0f);
        EXPECT_EQ(r.f32(vsptp::kCleared), 0.0f);
        // Set-up adds bit 0 and keeps the bits already there: 0x40 becomes 0x41.
        EXPECT_EQ(r.u32(vsptp::kFlags), 0x41u);
        EXPECT_EQ(r.f32(vsptp::kSink), 0.0f);
        EXPECT_EQ(r.f32(vsptp::kLean), 0.0f);
        // Set-up does not end the tick: the bob runs at once, so the stored phase is already one
        // step past the drawn one.
        EXPECT_EQ(r.f32(vsptp::kPhase), phase + 0.03490659f) << "drawn, then one bob step";
        EXPECT_EQ(r.level.seed, model) << "one draw";
        EXPECT_EQ(r.f32(vsptp::kBase), 30.0f);
    }
}

TEST(VuduzaSinkPads, FallFactorIsOneUpToThreeFallsAndTwoThirdsFromTwelve) {
    struct Case {
        bool present;
        uint32_t falls;
        float k;
    };
    // The count is held to 3..12 and taken as a signed number, so 0xFFFFFFFB counts as no falls.
    // Six falls are 3 of the 9 steps: 1 - 0.333 * 3 / 9 = 0.889.
    const Case cases[] = {
        {false, 0, 1.0f},
        {true, 0, 1.0f},
        {true, 3, 1.0f},
        {true, 0xFFFFFFFBu, 1.0f},  // -5
        {true, 6, 1.0f - 0.333f * (3.0f / 9.0f)},
        {true, 12, 1.0f - 0.333f},
        {true, 40, 1.0f - 0.333f},
    };
    for (const Case& c : cases) {
        VsptRig r;
        // The global is left out altogether in the first case, since a missing entry must act like
        // 0.
        if (c.present) r.level.game.console_globals[kVuduzaSinkPadFallsGlobal] = c.falls;
        ServicesContext ctx = r.level.context(1);
        EXPECT_FLOAT_EQ(vuduza_sink_pads_fall_factor(ctx), c.k) << c.falls;
    }
}

TEST(VuduzaSinkPads, ArmingCountsDownThenLeansByTheFactorInDegreesPerSecond) {
    struct Case {
        uint32_t gentle;
        uint32_t falls;
        float degrees;  // per second, before the fall factor
        float k;
    };
    // Gentle 5 gives the same 2 degrees as 1, so any non-zero word counts. With no falls a plain
    // pad gets 20 / 60 = 0.333 degrees, about 0.0058 radians, each tick.
    const Case cases[] = {{0, 0, 20.0f, 1.0f}, {1, 0, 2.0f, 1.0f}, {0, 12, 20.0f, 0.667f}, {5, 20, 2.0f, 0.667f}};
    for (const Case& c : cases) {
        VsptRig r;
        r.level.game.console_globals[kVuduzaSinkPadFallsGlobal] = c.falls;
        r.set_u32(vsptp::kGentle, c.gentle);
        r.tick();
        r.m().state = vspts::kArmed;
        r.set_u32(vsptp::kCountdown, 4);
        // From 4 the countdown shows 3, 2 and 1 while still armed and without lean; the fourth
        // tick reaches 0 and changes the state in that same tick.
        for (uint32_t left : {3u, 2u, 1u}) {
            r.tick();
            ASSERT_EQ(r.m().state, vspts::kArmed);
            EXPECT_EQ(r.u32(vsptp::kCountdown), left);
            EXPECT_EQ(r.f32(vsptp::kLean), 0.0f);
        }
        r.tick();
        EXPECT_EQ(r.m().state, vspts::kLeaning);
        EXPECT_EQ(r.u32(vsptp::kCountdown), 0u);
        EXPECT_NEAR(r.f32(vsptp::kLean), c.k * c.degrees * kVsptPi / 180.0f / 60.0f, 1e-9f) << c.gentle;
    }
}

TEST(VuduzaSinkPads, LeanIsClampedToTwoFiveAndThirtyDegreesByState) {
    VsptRig r;
    r.arm();
    ASSERT_EQ(r.m().state, vspts::kLeaning);
    // Replaces the rate from arming with a round one. Twenty steps ask for 0.2 radians, well past
    // the limit of 0.087.
    r.set_f32(vsptp::kLean, 0.01f);
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(vspt_w(r.m().rotation.y), 0.08726646f) << "5 degrees, and it stays there";
    r.tick();
    EXPECT_EQ(vspt_w(r.m().rotation.y), 0.08726646f);
    // Contact alone is enough: the hero still stands at (150, 150), away from the pad.
    r.stand_on(kVsptPad);
    r.tick();
    ASSERT_EQ(r.m().state, vspts::kSinking);
    EXPECT_FLOAT_EQ(vspt_w(r.m().rotation.y), 0.08726646f + 0.01f) << "the limit rises as it starts sinking";
    // Sixty steps ask for 0.6 more radians, past the 30 degree limit. The sink stays around one
    // unit in that time, so the pad is not yet deep enough to despawn.
    for (int k = 0; k < 60; ++k) r.tick();
    EXPECT_EQ(vspt_w(r.m().rotation.y), 0.5235988f);

    VsptRig idle;
    idle.tick();
    // A negative rate checks the lower bound: ten steps ask for -0.1, held at -0.0349.
    idle.set_f32(vsptp::kLean, -0.01f);
    for (int k = 0; k < 10; ++k) idle.tick();
    EXPECT_EQ(vspt_w(idle.m().rotation.y), -0.034906585f) << "2 degrees when idle";
}

// The pitch a step past the circle's end is folded before the clamp.
TEST(VuduzaSinkPads, PitchFoldsIntoTheCircleBeforeTheClamp) {
    struct Case {
        float pitch;
        float lean;
        float after;
    };
    // The sign of the result shows the order. 3.14 + 0.01 = 3.15 folds to about -3.13 and is
    // clamped to -0.0349; clamping first would give +0.0349. The last case stays inside both
    // limits and is plainly added.
    const Case cases[] = {
        {3.14f, 0.01f, -0.034906585f},   // past pi: -3.13, clamped
        {-3.14f, -0.01f, 0.034906585f},  // below -pi: 3.13, clamped
        {0.02f, 0.01f, 0.03f},
    };
    for (const Case& c : cases) {
        VsptRig r;
        r.tick();
        r.m().rotation.y = vspt_f(c.pitch);
        r.set_f32(vsptp::kLean, c.lean);
        r.tick();
        EXPECT_FLOAT_EQ(vspt_w(r.m().rotation.y), c.after) << c.pitch;
    }
}

TEST(VuduzaSinkPads, BobsThreeTenthsAboutTheBaseHeightAsAPlainModelDoes) {
    VsptRig r;
    r.tick();
    // The start is read back from the pad, so the model checks the stepping and not the random
    // draw.
    float phase = r.f32(vsptp::kPhase);
    // 400 steps of 0.0349 come to about 14 radians, more than two full turns, so the wrap at pi is
    // crossed repeatedly.
    for (int k = 0; k < 400; ++k) {
        r.tick();
        phase += 0.03490659f;
        // Pi is taken off twice instead of 2 pi once, and the phase stays below pi: 3.15 becomes
        // about -3.13.
        if (phase >= kVsptPi) phase = (phase - kVsptPi) - kVsptPi;
        ASSERT_FLOAT_EQ(r.f32(vsptp::kPhase), phase) << k;
        // An idle pad does not sink, so its base stays at 30 and the bob is the whole movement.
        ASSERT_NEAR(vspt_w(r.m().position.z), 30.0f + 0.3f * static_cast<float>(std::sin(double(phase))), 4e-6f)
            << k;
    }
}

TEST(VuduzaSinkPads, TheHerosWeightOrANearHeroStartsTheSinkWithItsSound) {
    struct Case {
        const char* what;
        uint32_t proximity;
        uint64_t contact_kind;  // 0: not on the pad
        uint16_t hold;
        float hero_x;
        uint8_t state;
        size_t sounds;
    };
    // Weight counts for contact kinds 1 and 2 alike, but not while ground_hold is set. Weight and
    // nearness are separate tests that each play the sound, hence two in one tick. Near means
    // strictly less than 10: 109.9 starts the sink, 110 does not.
    const Case cases[] = {
        {"standing", 0, 1, 0, 150, vspts::kSinking, 1},
        {"standing, any contact kind", 0, 2, 0, 150, vspts::kSinking, 1},
        {"standing but just placed", 0, 1, 1, 150, vspts::kLeaning, 0},
        {"standing on a near proximity pad: twice", 1, 1, 0, 105, vspts::kSinking, 2},
        {"near a proximity pad", 1, 0, 0, 109.9f, vspts::kSinking, 1},
        {"10 from a proximity pad", 1, 0, 0, 110, vspts::kLeaning, 0},
        {"near a plain pad", 0, 0, 0, 105, vspts::kLeaning, 0},
    };
    for (const Case& c : cases) {
        VsptRig r;
        r.set_u32(vsptp::kProximity, c.proximity);
        r.arm();
        // The hero is 50 above the pad and still counts as near, so height plays no part in the
        // distance.
        r.hero_at(c.hero_x, 100, 80);
        if (c.contact_kind != 0) r.stand_on(kVsptPad, c.contact_kind);
        // Must follow stand_on, which resets the hold to 0.
        r.level.hero.ground_hold = c.hold;
        r.level.game.moby_events.clear();
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << c.what;
        EXPECT_EQ(r.sounds(), c.sounds) << c.what;
    }
}

TEST(VuduzaSinkPads, StandingOnALeaningPadRestartsTheBubbleTimer) {
    VsptRig r;
    r.arm();
    r.tick();  // bubbles and sets the timer
    // A leaning pad's wait is long, so a timer of 0 after the next tick can't come from counting
    // down.
    ASSERT_GT(r.u32(vsptp::kBubbleTimer), 80u);
    r.stand_on(kVsptPad);
    // The tick that starts the sink clears the timer but does not set a new wait; the first
    // sinking burst comes one tick later.
    r.tick();
    EXPECT_EQ(r.u32(vsptp::kBubbleTimer), 0u);
    // The particle list keeps growing over ticks, so the burst is seen as growth and not as a
    // count.
    const size_t before = r.level.rig->particles.type02.size();
    r.tick();
    EXPECT_GT(r.level.rig->particles.type02.size(), before) << "bubbles at once when sinking";
    EXPECT_GE(r.u32(vsptp::kBubbleTimer), 15u);
    EXPECT_LE(r.u32(vsptp::kBubbleTimer), 30u);
}

TEST(VuduzaSinkPads, SinkRateFollowsTheProximityGentleAndSecondWords) {
    struct Case {
        uint32_t proximity, gentle, second, falls;
        float e;
    };
    const float slow = 0.00027777781f;
    // The rows fix the order of the choice. Proximity wins over both other words and gentle wins
    // over second. The fall factor scales the gentle and plain rates, while the proximity and
    // second rates ignore it.
    const Case cases[] = {
        {1, 0, 0, 0, 0.0041666673f},
        {1, 1, 1, 12, 0.0041666673f},
        {0, 1, 0, 0, 0.5f * slow},
        {0, 1, 1, 12, 0.667f * 0.5f * slow},
        {0, 0, 0, 0, 2.0f * slow},
        {0, 0, 0, 12, 0.667f * 2.0f * slow},
        {0, 0, 1, 12, 0.0041666673f},
    };
    for (const Case& c : cases) {
        VsptRig r;
        r.level.game.console_globals[kVuduzaSinkPadFallsGlobal] = c.falls;
        r.set_u32(vsptp::kProximity, c.proximity);
        r.set_u32(vsptp::kGentle, c.gentle);
        r.set_u32(vsptp::kSecond, c.second);
        r.tick();
        // The state is forced after set-up, so the sink speed starts from exactly 0.
        r.m().state = vspts::kSinking;
        r.tick();
        EXPECT_FLOAT_EQ(r.f32(vsptp::kSink), -c.e) << c.proximity << c.gentle << c.second << " " << c.falls;
        EXPECT_FLOAT_EQ(r.f32(vsptp::kBase), 30.0f - c.e);
        r.tick();
        EXPECT_FLOAT_EQ(r.f32(vsptp::kSink), -2.0f * c.e) << "the speed grows";
        // The speed grows first and then moves the base: after two ticks the base has dropped by e
        // + 2e = 3e.
        EXPECT_FLOAT_EQ(r.f32(vsptp::kBase), 30.0f - 3.0f * c.e);
    }
}

TEST(VuduzaSinkPads, DeathFallOnlyDeepDownWithARiderBelowTheDeathHeight) {
    struct Case {
        const char* what;
        float z;  // the pad's height at the tick (rest 30)
        uint64_t contact_kind;
        float hero_z;
        uint32_t hero_state;
        bool fall;
    };
    // Both limits are strict: a pad exactly 10 below its rest height is not deep, and a rider
    // exactly at the death height of 25 does not fall. Contact kind 2 is enough to start a sink
    // but not for a death fall, and a hero already in the falling state is not sent again.
    const Case cases[] = {
        {"deep, riding below the death height", 19.9f, 1, 20, 0, true},
        {"10 below the rest height", 20.0f, 1, 20, 0, false},
        {"deep, rider above the death height", 19.9f, 1, 26, 0, false},
        {"deep, rider at the death height", 19.9f, 1, 25, 0, false},
        {"deep, contact kind 2", 19.9f, 2, 20, 0, false},
        {"deep, already falling", 19.9f, 1, 20, kVuduzaSinkPadDeathFall, false},
        {"deep, no rider", 19.9f, 0, 20, 0, false},
    };
    for (const Case& c : cases) {
        VsptRig r;
        r.tick();
        r.m().state = vspts::kSinking;
        // Moves the position but not the stored rest or base height. Depth is taken from the
        // position as it stands when the tick begins: 30 - 19.9 = 10.1 is deep.
        r.m().position.z = vspt_f(c.z);
        r.hero_at(100, 100, c.hero_z);
        if (c.contact_kind != 0) r.stand_on(kVsptPad, c.contact_kind);
        r.level.hero.state = c.hero_state;
        r.tick();
        EXPECT_EQ(r.death_falls(), c.fall ? std::vector<uint32_t>{119} : std::vector<uint32_t>{}) << c.what;
        const float e = 2.0f * 0.00027777781f;
        // A deep pad gains an extra 0.0038 of speed on top of its usual rate, whether or not
        // someone rides it.
        EXPECT_FLOAT_EQ(r.f32(vsptp::kSink), c.z < 20.0f ? -e - 0.0038055561f : -e) << c.what;
        EXPECT_EQ(r.m().state, vspts::kSinking) << c.what;
    }
}

TEST(VuduzaSinkPads, DespawnsBelowFifteenOnceDeepWithoutStoringItsMotion) {
    // Both pads are at 14.9, below 15. Resting at 30 the pad is 15.1 down and goes; resting at 24
    // it is 9.1 down and stays, so low height alone does not despawn it.
    for (const float rest : {30.0f, 24.0f}) {
        VsptRig r;
        // Must come before the set-up tick, which records the current height as the rest height.
        r.m().position.z = vspt_f(rest);
        r.tick();
        r.m().state = vspts::kSinking;
        r.m().position.z = vspt_f(14.9f);
        r.m().rotation.y = vspt_f(0.2f);
        r.tick();
        const bool deep = rest - 14.9f > 10.0f;
        EXPECT_EQ(r.m().state == vspts::kSinking, !deep) << rest;
        if (deep) { EXPECT_EQ(vspt_w(r.m().position.z), 14.9f) << "no bob after the despawn"; }
        // The surviving pad is moved back by the bob, which works out z from the base height and
        // not from the old position.
        if (!deep) { EXPECT_NE(vspt_w(r.m().position.z), 14.9f); }
    }
}

TEST(VuduzaSinkPads, APadNotDrawnNeverBubblesInAnyState) {
    for (const uint8_t state : {vspts::kLeaning, vspts::kSinking}) {
        for (const uint8_t visible : {0, 1}) {
            VsptRig r;
            r.tick();
            r.m().state = state;
            // In this level a pad with always_active at 0 counts as not drawn.
            r.m().always_active = visible;
            r.tick();
            const size_t n = r.level.rig->particles.type02.size();
            EXPECT_EQ(n > 0, visible != 0) << int(state);
            // The timer is left alone as well, so a hidden pad neither bubbles nor starts a wait.
            if (visible == 0) { EXPECT_EQ(r.u32(vsptp::kBubbleTimer), 0u); }
            const uint32_t low = state == vspts::kLeaning ? 90 : 15, high = state == vspts::kLeaning ? 120 : 30;
            if (visible != 0) {
                EXPECT_GE(r.u32(vsptp::kBubbleTimer), low);
                EXPECT_LE(r.u32(vsptp::kBubbleTimer), high);
                // A second tick right after the burst must add nothing, since the wait has just
                // been set.
                r.tick();
                EXPECT_EQ(r.level.rig->particles.type02.size(), n) << "waits";
            }
        }
    }
}

TEST(VuduzaSinkPads, TheBubbleWaitIsScaledByTheFrameTimeFactor) {
    VsptRig r;
    // With a factor of 2 the sinking wait of 15 to 30 ticks becomes 30 to 60.
    r.level.game.frame_time_factor = vspt_f(2.0f);
    r.tick();
    r.m().state = vspts::kSinking;
    r.tick();
    EXPECT_GE(r.u32(vsptp::kBubbleTimer), 30u);
    EXPECT_LE(r.u32(vsptp::kBubbleTimer), 60u);
}

// Each bubble, against the draws replayed from the seed in order.
TEST(VuduzaSinkPads, BubblesComeFromOnePointWithTheirDrawsInOrder) {
    for (const uint32_t seed : {1234u, 99u, 0xdeadbeefu, 7u}) {
        VsptRig r;
        r.tick();
        MobyRecord& m = r.m();
        // Turned a quarter about z: forward (0, 1, 0), side (-1, 0, 0); its up
        // axis (0.6, -0.3, 2) leans and is longer than one.
        m.matrix = {};
        m.matrix[1] = vspt_f(1.0f);
        m.matrix[4] = vspt_f(-1.0f);
        m.matrix[8] = vspt_f(0.6f);
        m.matrix[9] = vspt_f(-0.3f);
        m.matrix[10] = vspt_f(2.0f);
        const double up_length = std::sqrt(0.36 + 0.09 + 4.0);
        // Set after the set-up tick, because that tick draws the bob phase and would move the seed
        // on.
        r.level.seed = seed;
        r.level.game.frame_time_factor = vspt_f(1.5f);
        ServicesContext ctx = r.level.context(2);
        // Called directly, past the checks on state, timer and visibility that the update makes.
        vuduza_sink_pads_bubbles(ctx, kVsptPad);

        // The replay has to make each draw in the same order and with the same bounds as the code:
        // one swapped or missing draw shifts all the values after it.
        uint32_t s = seed;
        const uint32_t n = 5 + rand_field15(rand_next(s)) % 5;
        // Radius and angle are drawn once, before the loop, so the whole burst shares one point.
        const float c = vspt_w(ps2_rand_float(s, vspt_f(1.0f), vspt_f(2.5f)));
        const float a = vspt_w(ps2_rand_angle(s));
        const auto& got = r.level.rig->particles.type02;
        ASSERT_EQ(got.size(), n) << seed;
        ASSERT_GE(n, 5u);
        ASSERT_LE(n, 9u);
        for (uint32_t k = 0; k < n; ++k) {
            Ps2Vec d{};
            ps2_rand_direction(s, vspt_f(0.0f), vspt_f(0.05f), d);
            const float b1 = vspt_w(ps2_rand_float(s, vspt_f(-0.6f), vspt_f(0.6f)));
            const float b2 = vspt_w(ps2_rand_float(s, vspt_f(-0.6f), vspt_f(0.6f)));
            const Ps2Float m1 = ps2_rand_float(s, vspt_f(0.2f), vspt_f(0.3f));
            const Ps2Float m2 = ps2_rand_float(s, vspt_f(0.2f), vspt_f(0.1f));
            const float o = vspt_w(ps2_rand_float(s, vspt_f(0.0f), vspt_f(1.0f)));
            const float p = vspt_w(ps2_rand_float(s, vspt_f(0.0f), vspt_f(1.0f)));
            const float q = vspt_w(ps2_rand_float(s, vspt_f(0.0f), vspt_f(1.0f)));
            const float r1 = vspt_w(ps2_rand_float(s, vspt_f(-0.2f), vspt_f(0.2f)));
            const float r2 = vspt_w(ps2_rand_float(s, vspt_f(-0.2f), vspt_f(0.2f)));
            // The value is not checked, but the draw must be taken, or the next bubble's replay
            // would be one step behind.
            ps2_rand_float(s, vspt_f(0.0f), vspt_f(255.0f));  // the particle's own draw
            const Type02Params& b = got[k];
            // On the circle of radius c in the pad's plane, about its position.
            EXPECT_NEAR(vspt_w(b.position.x), 100.0f - c * std::sin(a), 1e-4f) << k;
            // The point is the centre plus forward * c * cos(a) plus side * c * sin(a); with this
            // quarter turn the cosine falls on y and the negated sine on x.
            EXPECT_NEAR(vspt_w(b.position.y), 100.0f + c * std::cos(a), 1e-4f) << k;
            EXPECT_EQ(b.position.z, m.position.z) << "the pad's plane is level";
            EXPECT_EQ(b.position.w, m.position.w);
            // A drift plus a rise of 0.04..0.16 up the pad's axis.
            const double rise = (b1 + 1.0) * 6.0 / 60.0 / up_length;
            // The up axis is brought to length one before the rise is applied, which is why rise
            // is divided by its length. With b1 at -0.6 the rise is 0.4 * 6 / 60 = 0.04.
            EXPECT_NEAR(vspt_w(b.velocity[0]), vspt_w(d.x) + 0.6 * rise, 1e-6);
            EXPECT_NEAR(vspt_w(b.velocity[1]), vspt_w(d.y) - 0.3 * rise, 1e-6);
            EXPECT_NEAR(vspt_w(b.velocity[2]), vspt_w(d.z) + 2.0 * rise, 1e-6);
            const double d1 = std::hypot(double(vspt_w(b.velocity[0])), double(vspt_w(b.velocity[1])),
                                         double(vspt_w(b.velocity[2])));
            // The end velocity keeps the start direction but gets a length of its own, 0.013 to
            // 0.053, whatever the start speed; 1/12 is then taken off z.
            const double g = (b2 + 1.0) * 2.0 / 60.0 / d1;
            EXPECT_NEAR(vspt_w(b.end_velocity[0]), vspt_w(b.velocity[0]) * g, 1e-6);
            EXPECT_NEAR(vspt_w(b.end_velocity[1]), vspt_w(b.velocity[1]) * g, 1e-6);
            EXPECT_NEAR(vspt_w(b.end_velocity[2]), vspt_w(b.velocity[2]) * g - 1.0 / 12.0, 1e-6);
            EXPECT_EQ(b.start_size, m1);
            EXPECT_EQ(b.end_size, m2);
            // The colour is packed a byte at a time from the lowest. The drawn byte is cut to a
            // whole number: o = 0.5 gives 191.
            EXPECT_EQ(b.start_colour, 255u | uint32_t(128.0f + 127.0f * o) << 8 | 64u << 16 | 128u << 24) << k;
            EXPECT_EQ(b.end_colour, uint32_t(64.0f + 64.0f * p) | 64u << 8 | 32u << 16 | 128u << 24) << k;
            // The frame time factor is applied before the cut to a whole number: q = 0.5 gives 3.5
            // * 1.5 = 5.25, so 5.
            EXPECT_EQ(b.time_a, int32_t((q * 5.0f + 1.0f) * 1.5f));
            // The factor of 1.5 stretches this time to 48..72 and the next one to 12..18.
            EXPECT_EQ(b.time_b, int32_t((r1 + 1.0f) * 40.0f * 1.5f));
            EXPECT_EQ(b.time_c, int32_t((r2 + 1.0f) * 10.0f * 1.5f));
            EXPECT_EQ(b.options, 65561);
        }
        EXPECT_EQ(r.level.seed, s) << "no draw more or less";
    }
}

TEST(VuduzaSinkPads, AFlatPadOrAStillDriftGivesNoNaN) {
    VsptRig r;
    r.tick();
    // Both divisions by a length can now meet 0: the pad's up axis has none, and a still bubble
    // has no direction to keep.
    r.m().matrix = {};  // no axes at all: no rise, and a drift of length 0 drops straight down
    // A seed whose first bubble draws a drift of length 0: the fourth step's
    // field is 0.
    uint32_t seed = 1;
    for (;; ++seed) {
        uint32_t s = seed;
        // The first three steps go to the count, the radius and the angle, so the fourth is the
        // first that belongs to a bubble's drift.
        for (int k = 0; k < 3; ++k) rand_next(s);
        if (rand_field15(rand_next(s)) == 0) break;
    }
    r.level.seed = seed;
    ServicesContext ctx = r.level.context(2);
    vuduza_sink_pads_bubbles(ctx, kVsptPad);
    ASSERT_FALSE(r.level.rig->particles.type02.empty());
    const Type02Params& first = r.level.rig->particles.type02[0];
    // No drift and no rise leave the start velocity at exactly zero; the end velocity is then just
    // the constant 1/12 drop.
    EXPECT_EQ(first.velocity, (std::array<Ps2Float, 3>{}));
    EXPECT_EQ(first.end_velocity[0].to_host(), 0.0f);
    EXPECT_EQ(first.end_velocity[2].to_host(), -0.083333336f);
    for (const Type02Params& b : r.level.rig->particles.type02) {
        for (const Ps2Float v : b.velocity) EXPECT_FALSE(std::isnan(vspt_w(v)));
        for (const Ps2Float v : b.end_velocity) EXPECT_FALSE(std::isnan(vspt_w(v)));
        // Later bubbles may also happen to be still, and the same rule is checked for them.
        const bool still = b.velocity[0].to_host() == 0.0f && b.velocity[1].to_host() == 0.0f &&
                           b.velocity[2].to_host() == 0.0f;
        if (still) { EXPECT_EQ(vspt_w(b.end_velocity[2]), -0.083333336f); }
    }
}

TEST(VuduzaSinkPads, StoresItsMotionOfTheTickForARider) {
    VsptRig r;
    r.tick();
    // Without a lean rate an idle pad would not turn, and the rotation check would compare zeros.
    // 0.01 stays within the idle limit of 0.0349, so the step is not cut.
    r.set_f32(vsptp::kLean, 0.01f);
    const Ps2Vec before = r.m().position;
    const Ps2Vec turned = r.m().rotation;
    r.tick();
    const MobyRecord& m = r.m();
    // The stored shift is this tick's move: z at offset 24 carries the bob, while x at offset 16
    // stays 0.
    EXPECT_EQ(vspt_w(pvar_read_word(r.level.table, kVsptPad, vsptp::kMotion + 24)),
              vspt_w(m.position.z) - vspt_w(before.z));
    EXPECT_EQ(vspt_w(pvar_read_word(r.level.table, kVsptPad, vsptp::kMotion + 16)), 0.0f);
    // The turn is stored as a rotation delta between the old and new angles, with the pitch part
    // at offset 4.
    const std::array<float, 3> delta = rotation_delta_euler({turned.x.to_host(), turned.y.to_host(), turned.z.to_host()},
                                                            {m.rotation.x.to_host(), m.rotation.y.to_host(),
                                                             m.rotation.z.to_host()});
    EXPECT_EQ(vspt_w(pvar_read_word(r.level.table, kVsptPad, vsptp::kMotion + 4)), delta[1]);
    EXPECT_NE(delta[1], 0.0f);
}

// ---- Headless ----------------------------------------------------------------------

// Twelve pads of every kind in rows 1..12; the boss arms one every 40 ticks,
// the hero walks over them in turn and stands on the pad under him, the
// death height at 25 and a fall counted now and then.
struct VsptRun {
    VsptRig r;
    VsptRun() {
        for (uint64_t i = 0; i < 12; ++i) {
            const uint64_t row = 1 + i;
            // Pads stand 6 apart, less than the reach of 10, so a hero on one pad also sets off
            // proximity pads beside it.
            r.pad(row, 100.0f + 6.0f * static_cast<float>(i), 100.0f, 30.0f + static_cast<float>(i % 3));
            // The different remainders mix the kinds: row 6, for example, is a gentle proximity
            // pad that is not drawn, and row 9 has both gentle and second set.
            r.set_u32(vsptp::kProximity, i % 4 == 1 ? 1 : 0, row);
            r.set_u32(vsptp::kGentle, i % 3 == 2 ? 1 : 0, row);
            r.set_u32(vsptp::kSecond, i % 5 == 3 ? 1 : 0, row);
            r.m(row).always_active = i % 6 == 5 ? 0 : 1;
        }
    }
    void tick(uint64_t t) {
        // The hero changes pads every 50 ticks, so 900 ticks take him over all twelve and then
        // over the first six again.
        const uint64_t under = 1 + (t / 50) % 12;
        const float x = 100.0f + 6.0f * static_cast<float>(under - 1);
        if (r.m(under).state < 128) {
            // Read from the pad's present height, so he rides it down and ends up below the death
            // height of 25.
            r.hero_at(x, 100, vspt_w(r.m(under).position.z) + 0.5f);
            r.stand_on(under);
        } else {
            // With the pad gone he stands 10 away in y, just outside the strict proximity limit,
            // and has no contact.
            r.hero_at(x, 90, 10);
            r.stand_on(0, 0);
        }
        r.level.hero.state = t % 97 == 0 ? kVuduzaSinkPadDeathFall : 0;
        // Falls rise to 3, 6 and 9 at ticks 299, 599 and 899, so the fall factor drops below 1
        // from tick 599.
        if (t % 300 == 299) r.level.game.console_globals[kVuduzaSinkPadFallsGlobal] += 3;
        const uint64_t armed = 1 + (t / 40) % 12;
        // The arming waits for tick 10 of each 40, when set-up has run, and skips pads that are
        // not in the plain idle state.
        if (t % 40 == 10 && r.m(armed).state == vspts::kIdle) {
            r.m(armed).state = vspts::kArmed;
            r.set_u32(vsptp::kCountdown, 30, armed);
        }
        // Cleared every tick so that the digest covers the events and bubbles of that tick alone.
        r.level.game.moby_events.clear();
        r.level.rig->particles.type02.clear();
        ServicesContext ctx = r.level.context(t + 1);
        // Rows run in ascending order and share one seed, so the order affects every later draw.
        // The routine is fetched from the unit table, which checks its registration too.
        for (uint64_t row = 1; row <= 12; ++row)
            if (r.m(row).state < 128) unit_routines()[kVsptRow](ctx, row);
    }
};

void vspt_digest(Digest& d, const std::unique_ptr<VsptRun>& run) {
    for (uint64_t row = 1; row <= 12; ++row) {
        const MobyRecord& m = run->r.m(row);
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    for (const MobyEvent& e : run->r.level.game.moby_events) d.add(e.slot, e.sound, e.kind);
    for (const Type02Params& b : run->r.level.rig->particles.type02)
        d.add(b.position, b.velocity, b.end_velocity, b.start_colour, b.end_colour, b.time_a, b.time_b, b.time_c);
    // The seed goes in as well, so an extra or missing draw shows even when no visible value has
    // changed yet.
    d.add(run->r.death_falls(), run->r.level.seed);
}

const test::GoldenDigests kVsptGoldens[] = {
    {"VuduzaSinkPads", 900, 0xd2cbdf1a19b51b64,
     {0x94b4edc756ecb744, 0xc9016fc5229b2c36, 0xf2f982671a4125a5, 0x9202f2dd51e64bd1, 0xed18035e8faba2b4,
      0xbfc73a78f2fba0bc, 0xa866949a27d8acbd, 0xde04967f9d0565e5, 0xee8c4103c3725b5d, 0xb9bccc31bb87acb1,
      0x0e8a6d7eea804af9, 0xa37c4850f637d299, 0x3b3c52da345b964d, 0x02c33d32a6ca1a33, 0x0ef13e1b6ceab708,
      0x9c7955c5ba248c2b}},
};

TEST(VuduzaSinkPadsHeadless, TwelvePadsArmedAndRiddenRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VsptRun>(); };
    const auto tick = [](std::unique_ptr<VsptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vspt_digest, 900);
    // A second run from a fresh build must match tick for tick, which catches state leaking
    // between runs or values left unset.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vspt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVsptGoldens, "VuduzaSinkPads", digests));
    // Guards against a run that is repeatable because nothing moves: most ticks must differ from
    // one another.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    const auto run = build();
    // The runner hands back digests and not the level, so the run is played once more to look at
    // its final states.
    for (uint64_t t = 0; t < 900; ++t) run->tick(t);
    size_t gone = 0;
    for (uint64_t row = 1; row <= 12; ++row) gone += run->r.m(row).state >= 128 ? 1 : 0;
    EXPECT_GT(gone, 0u) << "some pads sank away";
}

}  // namespace
}  // namespace qz::game
