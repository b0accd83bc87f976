// A test that runs the program on a demo folder of its own: a fresh folder
// named after the test (under a prefix of the suite's), its data folder, and
// one run of quelm with the switches every such run takes unless the test
// names its own value: no settings file, no save folder, the free camera, the
// 416p window and a screenshot after the last frame (which ends the run).
#pragma once

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

class DemoProgramTest : public ::testing::Test {
protected:
    explicit DemoProgramTest(const std::string& prefix)
        : dir(fresh_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          data(dir / "data") {}

    ProgramRun play(uint64_t frames, std::map<std::string, std::string> env) {
        env.emplace("QZ_SETTINGS_FILE", "0");
        env.emplace("QZ_SAVE_DIR", "0");
        env.emplace("QZ_PLAY_FLY", "1");
        env.emplace("QZ_RESOLUTION", "416p");
        env.emplace("QZ_SCREENSHOT_FRAME", std::to_string(frames));
        env.emplace("QZ_SCREENSHOT", (dir / "last.png").string());
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    }

    // The demo folder as written, the pause menu opened at frame 20 and the
    // frame-60 screenshot (an empty picture, with the failure, when the run
    // or the read fails).
    platform::PngPicture menu_capture() {
        const ProgramRun run = play(60, {{"QZ_LEVEL", "1"},
                                         {"QZ_GFX_ANTI_ALIASING", "off"},
                                         {"QZ_PLAY_SCRIPT", "20:press start"}});
        EXPECT_EQ(run.status, 0) << run.err;
        auto shot = platform::read_png(dir / "last.png");
        EXPECT_TRUE(shot.ok());
        return shot.ok() ? *shot : platform::PngPicture{};
    }

    // Whether the run's last screenshot is black all over (false when it
    // cannot be read).
    bool last_shot_black() const {
        const auto shot = platform::read_png(dir / "last.png");
        if (!shot.ok()) return false;
        for (size_t i = 0; i < shot->pixels.size(); ++i)
            if (i % shot->channels < 3 && shot->pixels[i] != 0) return false;
        return true;
    }

    std::filesystem::path dir;
    std::filesystem::path data;
};

}  // namespace qz::engine::test_support
