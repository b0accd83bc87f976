// Headless runs of the three bodies in the hero room: the frame update on
// the body's moby and the body step after it, one digest per tick, each run
// twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/body_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

// Sets the second stick axis to full and leaves the first at rest. The button bits pass through
// unchanged, so the default of 0 means no button is down.
PadFrame stick_forward(uint32_t buttons = 0) { return pad_stick(0.0f, 1.0f, buttons); }
PadFrame idle_pad(uint32_t buttons = 0) { return pad_stick(0.0f, 0.0f, buttons); }

// What a run saw, tick by tick.
struct RunTrace {
    // One digest per tick, taken after the body step. All the vectors here grow by one entry per
    // tick in run_body, so index t means the same tick in each of them.
    std::vector<uint64_t> digests;
    // Read after the body step but before the after hook, so a state forced by the hook at tick t
    // first shows in entry t + 1.
    std::vector<uint32_t> states;
    std::vector<size_t> shakes;   // camera shakes queued this tick
    std::vector<size_t> strikes;  // strike requests dealt this tick
    std::vector<size_t> fists;    // directed hits dealt this tick
    std::vector<int32_t> punch;   // the punch number
};

using Script = std::function<PadFrame(int tick, BodyRunRig& run)>;

// Builds a fresh BodyRunRig for each call, so two calls share nothing but what the script and the
// hook capture. Within a tick the order is fixed: pad from the script, frame update, counts of the
// queued requests, body step, digest, then the after hook. Whatever the hook changes is therefore
// first seen by the next tick.
RunTrace run_body(uint8_t body, uint32_t state, uint16_t body_class_id, int ticks, const Script& script,
                  const std::function<void(int, BodyRunRig&)>& after = {}) {
    BodyRunRig run(body, state, body_class_id);
    RunTrace trace;
    for (int t = 0; t < ticks; ++t) {
        const PadFrame pad = script(t, run);
        run.rig.step(pad);
        // The counts are taken between the frame update and the body step, because the frame
        // update queues the hits and the body step takes them.
        size_t strikes = 0, fists = 0;
        // Form 0 counts as a strike and any other form as a fist. Both counters have the same
        // type, so the conditional yields the chosen variable itself and the += lands on it.
        for (const BodyHitRequest& r : run.rig.hero.body_hits) (r.form == 0 ? strikes : fists) += 1;
        // The count is read before the list is emptied. Left in place, one shake would be counted
        // again on every later tick and the totals of the walk test would grow without new shakes.
        trace.shakes.push_back(run.rig.hero.camera_shake_requests.size());
        run.rig.hero.camera_shake_requests.clear();  // the tick applies them
        trace.strikes.push_back(strikes);
        trace.fists.push_back(fists);
        run.body_tick();
        Digest d;
        digest_fields(d, run.rig);
        // The log adds its number of calls, not their arguments; the light slots further down add
        // only their state.
        d.add(run.rig.mobys, run.game.hologram.flag, run.game.hologram.colour, run.log.calls().size());
        for (const DeferredCall& c : run.game.deferred.calls) d.add(c.kind, c.argument);
        for (const LightSlot& s : run.game.light_slots.slots) d.add(s.state);
        trace.digests.push_back(d.finish());
        trace.states.push_back(run.rig.hero.state);
        trace.punch.push_back(run.rig.hero.wrench_combo_step);
        // The default hook is an empty std::function, and calling one throws
        // std::bad_function_call, hence the test before the call.
        if (after) after(t, run);
    }
    return trace;
}

