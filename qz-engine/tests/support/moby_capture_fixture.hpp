// The fixtures of the capture tests: each capture runs in a child
// process (death tests in the thread-safe style) and writes into a fresh
// folder named after the test, with the switches that would change a picture
// unset, or fixed at 4:3 and 416 lines without a settings file, so the
// caller's environment never reaches the captures.
// Header only: it is for the GoogleTest programs alone.
#pragma once

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/death_test_style.hpp"

namespace qz::engine::test_support {

#ifdef QZ_BINARY_DIR
// Every capture's fixture: a fresh folder and the switches that would change
// any picture held.
struct CaptureFixture : ::qz::formats::test::ThreadsafeDeathTestSuite {
    // `prefix` names the folder, followed by the test's name.
    explicit CaptureFixture(const std::string& prefix)
        : dir(fresh_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    std::filesystem::path dir;
    ScopedEnv clean{{"QZ_DUMP_FRAMES", std::nullopt},      {"QZ_CAPTURE_WINDOW", std::nullopt},
                    {"QZ_ASPECT", "4:3"},                  {"QZ_RESOLUTION", "416p"},
                    {"QZ_DETERMINISTIC", std::nullopt},    {"QZ_SETTINGS_FILE", "0"},
                    {"QZ_SCREENSHOT_DELAY", std::nullopt}, {"QZ_LEVEL", std::nullopt}};
};

// The sky captures also hold the sky's rotation switch.
struct SkyCaptureFixture : CaptureFixture {
    explicit SkyCaptureFixture(const std::string& prefix) : CaptureFixture(prefix) {}

    ScopedEnv sky_clean{{"QZ_SKY_ROT", std::nullopt}};
};

// The moby captures also hold the moby drawing's own switches.
struct MobyCaptureFixture : CaptureFixture {
    explicit MobyCaptureFixture(const std::string& prefix) : CaptureFixture(prefix) {}

    ScopedEnv moby_clean{{"QZ_MOBY_LOD", std::nullopt},
                         {"QZ_MOBY_METAL", std::nullopt},
                         {"QZ_GS_ALPHA", std::nullopt},
                         {"QZ_NO_LIGHT", std::nullopt}};
};
#endif

}  // namespace qz::engine::test_support
