// The level-12 pose-switching critter: the start and its drawn pause (the
// frame scale's divisor, the byte kept of a long pause, the stop on a
// divisor of 0), the resting tick with the hero near and far in each pose,
// the end of a transition in each sequence, the states that do nothing, the
// hold while the hero stays near, and a headless run of three critters with
// a hero walking past them, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/pose_switcher.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The tests put a critter into a chosen state, run its update for a tick and compare the state,
// the pause in scene_state, the target sequence and the number of random draws. Sequences 0, 1 and
// 2 are the poses; 3 and 5 lead from pose 0 to 1 and 2, and 4 and 6 lead back. A resting critter
// counts its pause down and starts a transition, and a turning one waits for the animation's end
// flag, then rests with a new pause. The draws all come from the level's one seed, so the seed
// shows how many were made. Single-tick tests set the animation fields by hand; only the headless
// run advances them.
constexpr uint64_t kPsw = 1;

// The critter in row 1 at (10, 10, 0) with class data of seven sequences of
// four frames; the hero far away.
struct PswRig {
    // The seed of a plain level is 1234; tests that set no seed of their own compare against that
    // number.
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    uint64_t frame = 1;
    PswRig() {
        level.game.current_level = 12;
        level.classes->data[kRererPoseSwitcherClass] = test::creature_class_data(7, 4);
        // The critters stand at x 10, 40 and 70. Outside the headless run only row 1 is ticked.
        for (uint64_t row = 1; row < 4; ++row) {
            MobyRecord& m = level.table.records[row];
            m.class_id = kRererPoseSwitcherClass;
            // State 0 makes the first tick start the critter; tests of later states overwrite it.
            m.state = 0;
            m.position = {f(10.0f + 30.0f * float(row - 1)), f(10.0f), f(0.0f), f(1.0f)};
        }
        // About 127 away from row 1, beyond both the 9 and the 12 limit, so a test that does not
        // place the hero has him away.
        hero_at(100.0f, 100.0f);
    }
    MobyRecord& m(uint64_t row = kPsw) { return level.table.records[row]; }
    void hero_at(float x, float y, float z = 5.0f) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    // The hero d away from the critter along x, 3 above it (height does not count).
    void hero_off(float d) { hero_at(10.0f + d, 10.0f, 3.0f); }
    // Sets the resting state directly, without the start tick and its draw. A next that differs
    // from current stands for a blend still running.
    void rest(uint8_t current, uint8_t next, uint8_t pause) {
        m().state = kRererPoseSwitcherResting;
        m().anim.current_sequence = current;
        m().anim.target_sequence = next;
        m().scene_state = pause;
    }
    // The frame number goes up after each call, so successive ticks get successive frames.
    void tick(uint64_t row = kPsw) {
        ServicesContext ctx = level.context(frame++);
        rerer_pose_switcher_update(ctx, row);
    }
};

// The pause a rearm draws from the seed, as the console works it out.
uint8_t psw_model_pause(uint32_t seed, int32_t divisor) {
    // Unsigned arithmetic wraps at 32 bits, which the generator step relies on. Seed 1234 gives
    // 233191843.
    const uint32_t next = seed * 1103515245u + 12345u;
    // Fifteen bits, so 0 to 32767 and never negative; seed 1234 gives 3558.
    const int32_t field = int32_t((next >> 16) & 0x7fff);
    // The sign of the divisor is dropped, so -1 acts as 1 and leaves a remainder of 0. A divisor
    // of 0 must not be passed in.
    const int32_t d = divisor < 0 ? -divisor : divisor;
    // The cast keeps the low byte. From 3558, a divisor of 180 gives 138, while 360 gives 318,
    // which is kept as 62.
    return uint8_t(field % d);
}

// A seed whose next step has bit 16 as asked.
uint32_t psw_seed_with_bit16(bool set) {
    // Ends quickly: seed 1 steps to a value with bit 16 clear, and seed 3 is the first with it
    // set.
    for (uint32_t s = 1;; ++s)
        if ((((s * 1103515245u + 12345u) & 0x10000u) != 0) == set) return s;
}