// ---- Giant Zinko ------------------------------------------------------------

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kBodyRunGoldens[] = {
    {"GiantZinkoRun.Walk", 200, 0x260fc0db79ba7309,
     {0x77feb2ff685d5063, 0xa8b8c9b594fffa70, 0xa3218bf2a4446501, 0xd7a23a651ebe5573, 0xff9a70595652cf29}},
    {"GiantZinkoRun.Punches", 140, 0x1566959109c3b66f,
     {0x77feb2ff685d5063, 0x43812b44838569c8, 0xadd77f418925d8ba, 0x0b745d7f6b8a9993}},
    {"GiantZinkoRun.Missiles", 100, 0xc278bcb42c085e14,
     {0x77feb2ff685d5063, 0x6fed5925a6fd865d, 0x21e646c288be0069}},
    {"GiantZinkoRun.Beam", 90, 0xf24b724425a21d1c,
     {0x77feb2ff685d5063, 0x0fcc1de16d13b902, 0xce521210f35a8740}},
    {"GiantZinkoRun.ZeroEnergy", 120, 0x128c34ea5d1eb89f,
     {0x77feb2ff685d5063, 0xa14c5f22b2d61543, 0xa14f0806ad2054c7}},
    {"ZinkoRun.WalkJumpAndKick", 160, 0x792b2dee9af50375,
     {0x8032b4ce60b22878, 0x4587db6a1c9762ba, 0xcf5ea3533c54fca5, 0x430d7648875ef4c8}},
    {"ZinkoRun.Glide", 90, 0x6d18bedf5399af9a,
     {0x5c18aa1deca4ff45, 0xc5d5b6db11aa051f, 0x60e6406702b0e80f}},
    {"ZinkoRun.Burn", 170, 0xb89c91ee1b318527,
     {0x5c18aa1deca4ff45, 0xcd62c185e52bba5f, 0x42db9121a5f1b73f, 0x5801f736036df327}},
    {"ZinkoRun.CompanionSize", 240, 0x636809dd72e67c07,
     {0x8032b4ce60b22878, 0xd04809eb6d9e0758, 0x5bab4d0b9e610c45, 0x673f41b0d4474067, 0x84e2f17963806fba}},
    {"ZuvovuzazRun.OnThenOff", 90, 0x3ea420d546afe282,
     {0x5301807c23f19a95, 0x49838819473e121a, 0x67514714afb8df47}},
};

// Five idle ticks, then the stick held forward to the end. The script captures nothing, so both
// runs see the same input and any difference between their digests comes from the code under test.
TEST(GiantZinkoRun, WalkShakesTheCameraTwiceACycle) {
    const Script walk = [](int t, BodyRunRig&) { return t < 5 ? idle_pad() : stick_forward(); };
    const RunTrace a = run_body(2, 90, body_class::kGiant, 200, walk);
    const RunTrace b = run_body(2, 90, body_class::kGiant, 200, walk);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "GiantZinkoRun.Walk", a.digests));
    int walking = 0, shakes = 0;
    for (size_t t = 0; t < a.states.size(); ++t) {
        // The tick that enters the walk still moved as the idle.
        if (a.states[t] != 91 || t == 0 || a.states[t - 1] != 91) continue;
        // Only ticks that both follow and end in state 91 are counted, which leaves out the idle
        // start and the tick of the change.
        ++walking;
        shakes += static_cast<int>(a.shakes[t]);
        EXPECT_EQ(a.strikes[t], 3u) << t;  // the sweep in front of him every walking tick
    }
    // At most 195 of the 200 ticks have the stick pushed. Stopping here when too few of them walk
    // keeps the shake bounds below from being judged on a run that hardly moved.
    ASSERT_GT(walking, 120);
    // A 60-frame cycle shakes at times 0 and 30: about one shake per 30 frames
    // of animation (the walk's speed follows his own).
    EXPECT_GE(shakes, 2);
    // Integer division: 190 walking ticks allow at most 19 shakes, so a shake on every tick would
    // fail by a wide margin.
    EXPECT_LE(shakes, walking / 10);
}

