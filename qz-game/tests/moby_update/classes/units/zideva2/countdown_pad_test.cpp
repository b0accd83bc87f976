// The level-18 countdown pad and stomp switch: the set-up by pad mode, the
// lowered and raised heights, the countdown with its timer call every tick
// (none while the hero is held, none with a full queue), the global at 0,
// the stomp that stops it (on this pad only, landed), the voice stop with
// and without a sound provider, the timer hook's text and guards, the
// switch's sinking and level flag, its help hint, and a headless run,
// pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/countdown_pad.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vcdpt_p = vuduza_countdown_pad_pvar;
namespace vcdpt_s = vuduza_countdown_pad_state;
namespace vcdpt_h = creature_host;

// The update is run on row 1; row 2 is a second moby of the same class, so a stomp check that
// compared classes instead of rows would fail the stomp test.
constexpr uint64_t kVcdptPad = 1, kVcdptOther = 2;
constexpr uint16_t kVcdptRow = 283, kVcdptHookRecord = 284;
// Expected heights are offsets from this: 17 for a lowered pad, 18 for a counting one, 18.5 for a
// sunk switch.
constexpr float kVcdptRest = 20.0f;

// Holds one pad ready for its set-up state and calls the update directly, without the scheduler. A
// test runs one tick first to get past kSetup, then forces whichever state it wants to look at.
struct VcdptRig : test::UnitArena {
    explicit VcdptRig(uint32_t mode = 1) : UnitArena(3) {
        game().current_level = 18;
        // Long enough for index 127, the level flag that the switch test reads.
        game().level_bytes.assign(128, 0);
        game().help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>(2 * kHintSlots, 1));
        MobySpawnTemplate pad;
        // The pad scale of 1.5 expected after set-up is twice this 0.75.
        pad.scale = vcdpt_h::w(0.75f);
        level.level.classes->templates[kVuduzaCountdownPadClass] = pad;
        MobyRecord& p = moby(kVcdptPad);
        p.class_id = kVuduzaCountdownPadClass;
        p.state = vcdpt_s::kSetup;
        p.template_byte = 0;
        p.pvars.assign(vcdpt_p::kBlock, 0);
        pvar_write_u32(ctx.table, kVcdptPad, vcdpt_p::kMode, mode);
        // Reads back as -1 through i32(), which means no voice is held. The zeroed block alone
        // would name voice 0.
        pvar_write_u32(ctx.table, kVcdptPad, vcdpt_p::kVoice, 0xFFFFFFFFu);
        place(kVcdptPad, 100, 100, kVcdptRest);
        moby(kVcdptOther).class_id = kVuduzaCountdownPadClass;
        moby(kVcdptOther).state = 1;
        // 40 units away on both axes, far outside the 2.5 hint range, so a hint can only come up
        // in a test that moves the hero.
        hero_at(140, 140, 8);
        // Landed but not stomping, and not held either: with this state a started countdown simply
        // runs.
        ctx.hero.state = 0;
        ctx.hero.airborne_frames = 0;
    }
    // Empties the queue before the update, so timer_calls() counts the calls of this one tick.
    // Queued calls are not run here.
    void tick() {
        ++ctx.frame;
        game().deferred.calls.clear();
        vuduza_countdown_pad_update(ctx, kVcdptPad);
    }
    MobyRecord& p() { return moby(kVcdptPad); }
    float z() { return vcdpt_h::f(p().position.z); }
    int32_t i32(uint64_t at) { return vcdpt_h::pvar_i32(ctx.table, kVcdptPad, at); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVcdptPad, at, static_cast<uint32_t>(v)); }
    // The boss's start: state 2, the ticks and the voice.
    void start(int32_t ticks, int32_t voice) {
        // Skips straight to the countdown, so the set-up tick has to come first: it stores the
        // rest height, which is still 0 in the fresh block, and heights are measured from it.
        p().state = vcdpt_s::kCountdown;
        set_i32(vcdpt_p::kTicks, ticks);
        set_i32(vcdpt_p::kVoice, voice);
    }
    // State 34 is the stomp. Airborne frames are left alone, so with the rig's 0 the hero counts
    // as landed.
    void stand_on(uint64_t row, uint32_t state = 34) {
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = row;
        ctx.hero.state = state;
    }
    size_t timer_calls() {
        size_t n = 0;
        // Kind, record and argument must all match, so a call queued for another hook or another
        // row is not counted.
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kFrameHook && c.value == kVcdptHookRecord && c.argument == kVcdptPad ? 1 : 0;
        return n;
    }
    // A missing global counts as not raised, which lets a test erase it and watch for it to be
    // written again.
    bool out() {
        const auto it = game().console_globals.find(kVuduzaCountdownOutGlobal);
        return it != game().console_globals.end() && it->second == 1;
    }
    size_t events() {
        size_t n = 0;
        // tick() does not clear the events, so this is a total since the rig was built, unlike
        // timer_calls().
        for (const MobyEvent& e : game().moby_events) n += e.slot == kVcdptPad && e.sound == 0 && e.kind == 0 ? 1 : 0;
        return n;
    }
};

