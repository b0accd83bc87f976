// The pack glide and the hover: how each is left, the glide's fall speed and
// sounds, and the hover's height above the ground.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float value_of(Ps2Float v) { return v.to_host(); }

// A hero gliding `height` above a ground at height 0 (so that the height
// is exact), airborne.
struct Glide {
    HeroRig rig;
    explicit Glide(float height = 2.0f, int32_t frames = 12) {
        HeroRecord& hero = rig.hero;
        hero.state = 8;
        hero.state_kind = 5;
        hero.state_frames = frames;
        hero.airborne_frames = 4;
        hero.ground_height = f(0.0f);
        hero.position.z = f(height);
        rig.pad.buttons = pad::kCross;
    }
    void logic() { pack_states_logic(rig.hero, rig.args()); }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kHoverRunGoldens[] = {
    {"PackHoverRun.HoversThenEnds", 100, 0x979e75f43edd16d3,
     {0x91a86c0070572669, 0x74b86e82ef81185e, 0x5760173e5bf5b516}},
};

TEST(PackGlide, HowItEnds) {
    struct Case {
        const char* what;
        float height;
        int32_t frames;
        uint32_t prev;
        int32_t wall_window;
        bool cross_held;
        float stick;
        uint32_t state;
    };
    const Case cases[] = {
        {"a wall jump in its window", 2.0f, 5, 17, 3, true, 0.0f, 17},
        {"a jump in the window", 2.0f, 5, 7, 3, true, 0.0f, 17},
        {"a double jump in the window", 2.0f, 5, 9, 3, true, 0.0f, 17},
        {"a run jump in the window", 2.0f, 5, 14, 3, true, 0.0f, 17},
        {"a fall in the window stays a glide", 2.0f, 5, 6, 3, true, 0.0f, 8},
        {"a long jump's neighbour 15 stays a glide", 2.0f, 5, 15, 3, true, 0.0f, 8},
        {"past frame 8 the window is over", 2.0f, 9, 17, 3, true, 0.0f, 8},
        {"after a long jump it stays a glide", 2.0f, 5, 10, 3, true, 0.0f, 8},
        {"Cross released at frame 30", 2.0f, 30, 10, 0, false, 0.0f, 8},
        {"Cross released at frame 31", 2.0f, 31, 10, 0, false, 0.0f, 6},
        {"0.4 above the ground", 0.4f, 12, 10, 0, true, 0.0f, 8},
        {"0.35 above: landed, no stick", 0.35f, 12, 10, 0, true, 0.0f, 0},
        {"0.35 above: landed, slow stick", 0.35f, 12, 10, 0, true, 0.8f, 0},
        {"0.35 above: landed, full stick", 0.35f, 12, 10, 0, true, 1.0f, 2},
    };
    for (const Case& c : cases) {
        Glide g(c.height, c.frames);
        HeroRecord& hero = g.rig.hero;
        hero.prev_state = c.prev;
        hero.wall_jump_window = c.wall_window;
        if (!c.cross_held) g.rig.pad.buttons = 0;
        hero.stick = {f(c.stick), f(0.0f)};
        g.logic();
        EXPECT_EQ(hero.state, c.state) << c.what;
        if (c.state == 0 || c.state == 2) {
            EXPECT_EQ(hero.landing_dust.ticks_left, 5) << c.what;
            EXPECT_EQ(hero.landing_dust.puffs, 2) << c.what;
            EXPECT_EQ(hero.landing_dust.flags & 1, c.state == 2 ? 1 : 0) << c.what;
            EXPECT_EQ(hero.jump_window_short, 0) << c.what;  // landed after frame 9
        }
        if (c.state == 2) {
            EXPECT_EQ(hero.state_phase, 1u) << c.what;
            EXPECT_EQ(g.rig.anim.state.target_seq, 4) << c.what;
        }
    }
}

TEST(PackGlide, ShouldersLandInACrouch) {
    Glide g(0.2f, 6);
    g.rig.pad.buttons = pad::kR2;
    g.logic();
    EXPECT_EQ(g.rig.hero.state, 4u);
    EXPECT_EQ(g.rig.hero.jump_window_short, 6);
    EXPECT_EQ(g.rig.hero.landing_dust.flags & 1, 0);
}

TEST(PackGlide, FallSpeedAndSoundsByPack) {
    struct Case {
        uint32_t channel, item;
        float vz;
        uint64_t slot;
        uint32_t sound;
    };
    const Case cases[] = {{2, 2, -0.036f, 3, 2}, {2, 3, -0.06f, 4, 18}, {0, 2, -0.036f, 4, 18}};
    for (const Case& c : cases) {
        Glide g;
        HeroRecord& hero = g.rig.hero;
        hero.pack_channel_state = c.channel;
        hero.pack_item = c.item;
        ASSERT_TRUE(pack_states_motion(hero, g.rig.args()));
        EXPECT_FLOAT_EQ(value_of(hero.velocity.z), c.vz) << c.item;
        ASSERT_EQ(hero.sound_commands.size(), 1u);
        EXPECT_EQ(hero.sound_commands[0].slot, c.slot);
        EXPECT_EQ(hero.sound_commands[0].sound, c.sound);
    }
}

// The Radiveza-Vava jumps' trail: each tick the frame-start pose goes into
// the ring; a record shows once its delay has passed, with the pose that
// many ticks back; from frame 13 the trail fades and is dropped.
TEST(PackJumps, TheAfterImageTrail) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 16;
    hero.state_kind = 4;
    hero.afterimages_active = 1;
    hero.afterimages = {AfterImageRecord{0, {}, 0, 0, 2, 5}, AfterImageRecord{0, {}, 0, 0, 5, 3}};
    for (int32_t tick = 0; tick < 4; ++tick) {
        hero.state_frames = tick;
        hero.moby_snapshot.position = {f(static_cast<float>(tick)), f(0.0f), f(0.0f), f(1.0f)};
        ASSERT_TRUE(pack_states_motion(hero, rig.args()));
    }
    EXPECT_EQ(hero.afterimage_history_count, 4);
    EXPECT_EQ(hero.afterimage_history_pos, 4u);
    EXPECT_EQ(hero.afterimages[0].visible, 1u);
    EXPECT_EQ(hero.afterimages[0].pose[3].x, f(2.0f));  // two ticks back
    EXPECT_EQ(hero.afterimages[1].visible, 0u);           // its delay has not passed
    const HeroAnimQuery q = rig.anim.anim_query();
    EXPECT_EQ(hero.afterimages[0].anim_a, q.phase.bits);
    EXPECT_EQ(hero.afterimages[0].alpha, 5);  // no fade before frame 13
    for (int32_t tick = 13; tick < 16; ++tick) {
        hero.state_frames = tick;
        ASSERT_TRUE(pack_states_motion(hero, rig.args()));
    }
    // 5 -> 3 -> 1 and 3 -> 1 -> 0; then every alpha was 2 or less: dropped.
    EXPECT_TRUE(hero.afterimages.empty());
    EXPECT_EQ(hero.afterimages_active, 0);
    EXPECT_EQ(hero.afterimage_history_count, 7);
}

