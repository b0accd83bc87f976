// The hero in the synthetic room under a scripted pad for 600 ticks: one
// digest per tick, and two runs agree.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <set>

#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

// Stand, walk, run, skid, crouch, look, off the 0.9 drop, up the step, into
// the wall, along it onto the lift, stand on the lift, onto the pit floor.
PadFrame script(uint64_t t) {
    if (t < 40) return PadFrame{};
    if (t < 90) return pad_stick(0.0f, -0.5f);            // walk along +x
    if (t < 150) return pad_stick(0.0f, -1.0f);           // run
    if (t < 180) return PadFrame{};                       // skid to a stop
    if (t < 210) return pad_stick(0.0f, 0.0f, pad::kR1);  // crouch
    if (t < 225) return PadFrame{};
    if (t < 250) return pad_stick(0.0f, 0.0f, pad::kL1);  // look
    if (t < 270) return PadFrame{};
    if (t < 430) return pad_stick(0.0f, -1.0f);           // the ramp, the drop, the step, the wall
    if (t < 480) return pad_stick(-1.0f, 0.0f);           // along the wall toward +y, onto the lift
    if (t < 520) return PadFrame{};                       // carried up
    return pad_stick(-1.0f, 0.0f);                        // off the lift onto the pit floor
}

float lift_motion(uint64_t t) { return t >= 485 && t < 515 ? 0.01f : 0.0f; }

std::unique_ptr<HeroRig> build() { return std::make_unique<HeroRig>(); }
void tick(std::unique_ptr<HeroRig>& rig, uint64_t t) { rig->step(script(t), lift_motion(t)); }
void digest(Digest& d, const std::unique_ptr<HeroRig>& rig) { d.add(*rig); }

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kHeroHeadlessGoldens[] = {
    {"HeroHeadless.SixHundredTicks", 600, 0x381eaf64db3ebb49,
     {0x9272ec5f9f9c80d9, 0x6a110d2e7d27195a, 0x34f690882afc9625, 0xb438f6c23a15bac0, 0xa3939e0dda046474,
      0x39e81edbcc1ff120, 0x1b90926df344dd27, 0x91b05d8f92519806, 0xfebf41a214873635, 0xecc0f63b664d3524,
      0x0f3b6a97727bda8c}},
};

TEST(HeroHeadless, SixHundredTicksOfAScriptedPadRunTheSameTwice) {
    const auto pinned = run_headless(build, tick, digest, 600);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHeroHeadlessGoldens, "HeroHeadless.SixHundredTicks", pinned));
}

TEST(HeroHeadless, TheScriptVisitsTheGroundStatesAndTheRoom) {
    auto rig = build();
    std::set<uint32_t> states;
    float highest_x = 0, highest_z = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        const HeroFrameResult r = rig->step(script(t), lift_motion(t));
        ASSERT_EQ(r.kind, 0u) << "tick " << t;
        states.insert(rig->hero.state);
        highest_x = std::max(highest_x, rig->hero.position.x.to_host());
        if (t >= 480 && t < 520) highest_z = std::max(highest_z, rig->hero.position.z.to_host());
        if (t == 200) {
            EXPECT_EQ(rig->hero.state, 4u);
        }
        if (t == 240) {
            EXPECT_EQ(rig->hero.state, 1u);
        }
    }
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 121u}) EXPECT_TRUE(states.contains(s)) << "state " << s;
    // The run stopped at the wall, one collision radius short of it.
    EXPECT_NEAR(highest_x, static_cast<float>(room::kWallX) - 0.45f, 0.01f);
    // The lift carried the standing hero 0.3 up.
    EXPECT_NEAR(highest_z, static_cast<float>(room::kUpper) + 0.3f, 0.01f);
    // Off the lift he walks onto the pit floor, which takes him into the pit fall.
    EXPECT_EQ(rig->hero.state, 121u);
    EXPECT_GE(rig->hero.position.y.to_host(), static_cast<float>(room::kPitY));
    EXPECT_LT(rig->hero.position.y.to_host(), static_cast<float>(room::kDeepDropY));
}

}  // namespace
}  // namespace qz::game::test
