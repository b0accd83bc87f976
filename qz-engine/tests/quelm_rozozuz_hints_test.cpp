// The rozozuz tutorial hints in the program: quelm on the demo folder that
// holds the hints manager (class 1341), the level's help log table and
// planet 3 open. Once the manager runs, its travel rule's request reaches
// the help record: the trace shows the travel text's hint slot as the help
// record's and the text in the help queue, on every tick from its first
// running tick on. The plain demo holds no manager and traces no help record.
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

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kHintsFrames = 40;

ProgramRun play(const fs::path& dir, const fs::path& data) {
    std::map<std::string, std::string> env = sky_trace_env(kHintsFrames, dir);
    env.emplace("QZ_LEVEL", "1");
    return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(kHintsFrames / 4));
}

TEST(QuelmDemoRozozuzHints, TheTravelRulesRequestReachesTheHelpRecord) {
    const fs::path dir = fresh_dir("demo-rozozuz-hints");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.rozozuz_hints = true});
    const ProgramRun run = play(dir, data);
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 2000));
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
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
    const ProgramRun none = play(dir, plain);
    ASSERT_EQ(none.status, 0) << none.err;
    for (const PlayTraceTick& t : play_trace_ticks(none.out)) EXPECT_FALSE(help_traced(t).present) << t.line;
}

}  // namespace
}  // namespace qz::engine
