// Level 12's gunners in the program: quelm on level 12 of the demo folder,
// which holds two gunners east of the hero's start, facing away from him,
// within their range of him. The level start finds their routine in the
// level's program. Each notices him, turns and runs at him, takes its gun in
// hand (a dynamic moby at its joint 1), aims and fires shots, which fly as
// dynamic mobys of their own: the trace's count of dynamic mobys in use rises
// above the same folder's whose level-12 class table leaves the gunner out
// (so it never runs).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/class_table_edit.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The gunner's routine, as the level's class table names it.
constexpr uint32_t kGunnerRoutineAt = 0x2E72C0;
constexpr const char* kGunnerStand = "0-0:stick 0 0";
constexpr uint64_t kGunnerFrames = 300;
// Looking east over the hero at the gunners: only a moby the picture shows
// is updated with its joints, so only a shown gunner takes its gun in hand.
constexpr const char* kGunnerCam = "48,48,24,64,48,20";

// The trace's dynamic mobys in use (" dyn U/S").
int32_t dynamic_used(const PlayTraceTick& t) {
    int used = -1, slots = 0;
    if (!scan_after(t.line, " dyn ", "%d/%d", &used, &slots)) return -1;
    return used;
}

struct QuelmDemoRererGunner : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rerer-gunner-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    fs::path without = dir / "without";
    void SetUp() override {
        write_demo_folder(data, {.rerer_gunners = true});
        write_demo_folder(without, {.rerer_gunners = true});
        leave_out_level_class(without, 12, D::kRererGunnerClass, kGunnerRoutineAt);
    }
    std::vector<PlayTraceTick> run(const fs::path& folder) {
        return traced_play({.data = folder,
                            .dir = dir,
                            .level = 12,
                            .hero_at = D::kHeroStart,
                            .script = kGunnerStand,
                            .frames = kGunnerFrames,
                            .more = {{"QZ_CAM", kGunnerCam}}});
    }
};

// Without their routine the gunners leave the dynamic count alone. With it,
// the count is never below the plain run's; the guns come first (at most
// one a gunner over the plain count until the first shot), then the shots
// raise it past that, shot after shot. Two runs trace alike; the digests
// are pinned.
TEST_F(QuelmDemoRererGunner, TheirShotsRaiseTheCountOfDynamicMobys) {
    const std::vector<PlayTraceTick> ticks = run(data);
    const std::vector<PlayTraceTick> plain = run(without);
    ASSERT_GT(ticks.size(), kGunnerFrames - 5);
    ASSERT_EQ(ticks.size(), plain.size());
    const int32_t guns = int32_t(D::kRererGunnerSpots.size());
    size_t armed = ticks.size(), shot = ticks.size();
    int32_t most = 0, rises = 0, before = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const int32_t with = dynamic_used(ticks[k]), bare = dynamic_used(plain[k]);
        ASSERT_GE(with, 0) << ticks[k].line;
        ASSERT_GE(bare, 0) << plain[k].line;
        ASSERT_GE(with, bare) << ticks[k].line;
        const int32_t extra = with - bare;
        if (extra > 0 && armed == ticks.size()) armed = k;
        if (extra > guns && shot == ticks.size()) shot = k;
        if (shot == ticks.size()) {
            EXPECT_LE(extra, guns) << "before any shot: " << ticks[k].line;
        }
        if (k > 0 && extra > before && extra > guns) ++rises;
        before = extra;
        most = std::max(most, extra);
    }
    ASSERT_LT(armed, ticks.size()) << "no gun: " << ticks.back().line;
    ASSERT_LT(shot, ticks.size()) << "no shot: " << ticks.back().line;
    EXPECT_LT(armed, shot) << ticks[shot].line;
    EXPECT_GT(most, guns + 1) << "shots of both gunners or several in flight";
    EXPECT_GT(rises, 2) << "shot after shot";
    expect_same_trace(ticks, run(data));
    EXPECT_EQ(armed, 1u) << "the guns once the gunners are set up and shown";
    EXPECT_EQ(shot, 99u) << ticks[shot].line;
    expect_pinned_digests(ticks, {{0, 0x612599fa985c82c1},
                                  {100, 0x42cf3d52d023e523},
                                  {150, 0x94e5aa9b55c578ed},
                                  {200, 0xba872e417df71d96},
                                  {kGunnerFrames - 2, 0xcd78c5c86c6cadb8}});
}

// The gunners take the escape controller's place and level 12's program.
TEST_F(QuelmDemoRererGunner, ItIsRefusedBesideAnotherOfItsPlaceOrLevel) {
    expect_refused_beside(dir, &DemoVariant::rerer_gunners, {&DemoVariant::rerer_hatchery, &DemoVariant::carrier});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rerer_gunners = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
