/*
 * Checks the numbers the game view hands to rendering: the projection's depth, sub views and
 * frustum, the twelve words of the fog buffer, and the camera text printed on P. Some tests call
 * the functions directly. Others build an App with GameCameraPlugin, which prints the fog line and
 * creates the buffer as it is added, then change a resource or queue a key, run an update and look
 * at the buffer or the output. The fog switch comes from the environment, so tests that depend on
 * it set QZ_FOG first.
 */
#include "qz-engine/src/view/game_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/src/input.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/death_test_style.hpp"

#include <SDL2/SDL_scancode.h>

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;

// Gives the depth after the perspective divide for a point d units ahead; the view looks along -z,
// hence the minus sign.
float depth_at(const GameProjection& p, float d) {
    const Vec4 c = p.clip_from_view() * Vec4{0, 0, -d, 1};
    return c.z / c.w;
}

TEST(GameProjection, DepthFollowsTheConsolesTwentyFourBitValues) {
    const GameProjection p;  // the main camera's values
    EXPECT_EQ(p.tan_x, 0.63f);
    EXPECT_EQ(p.tan_y, 0.48825f);
    EXPECT_EQ(p.far(), 728.0f);
    const double two24 = 16777216.0;
    // Depth runs backwards, from almost 1 at the near plane to almost 0 at the far one: 16776192 /
    // 2^24 is about 0.99994, and 32 / 2^24 about 0.000002.
    EXPECT_NEAR(depth_at(p, 1.0f / 32.0f), 16776192.0 / two24, 1e-7);
    EXPECT_NEAR(depth_at(p, 728.0f), 32.0 / two24, 1e-9);
    EXPECT_GT(depth_at(p, 10.0f), depth_at(p, 20.0f)) << "nearer is greater";
    const Mat4 m = p.clip_from_view();
    EXPECT_EQ(m.m[0][0], 1.0f / 0.63f);
    EXPECT_EQ(m.m[1][1], 1.0f / 0.48825f);
    // This entry makes w the distance ahead of the camera, which is what the divide needs for
    // perspective.
    EXPECT_EQ(m.m[2][3], -1.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);
    GameProjection q = p;
    q.update(1920, 200);
    EXPECT_EQ(q.clip_from_view(), m) << "the viewport does not change the projection";
    // The text shows the planes in integer units, 1024 to the unit: 32 / 1024 is the 1/32 used
    // above, and 745472 / 1024 = 728.
    EXPECT_EQ(p.debug(), "GameProjection { tan_x: 0.63, tan_y: 0.48825, near: 32.0, far: 745472.0 }");
}

TEST(GameProjection, SubViewsCornersAndTheFarPlane) {
    const GameProjection p;
    EXPECT_EQ(p.clip_from_view_for_sub_view({1024, 768}, {0, 0}, {1024, 768}), p.clip_from_view());
    // The top right quarter.
    const Mat4 q = p.clip_from_view_for_sub_view({1024, 768}, {512, 0}, {512, 384});
    EXPECT_FLOAT_EQ(q.m[0][0], 2.0f / 0.63f);
    EXPECT_FLOAT_EQ(q.m[1][1], 2.0f / 0.48825f);
    // The quarter has half the width and height, so the scales double, and the shift puts the full
    // view's centre in its lower left corner. A point at x = 0 lands at -1, and one on the right
    // edge, x = 0.63 d, at 2 - 1 = 1.
    EXPECT_FLOAT_EQ(q.m[2][0], 1.0f);
    EXPECT_FLOAT_EQ(q.m[2][1], 1.0f);
    EXPECT_EQ(q.m[2][2], p.clip_from_view().m[2][2]);

    // The corners come as four at the first depth, then four at the second in the same order, so
    // number 5 is the far partner of number 1.
    const auto c = p.frustum_corners(-1.0f, -10.0f);
    EXPECT_EQ(c[0], (Vec3{0.63f, -0.48825f, -1.0f}));   // bottom right
    EXPECT_EQ(c[2], (Vec3{-0.63f, 0.48825f, -1.0f}));   // top left
    EXPECT_FLOAT_EQ(c[5].x, 6.3f);  // top right, far
    EXPECT_FLOAT_EQ(c[5].y, 4.8825f);
    EXPECT_EQ(c[5].z, -10.0f);

    // A camera at the origin looking down -z sees 728 units ahead, no more.
    const Frustum f = p.frustum(Transform{});
    EXPECT_TRUE(f.contains({0, 0, -700}));
    EXPECT_FALSE(f.contains({0, 0, -730}));
    EXPECT_FALSE(f.contains({0, 0, 5}));
    // At 10 units ahead the view reaches only 6.3 to the side, so this point is outside although
    // its depth is in range.
    EXPECT_FALSE(f.contains({100, 0, -10}));
}