TEST(RererPoseSwitcher, StartsInItsBasePoseWithADrawnPause) {
    struct Case {
        const char* what;
        float factor;
        int32_t divisor;
    };
    // The divisor is 180 scaled by the frame time. Above 256 the remainder may no longer fit the
    // pause's byte, which the factors 2 and 5 cover.
    const Case cases[] = {
        {"the plain frame time", 1.0f, 180},
        {"a doubled frame time keeps the low byte", 2.0f, 360},
        {"a frame time of five", 5.0f, 900},
        {"a slow frame time", 0.25f, 45},
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {1234u, 99u, 0xdeadbeefu, 7u}) {
            PswRig r;
            r.level.game.frame_time_factor = f(c.factor);
            // Checks the scaling by itself first, so a wrong divisor is not mistaken for a fault
            // in the critter's pause.
            ASSERT_EQ(formats::ps2_scale_frames(f(c.factor), 180), c.divisor) << c.what;
            r.level.seed = seed;
            // A target other than 0, so that finding 0 after the tick proves the start wrote it.
            r.m().anim.target_sequence = 4;
            r.tick();
            EXPECT_EQ(r.m().state, kRererPoseSwitcherResting) << c.what;
            EXPECT_EQ(r.m().anim.target_sequence, 0) << c.what << ": sequence 0 started";
            EXPECT_EQ(r.m().scene_state, psw_model_pause(seed, c.divisor)) << c.what << " seed " << seed;
            // Exactly one generator step: the start draws the pause and nothing else.
            EXPECT_EQ(test::lcg_steps(seed, r.level.seed), 1u) << c.what;
        }
    }
}

TEST(RererPoseSwitcher, ALongPauseKeepsItsLowByte) {
    // A seed whose drawn pause out of 900 is 256 or more.
    uint32_t seed = 1;
    while (int32_t(((seed * 1103515245u + 12345u) >> 16) & 0x7fff) % 900 < 300) ++seed;
    PswRig r;
    r.level.game.frame_time_factor = f(5.0f);
    r.level.seed = seed;
    r.tick();
    // The same draw before it is cut to a byte. Seed 1 already qualifies: 16838 % 900 is 638, of
    // which 126 is kept.
    const int32_t drawn = int32_t(((seed * 1103515245u + 12345u) >> 16) & 0x7fff) % 900;
    ASSERT_GE(drawn, 256);
    EXPECT_EQ(r.m().scene_state, drawn & 0xff);
}

TEST(RererPoseSwitcher, ADivisorOfMinusOneGivesNoPause) {
    // A frame time that scales 180 to -1.
    const Ps2Float factor = f(-1.0f / 120.0f);
    // 180 times -1/120 is -1.5, which must come out as -1 for this case to test what it claims.
    ASSERT_EQ(formats::ps2_scale_frames(factor, 180), -1);
    PswRig r;
    r.level.game.frame_time_factor = factor;
    // A nonzero pause beforehand, so the 0 below must have been written by the tick.
    r.m().scene_state = 77;
    r.tick();
    EXPECT_EQ(r.m().scene_state, 0);
    // The draw is still made although a divisor of -1 can only give 0; skipping it would shift
    // later random numbers.
    EXPECT_EQ(test::lcg_steps(1234u, r.level.seed), 1u);
}

// EXPECT_DEATH runs the tick in a child process and matches its error output against a regular
// expression, hence the escaped parentheses. The DeathTest suffix makes GoogleTest run this suite
// ahead of the ordinary ones.
TEST(RererPoseSwitcherDeathTest, ADivisorOfZeroStopsTheProgram) {
    PswRig r;
    r.level.game.frame_time_factor = f(0.0f);
    ASSERT_EQ(formats::ps2_scale_frames(f(0.0f), 180), 0);
    EXPECT_DEATH(r.tick(), "randi\\(0\\): division by zero \\(break 7 on the PS2\\)");
}

