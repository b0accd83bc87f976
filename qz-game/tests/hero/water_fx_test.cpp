// The hero's water effects: the number of draws of each routine, the
// counters of the surface effects and their restarts (and the stop for a
// range of 0), the bubbles' surface heights and start points, the jets'
// countdown, the joint points they start from, the pivot turn, and the bob
// spring.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "qz-formats/tests/support/death_test_style.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/fx/water_fx.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The draws below start from this seed unless a test lists its own. Expected words, restarts and
// step counts are worked out from it with nth, so a draw added, dropped or moved inside a routine
// changes the results.
constexpr uint32_t kSeed = 4242;

// A hero under water whose values are easy to tell apart. The water level (2.5) lies above the
// position (1.0), and the moby snapshot sits 0.2 above the position, so a result shows which one
// it came from. The identity rows make the model face +x, and a scale of 1024 counts as full size.
// The displacement is small but not zero; tests that check exact velocities or points clear it
// first.
HeroRecord swimmer() {
    HeroRecord h;
    h.position = {f(3.0f), f(-2.0f), f(1.0f), ps2::kOne};
    h.water_level = f(2.5f);
    h.water_depth = f(4.0f);
    h.frame_displacement = {f(0.01f), f(0.02f), f(-0.005f), ps2::kZero};
    h.moby_snapshot.position = {f(3.0f), f(-2.0f), f(1.2f), ps2::kOne};
    h.moby_snapshot.rows = {Ps2Vec{ps2::kOne, ps2::kZero, ps2::kZero, ps2::kZero},
                            Ps2Vec{ps2::kZero, ps2::kOne, ps2::kZero, ps2::kZero},
                            Ps2Vec{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero}};
    h.moby_snapshot.scale = f(1024.0f);
    return h;
}

// Sets only the model class. No sequence class or joint groups are filled in, so
// back_item_joint_point finds nothing for this pack and the jets start at joint_frame_point
// instead.
void wear_hydro_pack(HeroRecord& h) {
    BackItem item;
    item.back_item_model_class = 609;
    h.back_item = item;
}

// The generator state after n steps from s; 0 steps gives s back. Steps add up, so nth(nth(s, 3),
// 6) equals nth(s, 9), which is how the tests continue from a request's word to the restart draw.
uint32_t nth(uint32_t s, int n) {
    for (int i = 0; i < n; ++i) s = rand_step(s);
    return s;
}

// ---- Draws per routine ---------------------------------------------------------------

TEST(HeroWaterFx, EachRoutineTakesItsNumberOfDraws) {
    struct Case {
        const char* name;
        // Steps of the generator, measured between the seed before and after the call. The count
        // matters even where the values drawn do not, because a different number of steps shifts
        // each later draw from the same seed.
        uint32_t steps;
        size_t requests;
    };
    RecordingHeroAnim anim = live_hero_anim();
    // Each case gets a fresh hero and a fresh seed, so the cases don't depend on their order; only
    // the animation fake is shared. The step count is recovered from the two seed values alone.
    auto run = [&](auto&& body) {
        HeroRecord h = swimmer();
        uint32_t seed = kSeed;
        body(h, seed);
        return std::pair{lcg_steps(kSeed, seed), h.effect_requests.size()};
    };
    // The routines run while this list is being built, and the loop below only compares. The
    // counts scale with the bubbles: three around the hero take 39 steps (13 each), two from the
    // hands 20 (10 each), and the four jet bubbles 40 (10 each).
    const std::vector<std::pair<Case, std::pair<uint32_t, size_t>>> cases{
        {{"three bubbles around the hero", 39, 3},
         run([&](HeroRecord& h, uint32_t& s) { hero_bubbles(h, s, &anim, 3, 0); })},
        {{"two bubbles from the hands", 20, 2},
         run([&](HeroRecord& h, uint32_t& s) { hero_bubbles(h, s, &anim, 2, 1); })},
        {{"one bubble from the feet without animation", 10, 1},
         run([&](HeroRecord& h, uint32_t& s) { hero_bubbles(h, s, nullptr, 1, 2); })},
        {{"no bubble for a count of 0", 0, 0},
         run([&](HeroRecord& h, uint32_t& s) { hero_bubbles(h, s, &anim, 0, 0); })},
        {{"the jets with the Doviv-Oviv", 40, 4},
         run([&](HeroRecord& h, uint32_t& s) {
             wear_hydro_pack(h);
             hero_hydro_jet_bubbles(h, s);
         })},
        {{"the jets without a pack", 0, 0}, run([&](HeroRecord& h, uint32_t& s) { hero_hydro_jet_bubbles(h, s); })},
        {{"the jets while their countdown runs", 0, 0},
         run([&](HeroRecord& h, uint32_t& s) {
             wear_hydro_pack(h);
             // The countdown is lowered before it is tested, so 3 still leaves time to wait and
             // the call neither draws nor requests anything.
             h.jet_bubble_countdown = 3;
             hero_hydro_jet_bubbles(h, s);
         })},
        {{"the jets when their countdown runs out", 40, 4},
         run([&](HeroRecord& h, uint32_t& s) {
             wear_hydro_pack(h);
             // Lowered from 1 to 0 within this call, so the burst comes at once and not one frame
             // later.
             h.jet_bubble_countdown = 1;
             hero_hydro_jet_bubbles(h, s);
         })},
        {{"a breath bubble", 6, 1}, run([&](HeroRecord& h, uint32_t& s) { hero_breath_bubble(h, s, &anim); })},
        {{"the breath-bubble timer", 2, 0},
         run([&](HeroRecord&, uint32_t& s) { (void)hero_breath_bubble_timer(s); })},
        {{"a ripple ring with its restart", 9, 1},
         run([&](HeroRecord& h, uint32_t& s) {
             // The counter is compared with the period (30) as it stands on entry: 30 fires and
             // 29, in the next case, does not. The nine steps are three up to the word, five more
             // for the ring, and one for the random restart below 15.
             h.ripple_counter = 30;
             hero_standing_ripple(h, s, 15, 30);
         })},
        {{"a ripple counter below its period", 0, 0},
         run([&](HeroRecord& h, uint32_t& s) {
             h.ripple_counter = 29;
             hero_standing_ripple(h, s, 15, 30);
         })},
        {{"a wake drop with its restart", 10, 1},
         run([&](HeroRecord& h, uint32_t& s) {
             h.wake_counter = 12;
             hero_wake_ripple(h, s, 4, 12);
         })},
        {{"two splash waves restarting at 0", 6, 2},
         run([&](HeroRecord& h, uint32_t& s) {
             // With a range of 0 the splash restarts at 0 without drawing, so the two waves cost
             // three steps each. The range of 4 in the next case adds two more steps.
             h.splash_counter = 1;
             hero_moving_splash(h, s, 0, 1);
         })},
        {{"two splash waves with random restarts", 8, 2},
         run([&](HeroRecord& h, uint32_t& s) {
             h.splash_counter = 1;
             hero_moving_splash(h, s, 4, 1);
         })},
    };
    for (const auto& [c, got] : cases) {
        EXPECT_EQ(got.first, c.steps) << c.name;
        EXPECT_EQ(got.second, c.requests) << c.name;
    }
}

