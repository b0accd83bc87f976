// The boots' states in the hero rig: a ride to an open rail's end and the
// fall six ticks after it, a jump across onto a second rail, a stall at a
// wall, the 48-tick rail switch, and the cable slide's speed, end and fall;
// per-tick digests pinned, two runs identical.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

formats::GrindPath grt_rail(SplineVec a, SplineVec b) {
    formats::GrindPath p;
    p.points = {Ps2Vec{f(a.x), f(a.y), f(a.z), {}}, Ps2Vec{f(b.x), f(b.y), f(b.z), {}}};
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    p.header = {bits((a.x + b.x) / 2), bits((a.y + b.y) / 2), bits((a.z + b.z) / 2), bits(100.0f), 0};
    return p;
}

// The boots' words beside the hero rig's digest.
void grt_digest(Digest& d, const HeroRig& rig) {
    const HeroRecord::Boots& b = rig.hero.boots;
    d.add(rig);
    d.add(b.rail_point, b.catch_point, b.prev_point, b.grind_yaw, b.pull_rate, b.switch_ticks, b.landing_phase,
          b.descending, b.switching, b.slide_yaw, b.history, b.landing_ticks);
}

enum class GrtRun { kRide, kSwitch, kStall };

// Rail 0 along +x 0.5 over the floor at y 101, rail 1 beside it at y 103.2;
// for the stall, rail 0 runs over the upper floor into the wall at x 120.
std::unique_ptr<HeroRig> grt_build(GrtRun run) {
    const bool stall = run == GrtRun::kStall;
    const Ps2Vec start = stall ? Ps2Vec{f(115.5f), f(102.0f), f(11.45f), {}} : Ps2Vec{f(98.0f), f(101.0f), f(10.9f), {}};
    auto rig = std::make_unique<HeroRig>(start);
    rig->hero.owned_items[29] = 1;
    if (stall)
        rig->rails = {grt_rail({115, 102, 10.846875f}, {125, 102, 10.846875f})};
    else
        rig->rails = {grt_rail({97, 101, 10.3f}, {103, 101, 10.3f}), grt_rail({97, 103.2f, 10.3f}, {106, 103.2f, 10.3f})};
    return rig;
}

PadFrame grt_pad(GrtRun run, uint64_t t) {
    if (run == GrtRun::kSwitch && t >= 20 && t < 26) return pad_stick(-1.0f, 0.0f, pad::kCross);
    return PadFrame{};
}

struct GrtTrace {
    std::vector<uint32_t> states;
    std::vector<float> x, y, z;
    std::vector<int32_t> off_rail;
    std::vector<uint64_t> digests;
};

GrtTrace grt_run(GrtRun run, uint64_t ticks) {
    GrtTrace out;
    auto rig = grt_build(run);
    for (uint64_t t = 0; t < ticks; ++t) {
        rig->step(grt_pad(run, t));
        out.states.push_back(rig->hero.state);
        out.x.push_back(rig->hero.position.x.to_host());
        out.y.push_back(rig->hero.position.y.to_host());
        out.z.push_back(rig->hero.position.z.to_host());
        out.off_rail.push_back(rig->hero.grind_rail_frames);
        Digest d;
        grt_digest(d, *rig);
        out.digests.push_back(d.finish());
    }
    return out;
}

size_t grt_first(const std::vector<uint32_t>& states, uint32_t state, size_t from = 0) {
    for (size_t t = from; t < states.size(); ++t)
        if (states[t] == state) return t;
    return states.size();
}

const test::GoldenDigests kGrindRunGoldens[] = {
    {"GrindRun.Ride", 120, 0xc48d27d36f3a066b,
     {0x6cadd097e04b5ec8, 0x5269064bdd48c3cd, 0x58cbf2ad67c4bee8}},
    {"GrindRun.Switch", 120, 0x3fd098737e3b1802,
     {0x6cadd097e04b5ec8, 0x729a09295d66bead, 0x3377a97a6109aa97}},
    {"GrindRun.Stall", 60, 0xf4a08905c377c875,
     {0x7faad77b78c62be1, 0xc9b7430d08b6c133}},
};

TEST(GrindRun, ARideToTheOpenRailsEndFallsSixTicksAfterTheLastPoint) {
    const GrtTrace a = grt_run(GrtRun::kRide, 120);
    EXPECT_TRUE(same_digests(a.digests, grt_run(GrtRun::kRide, 120).digests));
    EXPECT_TRUE(test::matches_golden(kGrindRunGoldens, "GrindRun.Ride", a.digests));
    const size_t on = grt_first(a.states, 40);
    ASSERT_LT(on, 5u) << "he lands on the rail at once";
    size_t end = a.states.size();
    for (size_t t = on; t < a.states.size(); ++t)
        if (a.off_rail[t] == 1) {
            end = t;
            break;
        }
    ASSERT_LT(end, a.states.size()) << "the rail's end is reached";
    for (size_t t = on + 1; t < end; ++t) {
        EXPECT_EQ(a.states[t], 40u) << t;
        EXPECT_NEAR(a.y[t], 101.0f, 0.02f) << t << ": on the rail";
        EXPECT_NEAR(a.z[t], 10.3f, 0.02f) << t;
        EXPECT_GE(a.x[t], a.x[t - 1]) << t << ": along +x";
    }
    EXPECT_NEAR(a.x[end], 103.0f, 0.3f);
    EXPECT_EQ(grt_first(a.states, 6, on), end + 5) << "state 6 when the rail is lost for 6 ticks";
}

