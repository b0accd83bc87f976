// The rozozuz tutorial hints in the program: quelm on the demo folder that
// holds the hints manager (class 1341), the level's help log table and
// planet 3 open. Once the manager runs, its travel rule's request reaches
// the help record: the trace shows the travel text's hint slot as the help
// record's and the text in the help queue, on every tick from its first
// running tick on. The plain demo holds no manager and traces no help record.
// With the opening hint's slot 160 met in the start state's help logs, the
// opening rule asks first, through slot 81.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr uint64_t kHintsFrames = 40;

TracedPlayRun play(const fs::path& dir, const fs::path& data) {
    return traced_play_whole({.data = data, .dir = dir, .frames = kHintsFrames, .untraced = 9});
}

TEST(QuelmDemoRozozuzHints, TheTravelRulesRequestReachesTheHelpRecord) {
    const fs::path dir = fresh_dir("demo-rozozuz-hints");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.rozozuz_hints = true});
    const TracedPlayRun whole = play(dir, data);
    const ProgramRun& run = whole.run;
    ASSERT_EQ(run.status, 0);
    const std::vector<PlayTraceTick>& ticks = whole.ticks;
    ASSERT_GT(ticks.size(), kHintsFrames - 10) << run.err;
    for (const PlayTraceTick& t : ticks) {
        const HelpTraced h = help_traced(t);
        ASSERT_TRUE(h.present) << t.line;
    }
    const auto asked = std::find_if(ticks.begin(), ticks.end(),
                                    [](const PlayTraceTick& t) { return help_traced(t).slot == D::kRozozuzTravelSlot; });
    ASSERT_NE(asked, ticks.end()) << "never asked: " << ticks.back().line;
    EXPECT_LE(size_t(asked - ticks.begin()), 2u) << asked->line;
    // From then on the record keeps the travel slot and the help queue holds
    // the travel text once, however often the rule asks again.
    for (auto t = asked; t != ticks.end(); ++t) {
        EXPECT_EQ(help_traced(*t).slot, D::kRozozuzTravelSlot) << t->line;
        EXPECT_EQ(help_traced(*t).queued, 1) << t->line;
    }

    // The plain demo holds no manager: no help record traced.
    const fs::path plain = dir / "plain";
    write_demo_folder(plain, {});
    const TracedPlayRun none = play(dir, plain);
    ASSERT_EQ(none.run.status, 0) << none.run.err;
    for (const PlayTraceTick& t : none.ticks) EXPECT_FALSE(help_traced(t).present) << t.line;
}

// The start state's second help log carries slot 160 into the hint slot
// records: the opening rule reads it and asks for its text before the
// travel rule can.
TEST(QuelmDemoRozozuzHints, TheOpeningRuleReadsItsSlotPast150) {
    const fs::path dir = fresh_dir("demo-rozozuz-opening");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.rozozuz_hints = true, .rozozuz_opening = true});
    const TracedPlayRun whole = play(dir, data);
    const ProgramRun& run = whole.run;
    ASSERT_EQ(run.status, 0);
    const std::vector<PlayTraceTick>& ticks = whole.ticks;
    ASSERT_GT(ticks.size(), kHintsFrames - 10) << run.err;
    const auto asked = std::find_if(ticks.begin(), ticks.end(),
                                    [](const PlayTraceTick& t) { return help_traced(t).slot == D::kRozozuzOpeningSlot; });
    std::string seen;
    for (const PlayTraceTick& t : ticks)
        seen += fmt::format("{}/{}/{} ", help_traced(t).message, help_traced(t).slot, help_traced(t).queued);
    ASSERT_NE(asked, ticks.end()) << "never asked: " << seen;
    EXPECT_LE(size_t(asked - ticks.begin()), 2u) << asked->line;
    // The record keeps the opening slot and the queue its text (the only
    // help id the table holds at that entry) from then on; the travel rule
    // never gets its turn.
    for (auto t = asked; t != ticks.end(); ++t) {
        EXPECT_EQ(help_traced(*t).slot, D::kRozozuzOpeningSlot) << seen;
        EXPECT_EQ(help_traced(*t).queued, 1) << seen;
    }
    for (const PlayTraceTick& t : ticks) EXPECT_NE(help_traced(t).slot, D::kRozozuzTravelSlot) << seen;
}

}  // namespace
}  // namespace qz::engine