TEST(RererPoseSwitcher, RestingWithTheHeroNearAndFar) {
    struct Case {
        const char* what;
        uint8_t current, next, pause;
        float distance;
        uint8_t want_pause, want_state;
        std::optional<uint8_t> started;  // the sequence started, none when nothing is
        uint32_t draws;
    };
    // In the base pose a near hero raises a pause below 2 to 2 before the count, so it cannot
    // reach 0. In poses 1 and 2 a hero within 12 clears the pause instead, unless a blend is
    // running. Both limits are exclusive: 9.0 and 12.0 count as away. A pause of 0 stays 0 and
    // does not wrap to 255. Only leaving the base pose draws, since 4 and 6 are fixed by the pose.
    const Case cases[] = {
        {"base pose, hero near, pause 0: raised to 2, then 1", 0, 0, 0, 5.0f, 1, 1, std::nullopt, 0},
        {"base pose, hero near, pause 1", 0, 0, 1, 8.99f, 1, 1, std::nullopt, 0},
        {"base pose, hero near, a long pause counts on", 0, 0, 10, 5.0f, 9, 1, std::nullopt, 0},
        {"base pose, hero at 9 is away", 0, 0, 1, 9.0f, 0, 2, 3, 1},
        {"base pose, hero far, pause 2", 0, 0, 2, 40.0f, 1, 1, std::nullopt, 0},
        {"base pose, hero far, pause 0", 0, 0, 0, 40.0f, 0, 2, 3, 1},
        {"base pose blending to 1, hero near: held", 0, 1, 0, 5.0f, 1, 1, std::nullopt, 0},
        {"pose 1, hero within 12: back at once", 1, 1, 50, 11.9f, 0, 2, 4, 0},
        {"pose 1, hero at 12 is away", 1, 1, 50, 12.0f, 49, 1, std::nullopt, 0},
        {"pose 2, hero within 12: back at once", 2, 2, 200, 3.0f, 0, 2, 6, 0},
        {"pose 2 while a blend runs is not sent back", 2, 3, 50, 3.0f, 49, 1, std::nullopt, 0},
        {"pose 1, pause 1 ends", 1, 1, 1, 40.0f, 0, 2, 4, 0},
        {"pose 2, pause 0 ends", 2, 2, 0, 40.0f, 0, 2, 6, 0},
        {"another sequence only changes state", 7, 7, 0, 40.0f, 0, 2, std::nullopt, 0},
        {"another sequence near the hero is sent on", 7, 7, 90, 5.0f, 0, 2, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        PswRig r;
        // With bit 16 set the draw picks sequence 3, which makes the base pose rows predictable.
        r.level.seed = psw_seed_with_bit16(true);
        const uint32_t seed = r.level.seed;
        r.rest(c.current, c.next, c.pause);
        // The hero is also 3 higher, so 8.99 along x is about 9.48 in space. That row passes only
        // if height is left out.
        r.hero_off(c.distance);
        r.tick();
        EXPECT_EQ(r.m().scene_state, c.want_pause) << c.what;
        EXPECT_EQ(r.m().state, c.want_state) << c.what;
        // Where no sequence is started, the target must still be the one set by rest.
        EXPECT_EQ(r.m().anim.target_sequence, c.started.value_or(c.next)) << c.what;
        EXPECT_EQ(test::lcg_steps(seed, r.level.seed), c.draws) << c.what;
    }
}

TEST(RererPoseSwitcher, TheDrawPicksTheTransitionFromTheBasePose) {
    for (const bool set : {true, false}) {
        PswRig r;
        r.level.seed = psw_seed_with_bit16(set);
        // Pause 0 with the hero far away, so the transition starts on the very next tick.
        r.rest(0, 0, 0);
        r.tick();
        // Bit 16 is the lowest bit of the drawn field: odd picks 3, towards pose 1, and even picks
        // 5, towards pose 2.
        EXPECT_EQ(r.m().anim.target_sequence, set ? 3 : 5) << set;
        EXPECT_EQ(r.m().state, kRererPoseSwitcherTurning);
    }
}

TEST(RererPoseSwitcher, ATransitionEndsInItsPoseAndRearms) {
    struct Case {
        uint8_t current;
        std::optional<uint8_t> started;
    };
    // Sequences 3 to 6 each start their pose. For the others the end flag starts nothing, yet the
    // critter still goes to rest and draws a pause.
    const Case cases[] = {{3, 1}, {4, 0}, {5, 2}, {6, 0}, {0, std::nullopt}, {1, std::nullopt}, {9, std::nullopt}};
    for (const Case& c : cases) {
        PswRig r;
        r.m().state = kRererPoseSwitcherTurning;
        r.m().anim.current_sequence = c.current;
        // Equal to the current sequence, so the pose to be started is not already the target.
        r.m().anim.target_sequence = c.current;
        r.m().scene_state = 33;
        // Not ended: nothing.
        r.tick();
        EXPECT_EQ(r.m().state, kRererPoseSwitcherTurning) << int(c.current);
        EXPECT_EQ(r.m().scene_state, 33) << int(c.current);
        EXPECT_EQ(r.level.seed, 1234u) << int(c.current);
        // Bit 0x1 marks a frame boundary and bit 0x2 the end of the sequence; only the second may
        // finish the transition.
        r.m().anim.advance_flags = 0x1;
        r.tick();
        EXPECT_EQ(r.m().state, kRererPoseSwitcherTurning) << "a frame boundary alone is no end";
        r.m().anim.advance_flags = 0x2;
        r.tick();
        EXPECT_EQ(r.m().state, kRererPoseSwitcherResting) << int(c.current);
        EXPECT_EQ(r.m().anim.target_sequence, c.started.value_or(c.current)) << int(c.current);
        // For seed 1234 and divisor 180 this is 138.
        EXPECT_EQ(r.m().scene_state, psw_model_pause(1234u, 180)) << int(c.current);
        // One draw over all three ticks, so the two waiting ticks made none.
        EXPECT_EQ(test::lcg_steps(1234u, r.level.seed), 1u) << int(c.current);
    }
}

TEST(RererPoseSwitcher, APoseAlreadyHeadedForIsNotStartedAgain) {
    PswRig r;
    r.m().state = kRererPoseSwitcherTurning;
    r.m().anim.current_sequence = 3;
    // The transition 3 ends in pose 1, which is already the target here, so the update must leave
    // the animation alone.
    r.m().anim.target_sequence = 1;
    // A phase partway through a frame, which a restart would lose.
    r.m().anim.phase = f(0.5f);
    r.m().anim.advance_flags = 0x2;
    const formats::MobyAnimState before = r.m().anim;
    r.tick();
    // Compares the whole animation state, which also shows that the update leaves the end flag
    // set.
    EXPECT_EQ(r.m().anim, before);
    EXPECT_EQ(r.m().state, kRererPoseSwitcherResting);
    // Started afresh it would have been reset.
    PswRig fresh;
    fresh.m().state = kRererPoseSwitcherTurning;
    fresh.m().anim.current_sequence = 3;
    fresh.m().anim.target_sequence = 3;
    fresh.m().anim.phase = f(0.5f);
    fresh.m().anim.advance_flags = 0x2;
    const formats::MobyAnimState old = fresh.m().anim;
    fresh.tick();
    EXPECT_NE(fresh.m().anim, old);
}

TEST(RererPoseSwitcher, OtherStatesDoNothing) {
    for (const uint8_t s : {uint8_t{3}, uint8_t{4}, uint8_t{127}, uint8_t{200}}) {
        PswRig r;
        r.m().state = s;
        r.m().scene_state = 5;
        // The end flag and a hero 1 away would make a turning or a resting critter react, so an
        // unchanged record means the state itself is ignored.
        r.m().anim.advance_flags = 0x2;
        r.hero_off(1.0f);
        // Must be a copy: m() returns a reference into the table, which would compare equal to
        // itself.
        const MobyRecord before = r.m();
        r.tick();
        EXPECT_EQ(r.m(), before) << int(s);
        EXPECT_EQ(r.level.seed, 1234u) << int(s);
    }
}

TEST(RererPoseSwitcher, TheHeroNearHoldsTheBasePoseUntilHeLeaves) {
    PswRig r;
    r.rest(0, 0, 40);
    r.hero_off(4.0f);
    // The pause falls from 40 to 1 in 39 ticks. After that each tick raises it to 2 and counts it
    // back to 1, so 200 ticks go well past the settling point.
    for (int t = 0; t < 200; ++t) {
        r.tick();
        ASSERT_EQ(r.m().state, kRererPoseSwitcherResting) << t;
        ASSERT_EQ(r.m().anim.target_sequence, 0) << t;
    }
    EXPECT_EQ(r.m().scene_state, 1) << "settled at 1";
    EXPECT_EQ(r.level.seed, 1234u);
    // Just beyond the limit of 9. The hold left the pause at 1, so this one tick takes it to 0 and
    // starts the transition.
    r.hero_off(9.5f);
    r.tick();
    EXPECT_EQ(r.m().state, kRererPoseSwitcherTurning) << "the transition starts at once";
    EXPECT_EQ(test::lcg_steps(1234u, r.level.seed), 1u);
}

TEST(RererPoseSwitcher, IsTheRowOfItsRecord) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        // The rows and the routines share one index, so the position found by name also picks the
        // routine to compare.
        if (kUnitRows[k].name != "U390 339") continue;
        EXPECT_EQ(unit_routines()[k], &rerer_pose_switcher_update);
        EXPECT_TRUE(kUnitRows[k].classes.contains(kRererPoseSwitcherClass));
        ++found;
    }
    // Without this count, a missing row would let the loop pass with nothing checked.
    EXPECT_EQ(found, 1);
}