TEST(HeroWaterFx, TheBreathBubbleTimerByItsTwoDraws) {
    for (uint32_t seed : {1u, 77u, 4242u, 99999u, 0xDEADBEEFu}) {
        const uint32_t first = nth(seed, 1), second = nth(seed, 2);
        // The shift binds tighter than the mask, so a draw is bits 16 to 30 of the state. The
        // first draw is a percentage that picks the branch, and the second picks the length within
        // it.
        const uint32_t p = (first >> 16 & 0x7FFF) % 100, q = second >> 16 & 0x7FFF;
        // Below 40 percent the wait is short, 4 to 11; otherwise it is long, 40 to 90. With q =
        // 100 the short branch gives 100 % 8 + 4 = 8 and the long one 100 % 51 + 40 = 89.
        const int32_t expected = static_cast<int32_t>(p < 40 ? q % 8 + 4 : q % 51 + 40);
        uint32_t s = seed;
        EXPECT_EQ(hero_breath_bubble_timer(s), expected) << seed;
        // Checks the expected value itself, so a slip in the formula above can't pass unnoticed.
        // Nothing may fall in the gap from 12 to 39.
        EXPECT_TRUE((expected >= 4 && expected <= 11) || (expected >= 40 && expected <= 90));
    }
}

// ---- The surface effects' counters --------------------------------------------------

TEST(HeroWaterFx, TheRippleRingFieldsAndItsCounterRestart) {
    HeroRecord h = swimmer();
    // Equal to the period passed below, so the ring comes on the first call.
    h.ripple_counter = 30;
    uint32_t seed = kSeed;
    hero_standing_ripple(h, seed, 15, 30);
    ASSERT_EQ(h.effect_requests.size(), 1u);
    const RippleRingRequest* r = h.effect_requests[0].as<RippleRingRequest>();
    // The tests stop here on a null payload, since the lines below read through the pointer.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(h.effect_requests[0].kind, 6u);
    const uint32_t word = nth(kSeed, 3);
    EXPECT_EQ(r->word, word) << "the word is the seed after the three draws";
    EXPECT_EQ(r->rate, f(5250.0f));
    EXPECT_EQ(r->point.z, f(2.5f)) << "at the water level";
    EXPECT_EQ(r->point.w, ps2::kZero);
    EXPECT_GE(r->size, f(0.4f));
    EXPECT_LT(r->size, f(0.6f));
    // The ring is scattered by up to 0.05 around the hero's x, so only a bound is checked and not
    // a value.
    EXPECT_LE(formats::ps2_abs(r->point.x - f(3.0f)), f(0.05f));
    const uint32_t restart = nth(word, 6);
    EXPECT_EQ(seed, restart) << "five steps past the word, then the restart's draw";
    // The restart lies between 0 and 14, which shortens the next wait by as many frames. From 0
    // the next ring comes 31 frames later, from 14 only 17.
    EXPECT_EQ(h.ripple_counter, (restart >> 16 & 0x7FFF) % 15);
}