// Square is down for a single tick three times, 27 ticks apart, so each press falls in the chain
// begun by the one before.
TEST(GiantZinkoRun, ThreePunchesInARowThenBackToIdle) {
    const Script punches = [](int t, BodyRunRig&) {
        const bool press = t == 5 || t == 32 || t == 59;
        return idle_pad(press ? pad::kSquare : 0);
    };
    const RunTrace a = run_body(2, 90, body_class::kGiant, 140, punches);
    const RunTrace b = run_body(2, 90, body_class::kGiant, 140, punches);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "GiantZinkoRun.Punches", a.digests));
    std::vector<int32_t> seen;
    size_t fists = 0;
    for (size_t t = 0; t < a.states.size(); ++t) {
        // Fists are summed over all ticks, before the state test below skips those outside state
        // 96.
        fists += a.fists[t];
        if (a.states[t] != 96) continue;
        // Repeats are folded, so 0, 0, 1, 1, 2 is kept as 0, 1, 2. A chain that started over would
        // leave a further 0 in the list and fail the exact match.
        if (seen.empty() || seen.back() != a.punch[t]) seen.push_back(a.punch[t]);
    }
    EXPECT_THAT(seen, ::testing::ElementsAre(0, 1, 2));
    EXPECT_GT(fists, 0u);
    EXPECT_EQ(a.states.back(), 90u);
}

// The hook overwrites the count with the log's running total on every tick, so after the run it
// holds the total of the last tick.
TEST(GiantZinkoRun, TheMissilesFireOnePairPerLoopWhileCircleIsHeld) {
    size_t missiles = 0;
    const Script hold = [](int t, BodyRunRig&) { return idle_pad(t >= 3 && t < 70 ? pad::kCircle : 0); };
    const RunTrace a = run_body(2, 90, body_class::kGiant, 100, hold, [&](int, BodyRunRig& run) {
        missiles = run.log.count("missile");
    });
    // Held for about 67 ticks over a 20-frame sequence: three loops, a pair each.
    EXPECT_GE(missiles, 4u);
    // The missiles leave in pairs, so an odd total would mean that a loop fired only half of its
    // pair.
    EXPECT_EQ(missiles % 2, 0u);
    EXPECT_EQ(a.states.back(), 90u);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "GiantZinkoRun.Missiles", a.digests));
}

// Triangle is down for tick 3 alone. The hook notes the beam variable and the used light slots per
// tick, which lets the checks below compare the beam before and after the stop.
TEST(GiantZinkoRun, TheBeamAimsThenAStopFreesItsLightEntry) {
    std::vector<uint32_t> beam_vars;
    std::vector<int32_t> light_used;
    const Script beam = [](int t, BodyRunRig&) { return idle_pad(t == 3 ? pad::kTriangle : 0); };
    const auto after = [&](int t, BodyRunRig& run) {
        if (t == 30) {  // a hit: the stop request and the hurt state
            run.rig.hero.giant_requests.push_back(GiantBeamStopRequest{});
            hero_set_state(run.rig.hero, run.rig.args(), 93, true);
        }
        // Indexing the map gives 0 for a variable that was never written, the same value that
        // stands for no beam.
        beam_vars.push_back(run.game.console_globals[kHeadBeamVariable]);
        int32_t used = 0;
        // A used slot has state 1 and a free one 0, so the sum is the number of slots in use.
        for (const LightSlot& s : run.game.light_slots.slots) used += s.state;
        light_used.push_back(used);
    };
    const RunTrace a = run_body(2, 90, body_class::kGiant, 90, beam, after);
    ASSERT_GT(a.states.size(), 20u);
    EXPECT_EQ(a.states[10], 97u);
    EXPECT_NE(beam_vars[20], 0u);
    EXPECT_EQ(light_used[20], 1);
    // The stop queued at tick 30 runs in tick 31's body step.
    EXPECT_EQ(beam_vars[31], 0u);
    EXPECT_EQ(light_used[31], 0);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "GiantZinkoRun.Beam", a.digests));
}

