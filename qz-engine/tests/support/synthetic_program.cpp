/*
 * Runs the real program on the fixture's synthetic level and hands back its result or the picture
 * it wrote. capture_from_above adds its settings and calls capture, which adds more and calls
 * quelm. Settings go in by emplace and insert, which leave a key that is already present, so the
 * caller's value wins over each default here.
 */
#include "qz-engine/tests/support/synthetic_program.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace qz::engine::test_support {

#ifdef QZ_BINARY_DIR
ProgramRun SyntheticLevelProgram::quelm(std::map<std::string, std::string> env) {
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    env.emplace("QZ_PLAY", "0");
    return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60);
}

platform::PngPicture SyntheticLevelProgram::capture(const std::string& name, std::map<std::string, std::string> env) {
    const std::filesystem::path file = dir / name;
    // The pixels the captures pin are the world as drawn, before the
    // console's anti-alias blits soften it line into line.
    env.insert({{"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", file.string()}, {"QZ_ASPECT", "4:3"},
                {"QZ_RESOLUTION", "416p"}, {"QZ_GFX_ANTI_ALIASING", "off"}});
    const ProgramRun run = quelm(env);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A failed status check does not end the test, so the read still goes ahead; an unreadable
    // file gives a second failure and an empty picture.
    auto png = platform::read_png(file);
    EXPECT_TRUE(png.ok()) << name;
    return png.ok() ? std::move(png).value() : platform::PngPicture{};
}

platform::PngPicture SyntheticLevelProgram::capture_from_above(const std::string& name,
                                                               std::map<std::string, std::string> env) {
    env.insert({{"QZ_CAM", kHighCamera}, {"QZ_OCCL", "0"}});
    return capture(name, std::move(env));
}
#endif

}  // namespace qz::engine::test_support