// Restarting at 0 takes chance out of the timing, so the exact frames can be checked.
TEST(HeroWaterFx, HowOftenTheSurfaceEffectsComeAtFixedRestarts) {
    struct Case {
        const char* name;
        int32_t range;
        int16_t period;
        // Chosen as whole numbers of waits: 93 = 3 * 31 for the ring, 39 = 3 * 13 for the drop,
        // and 10 = 5 * 2 for the splash, whose five firings give two requests each.
        int frames;
        size_t requests;
    };
    // Range -1 restarts at 0: a ripple every period + 1 frames; the splash
    // waves come in pairs.
    for (const Case c : {Case{"ripple ring", -1, 30, 93, 3}, Case{"wake drop", -1, 12, 39, 3},
                         Case{"splash waves, range 0", 0, 1, 10, 10}, Case{"splash waves, range -1", -1, 1, 10, 10}}) {
        HeroRecord h = swimmer();
        uint32_t seed = kSeed;
        std::vector<int> at;
        for (int frame = 1; frame <= c.frames; ++frame) {
            const size_t before = h.effect_requests.size();
            // The first letter of the case name chooses the routine, so a new case must start with
            // r, w or s. With another letter nothing would run and the check for an empty list
            // would fail.
            if (c.name[0] == 'r') hero_standing_ripple(h, seed, c.range, c.period);
            if (c.name[0] == 'w') hero_wake_ripple(h, seed, c.range, c.period);
            if (c.name[0] == 's') hero_moving_splash(h, seed, c.range, c.period);
            if (h.effect_requests.size() != before) at.push_back(frame);
        }
        EXPECT_EQ(h.effect_requests.size(), c.requests) << c.name;
        ASSERT_FALSE(at.empty()) << c.name;
        // The counter starts at 0 and is tested before it is raised, so a period of 30 first fires
        // on frame 31. The same distance must then hold between firings.
        EXPECT_EQ(at.front(), c.period + 1) << c.name;
        for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], c.period + 1) << c.name;
    }
}

TEST(HeroWaterFx, TheSplashWavesOnEitherSide) {
    HeroRecord h = swimmer();
    h.splash_counter = 1;
    uint32_t seed = kSeed;
    hero_moving_splash(h, seed, 0, 1);
    ASSERT_EQ(h.effect_requests.size(), 2u);
    const SplashWaveRequest* left = h.effect_requests[0].as<SplashWaveRequest>();
    const SplashWaveRequest* right = h.effect_requests[1].as<SplashWaveRequest>();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(h.effect_requests[0].kind, 7u);
    EXPECT_EQ(left->side, f(2.0f));
    EXPECT_EQ(right->side, f(-2.0f));
    EXPECT_EQ(left->word, nth(kSeed, 1));
    // The second wave's word is the state after step 4, so the two waves draw one after the other
    // from a single seed. Swapping them would exchange their words.
    EXPECT_EQ(right->word, nth(kSeed, 4)) << "two steps past the first word, then the second size";
    // Facing +x: the left wave sits at +y, the right one at -y, both 0.18
    // ahead-and-aside and drifting back by 0.025.
    EXPECT_GT(left->point.y, f(-2.0f));
    EXPECT_LT(right->point.y, f(-2.0f));
    // The offset of 0.18 lies on the diagonal, so its share along x is 0.18 * 0.7071 = 0.1273 and
    // the wave starts at about 3.1273.
    EXPECT_NEAR(left->point.x.to_host(), 3.0f + 0.18f * 0.70710678f, 1e-5f);
    // The frame's x displacement of 0.01 enters with the same diagonal factor: 0.00707 - 0.025 =
    // -0.0179, a net drift backwards.
    EXPECT_NEAR(left->velocity[0].to_host(), 0.01f * 0.70710678f - 0.025f, 1e-6f);
    EXPECT_EQ(h.splash_counter, 0u);
}

TEST(HeroWaterFx, TheWakeDropByTheWaterDepth) {
    // One depth on each side of the 0.25 limit: 0.2 gives variant 3 and 0.3 gives variant 1.
    for (const float depth : {0.2f, 0.3f}) {
        HeroRecord h = swimmer();
        h.water_depth = f(depth);
        h.wake_counter = 4;
        uint32_t seed = kSeed;
        hero_wake_ripple(h, seed, 2, 4);
        ASSERT_EQ(h.effect_requests.size(), 1u);
        const WakeDropRequest* d = h.effect_requests[0].as<WakeDropRequest>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->variant, depth < 0.25f ? 3u : 1u);
        const uint32_t s1 = nth(kSeed, 6);
        EXPECT_EQ(d->word, s1);
        // The word also supplies the life: its draw modulo 31 plus 90 gives 90 to 120.
        EXPECT_EQ(d->life, (s1 >> 16 & 0x7FFF) % 31 + 90);
        // Added as PS2 floats, not written as 2.6, because the comparison is exact and the sum
        // must be rounded the way the routine rounds it.
        EXPECT_EQ(d->start.z, f(2.5f) + f(0.1f));
        EXPECT_EQ(seed, nth(kSeed, 5 + 4 + 1)) << "four past the word, then the restart";
    }
}