// ---- Headless ----------------------------------------------------------------------

// Three critters 30 apart; the hero walks along their row and back every
// 1200 ticks, passing each within a few units; each tick the critters run
// and their animations advance.
struct PswRun {
    PswRig rig;
    void tick(uint64_t t) {
        const float phase = float(t % 1200);
        // The hero goes from x -20 to 100 at 0.2 a tick and back again: tick 150 puts him at x 10,
        // beside the first critter. At y 12 he passes 2 units from the row.
        const float x = phase < 600.0f ? -20.0f + phase * 0.2f : 100.0f - (phase - 600.0f) * 0.2f;
        rig.hero_at(x, 12.0f);
        ServicesContext ctx = rig.level.context(rig.frame++);
        // The update runs before the advance, so it reads the flags left by the previous tick. The
        // rows draw in turn from one seed, so changing either order changes the pinned digests.
        for (uint64_t row = 1; row < 4; ++row) {
            rerer_pose_switcher_update(ctx, row);
            moby_anim_advance(ctx, row);
        }
    }
};

// Takes in the fields that drive the critters, for every record of the table. The order of the add
// calls is part of the pinned values.
void psw_digest(Digest& d, const std::unique_ptr<PswRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) {
        d.add(m.state, m.scene_state);
        d.add(m.anim.phase, m.anim.current_sequence, m.anim.current_frame, m.anim.target_sequence,
              m.anim.advance_flags);
    }
    // With the seed included, an extra or missing draw shows even before it alters a critter.
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kPswGoldens[] = {
    {"RererPoseSwitcher", 3000, 0x5b5331e82017a54c,
     {0x386cfbfb8a216036, 0x957fb37fd9bbc77d, 0x72b01bba5859bdb6, 0xab41e02afb3ec1a9, 0x6bf6efa37996ab79,
      0x65b399f09b1b92d3, 0xcf4322f59c197eb5, 0x03a3d46c03d9ff31, 0x6ce4d234c1028b65, 0x07c3c4ded9d8b9bb,
      0x9d28d80b17156b1b, 0xdfc98e60400e2030, 0x34c9f1c6c40ddcfe, 0xeb06b33eb7c3dde2, 0xad3e637d089d1fc5,
      0x1a4704bb6116ba64, 0xa46e9dd2bfd9e9a8, 0xbf5c08fcc2bf1e84, 0xb260a2c9639c8b12, 0xe1ddcc10ed92dda9,
      0x6bd138ba106614ee, 0x636528a6f5153ce7, 0xf6e0720e55dd7e51, 0x3d4a5f7037a98a59, 0x161f9c161e16e788,
      0xd9e83ee78623bab6, 0xec98261efd0cd502, 0x67318ebb7018ec6f, 0xf7388d730db70596, 0xfcea50fc0ffc2662,
      0x51b306c72de53f54, 0xbabda9f362107374, 0x0dc41a30c8b2182d, 0xb8814c29ec74aac9, 0x9c3734a9813da0ce,
      0xc6ccde7e516162c4, 0xc5e4ae4f288cf01a, 0x1494833b225e3fa4, 0xba946512ca157a7c, 0x842e5712298f7d34,
      0xead38baadd497eb3, 0x6c15ac639f8a573e, 0x89c1d2180fffb996, 0x7bc9f28d91b4d80a, 0xfbe1fdbe36ac39b6,
      0x505248af6e991e1f, 0xe5c393dc73343007, 0x08dff243ad2ebaae, 0xd875420dccf1e019, 0x401fc73d420fd2fe,
      0xc093b9aac92e7194}},
};

TEST(RererPoseSwitcherHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PswRun>(); };
    const auto tick = [](std::unique_ptr<PswRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, psw_digest, 3000);
    // Two fresh runs must agree first; this tells a run that is not repeatable from one that has
    // changed against the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, psw_digest, 3000)));
    EXPECT_TRUE(test::matches_golden(kPswGoldens, "RererPoseSwitcher", digests));
    // Every critter went through both poses and back.
    PswRun run;
    // Indexed by row and then sequence; row 0 has no critter and stays unused.
    std::array<std::array<bool, 7>, 4> seen{};
    for (uint64_t t = 0; t < 3000; ++t) {
        run.tick(t);
        for (uint64_t row = 1; row < 4; ++row) {
            const uint8_t c = run.rig.m(row).anim.current_sequence;
            // The check keeps the index inside the seven entries.
            if (c < 7) seen[row][c] = true;
        }
    }
    for (uint64_t row = 1; row < 4; ++row)
        for (uint8_t s = 0; s < 7; ++s) EXPECT_TRUE(seen[row][s]) << "row " << row << " sequence " << int(s);
}

}  // namespace
}  // namespace qz::game
