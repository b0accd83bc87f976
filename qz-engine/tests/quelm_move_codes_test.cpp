// The move codes in the program: quelm on the demo folder whose level
// overlay holds move code 0 (the crouch held for a second) and whose save
// switches the move codes on. Crouching with R1 for a second toggles cheat
// 0 on, the second crouch toggles it off again; the plain folder, whose
// overlay holds no codes, reads none and toggles nothing.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr const char* kMoveCodeScript = "20-100:press r1, 140-220:press r1";
constexpr const char* kMoveCodeOff = "cheat 0 disabled (the move entry 0x2285a0)\n";

ProgramRun move_code_run(const std::string& name, bool with_code, const char* marker) {
    const fs::path dir = fresh_dir("quelm-move-codes-" + name);
    write_demo_folder(dir / "data", DemoVariant{.move_code = with_code});
    const std::map<std::string, std::string> env = {
        {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}, {"QZ_PLAY_TRACE", "1"},
        {"QZ_HUD", "0"},           {"QZ_PLAY_SCRIPT", kMoveCodeScript}};
    return run_program_until(quelm_binary(), {"--data-dir", (dir / "data").string()}, env, marker, 120);
}

TEST(QuelmMoveCodes, CrouchingForASecondTogglesTheLevelsMoveCode) {
    const ProgramRun run = move_code_run("on", true, kMoveCodeOff);
    ASSERT_NE(run.out.find(kMoveCodeOff), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("gameplay: cheat tables: 1 move codes, 0 entries, 0 block bytes\n"), std::string::npos)
        << run.out;
    const size_t on = run.out.find("cheats: tick ");
    ASSERT_NE(on, std::string::npos);
    const std::string first = run.out.substr(on, run.out.find('\n', on) - on);
    EXPECT_EQ(first, "cheats: tick 82: cheat 0 enabled (the move entry 0x2285a0)");
    // The second hold toggles it at the same point of the hold: 60 ticks
    // of the crouch, which starts two ticks after R1.
    EXPECT_NE(run.out.find("cheats: tick 202: cheat 0 disabled (the move entry 0x2285a0)\n"), std::string::npos)
        << run.out;
    // The hero crouches (state 4) under R1 in both holds.
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
    ASSERT_GT(ticks.size(), 200u);
    EXPECT_EQ(ticks[90].state, 4u);
    EXPECT_EQ(ticks[200].state, 4u);
}

TEST(QuelmMoveCodes, ThePlainFolderHoldsNoMoveCodes) {
    const ProgramRun run = move_code_run("plain", false, "\ntick   240: ");
    ASSERT_NE(run.out.find("\ntick   240: "), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("gameplay: cheat tables:"), std::string::npos);
    EXPECT_EQ(run.out.find("cheats: tick"), std::string::npos);
}

}  // namespace
}  // namespace qz::engine
