// The mirrored picture in the program: quelm on the demo folder whose save
// template has the mirror option set shows, from the same still camera on
// the same frame, the picture of the plain folder flipped left for right:
// the level and its sky alike (the sky camera draws first into the same
// picture; the pass runs once, on the game camera, over both).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

platform::PngPicture mirror_test_picture(const std::string& name, bool mirror) {
    const fs::path dir = fresh_dir("quelm-mirror-" + name);
    write_demo_folder(dir / "data", {.mirror_option = mirror});
    const std::map<std::string, std::string> env = {
        {"QZ_SETTINGS_FILE", "0"},  {"QZ_LEVEL", "1"},          {"QZ_PLAY_FLY", "1"},
        {"QZ_CAM", "50,38,23,58,48,20"}, {"QZ_ASPECT", "4:3"},   {"QZ_RESOLUTION", "416p"},
        {"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_GFX_ANTI_ALIASING", "off"}, {"QZ_HUD", "0"}};
    const ProgramRun r = run_program(quelm_binary(), {"--data-dir", (dir / "data").string()}, env, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    auto png = platform::read_png(dir / "last.png");
    EXPECT_TRUE(png.ok()) << name << r.err;
    return png.ok() ? std::move(png).value() : platform::PngPicture{};
}

// Pixels of `a` more than 2 off `b`'s pixel at the same place (`flip`: at
// the place mirrored left for right).
size_t mirror_test_off(const platform::PngPicture& a, const platform::PngPicture& b, bool flip) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return SIZE_MAX;
    size_t off = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = &a.pixels[(size_t{y} * a.width + x) * a.channels];
            const uint8_t* q = &b.pixels[(size_t{y} * b.width + (flip ? b.width - 1 - x : x)) * b.channels];
            off += std::abs(p[0] - q[0]) > 2 || std::abs(p[1] - q[1]) > 2 || std::abs(p[2] - q[2]) > 2;
        }
    return off;
}

TEST(QuelmMirror, TheMirrorOptionFlipsThePictureLeftForRight) {
    const platform::PngPicture plain = mirror_test_picture("plain", false), mirrored = mirror_test_picture("on", true);
    ASSERT_FALSE(plain.pixels.empty());
    ASSERT_FALSE(mirrored.pixels.empty());
    EXPECT_GT(mirror_test_off(mirrored, plain, false), 50000u) << "the option is on";
    EXPECT_EQ(mirror_test_off(mirrored, plain, true), 0u);
}

}  // namespace
}  // namespace qz::engine
