// The level-2 turning platform in the program: quelm on the demo folder that
// holds one, the hero set down on it beside its centre. It turns a twelfth
// of a degree a tick, and standing on it he turns with it: his yaw climbs by
// that much a tick and he is carried round its centre at his distance.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr float kTurnStep = 0.0014544411f;  // a twelfth of a degree

struct QuelmDemoTurntable : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-turntable-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // `held`: frames more for the fixed steps in which the game tick waits.
    std::vector<PlayTraceTick> stand(uint64_t frames, uint64_t held = 0) {
        return traced_play({.data = data,
                            .dir = dir,
                            .hero_at = D::kTurntableRideSpot,
                            .script = "0-1:stick 0 0",
                            .frames = frames + held,
                            .untraced = held + 1});
    }
};

float yaw_of(const PlayTraceTick& t) {
    float yaw = 0.0f;
    const size_t at = t.line.find(" yaw ");
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at, " yaw %f", &yaw);
    return yaw;
}

float around(const PlayTraceTick& t) {
    return std::atan2(t.pos[1] - D::kTurntableSpot[1], t.pos[0] - D::kTurntableSpot[0]);
}

// Set down on the plate a unit east of its centre, the hero settles on it;
// from then on every tick turns his yaw by the platform's step and carries
// him round its centre at his distance, so that after 180 ticks he has
// turned a quarter of a degree times 60 (15 degrees) with it. On the plain
// folder nothing turns him.
TEST_F(QuelmDemoTurntable, TheHeroStandingOnItTurnsWithIt) {
    write_demo_folder(data, {.turntable = true});
    constexpr uint64_t kFrames = 240;
    const std::vector<PlayTraceTick> ticks = stand(kFrames);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const size_t from = 40;  // settled on the plate
    const PlayTraceTick& a = ticks[from];
    const PlayTraceTick& b = ticks[from + 180];
    EXPECT_GT(a.pos[2], D::kFloorHeight + 0.05f) << "he stands on the plate: " << a.line;
    const auto wrapped = [](float x) { return std::remainder(x, 6.2831853f); };
    EXPECT_NEAR(wrapped(yaw_of(b) - yaw_of(a)), 180 * kTurnStep, 0.02f) << a.line << "\n" << b.line;
    EXPECT_NEAR(wrapped(around(b) - around(a)), 180 * kTurnStep, 0.02f) << "carried round its centre";
    const auto reach = [](const PlayTraceTick& t) {
        return std::hypot(t.pos[0] - D::kTurntableSpot[0], t.pos[1] - D::kTurntableSpot[1]);
    };
    EXPECT_NEAR(reach(b), reach(a), 0.05f) << "at his distance";
    size_t turning = 0;
    for (size_t k = from + 1; k < ticks.size(); ++k) {
        const float step = wrapped(yaw_of(ticks[k]) - yaw_of(ticks[k - 1]));
        EXPECT_LT(std::fabs(step - kTurnStep), 0.002f) << ticks[k].line;
        turning += step > 0.0f;
    }
    EXPECT_GT(turning, 150u);

    // Without the plate he falls to his death, whose FadeToBlack(16) holds
    // the game tick for 16 steps.
    write_demo_folder(data, DemoVariant{});
    const std::vector<PlayTraceTick> plain = stand(kFrames, 16);
    ASSERT_GT(plain.size(), kFrames - 5);
    EXPECT_NEAR(wrapped(yaw_of(plain[from + 180]) - yaw_of(plain[from])), 0.0f, 1e-4f) << "nothing turns him";
}

}  // namespace
}  // namespace qz::engine