TEST(HeroWaterFxDeathTest, ARangeOfZeroStopsTheRippleRingAndTheWakeDrop) {
    const ::qz::formats::test::ThreadsafeDeathTests threadsafe;
    // EXPECT_DEATH takes a regular expression, so the parentheses of the message are escaped.
    const char* message = "randi\\(0\\): division by zero \\(break 7 on the PS2\\)";
    // A period of 0 removes the wait, so the call goes straight to the restart draw with range 0.
    // Macro arguments are split at commas that stand outside parentheses, even within braces, so
    // two variables declared in one statement here would break the call.
    EXPECT_DEATH(
        {
            HeroRecord h = swimmer();
            uint32_t seed = kSeed;
            hero_standing_ripple(h, seed, 0, 0);
        },
        message);
    EXPECT_DEATH(
        {
            HeroRecord h = swimmer();
            uint32_t seed = kSeed;
            hero_wake_ripple(h, seed, 0, 0);
        },
        message);
}

// ---- Bubbles -----------------------------------------------------------------------------

TEST(HeroWaterFx, BubblesRiseToTheWaterOrAboveTheSinkingFloor) {
    // The displacement is set to exactly 1 along x, so the x velocity can be read directly as the
    // share of it that a bubble takes on.
    struct Case {
        uint32_t state;
        float surface;
        float drift;  // the share of the frame's displacement
    };
    // States 51 and 52 use the swimmer's water level, 2.5, as the surface and differ in the drift.
    // State 49 takes a surface of 1.4 although the water level is the same.
    for (const Case c : {Case{51, 2.5f, 0.7f}, Case{52, 2.5f, 1.15f}, Case{49, 1.4f, 0.7f}}) {
        HeroRecord h = swimmer();
        h.state = c.state;
        h.frame_displacement = {f(1.0f), ps2::kZero, ps2::kZero, ps2::kZero};
        uint32_t seed = kSeed;
        hero_bubbles(h, seed, nullptr, 1, 0);
        const BubbleRequest* b = h.effect_requests.at(0).as<BubbleRequest>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(h.effect_requests[0].kind, 2u);
        EXPECT_EQ(b->surface, f(c.surface)) << c.state;
        // The tolerance leaves room for the random part of the velocity, yet is far too narrow to
        // confuse 0.7 with 1.15.
        EXPECT_NEAR(b->velocity[0].to_host(), c.drift, 0.0067f) << c.state;
        EXPECT_GE(b->life, f(4200.0f));
        EXPECT_LT(b->life, f(7350.0f));
        EXPECT_LE(formats::ps2_abs(b->point.x - f(3.0f)), f(0.1f));
        EXPECT_GE(b->point.z, f(0.5f));
        EXPECT_EQ(b->point.w, ps2::kZero);
    }
}

TEST(HeroWaterFx, HandAndFootBubblesStartAtAlternatingJoints) {
    HeroRecord h = swimmer();
    JointGroups groups(24);
    // Each group holds just the joint with its own index, so whichever group the routine asks for,
    // a joint is found and no fallback to the moby hides a mistake.
    for (size_t i = 0; i < groups.size(); ++i) groups[i] = {static_cast<uint8_t>(i)};
    h.joint_groups = SharedBox<JointGroups>::make(groups);
    RecordingHeroAnim anim = live_hero_anim();
    Ps2Mat4 m{};
    m[3] = {f(0.5f), ps2::kZero, f(0.25f), ps2::kOne};
    // The fake's pose is a single matrix. Its translation (0.5, 0, 0.25) is added to the snapshot
    // position (3, -2, 1.2), which gives (3.5, -2, 1.45).
    anim.layered_pose = {m};
    uint32_t seed = kSeed;
    hero_bubbles(h, seed, &anim, 2, 1);
    ASSERT_EQ(h.effect_requests.size(), 2u);
    const BubbleRequest* b = h.effect_requests[0].as<BubbleRequest>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->point, (Ps2Vec{f(3.5f), f(-2.0f), f(1.45f), ps2::kOne})) << "the snapshot plus the posed joint";
    // Without animation services the feet bubbles start at the moby.
    HeroRecord g = swimmer();
    hero_bubbles(g, seed, nullptr, 1, 2);
    EXPECT_EQ(g.effect_requests.at(0).as<BubbleRequest>()->point, g.moby_snapshot.position);
}

