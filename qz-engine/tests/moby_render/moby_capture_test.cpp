// One lit moby drawn on SDL's offscreen driver and llvmpipe: an application
// with the display, the level switch, the game camera's fog and the moby
// renderer, a level of one placed moby (a square lit by one directional
// light and an ambient), and a world camera looking at it from near and
// from far. Near, the main list shows in its baked grey, lit as the console
// lights it; far, past the class's LOD distance, the low-detail list shows
// in its own baked colour. Each run happens in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/default_plugins.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using formats::Ps2Float;
using formats::Ps2Vec;

constexpr std::array<uint8_t, 3> kBackground{20, 90, 160};

Ps2Vec vec4(float x, float y, float z, float w) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// One class (LOD distance 10, sphere radius 6, main list grey, low list
// red halved) placed once at the origin, draw distance 100, lit by light 0
// along the vertices' normal with colour (0.5, 0.25, 0.125) and the ambient
// (16, 16, 16).
MobyLevelData one_moby() {
    MobyLevelData d;
    LevelLights lights;
    for (auto& e : lights.normals.entries) e = {Ps2Float::from_host(1.0f), Ps2Float::from_host(0.0f)};
    d.lights = lights;
    formats::LevelMobyClass c;
    c.class_id = 5;
    c.entry.bytes.fill(255);
    c.cls.header[14] = 10;
    const float sphere[4] = {0, 0, 0, 6};
    std::memcpy(&c.cls.header[48], sphere, sizeof sphere);
    c.cls.packets0 = {moby_capture_square(0x80808080u)};
    c.cls.packets1 = {moby_capture_square(0x80808040u)};
    d.classes = {c};
    formats::MobyInstanceRecord inst;
    const uint32_t id = 5;
    std::memcpy(&inst.bytes[moby_instance::kClassId], &id, 4);
    const int16_t draw = 100;
    std::memcpy(&inst.bytes[32], &draw, 2);
    d.instances = {inst};
    MobyLightRecord r;
    r.class_index = 0;
    formats::MobyLightMatrices m;
    m.rows[0] = vec4(1, 0, 0, 0);
    m.rows[3] = vec4(0.5f, 0.25f, 0.125f, 0);
    m.rows[6] = vec4(-0.5f, -0.5f, 0, 1);
    for (int k = 0; k < 4; ++k) m.rows[7][k] = Ps2Float::from_bits(k < 3 ? 16 : 128);
    r.setup = m;
    r.rotation = {vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)};
    r.scale = Ps2Float::from_host(1024.0f);
    d.light_records = {r};
    d.class_count = 1;
    d.instance_count = 1;
    return d;
}

// Runs the application until the timed screenshot ends it, the camera
// `distance` game units in front of the moby, looking at it.
[[noreturn]] void run_moby_app(float distance) {
    App app;
    LevelData level;
    level.background = kBackground;
    level.mobys = one_moby();
    add_moby_capture_world(app, std::move(level));
    add_capture_camera(app, distance);
    run_capture_app(app);
}

struct MobyCapture : MobyCaptureFixture {
    MobyCapture() : MobyCaptureFixture("moby-capture-") {}
};

struct Stats {
    std::array<uint8_t, 3> centre{};
    size_t background = 0, like_centre = 0, total = 0;
};
Stats stats_of(const PngPicture& p) {
    Stats s;
    const size_t mid = (size_t{p.height} / 2 * p.width + p.width / 2) * 3;
    s.centre = {p.pixels[mid], p.pixels[mid + 1], p.pixels[mid + 2]};
    for (size_t i = 0; i + 2 < p.pixels.size(); i += 3) {
        const std::array<uint8_t, 3> px = {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
        s.background += px == kBackground;
        s.like_centre += px == s.centre;
        ++s.total;
    }
    return s;
}

// Lit: floor(128 × light colour) + ambient = (80, 48, 32) on the console's
// scale, times the baked byte / 128, times the grey texel. The square is 8
// units wide: near it fills most of the frame, far a small part around the
// middle. Everything else is the background: the square is drawn flat.

TEST_F(MobyCapture, NearTheMainListLit) {
    const fs::path file = dir / "near.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_moby_app(8.0f), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    const Stats s = stats_of(*picture);
    EXPECT_EQ(s.centre, (std::array<uint8_t, 3>{80, 48, 32}));
    EXPECT_GE(s.like_centre, 100000u);
    EXPECT_LE(s.like_centre, 200000u);
    EXPECT_EQ(s.background + s.like_centre, s.total);
}

TEST_F(MobyCapture, FarTheLowList) {
    const fs::path file = dir / "far.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_moby_app(40.0f), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    const Stats s = stats_of(*picture);
    // The low list's red byte is 0x40: half the red of the main list.
    EXPECT_EQ(s.centre, (std::array<uint8_t, 3>{40, 48, 32}));
    EXPECT_GE(s.like_centre, 2000u);
    EXPECT_LE(s.like_centre, 20000u);
    EXPECT_EQ(s.background + s.like_centre, s.total);
}

}  // namespace
}  // namespace qz::engine
