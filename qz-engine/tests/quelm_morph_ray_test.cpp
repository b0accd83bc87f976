// The Vazor-e-Vid in the program: quelm on the demo folder whose Vazor-e-Vid
// names a model, the hero given it. The play trace shows it in his hand,
// its beam burning and its light on while circle is held, and after the
// release the beam stopped firing, the light fading over 20 ticks and freed.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The hand and beam fields of a trace line.
struct MorphTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
    std::optional<std::array<long long, 6>> morph;  // fire, target, beam, light, fade, done
};

std::vector<MorphTraceTick> morph_trace_ticks(const std::vector<PlayTraceTick>& traced) {
    std::vector<MorphTraceTick> ticks;
    for (const PlayTraceTick& t : traced) {
        MorphTraceTick m{t};
        m.hand = trace_hand_item(t.line);
        const size_t at = t.line.find(" morph fire ");
        std::array<long long, 6> v{};
        if (at != std::string::npos &&
            std::sscanf(t.line.c_str() + at, " morph fire %lld target %lld beam %lld light %lld fade %lld done %lld",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
            m.morph = v;
        ticks.push_back(m);
    }
    return ticks;
}

struct QuelmDemoMorphRay : GivenItemTest {
    QuelmDemoMorphRay() : GivenItemTest("demo-morph-ray-", {.morph_ray_model = true}) {}
};

// Circle held from tick 60 to 90: the Vazor-e-Vid, in his hand from the
// first ticks, does not fire before the press, burns its beam with its light
// on while it is held, and after the release stops firing; its light fades
// for 20 ticks and is freed. Nobody is near: no target is taken. The
// digests are pinned.
TEST_F(QuelmDemoMorphRay, CircleHeldBurnsTheBeamThenTheLightFades) {
    const std::vector<MorphTraceTick> ticks =
        morph_trace_ticks(run_given_item(data, dir, D::kMorphRayItem, 160, "60-90:press circle"));
    ASSERT_GT(ticks.size(), 150u);
    size_t first = 0, last = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kMorphRayItem) << "in his hand: " << ticks[k].tick.line;
        ASSERT_TRUE(ticks[k].morph) << ticks[k].tick.line;
        const auto& m = *ticks[k].morph;
        EXPECT_EQ(m[1], 0) << "nobody to morph: " << ticks[k].tick.line;
        if (m[0] == 1) {
            if (first == 0) first = k;
            last = k;
            EXPECT_EQ(m[2], 1) << "the beam burns: " << ticks[k].tick.line;
        }
    }
    ASSERT_GT(first, 59u);
    EXPECT_LT(first, 64u) << "firing soon after the press";
    EXPECT_GE(last, 89u);
    EXPECT_LT(last, 93u) << "it stops with the release";
    // The light comes on with the second firing tick at the latest and is
    // kept at 20 while firing.
    EXPECT_EQ((*ticks[first + 2].morph)[3], 1) << ticks[first + 2].tick.line;
    EXPECT_EQ((*ticks[last].morph)[4], 20) << ticks[last].tick.line;
    // After the release it fades over 20 ticks, then is freed.
    EXPECT_EQ((*ticks[last + 10].morph)[3], 1) << ticks[last + 10].tick.line;
    EXPECT_EQ((*ticks[last + 10].morph)[4], 10) << ticks[last + 10].tick.line;
    const auto& end = *ticks.back().morph;
    EXPECT_EQ(end[0], 0) << ticks.back().tick.line;
    EXPECT_EQ(end[3], 0) << "the light is freed: " << ticks.back().tick.line;
    expect_pinned_digests(
        ticks, {{0, 0x26826394279b9ff6}, {60, 0xef818392cef21ec8}, {90, 0xd17799024bfebb41}, {120, 0x758e33b8756eb8a5}, {159, 0x4055e9076d7b4ff5}});
}

}  // namespace
}  // namespace qz::engine