TEST(HeroWaterFx, TheJetCountdownFollowsTheSpeed) {
    struct Case {
        float speed;
        uint16_t countdown;
    };
    // Full thrust speed fires every frame; at rest every fifth frame (the
    // countdown of 5 runs out on the fifth frame after a burst).
    for (const Case c : {Case{0.11666667f, 0}, Case{0.0f, 5}, Case{0.06f, 2}}) {
        HeroRecord h = swimmer();
        wear_hydro_pack(h);
        h.ground_speed = f(c.speed);
        uint32_t seed = kSeed;
        int bursts = 0;
        for (int frame = 0; frame < 12; ++frame) {
            const size_t before = h.effect_requests.size();
            hero_hydro_jet_bubbles(h, seed);
            if (h.effect_requests.size() != before) ++bursts;
            if (frame == 0) {
                // Looked at only right after the first burst; in later frames the countdown may be
                // partway down.
                EXPECT_EQ(h.jet_bubble_countdown, c.countdown) << c.speed;
            }
        }
        // A countdown of 0 and one of 1 both mean a burst each frame, and the 1 also keeps the
        // division below from dividing by 0.
        const int period = std::max<int>(c.countdown, 1);
        // Twelve frames divided by the period, rounded up because frame 0 fires. Period 5 gives
        // bursts at frames 0, 5 and 10, which is 3; period 2 gives 6, and period 1 gives 12.
        EXPECT_EQ(bursts, (12 + period - 1) / period) << c.speed;
    }
}

TEST(HeroWaterFx, JetsWithoutAPosedPackStartAtTheCarryingJoint) {
    HeroRecord h = swimmer();
    wear_hydro_pack(h);
    // Differs from the position and from the snapshot in y and z, so the height check below can
    // only hold if the jets start from this point.
    h.joint_frame_point = {f(3.0f), f(-2.2f), f(1.6f), ps2::kOne};
    h.rotation = {ps2::kZero, ps2::kZero, ps2::kZero, ps2::kZero};
    // Without the hero's own motion the bubbles' velocity is the throw alone, so it can be
    // compared exactly.
    h.frame_displacement = {};
    uint32_t seed = kSeed;
    hero_hydro_jet_bubbles(h, seed);
    ASSERT_EQ(h.effect_requests.size(), 4u);
    for (const EffectRequest& r : h.effect_requests) {
        const BubbleRequest* b = r.as<BubbleRequest>();
        ASSERT_NE(b, nullptr);
        // 0.15 behind along the moby's first row, plus up to 0.03 each way.
        EXPECT_GE(b->point.x, f(2.85f));
        EXPECT_LT(b->point.x, f(2.88f));
        EXPECT_GE(b->point.z, f(1.6f));
        EXPECT_EQ(b->velocity[0], f(-0.0125f)) << "thrown backwards";
        EXPECT_EQ(b->surface, f(2.5f));
    }
}

TEST(HeroWaterFx, TheBreathBubbleLeavesTheHeadForward) {
    HeroRecord h = swimmer();
    h.frame_displacement = {};
    uint32_t seed = kSeed;
    // Without animation services the head point falls back to the snapshot position, so the
    // expected point is (3, -2, 1.2) moved 0.4 along the model's first row.
    hero_breath_bubble(h, seed, nullptr);
    const BubbleRequest* b = h.effect_requests.at(0).as<BubbleRequest>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->life, f(25200.0f));
    EXPECT_EQ(b->point, (Ps2Vec{f(3.0f) + f(0.4f), f(-2.0f), f(1.2f), ps2::kOne})) << "0.4 ahead of the head joint";
    EXPECT_EQ(b->velocity[0], f(0.025f));
    EXPECT_EQ(b->velocity[2], f(0.033333335f));
    // A zero first row gives no forward push.
    HeroRecord z = swimmer();
    z.moby_snapshot.rows[0] = {};
    z.frame_displacement = {};
    // The seed runs on from the first bubble; the x velocity checked here does not depend on it.
    hero_breath_bubble(z, seed, nullptr);
    EXPECT_EQ(z.effect_requests.at(0).as<BubbleRequest>()->velocity[0], ps2::kZero);
}

// ---- Joint points ------------------------------------------------------------------------