// The ring's write index comes from the record: one past the ring stops
// the program instead of writing beyond it.
TEST(PackJumpsDeathTest, ARingIndexPastTheEndStops) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 13;
    hero.state_kind = 4;
    hero.afterimages_active = 1;
    hero.afterimage_history_pos = 8;
    EXPECT_DEATH(pack_states_motion(hero, rig.args()), "index out of bounds: the len is 8 but the index is 8");
}

TEST(PackJumps, RunTheJumpWithoutATrailOnTheRozuRore) {
    for (uint32_t state : {10u, 15u}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = state;
        hero.state_kind = 4;
        hero.afterimages_active = 1;
        hero.afterimages = {AfterImageRecord{0, {}, 0, 0, 1, 5}};
        ASSERT_TRUE(pack_states_motion(hero, rig.args()));
        EXPECT_EQ(hero.afterimage_history_count, 0) << state;
        EXPECT_EQ(hero.afterimages[0].visible, 0u) << state;
    }
}

// A hovering hero at `frames` frames into the hover.
struct Hover {
    HeroRig rig;
    explicit Hover(int32_t frames) {
        rig.hero.state = 129;
        rig.hero.state_kind = 1;
        rig.hero.state_frames = frames;
        rig.hero.hover_request = 1;
    }
    void tick(uint32_t pressed, uint32_t held) {
        rig.pad.pressed = pressed;
        rig.pad.buttons = held;
        pack_states_logic(rig.hero, rig.args());
        rig.hero.state_frames += rig.hero.state == 129 ? 1 : 0;
    }
};

