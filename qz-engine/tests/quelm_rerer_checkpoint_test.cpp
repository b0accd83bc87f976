// Level 12's checkpoint box in the program: quelm on level 12 of the demo
// folder, which holds the box on the hero's way east. The level start finds
// its routine in the level's program. Walking east into the box the hero
// marks its entry n + 92 of the per-level bytes (logged as one game write)
// and sets the respawn placement to where he stands; on the next tick the
// box, its entry marked, removes itself, so the placement is set once.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// The walk east through the box (the stick forward for 71 ticks).
constexpr const char* kCheckpointWalk = "0-70:stick 0 -127";
constexpr int64_t kCheckpointEntry = int64_t{D::kRererCheckpointNumber} + 92;
// The box's cuboid spans 2 on each side of its centre (its matrix halves
// the offsets into the unit cube).
constexpr float kCheckpointHalf = 2.0f;

struct CheckpointTraced {
    PlayTraceTick tick;
    unsigned state = 0, flag = 0;
    long long entry = -1;
    int mark = -2;
    std::array<float, 3> spot{};
    float heading = 0;
    bool shown = false;
};

// The trace's box text (" ckbox st S entry P mark M spot F [x, y, z] yaw H").
std::vector<CheckpointTraced> checkpoint_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<CheckpointTraced>(ticks, [](const std::string& line, CheckpointTraced& c) {
        c.shown = scan_after(line, " ckbox st ", "%u entry %lld mark %d spot %u [%f, %f, %f] yaw %f", &c.state,
                             &c.entry, &c.mark, &c.flag, &c.spot[0], &c.spot[1], &c.spot[2], &c.heading);
    });
}

// The game writes of the run's output naming `entry` as a flag set to 1.
size_t checkpoint_writes(const std::string& out, int64_t entry) {
    const std::string write = fmt::format("game write Flag({}, 1)", entry);
    size_t n = 0;
    for (size_t at = out.find(write); at != std::string::npos; at = out.find(write, at + 1)) ++n;
    return n;
}

struct QuelmDemoRererCheckpoint : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rerer-checkpoint-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rerer_checkpoint = true}); }

    ProgramRun run(uint64_t frames) {
        return traced_play_run({.data = data, .dir = dir, .level = 12, .script = kCheckpointWalk, .frames = frames});
    }
};

// Until the hero reaches the box its entry is clear and the placement
// unset; in the tick he stands in it (2 or less from its centre on each axis)
// the entry is 1 and the placement holds his x, y, ground height and
// heading; from the next tick on the box is removed (state 253) and the
// placement stays as it was set while he walks on. The output logs the
// entry's write once. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRererCheckpoint, TheBoxMarksItsEntryAndSetsThePlacementOnce) {
    constexpr uint64_t kFrames = 120;
    const ProgramRun r = run(kFrames);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(r.out);
    ASSERT_GE(ticks.size(), kFrames - 1) << r.err;
    const std::vector<CheckpointTraced> box = checkpoint_ticks(ticks);
    size_t hit = 0;
    while (hit < box.size() && box[hit].flag == 0) ++hit;
    ASSERT_LT(hit, box.size()) << box.back().tick.line;
    ASSERT_GT(hit, 5u) << box[hit].tick.line;
    for (size_t k = 0; k < box.size(); ++k) {
        ASSERT_TRUE(box[k].shown) << box[k].tick.line;
        EXPECT_EQ(box[k].entry, kCheckpointEntry) << box[k].tick.line;
        if (k < hit) {
            EXPECT_LT(box[k].state, 128u) << box[k].tick.line;
            EXPECT_LE(box[k].mark, 0) << "clear: " << box[k].tick.line;
            EXPECT_GT(std::fabs(ticks[k].pos[0] - D::kRererCheckpointBox[0]), kCheckpointHalf - 0.2f)
                << "outside the box: " << ticks[k].line;
        } else {
            EXPECT_EQ(box[k].mark, 1) << box[k].tick.line;
            EXPECT_EQ(box[k].flag, 1u) << box[k].tick.line;
            EXPECT_EQ(box[k].spot, box[hit].spot) << "set once: " << box[k].tick.line;
            EXPECT_EQ(box[k].heading, box[hit].heading) << box[k].tick.line;
            if (k > hit) {
                EXPECT_EQ(box[k].state, 253u) << "removed: " << box[k].tick.line;
            }
        }
    }
    // Where the hero stood as the box looked: his place traced the tick
    // before, within a step of the box's west face.
    const PlayTraceTick& at = ticks[hit - 1];
    EXPECT_LE(std::fabs(at.pos[0] - D::kRererCheckpointBox[0]), kCheckpointHalf) << "inside the box: " << at.line;
    EXPECT_GT(std::fabs(at.pos[0] - D::kRererCheckpointBox[0]), kCheckpointHalf - 0.2f) << "just in: " << at.line;
    EXPECT_NEAR(box[hit].spot[0], at.pos[0], 1e-3f) << at.line;
    EXPECT_NEAR(box[hit].spot[1], at.pos[1], 1e-3f) << at.line;
    EXPECT_NEAR(box[hit].spot[2], D::kHeroStart[2], 0.05f) << "the ground's height: " << at.line;
    EXPECT_NEAR(box[hit].heading, 0.0f, 0.05f) << "facing east: " << at.line;
    EXPECT_GT(ticks.back().pos[0], box[hit].spot[0] + 1.0f) << "he walked on: " << ticks.back().line;
    EXPECT_EQ(checkpoint_writes(r.out, kCheckpointEntry), 1u);

    expect_same_trace(ticks, play_trace_ticks(run(kFrames).out));
    EXPECT_EQ(hit, 46u);
    expect_pinned_digests(ticks, {{0, 0xd339289e7f84599f},
                                  {45, 0x665801b92679925c},
                                  {46, 0xc3b05dc3f7e9a313},
                                  {47, 0x2b6ee1e5477c4c69},
                                  {kFrames - 2, 0x435c592fd7ab8348}});
}

// The box takes the place (block, spawn id) of the escape controller and the
// other units there, and level 12 whole: with each of those it is refused,
// and so is a second level beside it.
TEST(QuelmDemoRererCheckpointFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rerer-checkpoint-refusals");
    expect_refused_beside(dir, &DemoVariant::rerer_checkpoint,
                          {&DemoVariant::escape, &DemoVariant::rerer_turret, &DemoVariant::dadurude_door});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rerer_checkpoint = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
