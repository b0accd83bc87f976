// The wall-jump chain in the ledge room's corridor of two facing walls: a
// jump toward the far wall, then a player who presses the cross whenever the
// wall-jump window is open; one digest per tick, two runs agreeing, and the
// figures of each wall jump at the frames where they fall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/ledge_room.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr float kPi = 3.14159265f;

float wrap(float a) {
    float r = std::fmod(a + kPi, 2.0f * kPi);
    if (r < 0.0f) r += 2.0f * kPi;
    return r - kPi;
}

struct WallRun {
    std::vector<uint64_t> digests;
    std::vector<HeroRecord> heroes;
    std::vector<bool> pressed;
};

WallRun wall_run(uint64_t ticks) {
    const Ps2Vec start{f(static_cast<float>(ledge_room::kCorridorFar - 0.6)), f(98.0f),
                       f(static_cast<float>(ledge_room::kFloor)), {}};
    auto rig = std::make_unique<HeroRig>(ledge_room_level(), start, 3);
    WallRun out;
    for (uint64_t t = 0; t < ticks; ++t) {
        const bool press = t == 5 || rig->hero.wall_jump_window != 0;
        rig->step(press ? pad_stick(0.0f, 0.0f, pad::kCross) : PadFrame{});
        Digest d;
        digest_fields(d, *rig);
        out.digests.push_back(d.finish());
        out.heroes.push_back(rig->hero);
        out.pressed.push_back(press);
    }
    return out;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kWallRunGoldens[] = {
    {"HeroWallJumpRun.Chains", 320, 0x952ceae35b21b8b7,
     {0x840f1004a5232146, 0xe29dcec75d09cfe0, 0xa82e290869a57c8f, 0x0817d0ca5cb70a1c, 0x1fb79d697a765b68,
      0x9815fa18f51f797d, 0xbd9146f45da39ad0}},
};

TEST(HeroWallJumpRun, ChainsBetweenTheFacingWallsTheSameTwice) {
    const WallRun first = wall_run(320);
    const WallRun second = wall_run(320);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kWallRunGoldens, "HeroWallJumpRun.Chains", first.digests));
    EXPECT_EQ(first.heroes[5].state, 7u) << "the jump";

    std::vector<size_t> entries;
    for (size_t t = 1; t < first.heroes.size(); ++t)
        if (first.heroes[t].state == 17 && first.heroes[t].state_frames == 0) entries.push_back(t);
    ASSERT_GE(entries.size(), 3u) << "far wall, near wall, far wall";

    int32_t window_jump = 0, window_wall = 0;
    for (const HeroRecord& h : first.heroes) {
        if (h.state == 7) window_jump = std::max<int32_t>(window_jump, h.wall_jump_window);
        if (h.state == 17) window_wall = std::max<int32_t>(window_wall, h.wall_jump_window);
    }
    EXPECT_GT(window_jump, 0);
    EXPECT_EQ(window_wall, window_jump + 1) << "a window of 7 in the wall jump, 6 in the jump";

    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = entries[i];
        SCOPED_TRACE(e);
        const HeroRecord& h = first.heroes[e];
        EXPECT_TRUE(first.pressed[e]);
        EXPECT_NE(first.heroes[e - 1].wall_jump_window, 0) << "pressed within the window";
        EXPECT_EQ(h.wall_jumped, 1u);
        EXPECT_EQ(h.jump_gravity, f(0.0080555556f));
        const float heading = h.wall_jump_heading.to_host();
        // Away from the far wall (its normal -x), then from the near one (+x).
        EXPECT_NEAR(std::fabs(wrap(heading - (i % 2 == 0 ? kPi : 0.0f))), 0.0f, 1e-5f);
        if (i > 0) {
            EXPECT_GE(std::fabs(wrap(heading - first.heroes[entries[i - 1]].wall_jump_heading.to_host())),
                      2.9670596f)
                << "each wall faces away from the one before";
        }
        // Motion frame k runs in the tick whose count shows k + 1: from frame 9
        // the hero flies off at 0.08166667 along the wall's heading, and from
        // frame 10 he turns toward it, always the negative way.
        const size_t end = i + 1 < entries.size() ? entries[i + 1] : first.heroes.size();
        for (size_t t = e + 1; t < end && first.heroes[t].state == 17; ++t) {
            const HeroRecord& now = first.heroes[t];
            if (now.state_frames >= 10) {
                EXPECT_NEAR(now.velocity.x.to_host(), 0.08166667f * std::cos(heading), 1e-6f) << t;
                EXPECT_NEAR(now.velocity.y.to_host(), 0.08166667f * std::sin(heading), 1e-6f) << t;
            }
            if (now.state_frames >= 11) {
                EXPECT_LE(wrap(now.rotation.z.to_host() - first.heroes[t - 1].rotation.z.to_host()), 1e-6f) << t;
            }
        }
    }
    // Above the walls no window opens: the chain ends and he lands.
    EXPECT_EQ(HERO_STATES[first.heroes.back().state].kind, hero_kind::kIdle);
}

}  // namespace
}  // namespace qz::game::test