TEST(PackHover, ASecondR1WithinThirtyTicksEndsItFromFrameTwentyOne) {
    struct Case {
        const char* what;
        int32_t start;  // the frame of the first press
        int32_t gap;    // ticks to the second press (0: none)
        bool ends;
    };
    const Case cases[] = {
        {"twice, late enough", 25, 10, true},
        {"twice, too early", 5, 10, false},
        {"once", 25, 0, false},
        {"twice, 30 ticks apart", 25, 30, false},
        {"twice, 29 ticks apart", 25, 29, true},
    };
    for (const Case& c : cases) {
        Hover v(c.start);
        v.tick(pad::kR1, pad::kR1);
        for (int32_t t = 1; t < c.gap; ++t) v.tick(0, 0);
        if (c.gap > 0) v.tick(pad::kR1, pad::kR1);
        EXPECT_EQ(v.rig.hero.state, c.ends ? 0u : 129u) << c.what;
        if (c.ends) {
            EXPECT_EQ(v.rig.hero.hover_request, 0) << c.what;
            EXPECT_EQ(v.rig.hero.ground_input_lock, 25) << c.what;
        }
    }
}

TEST(PackHover, CrossEndsItFromFrameTwentyOne) {
    for (int32_t frames : {20, 21}) {
        Hover v(frames);
        v.tick(pad::kCross, pad::kCross);
        EXPECT_EQ(v.rig.hero.state, frames < 21 ? 129u : 0u) << frames;
    }
}

TEST(PackHover, HeightAboveTheGround) {
    struct Case {
        float distance;
        bool sinks;
    };
    for (const Case& c : {Case{0.71f, true}, Case{0.69f, false}}) {
        Hover v(30);
        HeroRecord& hero = v.rig.hero;
        const float ground = static_cast<float>(room::kFloor);
        hero.ground_height = f(ground);
        hero.position.z = f(ground + c.distance);
        hero.ground_distance = f(c.distance);
        ASSERT_TRUE(pack_states_motion(hero, v.rig.args()));
        if (c.sinks) {
            EXPECT_EQ(hero.velocity.z, f(-0.048f));
            EXPECT_EQ(hero.ground_snap_speed, f(-0.048f));
            continue;
        }
        // The spring settles the hero 0.17 above the ground.
        for (int t = 0; t < 600; ++t) pack_states_motion(hero, v.rig.args());
        EXPECT_EQ(hero.position.z, f(ground) + f(0.17f));
        EXPECT_EQ(hero.ground_snap_speed, f(0.0f));
    }
}

TEST(PackHover, APitFloorUnderneathDropsTheHero) {
    Hover v(5);
    v.rig.hero.pit_floor = 1;
    v.rig.hero.ground_distance = f(0.4f);
    v.tick(0, 0);
    EXPECT_EQ(v.rig.hero.state, 121u);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

struct HoverRun {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> height;  // above the floor
};

// The hero hovers in the room from idle with the stick pushed forward, and
// R1 is pressed twice, at ticks 60 and 70: 100 ticks, a digest a tick.
HoverRun hover_run() {
    HeroRig rig;
    HoverRun out;
    rig.hero.hover_request = 1;
    EXPECT_TRUE(hero_set_state(rig.hero, rig.args(), 129, true));
    for (int t = 0; t < 100; ++t) {
        const uint32_t buttons = (t == 60 || t == 70) ? pad::kR1 : 0;
        rig.step(pad_stick(0.0f, -0.5f, buttons));
        Digest d;
        digest_fields(d, rig);
        out.digests.push_back(d.finish());
        out.states.push_back(rig.hero.state);
        out.height.push_back(value_of(rig.hero.position.z) - static_cast<float>(room::kFloor));
    }
    return out;
}

TEST(PackHoverRun, HoversThenTheDoublePressEndsIt) {
    const HoverRun first = hover_run();
    const HoverRun second = hover_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHoverRunGoldens, "PackHoverRun.HoversThenEnds", first.digests));
    // The hover rises toward 0.17 above the floor and never past it, until
    // the second R1 press ends it back in idle; then he lands.
    for (int t = 0; t < 70; ++t) {
        ASSERT_EQ(first.states[t], 129u) << t;
        EXPECT_LE(first.height[t], 0.17f) << t;
        if (t > 0) {
            EXPECT_GT(first.height[t], first.height[t - 1]) << t;
        }
    }
    EXPECT_GT(first.height[69], 0.12f);
    EXPECT_EQ(first.states[70], 0u);
    EXPECT_EQ(first.height[80], 0.0f);
}

}  // namespace
}  // namespace qz::game::test
