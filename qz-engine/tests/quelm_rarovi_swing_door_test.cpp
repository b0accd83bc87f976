// Level 15's swing door in the program: quelm on level 15 of the demo
// folder, which holds a swing door east of the hero's start with its
// opening volume on his way. Walking into the volume the hero opens it: it
// swings 35 degrees in 12 ticks and stays open while he stands there;
// walking back out of the volume, it swings shut again.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRaroviSwingDoor : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rarovi-swing-door-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rarovi_swing_door = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 15,
                            .hero_at = D::kRaroviSwingDoorWalkStart,
                            .yaw = 0.0f,
                            .script = script,
                            .frames = frames});
    }
};

// The door's segment of a trace line.
struct DoorTick {
    PlayTraceTick t;
    bool door = false;
    unsigned state = 0;
    float swing = 0, yaw = 0;
};
std::vector<DoorTick> door_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<DoorTick>(ticks, [](const std::string& line, DoorTick& r) {
        r.door = scan_after(line, " swdoor st ", "%u swing %f yaw %f", &r.state, &r.swing, &r.yaw);
    });
}

template <typename Is>
std::optional<size_t> door_first(const std::vector<DoorTick>& r, size_t from, Is&& is) {
    for (size_t k = from; k < r.size(); ++k)
        if (is(r[k])) return k;
    return std::nullopt;
}

// 35 degrees, swung in 12 equal steps.
constexpr float kOpenAngle = 35.0f * 3.14159265f / 180.0f;
constexpr float kStep = kOpenAngle / 12.0f;
constexpr const char* kInAndOut = "10-70:stick 0 -127,120-170:stick 0 127";

// Shut, the door stands 35 degrees off the heading it was placed with. The
// hero walking east into the opening volume opens it: it swings a
// twelfth of 35 degrees a tick, open after 12 ticks, facing east as
// placed, and stays open while he stands in the volume. Walking back west
// out of the volume he lets it close: 12 ticks back to shut. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviSwingDoor, WalkingIntoItsVolumeTheHeroOpensItIn12Ticks) {
    constexpr uint64_t kFrames = 201;
    const std::vector<PlayTraceTick> ticks = play(kFrames, kInAndOut);
    const std::vector<DoorTick> r = door_ticks(ticks);
    ASSERT_GT(r.size(), size_t(kFrames - 2));
    for (const DoorTick& t : r) ASSERT_TRUE(t.door) << t.t.line;
    const float lo = D::kRaroviSwingDoorVolume[0] - D::kRaroviSwingDoorVolumeHalf[0];
    const auto opening = door_first(r, 0, [](const DoorTick& t) { return t.state == 2; });
    ASSERT_TRUE(opening) << r.back().t.line;
    const size_t o = *opening;
    for (size_t k = 0; k < o; ++k) {
        EXPECT_EQ(r[k].state, 1u) << "shut: " << r[k].t.line;
        EXPECT_EQ(r[k].swing, 0.0f) << r[k].t.line;
        EXPECT_NEAR(r[k].yaw, kOpenAngle, 1e-4f) << "35 degrees off: " << r[k].t.line;
    }
    EXPECT_GE(r[o].t.pos[0], lo) << "he is in the volume: " << r[o].t.line;
    EXPECT_LT(r[o - 2].t.pos[0], lo) << "and was not before: " << r[o - 2].t.line;
    for (size_t k = 1; k <= 12; ++k) {
        EXPECT_EQ(r[o + k].state, 2u) << r[o + k].t.line;
        EXPECT_NEAR(r[o + k].swing, -kStep * float(k), 1e-4f) << r[o + k].t.line;
        EXPECT_NEAR(r[o + k].yaw, kOpenAngle - kStep * float(k), 1e-4f) << r[o + k].t.line;
    }
    const auto shutting = door_first(r, o, [](const DoorTick& t) { return t.state == 4; });
    ASSERT_TRUE(shutting) << r.back().t.line;
    const size_t c = *shutting;
    for (size_t k = o + 13; k < c; ++k) {
        EXPECT_EQ(r[k].state, 3u) << "open while he stands in it: " << r[k].t.line;
        EXPECT_NEAR(r[k].swing, -kOpenAngle, 1e-4f) << r[k].t.line;
        EXPECT_NEAR(r[k].yaw, 0.0f, 1e-4f) << "facing as placed: " << r[k].t.line;
    }
    EXPECT_LT(r[c].t.pos[0], lo) << "he has left the volume: " << r[c].t.line;
    for (size_t k = 1; k < 12; ++k) {
        EXPECT_EQ(r[c + k].state, 4u) << r[c + k].t.line;
        EXPECT_NEAR(r[c + k].swing, -kOpenAngle + kStep * float(k), 1e-4f) << r[c + k].t.line;
    }
    for (size_t k = c + 12; k < r.size(); ++k) {
        EXPECT_EQ(r[k].state, 1u) << "shut again: " << r[k].t.line;
        EXPECT_EQ(r[k].swing, 0.0f) << r[k].t.line;
        EXPECT_NEAR(r[k].yaw, kOpenAngle, 1e-4f) << r[k].t.line;
    }
    expect_same_trace(ticks, play(kFrames, kInAndOut));
    expect_pinned_digests(ticks, {{0, 0xd8744cabcb222dca}, {60, 0x8c124a2e23453714}, {120, 0x77d2f6092e81dfbf},
                                  {180, 0xdb17faef04cada98}, {kFrames - 2, 0x980c1a782b4d735b}});
}

// The swing door takes the escape controller's place: never with another
// unit there.
TEST(QuelmDemoRaroviSwingDoorFolder, TakesTheEscapePlaceAlone) {
    const fs::path dir = fresh_dir("demo-rarovi-swing-door-refusals");
    EXPECT_THROW(write_demo_folder(dir / "giant", {.rarovi_giant = true, .rarovi_swing_door = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