TEST(HeroJointPoints, GroupsBeyondTheTableAndBodiesWithoutGroups) {
    HeroRecord h = swimmer();
    // Group 0 has one joint, group 1 is empty and group 2 has two, so a normal lookup, an empty
    // group and an index past the end can all be asked of one table.
    h.joint_groups = SharedBox<JointGroups>::make(JointGroups{{1}, {}, {2, 3}});
    RecordingHeroAnim anim = live_hero_anim();
    Ps2Mat4 m{};
    // The odd w of 0.5 shows where the result's w comes from: a posed joint passes on its matrix's
    // w, while the fallback keeps the snapshot's 1.
    m[3] = {ps2::kOne, ps2::kZero, ps2::kZero, f(0.5f)};
    anim.layered_pose = {m};
    const Ps2Vec home{f(3.0f), f(-2.0f), f(1.2f), ps2::kOne};
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 7), home) << "beyond the table";
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 1), home) << "an empty group";
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2), (Ps2Vec{f(4.0f), f(-2.0f), f(1.2f), f(0.5f)}));
    // A body whose class has no groups uses the hero's; one that has them uses its own.
    h.active_body = 1;
    // Class 87 is missing from the body table below, which lists only 419, so the lookup goes on
    // to the hero's own groups and finds the joint.
    h.body_moby_class = 87;
    h.body_joint_groups = SharedBox<std::vector<BodyJointGroups>>::make({BodyJointGroups{{{}, {}, {}}, 419}});
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2).x, f(4.0f));
    // Now the class is listed, but its group 2 is empty. That gives the snapshot position; an
    // empty group in a listed class does not fall through to the hero's groups.
    h.body_moby_class = 419;
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2), home);
    // Half size halves the joint's offset.
    h.active_body = 0;
    // 512 / 1024 = 0.5, so the joint's x offset of 1 becomes 0.5 and the point lies at 3.5.
    h.moby_snapshot.scale = f(512.0f);
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2).x, f(3.5f));
    anim.layered_pose.clear();
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2), home) << "no matrix returned";
    // A turned model: each axis of the joint's offset goes along its own row
    // (x along (0, 1, 0), y along (-1, 0, 0), z along (0, 0, 1)), at scale 1.
    h.moby_snapshot.scale = f(1024.0f);
    h.moby_snapshot.rows = {Ps2Vec{ps2::kZero, ps2::kOne, ps2::kZero, ps2::kZero},
                            Ps2Vec{f(-1.0f), ps2::kZero, ps2::kZero, ps2::kZero},
                            Ps2Vec{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero}};
    // The offset becomes 1 * (0, 1, 0) + 2 * (-1, 0, 0) - 3 * (0, 0, 1) = (-2, 1, -3). Added to
    // (3, -2, 1.2) this gives (1, -1, -1.8). Using columns in place of rows would give a different
    // point.
    m[3] = {f(1.0f), f(2.0f), f(-3.0f), ps2::kOne};
    anim.layered_pose = {m};
    EXPECT_EQ(hero_joint_point(h, &anim, h.moby_snapshot, 2), (Ps2Vec{f(1.0f), f(-1.0f), f(1.2f - 3.0f), ps2::kOne}));
}

// Each step supplies what the previous check lacked, so each failure has a single cause. The order
// has to stay: item, class entry, matching model, joint groups, then a joint in the group.
TEST(HeroJointPoints, TheBackItemPointIsNotFoundWithoutAModel) {
    HeroRecord h = swimmer();
    EXPECT_FALSE(back_item_joint_point(h, 0).found) << "no back item";
    wear_hydro_pack(h);
    EXPECT_FALSE(back_item_joint_point(h, 0).found) << "no sequence set";
    BackItemClass cls;
    cls.entries.push_back(BackItemEntry{5, 600, {}});
    h.back_item->back_item_class = SharedBox<BackItemClass>::make(cls);
    h.back_item->back_item_class_id = 5;
    EXPECT_FALSE(back_item_joint_point(h, 0).found) << "the entry's model differs from the worn one";
    // The worn model now matches the entry, so the lookup gets as far as the joint groups.
    h.back_item->back_item_model_class = 600;
    EXPECT_FALSE(back_item_joint_point(h, 0).found) << "no joint groups for the model";
    h.model_joint_groups =
        SharedBox<std::vector<ModelJointGroups>>::make({ModelJointGroups{f(1024.0f), 600, JointGroups{{}}}});
    EXPECT_FALSE(back_item_joint_point(h, 0).found) << "an empty group";
    EXPECT_FALSE(back_item_joint_point(h, 1).found) << "beyond the groups";
}

// ---- The pivot turn ----------------------------------------------------------------------

using M3 = std::array<std::array<float, 3>, 3>;

// Adds the three products one at a time from left to right. Float addition is not associative and
// the results are compared bit for bit, so another grouping could differ in the last place.
M3 times(const M3& a, const M3& b) {
    M3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            float sum = a[i][0] * b[0][j];
            sum = sum + a[i][1] * b[1][j];
            r[i][j] = sum + a[i][2] * b[2][j];
        }
    return r;
}

// Rows are the local axes: the turn about x, then y, then z.
M3 euler(float x, float y, float z) {
    // The sines and cosines come from the host math helpers, not from the standard library,
    // because a difference in the last bit would fail the exact comparisons.
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    const M3 rx{{{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}}};
    const M3 ry{{{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}}};
    const M3 rz{{{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}}};
    // Points are row vectors multiplied from the left, so the leftmost matrix acts first. With a
    // yaw of 90 degrees alone the first row becomes (0, 1, 0): local x points along world +y.
    return times(times(rx, ry), rz);
}

// Takes a point from the local frame to the world by weighting the matrix rows, which are the
// local axes, with its coordinates. The summing order matters here as it does in times.
std::array<float, 3> row_by(const std::array<float, 3>& p, const M3& m) {
    std::array<float, 3> r{};
    for (size_t j = 0; j < 3; ++j) {
        float sum = p[0] * m[0][j];
        sum = sum + p[1] * m[1][j];
        r[j] = sum + p[2] * m[2][j];
    }
    return r;
}