TEST(GrindRun, AJumpWithTheStickAcrossSwitchesOntoTheRailBeside) {
    const GrtTrace a = grt_run(GrtRun::kSwitch, 120);
    EXPECT_TRUE(same_digests(a.digests, grt_run(GrtRun::kSwitch, 120).digests));
    EXPECT_TRUE(test::matches_golden(kGrindRunGoldens, "GrindRun.Switch", a.digests));
    const size_t jump = grt_first(a.states, 41), sw = grt_first(a.states, 42);
    ASSERT_LT(jump, a.states.size());
    ASSERT_LT(sw, a.states.size());
    EXPECT_LE(sw, jump + 2);
    const size_t back = grt_first(a.states, 40, sw);
    ASSERT_LT(back, a.states.size()) << "he lands on the other rail";
    EXPECT_NEAR(a.y[back], 103.2f, 0.05f);
}

TEST(GrindRun, AStallAtAWallBouncesHimOff) {
    const GrtTrace a = grt_run(GrtRun::kStall, 60);
    EXPECT_TRUE(same_digests(a.digests, grt_run(GrtRun::kStall, 60).digests));
    EXPECT_TRUE(test::matches_golden(kGrindRunGoldens, "GrindRun.Stall", a.digests));
    const size_t on = grt_first(a.states, 40);
    ASSERT_LT(on, 5u);
    const size_t hurt = grt_first(a.states, 22, on);
    ASSERT_LT(hurt, a.states.size()) << "the bounce";
    EXPECT_LT(a.x[hurt], 120.0f);
    EXPECT_LT(a.x.back(), a.x[hurt]) << "thrown back from the wall";
}

// A switch of 48 ticks: the hero, moved by his velocity each tick, goes
// from the rail left to the new one in even steps of a 48th of the gap.
TEST(GrindMove, TheRailSwitchTakesFortyEightTicks) {
    HeroRig rig(Ps2Vec{f(50.0f), f(100.0f), f(10.0f), {}});
    rig.rails = {grt_rail({0, 100, 10}, {200, 100, 10}), grt_rail({0, 102.4f, 10}, {200, 102.4f, 10})};
    HeroRecord& h = rig.hero;
    h.state = 42;
    h.grind_path = 1;
    h.grind_path_position = {0, 50.0f};
    h.grind_direction = 1;
    h.grind_speed = ps2::kZero;
    h.boots.prev_path = 0;
    h.boots.prev_position = {0, 50.0f};
    h.boots.prev_point = {f(50.0f), f(100.0f), f(10.0f)};
    h.boots.rail_point = {f(50.0f), f(102.4f), f(10.0f)};
    h.boots.switching = 1;
    h.ground_distance = f(0.5f);
    for (int k = 0; k < 48; ++k) {
        grind_state_move(h, rig.args());
        ASSERT_EQ(h.boots.switch_ticks, k + 1);
        h.position.y = f(h.position.y.to_host() + h.velocity.y.to_host());
        EXPECT_NEAR(h.position.y.to_host(), 100.0f + 2.4f * static_cast<float>(k + 1) / 48.0f, 1e-4f) << k;
        EXPECT_EQ(h.boots.switching, 1) << k;
    }
    EXPECT_NEAR(h.position.y.to_host(), 102.4f, 1e-4f);
    // Below the new rail's height he is raised onto it up to the 48th tick of
    // the blend, not on it.
    for (const int32_t k : {0, 47, 48}) {
        HeroRig low(Ps2Vec{f(50.0f), f(100.0f), f(9.5f), {}});
        low.rails = rig.rails;
        HeroRecord& l = low.hero;
        l.state = 42;
        l.grind_path = 1;
        l.grind_path_position = {0, 50.0f};
        l.grind_direction = 1;
        l.grind_speed = ps2::kZero;
        l.boots = h.boots;
        l.boots.prev_position = {0, 50.0f};
        l.boots.prev_point = {f(50.0f), f(100.0f), f(10.0f)};
        l.boots.rail_point = {f(50.0f), f(102.4f), f(10.0f)};
        l.boots.switching = 1;
        l.boots.switch_ticks = k;
        l.ground_distance = f(0.5f);
        grind_state_move(l, low.args());
        EXPECT_EQ(l.boots.switch_ticks, k + 1);
        EXPECT_EQ(l.position.z, f(k < 48 ? 10.0f : 9.5f)) << k;
    }
}