// The hook empties the energy and forces state 93, not the death state itself. State 98 must then
// be reached by the body's own update, at any later tick.
TEST(GiantZinkoRun, ZeroEnergyEndsInDeath) {
    const Script quiet = [](int, BodyRunRig&) { return idle_pad(); };
    const auto after = [](int t, BodyRunRig& run) {
        if (t == 5) {
            run.rig.hero.giant_energy = 0;
            hero_set_state(run.rig.hero, run.rig.args(), 93, true);
        }
    };
    const RunTrace a = run_body(2, 90, body_class::kGiant, 120, quiet, after);
    const RunTrace b = run_body(2, 90, body_class::kGiant, 120, quiet, after);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "GiantZinkoRun.ZeroEnergy", a.digests));
    bool died = false;
    for (uint32_t s : a.states) died = died || s == 98;
    EXPECT_TRUE(died);
}

// ---- Zinko -------------------------------------------------------------------

TEST(ZinkoRun, WalkJumpAndKickChain) {
    // Forward for 40 ticks, one tick of cross at 45, then square at 100 and again at 112. The
    // checks below ask only that states 68, 73 and 81 were each visited, not in which order.
    const Script script = [](int t, BodyRunRig&) {
        if (t < 40) return stick_forward();
        if (t == 45) return idle_pad(pad::kCross);
        if (t == 100 || t == 112) return idle_pad(pad::kSquare);
        return idle_pad();
    };
    const RunTrace a = run_body(1, 67, body_class::kZinko, 160, script);
    const RunTrace b = run_body(1, 67, body_class::kZinko, 160, script);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "ZinkoRun.WalkJumpAndKick", a.digests));
    auto visited = [&](uint32_t s) { return std::find(a.states.begin(), a.states.end(), s) != a.states.end(); };
    EXPECT_TRUE(visited(68));
    EXPECT_TRUE(visited(73));
    EXPECT_TRUE(visited(81));
    size_t strikes = 0;
    for (size_t n : a.strikes) strikes += n;
    EXPECT_GT(strikes, 0u);
}

TEST(ZinkoRun, GlideFromAJumpAndBurn) {
    // Cross is released from tick 4 to 13, so the hold that begins at tick 14 is a new press and
    // not the end of the first one.
    const Script glide = [](int t, BodyRunRig&) {
        if (t == 3) return idle_pad(pad::kCross);
        if (t >= 14 && t < 60) return idle_pad(pad::kCross);
        return idle_pad();
    };
    const RunTrace a = run_body(1, 67, body_class::kZinko, 90, glide);
    const RunTrace b = run_body(1, 67, body_class::kZinko, 90, glide);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "ZinkoRun.Glide", a.digests));
    // The burn: a death event once the time is out.
    const Script quiet = [](int, BodyRunRig&) { return idle_pad(); };
    bool dead = false;
    // State 125 is forced after tick 2, so tick 3 is the first to run in it. The flag latches: one
    // tick with position_invalid set is enough, even if the field is cleared later.
    const auto burn = [&](int t, BodyRunRig& run) {
        if (t == 2) hero_set_state(run.rig.hero, run.rig.args(), 125, true);
        dead = dead || run.rig.hero.position_invalid != 0;
    };
    const RunTrace c = run_body(1, 67, body_class::kZinko, 170, quiet, burn);
    const RunTrace d = run_body(1, 67, body_class::kZinko, 170, quiet, burn);
    EXPECT_EQ(c.digests, d.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "ZinkoRun.Burn", c.digests));
    EXPECT_TRUE(dead);
}