TEST(VuduzaCountdownPad, SetsUpByItsPadMode) {
    struct Case {
        const char* what;
        uint32_t mode;
        uint8_t state;
        float scale;
    };
    // Mode 7 stands for the modes above 1: it has to set up exactly as mode 1 does, leaving 0 as
    // the odd one out.
    const Case cases[] = {{"mode 0: a stomp switch", 0, vcdpt_s::kSwitchReady, 0.0f},
                          {"mode 1: the countdown pad", 1, vcdpt_s::kLowered, 1.5f},
                          {"mode 7: the countdown pad", 7, vcdpt_s::kLowered, 1.5f}};
    for (const Case& c : cases) {
        VcdptRig r(c.mode);
        // Set-up has to add bit 3 and keep the bits already there: 0x41 | 0x08 = 0x49.
        r.p().pvars[vcdpt_p::kFlags] = 0x41;
        r.tick();
        EXPECT_EQ(r.p().state, c.state) << c.what;
        EXPECT_EQ(vcdpt_h::f(r.p().scale), c.scale) << c.what;
        EXPECT_EQ(vcdpt_h::pvar_f32(r.ctx.table, kVcdptPad, vcdpt_p::kRest), kVcdptRest) << c.what;
        EXPECT_EQ(r.p().pvars[vcdpt_p::kFlags], 0x49) << c.what;
        EXPECT_EQ(r.z(), kVcdptRest) << c.what << ": no move in the set-up tick";
    }
}

TEST(VuduzaCountdownPad, LowersToThreeBelowAndRisesToTwoBelowInTheCountdown) {
    VcdptRig r;
    r.tick();
    float z = r.z();
    // A step is at most a third of a unit, so the 3 units down take at least 9 ticks; 300 leaves
    // ample time to settle.
    for (int k = 0; k < 300; ++k) {
        r.tick();
        EXPECT_LE(std::fabs(z - r.z()), 0.33333334f + 1e-6f) << k;
        z = r.z();
    }
    EXPECT_NEAR(r.z(), kVcdptRest - 3.0f, 1e-4f);
    // Far more ticks than the 600 run below, so the pad settles at its raised height while the
    // countdown is still going.
    r.start(100000, -1);
    for (int k = 0; k < 600; ++k) r.tick();
    EXPECT_NEAR(r.z(), kVcdptRest - 2.0f, 1e-4f);
    r.p().state = vcdpt_s::kStopped;
    for (int k = 0; k < 600; ++k) r.tick();
    EXPECT_NEAR(r.z(), kVcdptRest - 3.0f, 1e-4f) << "stopped: lowered again";
}

// 600 ticks: the timer is asked for every tick and the global goes up on
// the 600th tick and stays up after it.
TEST(VuduzaCountdownPad, CountsDownShowingTheTimerAndRaisesTheGlobalAtZero) {
    VcdptRig r;
    r.tick();
    r.start(600, -1);
    // Runs 10 ticks past the end. After tick 599 one tick is left and the global is absent; after
    // tick 600 the count is 0 and the global is 1; from then on the count must stay at 0, not go
    // negative.
    for (int k = 1; k <= 610; ++k) {
        r.tick();
        EXPECT_EQ(r.timer_calls(), 1u) << k;
        EXPECT_EQ(r.i32(vcdpt_p::kTicks), std::max(600 - k, 0)) << k;
        EXPECT_EQ(r.out(), k >= 600) << k;
        // Erased once after the 600th tick, so the checks from 601 on pass only if the pad writes
        // the global again while it waits at 0.
        if (k == 600) r.game().console_globals.erase(kVuduzaCountdownOutGlobal);
    }
    EXPECT_EQ(r.p().state, vcdpt_s::kCountdown) << "it waits at 0";
}

