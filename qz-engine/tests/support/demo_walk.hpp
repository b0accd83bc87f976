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
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine::test_support {

inline std::vector<PlayTraceTick> run_demo_walk(const std::filesystem::path& data, const std::filesystem::path& dir,
                                                const std::array<float, 3>& start, uint64_t frames,
                                                const std::string& script) {
    return traced_play({.data = data, .dir = dir, .hero_at = start, .script = script, .frames = frames});
}

}  // namespace qz::engine::test_support