// The depths are in integer units: F falls from 255 at 8 units to 64 at 128.
const LevelFog kFog{8192, 131072, 255, 64, {10, 20, 30}};

TEST(GameFog, BufferWordsLineAndTheDisabledBlock) {
    ScopedEnv env({{"QZ_FOG", std::nullopt}});
    const GameFog fog = game_fog(kFog);
    EXPECT_EQ(fog.far_depth, 2048000u);
    EXPECT_EQ(fog.uniform.colour, (std::array<float, 4>{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f}));
    // The twelve words are three groups of four: the colour with its on/off flag, the ramp, and
    // the graphics options.
    const auto w = fog_buffer_words(fog, {AntiAliasing::Off, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Farther});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i], fog.uniform.colour[i]);
        EXPECT_EQ(w[4 + i], fog.uniform.ramp[i]);
    }
    // The texture filter and the detail level give the 1 and the 4 here; the other two words stay
    // 0.
    EXPECT_EQ((std::array<float, 4>{w[8], w[9], w[10], w[11]}), (std::array<float, 4>{1.0f, 4.0f, 0.0f, 0.0f}));
    // Two of the numbers can be checked by hand: (64 - 255) * 32 / (131072 - 8192) = -0.0497,
    // which is 32 times the slope, and (131072 * 255 - 8192 * 64) / 122880 = 267.733, the value at
    // depth 0.
    EXPECT_EQ(fog_line(kFog, false),
              "fog: FOGCOL [10, 20, 30], F 255 at depth 8192 .. F 64 at depth 131072 (integer units); "
              "VU qw656 [-0.049739584, 64.0, 255.0, 3072.0], qw661 [2048.0, 2048.0, 8388112.0, 267.73334]");

    // Equal distances: the resource keeps what the formula gives, the buffer does not.
    const LevelFog flat{4096, 4096, 255, 64, {1, 2, 3}};
    const GameFog bad = game_fog(flat);
    EXPECT_FALSE(std::isfinite(bad.uniform.ramp[0]));
    // A slope that is not finite never gets into the words. The flag is cleared and the ramp
    // becomes slope 0 with 255 throughout, while the colour stays as the level gave it.
    const auto d = fog_buffer_words(bad, {});
    for (float x : d) EXPECT_TRUE(std::isfinite(x));
    EXPECT_EQ(d[3], 0.0f) << "disabled";
    EXPECT_EQ((std::array<float, 4>{d[4], d[5], d[6], d[7]}), (std::array<float, 4>{0, 255, 255, 255}));
    EXPECT_EQ(d[0], 1 / 255.0f);
    EXPECT_NE(fog_line(flat, false).find("F 255 at depth 4096 .. F 64 at depth 4096"), std::string::npos);
}

TEST(GameFog, TheFogSwitchDisablesButPrintsTheNumbers) {
    ScopedEnv env({{"QZ_FOG", " 0 "}});
    EXPECT_EQ(game_fog(kFog).uniform.colour[3], 0.0f);
    ::testing::internal::CaptureStdout();
    App app;
    app.add_plugin<GameCameraPlugin>(kFog);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The plug-in prints while it is being added, so no update is needed. The true argument adds
    // the note about the switch and leaves the numbers as they are.
    EXPECT_EQ(out, fog_line(kFog, true) + "\n");
    EXPECT_TRUE(out.ends_with("267.73334] (disabled by QZ_FOG=0)\n")) << out;
}

// A material asking for the buffer before the plug-in made it is a programming
// error; the fresh process of the death test has no buffer yet.
TEST(GameFogDeathTest, TheBufferBeforeThePlugInStopsTheProgram) {
    // This style starts the test program again for the child process. A plain fork would inherit a
    // buffer that an earlier test had made.
    const ::qz::formats::test::ThreadsafeDeathTests threadsafe;
    EXPECT_DEATH(fog_buffer(), "GameCameraPlugin creates the fog buffer");
}

// Reads the fog buffer back as floats. A missing buffer fails the test, and a buffer of any size
// but 48 bytes leaves the result at zeroes, which the callers' comparisons then reject.
std::array<float, 12> buffer_of(World& w) {
    std::array<float, 12> out{};
    const StorageBuffer* b = w.resource<StorageBuffers>()->get(fog_buffer());
    EXPECT_NE(b, nullptr);
    if (b && b->bytes.size() == sizeof out) std::memcpy(out.data(), b->bytes.data(), sizeof out);
    return out;
}

