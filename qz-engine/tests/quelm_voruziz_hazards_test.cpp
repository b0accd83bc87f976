// The level-14 zapper in the program: quelm on level 14 of the demo folder,
// which holds a zapper out on the floor east of the hero's start, facing
// him, in a region round them both. It hunts the hero, winds up and fires
// its beam; the beam that meets him takes his health.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The hero's health on a trace line ("| hp N"), -1 when the line shows none.
int32_t hp_of(const PlayTraceTick& t) {
    int32_t hp = -1;
    return scan_after(t.line, "| hp ", "%d", &hp) ? hp : -1;
}

// The zapper as a trace line shows it.
struct ZapperTraced {
    bool present = false;
    uint32_t state = 0, beam = 0;
    std::array<float, 3> place{}, arc{};
    float yaw = 0;
};

ZapperTraced zapper_of(const PlayTraceTick& t) {
    ZapperTraced z;
    auto& p = z.place;
    auto& a = z.arc;
    z.present = scan_after(t.line, " zapper st ", "%u beam %u at [%f, %f, %f] yaw %f arc [%f, %f, %f]", &z.state,
                           &z.beam, &p[0], &p[1], &p[2], &z.yaw, &a[0], &a[1], &a[2]);
    return z;
}

constexpr uint64_t kZapperFrames = 240;
constexpr uint32_t kHeroFullHealth = 8;
constexpr uint8_t kHunt = 4, kWindUp = 5, kFire = 6;

struct QuelmVoruzizHazards : GivenItemTest {
    QuelmVoruzizHazards() : GivenItemTest("demo-voruziz-hazards-", {.voruziz_hazards = true}) {}

    // The hero at his start, the stick at rest, on level 14 of `folder`.
    TracedRun run(const fs::path& folder, uint64_t frames) {
        TracedRun r = run_traced(folder, dir, frames, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "14";
            const auto& h = D::kHeroStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r;
    }
};

// The zapper, out on the floor east of the hero and facing him, hunts him,
// winds up and fires. Until its beam first ends at him (its arc's target
// at his body, a step in front of his place) his health is full; that tick
// it drops by one and he is thrown back west, the beam following him; the
// later beams cost him more. It never leaves its spot. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmVoruzizHazards, TheBeamThatMeetsTheHeroCostsHimHealth) {
    const std::vector<PlayTraceTick> ticks = run(data, kZapperFrames).ticks;
    ASSERT_GE(ticks.size(), kZapperFrames - 1);
    size_t hit = 0;
    while (hit < ticks.size() && zapper_of(ticks[hit]).arc == std::array<float, 3>{}) ++hit;
    ASSERT_LT(hit, ticks.size()) << ticks.back().line;
    std::vector<uint32_t> order;
    for (size_t k = 0; k < hit; ++k) {
        const ZapperTraced z = zapper_of(ticks[k]);
        ASSERT_TRUE(z.present) << ticks[k].line;
        EXPECT_EQ(hp_of(ticks[k]), int32_t(kHeroFullHealth)) << ticks[k].line;
        EXPECT_EQ(ticks[k].pos, D::kHeroStart) << ticks[k].line;
        if (order.empty() || order.back() != z.state) order.push_back(z.state);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{kHunt, kWindUp, kFire}));
    EXPECT_EQ(ticks[hit].tick, 27u) << ticks[hit].line;
    const ZapperTraced first = zapper_of(ticks[hit]);
    EXPECT_EQ(first.state, kFire) << ticks[hit].line;
    EXPECT_GT(first.arc[0], D::kHeroStart[0]) << "it ends at his body: " << ticks[hit].line;
    EXPECT_LT(first.arc[0], D::kHeroStart[0] + 1.0f) << ticks[hit].line;
    EXPECT_NEAR(first.arc[1], D::kHeroStart[1], 0.01f) << ticks[hit].line;
    EXPECT_EQ(hp_of(ticks[hit]), int32_t(kHeroFullHealth) - 1) << ticks[hit].line;

    int32_t lowest = int32_t(kHeroFullHealth);
    for (size_t k = hit; k < ticks.size(); ++k) {
        const ZapperTraced z = zapper_of(ticks[k]);
        ASSERT_TRUE(z.present) << ticks[k].line;
        EXPECT_EQ(z.place, D::kVoruzizZapperSpot) << ticks[k].line;
        EXPECT_LE(hp_of(ticks[k]), lowest) << "health never comes back: " << ticks[k].line;
        lowest = std::min(lowest, hp_of(ticks[k]));
        EXPECT_LE(ticks[k].pos[0], D::kHeroStart[0]) << "thrown back west: " << ticks[k].line;
        if (z.state == kFire && z.arc != std::array<float, 3>{}) {
            EXPECT_LT(z.arc[0] - ticks[k].pos[0], 1.0f) << "the beam follows him: " << ticks[k].line;
        }
    }
    EXPECT_LT(ticks.back().pos[0], D::kHeroStart[0] - 2.0f) << ticks.back().line;
    EXPECT_LE(lowest, int32_t(kHeroFullHealth) - 3) << ticks.back().line;

    const std::vector<PlayTraceTick> again = run(data, kZapperFrames).ticks;
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x839225aa38e87343},
                                  {60, 0x2cb4ac30d0af7084},
                                  {120, 0x1e7391fab056af07},
                                  {180, 0x5adb7b93d995e799},
                                  {kZapperFrames - 2, 0x1214c7ed69e49abe}});
}

// The particle types that a run's statistics line counts ("by type [T:N ...]").
std::string types_counted(const std::string& out) {
    const size_t at = out.rfind("by type [");
    if (at == std::string::npos) return {};
    return " " + out.substr(at + 9, out.find(']', at) - at - 9);
}

// The glow sparks it gives off every tick that it is out are particles of
// type 69; the demo floor without it has none.
TEST_F(QuelmVoruzizHazards, ItsGlowSparksAreParticlesOfType69) {
    const auto counted = [&](const fs::path& folder, const std::string& level) {
        const TracedRun r = run_traced(folder, dir, 60, "0-0:stick 0 0", [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = level;
            const auto& h = D::kHeroStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
            env["QZ_PART_STATS"] = "1";
        });
        return types_counted(r.run.out);
    };
    const std::string with = counted(data, "14");
    ASSERT_FALSE(with.empty());
    EXPECT_NE(with.find(" 69:"), std::string::npos) << with;
    const fs::path plain = dir / "plain";
    write_demo_folder(plain, DemoVariant{});
    const std::string without = counted(plain, "1");
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(without.find(" 69:"), std::string::npos) << without;
}

// The zapper takes the escape controller's place and level 14 whole: with
// each variant that takes that place, or that writes a level-14 program, the
// folder is refused, and so is a second level.
TEST(QuelmVoruzizHazardsFolder, SharesItsPlaceAndItsLevelFourteenWithNone) {
    const fs::path dir = fresh_dir("demo-voruziz-hazards-refusals");
    expect_refused_beside(dir, &DemoVariant::voruziz_hazards,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::voruziz_rail_bots,
                           &DemoVariant::rarovi_guards});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .voruziz_hazards = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "liquid", {.sea = DemoSeaKind::kHalfBlendedLiquid, .voruziz_hazards = true}),
                 std::logic_error);
}

}  // namespace
}  // namespace qz::engine
