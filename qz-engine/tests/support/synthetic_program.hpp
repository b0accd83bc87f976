// The program tests' fixture: a fresh folder per test with a synthetic
// first-game data folder in it, the real program run on its level 1
// headless, and captures of frame 10 at 4:3 and 416 lines (555 x 416).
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
    ProgramRun quelm(std::map<std::string, std::string> env);
    // Frame 10 into `name` in the test's folder; the run must end with status 0.
    platform::PngPicture capture(const std::string& name, std::map<std::string, std::string> env);
    // The same from high above the level (kHighCamera), occlusion off.
    platform::PngPicture capture_from_above(const std::string& name, std::map<std::string, std::string> env);

    std::filesystem::path dir;
    std::filesystem::path data;
};
#endif

}  // namespace qz::engine::test_support
