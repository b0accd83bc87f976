// The program tests' fixture: a fresh folder per test with a synthetic
// first-game data folder in it, the real program run on its level 1
// headless, and captures of frame 10 at 4:3 and 416 lines (555 x 416).
// Header only: it is for the GoogleTest programs alone.
#pragma once

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::test_support {

#ifdef QZ_BINARY_DIR
class SyntheticLevelProgram : public ::testing::Test {
protected:
    // `prefix` names the folder, followed by the test's name.
    explicit SyntheticLevelProgram(const std::string& prefix)
        : dir(fresh_dir(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          data(dir / "data") {}

    void write(const SyntheticLevelSpec& spec = {}) { write_first_game_folder(data, {{1, spec}}); }
    // Without a settings file, on level 1, with the fly camera's pictures
    // (the play mode's game camera would take the view).
    ProgramRun quelm(std::map<std::string, std::string> env) {
        env.emplace("QZ_SETTINGS_FILE", "0");
        env.emplace("QZ_LEVEL", "1");
        env.emplace("QZ_PLAY", "0");
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60);
    }
    // Frame 10 into `name` in the test's folder; the run must end with status 0.
    platform::PngPicture capture(const std::string& name, std::map<std::string, std::string> env) {
        const std::filesystem::path file = dir / name;
        env.insert({{"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", file.string()}, {"QZ_ASPECT", "4:3"},
                    {"QZ_RESOLUTION", "416p"}});
        const ProgramRun run = quelm(env);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        auto png = platform::read_png(file);
        EXPECT_TRUE(png.ok()) << name;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    }
    // The same from high above the level (kHighCamera), occlusion off.
    platform::PngPicture capture_from_above(const std::string& name, std::map<std::string, std::string> env) {
        env.insert({{"QZ_CAM", kHighCamera}, {"QZ_OCCL", "0"}});
        return capture(name, std::move(env));
    }

    std::filesystem::path dir;
    std::filesystem::path data;
};
#endif

}  // namespace qz::engine::test_support