TEST(VuduzaCountdownPad, AHeldHeroFreezesItAndAFullQueueOnlyHidesTheTimer) {
    VcdptRig r;
    r.tick();
    r.start(50, -1);
    r.tick();
    // State 114 is the held hero. The count goes 50 to 49 before the hold, stays at 49 for 20
    // ticks, then drops to 48 on the first free tick.
    r.ctx.hero.state = 114;
    for (int k = 0; k < 20; ++k) {
        r.tick();
        EXPECT_EQ(r.timer_calls(), 0u) << k;
    }
    EXPECT_EQ(r.i32(vcdpt_p::kTicks), 49) << "paused where it stood";
    r.ctx.hero.state = 0;
    r.tick();
    EXPECT_EQ(r.i32(vcdpt_p::kTicks), 48) << "resumed";
    // Advances the frame and calls the update by hand, because tick() would empty the queue that
    // has to be full here.
    ++r.ctx.frame;
    r.game().deferred.calls.assign(kDeferredQueueLimit, DeferredCall{});
    vuduza_countdown_pad_update(r.ctx, kVcdptPad);
    EXPECT_EQ(r.timer_calls(), 0u);
    EXPECT_EQ(r.i32(vcdpt_p::kTicks), 47) << "the countdown still runs";
}

TEST(VuduzaCountdownPad, OnlyAStompLandedOnThisPadStopsIt) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint64_t moby;
        uint32_t state;
        int16_t airborne;
        bool stops;
    };
    // Each failing case changes a single field of the first one, so each condition of the stomp is
    // shown to be needed by itself.
    const Case cases[] = {
        {"on this pad", 1, kVcdptPad, 34, 0, true},
        {"on another moby", 1, kVcdptOther, 34, 0, false},
        {"on the level", 0, kVcdptPad, 34, 0, false},
        {"not landed", 1, kVcdptPad, 34, 2, false},
        {"standing there", 1, kVcdptPad, 0, 0, false},
    };
    for (const Case& c : cases) {
        for (bool with_sound : {true, false}) {
            VcdptRig r;
            test::RecordingSound sound;
            // Without a provider the recorder is not attached and must stay empty, yet the pad
            // still has to stop and forget its voice.
            r.ctx.sound = with_sound ? &sound : nullptr;
            r.tick();
            r.start(300, 7);
            r.ctx.hero.ground_hit_kind = c.kind;
            r.ctx.hero.ground_hit_moby = c.moby;
            r.ctx.hero.state = c.state;
            r.ctx.hero.airborne_frames = c.airborne;
            r.tick();
            EXPECT_EQ(r.p().state, c.stops ? vcdpt_s::kStopped : vcdpt_s::kCountdown) << c.what;
            EXPECT_EQ(r.events(), c.stops ? 1u : 0u) << c.what;
            // The stomp is handled before the count goes down, so the stopping tick leaves all
            // 300; otherwise one tick is spent and 299 remain.
            EXPECT_EQ(r.i32(vcdpt_p::kTicks), c.stops ? 300 : 299) << c.what;
            EXPECT_EQ(r.timer_calls(), c.stops ? 0u : 1u) << c.what;
            EXPECT_EQ(r.i32(vcdpt_p::kVoice), c.stops ? -1 : 7) << c.what;
            const std::vector<std::pair<uint32_t, uint32_t>> released =
                c.stops && with_sound ? std::vector<std::pair<uint32_t, uint32_t>>{{7u, 1u}}
                                      : std::vector<std::pair<uint32_t, uint32_t>>{};
            EXPECT_EQ(sound.releases, released) << c.what;
        }
    }
}

TEST(VuduzaCountdownPad, StoppingTheSoundWithoutAVoiceReleasesNothing) {
    VcdptRig r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    r.set_i32(vcdpt_p::kVoice, -1);
    vuduza_countdown_pad_stop_sound(r.ctx, kVcdptPad);
    EXPECT_TRUE(sound.releases.empty());
    // With a voice held, it is released once and the field goes back to -1, so a repeated call
    // would find nothing to release.
    r.set_i32(vcdpt_p::kVoice, 3);
    vuduza_countdown_pad_stop_sound(r.ctx, kVcdptPad);
    EXPECT_EQ(sound.releases, (std::vector<std::pair<uint32_t, uint32_t>>{{3u, 1u}}));
    EXPECT_EQ(r.i32(vcdpt_p::kVoice), -1);
}

