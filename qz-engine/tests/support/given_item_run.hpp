// One traced run of the program with an item given: quelm on level 1 of the
// demo folder at `data`, the hero given `item`, playing `script`, traced for
// `frames` frames. The run must end with status 0 and trace every frame
// but the first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

inline std::vector<PlayTraceTick> run_given_item(const std::filesystem::path& data, const std::filesystem::path& dir,
                                                 uint32_t item, uint64_t frames, const std::string& script) {
    std::map<std::string, std::string> env = sky_trace_env(frames, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_GIVE_ITEMS"] = std::to_string(item);
    env["QZ_PLAY_SCRIPT"] = script;
    const ProgramRun r = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<PlayTraceTick> ticks = play_trace_ticks(r.out);
    EXPECT_GE(ticks.size(), frames - 1) << r.out << r.err;
    return ticks;
}

}  // namespace qz::engine::test_support
