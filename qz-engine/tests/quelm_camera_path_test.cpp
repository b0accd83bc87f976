// The developer camera path in the program: quelm on the demo folder with
// QZ_CAM_PATH flies the camera east along a line over QZ_CAM_PATH_FRAMES
// frames. Frames 2, 30 and 60 of the flight (2 is the first frame the
// program can save: its pipelines are ready from then on) are the pictures
// a still camera (QZ_CAM) takes at the path's points for them, on the same
// frame.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

struct QuelmCameraPath : ::testing::Test {
    fs::path dir = fresh_dir(std::string("camera-path-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {}); }

    // Frame `frame` with `camera` as QZ_CAM_PATH (with ';') or QZ_CAM.
    platform::PngPicture picture(const std::string& name, uint64_t frame, const std::string& camera) {
        std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"},     {"QZ_LEVEL", "1"},
            {"QZ_PLAY_FLY", "1"},          {"QZ_ASPECT", "4:3"},
            {"QZ_RESOLUTION", "416p"},     {"QZ_SCREENSHOT_FRAME", std::to_string(frame)},
            {"QZ_SCREENSHOT", (dir / name).string()}, {"QZ_GFX_ANTI_ALIASING", "off"},
            {"QZ_HUD", "0"}};
        if (camera.find(';') != std::string::npos) {
            env["QZ_CAM_PATH"] = camera;
            env["QZ_CAM_PATH_FRAMES"] = "60";
        } else {
            env["QZ_CAM"] = camera;
        }
        const ProgramRun r = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
        EXPECT_EQ(r.status, 0) << r.err;
        auto png = platform::read_png(dir / name);
        EXPECT_TRUE(png.ok()) << name << r.err;
        return png.ok() ? std::move(png).value() : platform::PngPicture{};
    }
};

size_t camera_path_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.pixels.size(); i += a.channels)
        n += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2];
    return n;
}

// The path from x = 50 to x = 62 at y = 36, 23 high, looking north and
// a little down, over 60 frames: at frame f the camera stands at
// x = 50 + 12 f / 60, and from frame 60 on at the end. Frame 30 (t = 1/2,
// exact) is the still camera's pixel for pixel; at frame 2 the path's x,
// 62 t + 50 (1 - t) in single precision, is a rounding away from the still
// camera's 50.4, which moves a few edge pixels. At frame 60 the world itself differs
// a little: things near the path's end had the flying camera close to them
// for fewer frames than the still camera there, so a few of them (a glow at
// the left edge) are not yet in the same state; the view is the same.
TEST_F(QuelmCameraPath, TheFlightsFramesAreTheStillCamerasAtThePathsPoints) {
    const std::string path = "50,36,23,50,46,21;62,36,23,62,46,21";
    struct Case {
        uint64_t frame;
        float x;
        size_t most;  // pixels that differ from the still camera's picture
    };
    const Case cases[] = {{2, 50.4f, 400}, {30, 56.0f, 0}, {60, 62.0f, 2500}};
    std::vector<platform::PngPicture> flown;
    for (const Case& c : cases) {
        flown.push_back(picture(fmt::format("path-{}.png", c.frame), c.frame, path));
        const platform::PngPicture still =
            picture(fmt::format("still-{}.png", c.frame), c.frame, fmt::format("{},36,23,{},46,21", c.x, c.x));
        EXPECT_LE(camera_path_changed(flown.back(), still), c.most) << c.frame;
    }
    // The camera moved: each flown frame differs from the others in most
    // of the picture's 555 x 416 pixels.
    for (size_t i = 0; i < flown.size(); ++i)
        for (size_t j = i + 1; j < flown.size(); ++j)
            EXPECT_GE(camera_path_changed(flown[i], flown[j]), 100000u) << cases[i].frame << " " << cases[j].frame;
}

}  // namespace
}  // namespace qz::engine