TEST(VuduzaCountdownPadHook, ShowsTheTimeLeftAtItsPlace) {
    VcdptRig r;
    r.set_i32(vcdpt_p::kTicks, 4321);
    VcdptRig expected;
    // The expected text comes from the same push function in a second rig, so this pins the
    // arguments the hook passes, not how the text is laid out. The constant is widened to 64 bits
    // before the shift because shifting a 32-bit value by 32 is undefined.
    push_countdown_text(expected.ctx, 4321, 260, 80, uint64_t{0x804040ffu} << 32 | 0x80c0c0c0u);
    LevelUnitHooks hooks;
    hooks.zideva2_u555_586_countdown_frame_hook(r.ctx, kVcdptPad);
    ASSERT_EQ(r.game().countdown_texts.size(), 1u);
    EXPECT_EQ(r.game().countdown_texts, expected.game().countdown_texts);
    // The hook must leave the seed just where the push alone leaves it.
    EXPECT_EQ(r.ctx.seed, expected.ctx.seed);
    struct Case {
        const char* what;
        uint64_t row;
        size_t block;
    };
    // Row 1000 lies far outside the three-row arena. The second case has a valid row whose block
    // is too short to hold the pad's fields.
    const Case cases[] = {{"a row past the table", 1000, vcdpt_p::kBlock}, {"115 bytes", kVcdptPad, 115}};
    for (const Case& c : cases) {
        VcdptRig q;
        q.p().pvars.resize(c.block);
        vuduza_countdown_pad_timer_hook(q.ctx, c.row);
        EXPECT_TRUE(q.game().countdown_texts.empty()) << c.what;
    }
}

// The timer call queued in a tick runs when the next moby run drains the
// queue: the time it shows is the one the tick left, one tick behind the
// countdown's start.
TEST(VuduzaCountdownPadHook, TheQueuedCallShowsTheTimeTheTickLeft) {
    VcdptRig r;
    // The drain reaches the timer hook through this table, so it has to be set before the queue is
    // drained.
    r.run.routines.unit_hooks = &default_unit_hooks();
    r.tick();
    r.start(600, -1);
    r.tick();
    ASSERT_EQ(r.timer_calls(), 1u);
    EXPECT_TRUE(r.game().countdown_texts.empty()) << "nothing drawn in the tick itself";
    // Taken after the tick and before the drain, so that the expected rig pushes its text from the
    // same seed and frame as the hook.
    const uint32_t seed = r.ctx.seed;
    deferred_calls_drain(r.ctx);
    VcdptRig expected;
    expected.ctx.frame = r.ctx.frame;
    expected.ctx.seed = seed;
    // One update has already run since the start at 600, so the queued call reads 599.
    push_countdown_text(expected.ctx, 599, 260, 80, uint64_t{0x804040ffu} << 32 | 0x80c0c0c0u);
    EXPECT_EQ(r.game().countdown_texts, expected.game().countdown_texts);
}

TEST(VuduzaCountdownPad, DoesNothingWithAShortBlockOrPastItsStates) {
    struct Case {
        const char* what;
        size_t block;
        uint8_t state;
    };
    const Case cases[] = {{"115 bytes", 115, vcdpt_s::kSetup}, {"state 6", vcdpt_p::kBlock, 6},
                          {"state 7", vcdpt_p::kBlock, 7}};
    for (const Case& c : cases) {
        VcdptRig r;
        r.p().pvars.resize(c.block);
        r.p().state = c.state;
        // Puts a stomping hero right on the pad, so an update that got past its guards would have
        // something to react to: a stomp, a hint or a move.
        r.ctx.hero.position = r.p().position;
        r.stand_on(kVcdptPad);
        r.tick();
        EXPECT_EQ(r.p().state, c.state) << c.what;
        EXPECT_EQ(r.z(), kVcdptRest) << c.what;
        EXPECT_TRUE(r.game().moby_events.empty()) << c.what;
        EXPECT_EQ(hint_slot(r.game(), 113).shown, 0) << c.what;
    }
}

// ---- The stomp switch -------------------------------------------------------------

