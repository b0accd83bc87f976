// Level 15 of the demo folder played from the giant pad: the fixture of the
// program tests around the giant, on a fresh folder written with their own
// variant.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine::test_support {

struct RaroviGiantPlay : ::testing::Test {
    // The folder is named `prefix` and the test's name; it is written with
    // `variant`.
    RaroviGiantPlay(const std::string& prefix, const DemoVariant& variant)
        : dir(fresh_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          data(dir / "data"),
          variant(variant) {}

    std::filesystem::path dir;
    std::filesystem::path data;
    DemoVariant variant;
    void SetUp() override { write_demo_folder(data, variant); }

    // A traced run on level 15 at the pad, facing east, with the script.
    TracedPlayRun play(uint64_t frames, const char* script) {
        return traced_play_whole({.data = data,
                                  .dir = dir,
                                  .level = 15,
                                  .hero_at = DemoLevel::kRaroviGiantHeroSpot,
                                  .yaw = 0.0f,
                                  .script = script,
                                  .frames = frames});
    }
};

}  // namespace qz::engine::test_support