// The light companion rides joint 7 of the walking body's moby; the large
// flag from tick 10 walks its size from 1.7 to 3.1 (70 full steps and a short
// one), and a command at tick 100 runs the countdown for 57 ticks, the
// target 3.1 x 1.4 the while, then the size walks back to 3.1.
TEST(ZinkoRun, TheCompanionFollowsJointSevenAndWalksItsSize) {
    std::vector<float> sizes;
    std::vector<int16_t> countdowns;
    int followed = 0;
    const Script script = [](int t, BodyRunRig&) { return t < 60 ? stick_forward() : idle_pad(); };
    const auto after = [&](int t, BodyRunRig& run) {
        HeroRecord& h = run.rig.hero;
        // A failed ASSERT leaves only this hook, not the test. The tick then adds no size, and the
        // check for 240 sizes after the run stops the test before anything is indexed.
        ASSERT_TRUE(h.zinko_light_moby);
        const MobyRecord& light = run.rig.mobys[*h.zinko_light_moby];
        const MobyRecord& body = run.rig.mobys[kBodyRow];
        // Without a skeleton the joint is the body moby's own point (the
        // light's rows are rebuilt from its angles: it keeps no rows).
        const volatile float share = -0.0257f;
        // The light hangs slightly below the body's point: with matrix[10] at 1 and position.z at
        // 10, z is 9.9743.
        const float z = body.matrix[10].to_host() * share + body.position.z.to_host();
        if (light.position.x == body.position.x && light.position.y == body.position.y &&
            light.position.z == Ps2Float::from_host(z))
            ++followed;
        sizes.push_back(light.scale.to_host());
        countdowns.push_back(h.zinko_flash_frames);
        // Both fields are set after their tick has run. The flag set at 9 acts from tick 10, and
        // the request set at 99 is taken in tick 100, so the size first moves at tick 101.
        if (t == 9) h.zinko_light_boost = 1;
        if (t == 99) h.zinko_flash_request = 2;
    };
    const RunTrace a = run_body(1, 67, body_class::kZinko, 240, script, after);
    ASSERT_EQ(sizes.size(), 240u);
    const std::vector<float> first = sizes;
    sizes.clear();
    const RunTrace b = run_body(1, 67, body_class::kZinko, 240, script, after);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_EQ(first, sizes);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "ZinkoRun.CompanionSize", a.digests));
    // The counter is not reset between the two runs, so every tick of both must have matched.
    EXPECT_EQ(followed, 2 * 240);
    EXPECT_EQ(first[9], 1.7f) << "at rest before the flag";
    EXPECT_FLOAT_EQ(first[10], 1.72f);
    // Ticks 10 to 79 are 70 steps of 0.02, nominally the full 1.4, but single-precision rounding
    // leaves the size just short. The step of tick 80 is cut to the remainder and lands exactly on
    // 3.1.
    EXPECT_LT(first[79], 3.1f);
    EXPECT_EQ(first[80], 3.1f) << "71 calls from tick 10";
    EXPECT_EQ(first[100], 3.1f) << "the request starts the countdown on the next tick";
    EXPECT_FLOAT_EQ(first[101], 3.12f);
    // 57 ticks of countdown: 57 steps up, never reaching 4.34.
    EXPECT_FLOAT_EQ(first[157], 3.1f + 57 * 0.02f);
    EXPECT_LT(first[158], first[157]) << "the countdown is out";
    // The size has 57 steps of 0.02 to lose after tick 157, which the 82 ticks left cover with
    // room to spare.
    EXPECT_EQ(first[239], 3.1f);
    // The bound is a little over 0.02 to leave room for rounding. It holds across every change of
    // target, so no tick may jump.
    for (size_t t = 1; t < first.size(); ++t) EXPECT_LE(std::fabs(first[t] - first[t - 1]), 0.0201f) << t;
}

// ---- The Zuvovuzaz -------------------------------------------------------------

TEST(ZuvovuzazRun, OnThenSquareTakesItOff) {
    // Latched by the hook once active_body reads 0 after a tick; the run goes on to tick 89, and
    // its last state must be 0 as well.
    bool left = false;
    const Script script = [](int t, BodyRunRig&) {
        if (t < 20) return stick_forward();
        return idle_pad(t == 40 ? pad::kSquare : 0);
    };
    const auto after = [&](int, BodyRunRig& run) { left = left || run.rig.hero.active_body == 0; };
    const RunTrace a = run_body(3, 83, body_class::kZuvovuzaz, 90, script, after);
    const RunTrace b = run_body(3, 83, body_class::kZuvovuzaz, 90, script, after);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(test::matches_golden(kBodyRunGoldens, "ZuvovuzazRun.OnThenOff", a.digests));
    EXPECT_TRUE(left);
    EXPECT_EQ(a.states.back(), 0u);
}

}  // namespace
}  // namespace qz::game::test