TEST(VuduzaStompSwitch, DropsAtTheStompAndRestsOneAndAHalfDownNextTick) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t flag;
    };
    // The switch sinks the same way on both levels; only on level 18 may it set byte 127.
    const Case cases[] = {{"level 18", 18, 1}, {"level 17", 17, 0}};
    for (const Case& c : cases) {
        VcdptRig r(0);
        r.game().current_level = c.level;
        r.tick();
        r.stand_on(kVcdptPad);
        // The stomp tick itself puts the switch at 18.5, and the state follows one tick later,
        // when the sinking step finds it already there.
        r.tick();
        EXPECT_EQ(r.p().state, vcdpt_s::kSwitchSinking) << c.what;
        EXPECT_EQ(r.p().template_byte, 1) << c.what;
        EXPECT_EQ(r.z(), kVcdptRest - 1.5f) << c.what;
        EXPECT_EQ(r.game().level_bytes.at(127), c.flag) << c.what;
        r.tick();
        EXPECT_EQ(r.p().state, vcdpt_s::kSwitchDown) << c.what;
        EXPECT_EQ(r.z(), kVcdptRest - 1.5f) << c.what;
        // The hero is still stomping on it, so this shows that a switch that is down does not
        // react again.
        r.tick();
        EXPECT_EQ(r.p().state, vcdpt_s::kSwitchDown) << c.what;
    }
}

TEST(VuduzaStompSwitch, SinksAtAFixedPaceFromAboveOrBelow) {
    struct Case {
        const char* what;
        float from;
        int ticks;
    };
    // At 0.15 a tick the target of 18.5 is 1.5 away from the rest height (10 ticks), 0.5 away from
    // below (3.33, so 4) and 0.1 away from just above (1).
    const Case cases[] = {{"from the rest height", kVcdptRest, 10}, {"from below", kVcdptRest - 2.0f, 4},
                          {"just above", kVcdptRest - 1.4f, 1}};
    for (const Case& c : cases) {
        VcdptRig r(0);
        r.tick();
        // Forced by hand, since a real stomp drops the switch to its final height at once and
        // would leave no steps to measure.
        r.p().state = vcdpt_s::kSwitchSinking;
        r.p().position.z = vcdpt_h::w(c.from);
        int k = 0;
        // The cap of 50 ends the loop if the switch never arrives; the tick count check then fails
        // instead of the test hanging.
        for (; k < 50 && r.p().state == vcdpt_s::kSwitchSinking; ++k) {
            const float before = r.z();
            r.tick();
            EXPECT_LE(std::fabs(r.z() - before), 0.15f + 1e-5f) << c.what << " " << k;
        }
        EXPECT_GE(k, c.ticks) << c.what;
        EXPECT_LE(k, c.ticks + 1) << c.what << ": the last step may fall just short";
        EXPECT_EQ(r.z(), kVcdptRest - 1.5f) << c.what;
        EXPECT_EQ(r.p().state, vcdpt_s::kSwitchDown) << c.what;
    }
}

// Near the switch the hint of slot 113 is first only marked, then offered
// (message 11010) unless it was met within the last 1080 ticks.
TEST(VuduzaStompSwitch, OffersItsHintNowAndThenToAHeroNearIt) {
    struct Case {
        const char* what;
        float hero_x;
        int16_t shown;
        uint16_t stamp;
        uint32_t play_time;
        int16_t shown_after;
        int32_t asked;
    };
    // The stamp counts in steps of 600 ticks: stamp 10 is tick 6000, so play time 7080 is 1080
    // ticks later and still too soon, while 7081 is late enough. The range is strict as well: a
    // hero exactly 2.5 away is not near.
    const Case cases[] = {
        {"first time near", 101.0f, 0, 0, 6000, 1, -1},
        {"met, no stamp", 101.0f, 1, 0, 6000, 1, 11010},
        {"met 1080 ticks ago", 101.0f, 1, 10, 7080, 1, -1},
        {"met 1081 ticks ago", 101.0f, 1, 10, 7081, 1, 11010},
        {"2.5 away", 102.5f, 0, 0, 6000, 0, -1},
        {"just inside 2.5", 102.49f, 0, 0, 6000, 1, -1},
    };
    for (const Case& c : cases) {
        VcdptRig r(0);
        r.tick();
        // Same y and z as the pad, so the distance is just the difference in x. He moves in after
        // the set-up tick, and the hint record is stored before the tick under test.
        r.hero_at(c.hero_x, 100, kVcdptRest);
        r.game().help_state.progress.play_time = c.play_time;
        help_record_store(r.game(), 113, {0, c.shown, c.stamp});
        r.tick();
        EXPECT_EQ(hint_slot(r.game(), 113).shown, c.shown_after) << c.what;
        // A request for a message shows up in this word; -1 means none was made.
        EXPECT_EQ(r.game().help_state.reset_word, c.asked) << c.what;
        EXPECT_EQ(r.p().state, vcdpt_s::kSwitchReady) << c.what;
    }
}

