// One traced run of the program: quelm on level 1 of the demo folder at
// `data`, playing `script`, traced for `frames` frames, with or without an
// item given to the hero. The run must end with status 0 and trace every
// frame but the first. Also the fixture of such tests.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine::test_support {

// The fixture of such runs: a fresh folder named by `prefix` and the test's
// name, and in it, as data/, the demo folder of `variant`.
struct GivenItemTest : ::testing::Test {
    GivenItemTest(const std::string& prefix, const DemoVariant& variant_)
        : dir(fresh_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          variant(variant_) {}
    void SetUp() override { write_demo_folder(data, variant); }

    std::filesystem::path dir;
    std::filesystem::path data = dir / "data";
    DemoVariant variant;
};

using EnvAdjust = std::function<void(std::map<std::string, std::string>&)>;

// The name the given-item tests know the run by.
using TracedRun = TracedPlayRun;

// The run without an item given; an empty `script` plays none. `adjust` may
// change the environment before the run (the camera, the hero's place).
inline TracedRun run_traced(const std::filesystem::path& data, const std::filesystem::path& dir, uint64_t frames,
                            const std::string& script, const EnvAdjust& adjust = {}) {
    return traced_play_whole({.data = data, .dir = dir, .script = script, .frames = frames, .adjust = adjust});
}

// The run with the hero given `item`.
inline std::vector<PlayTraceTick> run_given_item(const std::filesystem::path& data, const std::filesystem::path& dir,
                                                 uint32_t item, uint64_t frames, const std::string& script,
                                                 const EnvAdjust& adjust = {}) {
    return run_traced(data, dir, frames, script, [&](std::map<std::string, std::string>& env) {
               env["QZ_GIVE_ITEMS"] = std::to_string(item);
               if (adjust) adjust(env);
           })
        .ticks;
}

// The same with the hero `west` units west of `spot`, facing it, and the
// camera following him (so that what he throws runs near the view).
inline std::vector<PlayTraceTick> run_given_item_facing(const std::filesystem::path& data,
                                                        const std::filesystem::path& dir, uint32_t item,
                                                        uint64_t frames, const std::string& script,
                                                        const std::array<float, 3>& spot, float west) {
    return run_given_item(data, dir, item, frames, script, [&](std::map<std::string, std::string>& env) {
        env.erase("QZ_CAM");
        env.erase("QZ_PLAY_FLY");
        env["QZ_HERO_AT"] = fmt::format("{},{},{},0", spot[0] - west, spot[1], spot[2]);
    });
}

}  // namespace qz::engine::test_support