TEST(HeroPivotRotate, TurnsInTheHerosFrameAboutAFixedPoint) {
    struct Case {
        const char* what;
        std::array<float, 3> position, rotation, angles, pivot;
    };
    const Case cases[] = {
        {"a tilted hero far from the origin", {100.5f, 102.0f, 10.0f}, {0.2f, -0.1f, 1.3f}, {0.05f, 0.02f, -0.03f},
         {0.1f, 0.2f, 0.6f}},
        {"the death fall's tip forward", {250.25f, 37.125f, -3.5f}, {0.0f, 0.0f, -2.5f}, {0.0f, 0.1f, 0.0f},
         {0.0f, 0.0f, 1.2f}},
        {"a roll", {3.0f, -2.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.6f}},
        {"a yaw about a point ahead", {511.7f, 733.3f, 64.1f}, {0.01f, 0.3f, 3.0f}, {0.0f, 0.0f, 0.25f},
         {0.7f, -0.4f, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.position = {f(c.position[0]), f(c.position[1]), f(c.position[2]), ps2::kOne};
        h.rotation = {f(c.rotation[0]), f(c.rotation[1]), f(c.rotation[2]), ps2::kZero};
        hero_pivot_rotate(h, {f(c.angles[0]), f(c.angles[1]), f(c.angles[2])},
                          {f(c.pivot[0]), f(c.pivot[1]), f(c.pivot[2])});
        const M3 r = euler(c.rotation[0], c.rotation[1], c.rotation[2]);
        // The extra turn stands on the left, so it acts in the hero's own frame before his old
        // rotation. The reverse order would turn him about the world axes.
        const M3 m = times(euler(c.angles[0], c.angles[1], c.angles[2]), r);
        const std::array<float, 3> before = row_by(c.pivot, r), after = row_by(c.pivot, m);
        // Moving the hero by the pivot's old offset minus its new one keeps the pivot in place:
        // position + before - after + after = position + before. The difference is formed first,
        // since adding to a large coordinate in between would round differently.
        const float want[3] = {c.position[0] + (before[0] - after[0]), c.position[1] + (before[1] - after[1]),
                               c.position[2] + (before[2] - after[2])};
        // Compares bit patterns, which also tells 0 from -0.
        EXPECT_EQ(h.position.x.bits, f(want[0]).bits);
        EXPECT_EQ(h.position.y.bits, f(want[1]).bits);
        EXPECT_EQ(h.position.z.bits, f(want[2]).bits);
        EXPECT_EQ(h.position.w, ps2::kOne);
        const float yaw = host::atan2_f32(m[0][1], m[0][0]);
        // The angles are read back from the matrix: the first row is (cos y * cos z, cos y * sin
        // z, -sin y). The root is never negative, so the pitch stays within a quarter turn either
        // way.
        const float pitch = host::atan2_f32(-m[0][2], host::sqrt_f32(m[0][0] * m[0][0] + m[0][1] * m[0][1]));
        const float roll = host::atan2_f32(m[1][2], m[2][2]);
        EXPECT_EQ(h.rotation.x.bits, f(roll).bits);
        EXPECT_EQ(h.rotation.y.bits, f(pitch).bits);
        EXPECT_EQ(h.rotation.z.bits, f(yaw).bits);
        // The pivot stays where it was.
        const M3 now = euler(h.rotation.x.to_host(), h.rotation.y.to_host(), h.rotation.z.to_host());
        const std::array<float, 3> was = row_by(c.pivot, r), is = row_by(c.pivot, now);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(c.position[k] + was[k], h.position[static_cast<int>(k)].to_host() + is[k], 2e-5f * (1.0f + std::fabs(c.position[k])));
    }
}

TEST(HeroPivotRotate, ZeroAnglesAndTheRollOfTheFeet) {
    // No turn: nothing moves, and the angles come back from their matrix.
    HeroRecord still;
    still.position = {f(100.5f), f(102.0f), f(10.0f), ps2::kOne};
    still.rotation = {f(0.2f), f(-0.1f), f(1.3f), ps2::kZero};
    const Ps2Vec at = still.position;
    // The pivot is away from the feet on purpose: without a turn its old and new offsets are
    // equal, so the position must come back exactly. The angles pass through sines and arctangents
    // and are only near.
    hero_pivot_rotate(still, {}, {f(0.3f), f(0.0f), f(0.6f)});
    EXPECT_EQ(still.position, at);
    EXPECT_NEAR(still.rotation.x.to_host(), 0.2f, 1e-6f);
    EXPECT_NEAR(still.rotation.y.to_host(), -0.1f, 1e-6f);
    EXPECT_NEAR(still.rotation.z.to_host(), 1.3f, 1e-6f);
    // A roll of 0.1 about the point 0.6 above the feet swings them about 0.06 sideways.
    HeroRecord upright;
    upright.position = {f(3.0f), f(-2.0f), f(1.0f), ps2::kOne};
    upright.rotation = {};
    hero_pivot_rotate(upright, {f(0.1f), f(0.0f), f(0.0f)}, {f(0.0f), f(0.0f), f(0.6f)});
    EXPECT_EQ(upright.position.x, f(3.0f));
    // The roll takes the pivot's offset (0, 0, 0.6) to (0, -0.0599, 0.597), so the feet move by
    // about +0.0599 in y and +0.003 in z to compensate.
    EXPECT_NEAR(upright.position.y.to_host() - -2.0f, 0.6f * std::sin(0.1f), 1e-6f);
    EXPECT_NEAR(upright.position.z.to_host() - 1.0f, 0.6f * (1.0f - std::cos(0.1f)), 1e-6f);
    EXPECT_NEAR(upright.rotation.x.to_host(), 0.1f, 1e-6f);
}

// ---- The bob spring ----------------------------------------------------------------------

TEST(HeroBobSpring, TheEntrySpeedLastsTenFramesUnlessFromBelowOrUnderTheRest) {
    struct Case {
        const char* name;
        float depth;
        uint32_t prev_kind;
        bool keeps;  // the depth moves by the entry speed alone
    };
    for (const Case c : {Case{"from a fall", 0.3f, hero_kind::kFall, true},
                         Case{"from under water", 0.3f, hero_kind::kUnderwater, false},
                         Case{"below the rest depth", -0.2f, hero_kind::kFall, false}}) {
        // Frames 10 and 11 lie on either side of the limit: the entry speed still holds on the
        // tenth frame and the spring acts from the eleventh.
        for (int32_t frames : {1, 10, 11}) {
            HeroRecord h = swimmer();
            h.state = 55;
            h.state_frames = frames;
            h.prev_state_kind = c.prev_kind;
            h.tread_bob_depth = f(c.depth);
            h.tread_bob_speed = f(-0.05f);
            // Equal to the swimmer's water level, so following the water changes nothing here and
            // the height check below depends on the depth alone.
            h.tread_water_level = f(2.5f);
            hero_bob_spring_step(h);
            const bool free = c.keeps && frames <= 10;
            if (free) {
                EXPECT_EQ(h.tread_bob_speed, f(-0.05f)) << c.name << frames;
                EXPECT_EQ(h.tread_bob_depth, f(c.depth) + f(-0.05f)) << c.name << frames;
            } else {
                // The spring takes 0.045 of the speed and 0.005 of the depth off the speed. From
                // depth 0.3 and speed -0.05 that is -0.05 - (-0.00225 + 0.0015) = -0.04925. The
                // new speed then moves the depth in the same step, to 0.25075.
                const float d = -0.05f - (0.045f * -0.05f + 0.005f * c.depth);
                EXPECT_EQ(h.tread_bob_speed, Ps2Float::from_host(d)) << c.name << frames;
                EXPECT_EQ(h.tread_bob_depth, Ps2Float::from_host(c.depth + d)) << c.name << frames;
            }
            // At depth 0 the hero's position is 0.12 below the followed level, here at 2.38, and
            // the bob depth is added to that.
            EXPECT_EQ(h.position.z, (f(2.5f) - f(0.12f)) + h.tread_bob_depth) << c.name << frames;
        }
    }
}

TEST(HeroBobSpring, TheSpringSettlesAndTheLevelFollowsTheWater) {
    HeroRecord h = swimmer();
    h.state = 55;
    // Past the ten frames in which the entry speed may hold, so the spring works from the first
    // step.
    h.state_frames = 20;
    h.tread_bob_depth = f(0.2f);
    h.tread_water_level = f(2.0f);
    for (int i = 0; i < 2000; ++i) hero_bob_spring_step(h);
    EXPECT_LT(formats::ps2_abs(h.tread_bob_depth), f(0.001f));
    // Exactly zero, not merely small: damping alone would only bring the speed closer and closer
    // to it.
    EXPECT_EQ(h.tread_bob_speed, ps2::kZero) << "the spring stops once slow and near rest";
    EXPECT_LT(formats::ps2_abs(h.tread_water_level - f(2.5f)), f(0.01f));
    // The sinking death leaves the followed level where it is.
    HeroRecord s = swimmer();
    s.state = 127;
    s.state_frames = 20;
    // Half a unit below the water level, so a level that followed the water even a little would
    // fail the exact check.
    s.tread_water_level = f(2.0f);
    hero_bob_spring_step(s);
    EXPECT_EQ(s.tread_water_level, f(2.0f));
}

TEST(HeroBobSpring, SurfaceSwimPullsTheHeroDownToTheRestDepth) {
    HeroRecord h = swimmer();
    h.state = 54;
    h.state_frames = 3;
    h.prev_state_kind = hero_kind::kFall;
    h.tread_bob_depth = f(0.05f);
    h.tread_bob_speed = f(0.01f);
    h.tread_water_level = f(2.5f);
    hero_bob_spring_step(h);
    EXPECT_EQ(h.tread_bob_speed, ps2::kZero) << "a rising speed stops";
    // The rising speed still moves the depth once before it is cleared, and the pull comes after
    // it: 0.05 + 0.01 - 0.011666667 = 0.048333333.
    EXPECT_EQ(h.tread_bob_depth, (f(0.05f) + f(0.01f)) - f(0.011666667f));
    // Later the damped approach with its own speed takes over.
    h.state_frames = 30;
    for (int i = 0; i < 400; ++i) hero_bob_spring_step(h);
    // In this state the depth arrives at exactly 0, and the speed kept in drown_sink_speed ends at
    // 0 with it; the spring of state 55 above is only required to come within 0.001.
    EXPECT_EQ(h.tread_bob_depth, ps2::kZero);
    EXPECT_EQ(h.drown_sink_speed, ps2::kZero);
}

}  // namespace
}  // namespace qz::game::test