TEST(GameFog, TheBufferFollowsTheGraphicsOptionsAndTheLevelFog) {
    ScopedEnv env({{"QZ_FOG", std::nullopt}});
    ::testing::internal::CaptureStdout();
    App app;
    app.insert_resource(GraphicsSettings{});
    app.add_plugin<GameCameraPlugin>(kFog);
    ::testing::internal::GetCapturedStdout();
    World& w = app.world();
    auto words = buffer_of(w);
    // The buffer is filled before the first update; the default options read as 0 and 1.
    EXPECT_EQ((std::array<float, 4>{words[8], words[9], words[10], words[11]}), (std::array<float, 4>{0, 1, 0, 0}));
    app.update();
    w.resource_mut<GraphicsSettings>()->textures = TextureFilter::Sharp;
    w.resource_mut<GraphicsSettings>()->detail = DetailLevel::Maximum;
    app.update();
    words = buffer_of(w);
    EXPECT_EQ((std::array<float, 4>{words[8], words[9], words[10], words[11]}), (std::array<float, 4>{2, 1000, 0, 0}));
    // A new level's fog.
    w.insert_resource(game_fog(LevelFog{0, 1024, 0, 255, {255, 0, 0}}));
    // Replacing the resource is enough: the next update writes the new fog into the same buffer.
    app.update();
    words = buffer_of(w);
    EXPECT_EQ(words[0], 1.0f);
    // Word 6 is the value at the end depth, not the smaller of the two: this fog rises from 0 to
    // 255.
    EXPECT_EQ(words[6], 255.0f);
}

TEST(GameCamera, ThePrintKeyWritesAQzCamLineThatPlacesTheCameraBack) {
    // At game (100, 200, 50) looking along game +y (render -z).
    const Transform cam{game_to_render({100, 200, 50}), Quat{}, {1, 1, 1}};
    // The line holds the eye and a point 10 units ahead of it, so looking along +y from y = 200
    // gives 210.
    const std::string text = camera_print_text(cam, kFog);
    ASSERT_TRUE(text.starts_with("QZ_CAM=100.000,200.000,50.000,100.000,210.000,50.000\n")) << text;
    for (const char* row : {"  VU qw5: [", "  VU qw6: [", "  VU qw7: [", "  VU qw8: ["})
        EXPECT_NE(text.find(row), std::string::npos) << row;

    // A turned and pitched camera round-trips through the line.
    const Transform turned{game_to_render({-5, 7, 3}), Quat::from_euler_yxz(0.7f, -0.4f, 0), {1, 1, 1}};
    const std::string line = camera_print_text(turned, kFog);
    // QZ_CAM= is 7 characters long; what follows up to the line break is the value itself.
    const auto numbers = parse_camera_numbers(line.substr(7, line.find('\n') - 7));
    ASSERT_TRUE(numbers.has_value()) << line;
    // The bounds can be empty because given numbers take their place. The tolerances allow for the
    // three decimals of the printed text.
    const StartCamera back = start_camera({}, numbers);
    EXPECT_NEAR(back.transform.translation.x, turned.translation.x, 1e-3f);
    EXPECT_NEAR(back.transform.translation.z, turned.translation.z, 1e-3f);
    EXPECT_NEAR(dot(back.transform.forward(), turned.forward()), 1.0f, 1e-4f);
}

TEST(GameCamera, PressingPPrintsEveryFlyCamera) {
    ScopedEnv env({{"QZ_FOG", std::nullopt}});
    ::testing::internal::CaptureStdout();
    App app;
    app.add_plugin<GameCameraPlugin>(kFog);
    const Entity e = app.world().spawn();
    app.world().insert(e, Transform{game_to_render({100, 200, 50}), Quat{}, {1, 1, 1}});
    app.world().insert(e, FlyCam{});
    // This entity has a transform but no FlyCam, so it must not be printed.
    const Entity sky = app.world().spawn();
    app.world().insert(sky, Transform{});
    app.update();
    ::testing::internal::GetCapturedStdout();
    app.world().resource_mut<InputEvents>()->pending.push_back({InputEvent::Kind::KeyDown, SDL_SCANCODE_P});
    ::testing::internal::CaptureStdout();
    app.update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Comparing the whole output also proves that the text was printed exactly once.
    EXPECT_EQ(out, camera_print_text(*app.world().get<Transform>(e), kFog));
}

}  // namespace
}  // namespace qz::engine