TEST(VuduzaCountdownPad, TheRegistryRowRunsTheUpdate) {
    VcdptRig r;
    unit_routines()[kVcdptRow](r.ctx, kVcdptPad);
    EXPECT_EQ(r.p().state, vcdpt_s::kLowered);
}

// ---- Headless ----------------------------------------------------------------------

struct VcdptRun {
    VcdptRig r;
    test::RecordingSound sound;
    std::vector<std::vector<uint8_t>> shown;
    // The context keeps a pointer to this object's own recorder, so a run must not be copied or
    // moved; the builder below keeps it on the heap for that reason.
    VcdptRun() { r.ctx.sound = &sound; }
    void tick(uint64_t t) {
        const uint64_t phase = t % 300;
        // The length varies with the cycle: t = 20 gives 120 + 9 = 129 ticks, t = 320 gives 121
        // and t = 620 gives 124.
        if (phase == 20) r.start(static_cast<int32_t>(120 + t % 11), static_cast<int32_t>(t % 5));
        // Puts a stopped pad back to lowered shortly before the next cycle starts its countdown.
        if (phase == 290 && r.p().state == vcdpt_s::kStopped) r.p().state = vcdpt_s::kLowered;
        // Each cycle holds the hero for 10 ticks, and the stomp comes only in every other cycle.
        // At t = 100 it lands on the pad and stops it; t = 400 has no stomp, so that countdown
        // runs out.
        r.ctx.hero.state = phase >= 60 && phase < 70 ? 114u : (phase == 100 && t % 600 < 300 ? 34u : 0u);
        r.ctx.hero.ground_hit_kind = 1;
        // Every seventh tick the ground is the other moby. That includes t = 700, so the stomp
        // there must not stop the pad.
        r.ctx.hero.ground_hit_moby = t % 7 == 0 ? kVcdptOther : kVcdptPad;
        r.ctx.frame = t + 1;
        r.game().deferred.calls.clear();
        r.game().countdown_texts.clear();
        unit_routines()[kVcdptRow](r.ctx, kVcdptPad);
        // Runs the hook at once instead of waiting for a drain, so the text of a tick is part of
        // that same tick's digest.
        for (const DeferredCall& c : r.game().deferred.calls)
            if (c.value == kVcdptHookRecord) vuduza_countdown_pad_timer_hook(r.ctx, c.argument);
    }
};

// Events, globals and releases build up over the run, so a difference in one tick also shows in
// the digests after it. Field order matters: changing it changes the pinned values.
void vcdpt_digest(Digest& d, const std::unique_ptr<VcdptRun>& run) {
    const MobyRecord& m = run->r.ctx.table[kVcdptPad];
    d.add(m.state, m.position, m.scale, m.template_byte, m.pvars);
    d.add(run->r.game().countdown_texts);
    for (const auto& [k, v] : run->r.game().console_globals) d.add(k, v);
    for (const MobyEvent& e : run->r.game().moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    d.add(run->sound.releases.size());
    d.add(run->r.ctx.seed);
}

// Valid only for 900 ticks of the script in VcdptRun::tick with the fields of vcdpt_digest; a
// change to either needs new values.
const test::GoldenDigests kVcdptGoldens[] = {
    {"VuduzaCountdownPad", 900, 0x6ef3278240aaf2cf,
     {0x8adc9ae0c8400d2d, 0xbba277b7093c166f, 0xd760c78e1328ad78, 0x3b14053c736508c1, 0x3b14053c736508c1,
      0x014a4247dafcf21d, 0x35fae0b48bb5724f, 0x3783c830ec244a6b, 0x818675a6c1813d40, 0x025d5bbe317397f5,
      0xf1e9cc7c5dd4fd51, 0xa96a16adb7389859, 0xa3f6a2e548620f39, 0xd6d5733db442ce32, 0x607245517d369d1b,
      0x5b07fd219f817923}},
};

TEST(VuduzaCountdownPadHeadless, CountdownsAndStompsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VcdptRun>(); };
    const auto tick = [](std::unique_ptr<VcdptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vcdpt_digest, 900);
    // A second run built from scratch has to give the same digests, which shows up state leaking
    // between runs or values that were never set.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vcdpt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVcdptGoldens, "VuduzaCountdownPad", digests));
    // Guards against a pad that hardly does anything, which could still be repeatable and match
    // its pins.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