// The rail left in a switch is followed on past its last point when it is a
// loop: 0.1 short of its end at speed 0.2 the switch starts from 0.1 down
// its closing segment (toward (25, 80)), not from the end.
TEST(GrindMove, ASwitchFromALoopFollowsItPastItsLastPoint) {
    struct Case {
        uint8_t kind;
        float from_y;
    };
    const float down = 0.1f * 20.0f / std::sqrt(25.1f * 25.1f + 20.0f * 20.0f);
    for (const Case c : {Case{1, 100.0f - down}, Case{0, 100.0f}}) {
        HeroRig rig(Ps2Vec{f(50.0f), f(100.0f), f(10.0f), {}});
        formats::GrindPath loop;
        loop.points = {Ps2Vec{f(25.0f), f(80.0f), f(10.0f), {}}, Ps2Vec{f(0.0f), f(100.0f), f(10.0f), {}},
                       Ps2Vec{f(50.1f), f(100.0f), f(10.0f), {}}};
        const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
        loop.header = {bits(25.0f), bits(90.0f), bits(10.0f), bits(100.0f), c.kind};
        rig.rails = {loop, grt_rail({0, 102.4f, 10}, {200, 102.4f, 10})};
        HeroRecord& h = rig.hero;
        h.state = 42;
        h.grind_path = 1;
        h.grind_path_position = {0, 50.0f};
        h.grind_direction = 1;
        h.grind_speed = f(0.2f);
        h.boots.prev_path = 0;
        h.boots.prev_kind = c.kind;
        h.boots.prev_position = {1, 50.0f};
        h.boots.prev_point = {f(50.0f), f(100.0f), f(10.0f)};
        h.boots.rail_point = {f(50.0f), f(102.4f), f(10.0f)};
        h.boots.switching = 1;
        h.ground_distance = f(0.5f);
        grind_state_move(h, rig.args());
        ASSERT_EQ(h.boots.switch_ticks, 1) << int{c.kind};
        EXPECT_NEAR(h.velocity.y.to_host(), c.from_y + (102.4f - c.from_y) / 48.0f - 100.0f, 1e-5f) << int{c.kind};
    }
}

// On a straight cable from rest: 94 ticks to the top speed; at the open
// end the slide ends, and five ticks later he falls.
TEST(CableSlide, TheSpeedGrowsForNinetyFourTicksAndTheEndFalls) {
    HeroRig rig(Ps2Vec{f(20.0f), f(100.0f), f(10.0f), {}});
    rig.set_level_index(3);
    rig.rails = {grt_rail({20.3f, 100, 11.34f}, {60.3f, 100, 11.34f})};
    HeroRecord& h = rig.hero;
    ASSERT_TRUE(hero_set_state(h, rig.args(), 116, true));
    h.cable_path = 0;
    h.cable_path_position = {0, 0.0f};
    h.cable_speed = ps2::kZero;
    h.boots.catch_point = {f(20.3f), f(100.0f), f(11.34f)};
    int ticks = 0;
    while (h.cable_speed.to_host() < 0.23333335f && ticks < 200) {
        cable_slide_move(h, rig.args());
        h.position.x = f(h.position.x.to_host() + h.velocity.x.to_host());
        ++ticks;
    }
    EXPECT_EQ(ticks, 94);
    EXPECT_EQ(h.cable_speed, f(0.23333335f));
    EXPECT_EQ(h.cable_end_frames, 0);
    int more = 0;
    while (h.cable_end_frames == 0 && more < 400) {
        cable_slide_move(h, rig.args());
        h.position.x = f(h.position.x.to_host() + h.velocity.x.to_host());
        ++more;
    }
    ASSERT_EQ(h.cable_end_frames, 1) << "the end of the cable";
    EXPECT_NEAR(h.position.x.to_host() + 0.3f, 60.3f, 0.3f);
    for (int k = 0; k < 5; ++k) {
        cable_slide_check(h, rig.args());
        ASSERT_EQ(h.state, 116u) << k;
        cable_slide_move(h, rig.args());
    }
    EXPECT_EQ(h.cable_end_frames, 6);
    cable_slide_check(h, rig.args());
    EXPECT_EQ(h.state, 6u);
    EXPECT_EQ(h.grind_countdown_b, 8);
    // A catch path outside the list: no ride.
    HeroRig off(Ps2Vec{f(20.0f), f(100.0f), f(10.0f), {}});
    off.rails = rig.rails;
    off.hero.state = 116;
    off.hero.cable_path = 3;
    off.hero.velocity = {f(0.1f), {}, {}, {}};
    cable_slide_move(off.hero, off.args());
    EXPECT_EQ(off.hero.velocity, (Ps2Vec{f(0.1f), {}, {}, {}}));
    EXPECT_EQ(off.hero.cable_speed, ps2::kZero);
}

}  // namespace
}  // namespace qz::game::test
