// One traced walk of the program on level 1 of the demo folder at `data`:
// the hero placed at `start`, playing `script`, traced for `frames` frames.
// The run must end with status 0 and trace every frame but the first.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

inline std::vector<PlayTraceTick> run_demo_walk(const std::filesystem::path& data, const std::filesystem::path& dir,
                                                const std::array<float, 3>& start, uint64_t frames,
                                                const std::string& script) {
    std::map<std::string, std::string> env = sky_trace_env(frames, dir);
    env.emplace("QZ_LEVEL", "1");
    env.emplace("QZ_HERO_AT", fmt::format("{},{},{}", start[0], start[1], start[2]));
    env.emplace("QZ_PLAY_SCRIPT", script);
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    EXPECT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 2000));
    std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
    EXPECT_GE(ticks.size(), frames - 1) << run.err;
    return ticks;
}

}  // namespace qz::engine::test_support
