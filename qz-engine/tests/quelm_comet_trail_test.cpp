// The wrench's trail in the program: quelm on the demo folder whose comet
// strike is long enough to reach its throw, the wrench in the hero's hand,
// square pressed with R1 held: he winds up the comet
// strike and throws the wrench. While it flies the after-image system shows
// the trail's images in the slots of class 71 (4 on), the image of delay 3
// before the one of delay 5; the hero's own after-images (slots 0 to 3)
// stay hidden throughout.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;

// One "after-images: tick N ..." line: the tick and the slots it names.
struct CometTrailSlots {
    uint64_t tick = 0;
    std::string slots;
};

std::vector<CometTrailSlots> comet_trail_slot_lines(const std::string& out) {
    std::vector<CometTrailSlots> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long tick = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "after-images: tick %llu %n", &tick, &used) != 1 || used == 0) continue;
        lines.push_back({tick, line.substr(size_t(used))});
    }
    return lines;
}

// The press at tick 60 starts the strike; its wind-up passes the throw
// frame near tick 172 and the wrench flies: the image of delay 3 shows three
// ticks into the flight, the one of delay 5 two ticks later. The hero's
// animation comes round to the throw frame once more near tick 194 and the
// second start adds two images (four in all, the most there are), which show
// at once from the poses the ring already holds.
TEST(QuelmCometTrail, TheThrownWrenchsTrailIsDrawnInTheSlotsOfClassSeventyOne) {
    const std::filesystem::path dir = fresh_dir("comet-trail");
    write_demo_folder(dir / "data", {.long_comet = true});
    const TracedRun r = run_traced(dir / "data", dir, 220, "60-62:press r1+square");
    const std::vector<PlayTraceTick>& ticks = r.ticks;
    ASSERT_GE(ticks.size(), 219u);
    EXPECT_NE(r.run.out.find("copy 1 class 71 ("), std::string::npos) << "the trail's copy is made";
    const std::vector<CometTrailSlots> lines = comet_trail_slot_lines(r.run.out);
    std::string said;
    for (const CometTrailSlots& l : lines) said += std::to_string(l.tick) + ": " + l.slots + "\n";
    ASSERT_EQ(lines.size(), 4u) << said;
    EXPECT_EQ(lines[0].slots, "no slots") << said;
    EXPECT_EQ(lines[1].slots, "slots 4") << said;
    EXPECT_EQ(lines[2].slots, "slots 4 5") << said;
    EXPECT_EQ(lines[3].slots, "slots 4 5 6 7") << said;
    EXPECT_GT(lines[1].tick, 160u) << "not before the throw: " << said;
    EXPECT_LT(lines[1].tick, 190u) << said;
    EXPECT_EQ(lines[2].tick, lines[1].tick + 2) << said;
    EXPECT_GT(lines[3].tick, lines[2].tick) << said;
    // The hero is in the comet strike when the trail shows.
    bool striking = false;
    for (const PlayTraceTick& t : ticks)
        if (t.tick == lines[1].tick) striking = t.state == 21;
    EXPECT_TRUE(striking) << said;
}

}  // namespace
}  // namespace qz::engine
