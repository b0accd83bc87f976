// The pause menu over 600 frames of the program on the demo folder: Start
// opens it, the map widget's R1 and Circle close it with a replay, the menu
// comes back on its page after the movie, Start closes it, and it is opened
// and closed once more. Two runs print the same and trace the same ticks;
// the tick digests are pinned.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;

struct QuelmMenusSession : DemoProgramTest {
    QuelmMenusSession() : DemoProgramTest("menus-session-") {}
};

// The lines of the menus, the movies and the scenes, in order.
std::string session_menu_lines(const std::string& out) {
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string_view line(out.data() + at, end - at);
        if (line.starts_with("menus: frame ") || line.starts_with("movie") || line.starts_with("scene: "))
            kept.append(line).push_back('\n');
        at = end + 1;
    }
    return kept;
}

TEST_F(QuelmMenusSession, ReplayReturnAndCloseOverSixHundredFramesRepeatAndArePinned) {
    write_demo_folder(data, {.map_widget = true});
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},
        {"QZ_PLAY_TRACE", "1"},
        {"QZ_UNLOCK_PLANETS", "3"},
        {"QZ_PLAY_SCRIPT", "30:press start, 50:press r1, 60:press circle, 300:press start, 420:press start, "
                           "470:press start, 500-560:stick 0 -127"}};
    const ProgramRun first = play(600, env), second = play(600, env);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string lines = session_menu_lines(first.out);
    EXPECT_EQ(lines, session_menu_lines(second.out));
    // The menus' frames count the play script's time: the game tick is held
    // while a menu or the movie runs.
    const std::vector<std::string> order = {
        "menus: frame 30: enter mode 3, kind 0 (game tick frozen at 32)",
        "menus: frame 43: page 0x1b2a08 entered (kind 0x2)",
        "menus: frame 62: menu closed, post-action Movie { kind: 3, arg: 3 }: FadeToBlack(16) over the menu image "
        "first",
        "menus: frame 77: post-action Movie { kind: 3, arg: 3 } after FadeToBlack(16) (replay mode 0x15eed8 = 2)",
        "mpegs[5] played through",
        "menus: frame 81: enter mode 3, kind 0 (game tick frozen at 36)",
        "menus: frame 94: page 0x1b3998 entered (kind 0x2)",
        "menus: frame 293: menu closed, mode 0 (stub calls [",
        "menus: frame 411: enter mode 3, kind 0 (game tick frozen at 154)",
        "menus: frame 463: menu closed, mode 0 (stub calls [",
    };
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = lines.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << lines;
        at = found + line.size();
    }
    EXPECT_EQ(lines.find("enter mode 3", at), std::string::npos) << lines;
    const std::vector<PlayTraceTick> a = play_trace_ticks(first.out), b = play_trace_ticks(second.out);
    ASSERT_EQ(a.size(), 279u) << "the ticks the menus and the movie did not hold";
    ASSERT_NO_FATAL_FAILURE(expect_same_trace(a, b));
    expect_pinned_ticks(a, {{0, 0xf100081a45cfa019u},
                            {50, 0x9705a3a65fa06155u},
                            {100, 0xfdfaa95ff14f01b8u},
                            {150, 0x5a18aa12c5aff835u},
                            {200, 0xe962c0e1a2f71fc6u},
                            {250, 0xcccfb52c281f6ce4u},
                            {278, 0x8b2aa15b4bddf98au}});
}

}  // namespace
}  // namespace qz::engine
