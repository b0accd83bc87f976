/*
 * Checks where the free camera is placed when a level starts and how input then drives it. The
 * start tests follow the data from tfrag spheres to bounds to a placement, first through plain
 * calls and then through a startup system in an App run with QZ_CAM set. The fly tests share a
 * fixture with one App, one camera entity and a manual clock, where a frame queues input events
 * and runs one update. Held keys, speed and angles carry over from frame to frame, so the order of
 * frames within a test matters.
 */
#include "qz-engine/src/view/fly_camera.hpp"

#include <gtest/gtest.h>

#include <bit>

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include "platform/src/camera.hpp"
#include "platform/src/input.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
using Sphere = std::array<float, 4>;

TEST(StartCamera, BoundsFromTheTfragSpheres) {
    // Spheres in integer units (1024 to the unit).
    const std::vector<Sphere> spheres = {{0, 0, 0, 1024}, {4096, 0, 0, 2048}, {2048, 3072, 1024, 0}};
    // The centroid is the plain mean of the centres, not weighted by radius: x is (0 + 4096 +
    // 2048) / 3 / 1024 = 2. The sphere of radius 0 still counts.
    const LevelBounds b = level_bounds(spheres);
    EXPECT_EQ(b.centroid, (Vec3{2, 1, 1.0f / 3.0f}));
    // The farthest reach: the second sphere, sqrt(4 + 1 + 1/9) + 2 from the centroid.
    EXPECT_NEAR(b.extent, std::sqrt(4.0f + 1.0f + 1.0f / 9.0f) + 2.0f, 1e-5f);
    EXPECT_EQ(bounds_line(b), "bounds (game units): sphere centroid [2.0, 1.0, 0.3], extent 4.3");
    // With no spheres there is nothing to average, and the result is zeroes rather than a division
    // by zero.
    const LevelBounds none = level_bounds({});
    EXPECT_EQ(none.centroid, Vec3{});
    EXPECT_EQ(none.extent, 0.0f);
}

TEST(StartCamera, PlacedFromTheBoundsWithTheSpeedClamped) {
    struct Case {
        float extent, speed;
    };
    // The speeds fit a twentieth of the extent held to 5..200: 1000 gives 50, 40 would give 2 and
    // is raised to 5, 10000 would give 500 and is cut to 200.
    for (const Case& c : std::vector<Case>{{40, 5}, {1000, 50}, {10000, 200}, {0, 5}}) {
        const StartCamera s = start_camera({{10, 20, 5}, c.extent}, std::nullopt);
        EXPECT_EQ(s.fly.speed, c.speed) << c.extent;
        const Vec3 eye = render_to_game(s.transform.translation);
        EXPECT_NEAR(eye.x, 10, 1e-4f);
        // The eye stands back along game -y and above the centroid, both in proportion to the
        // extent: for 40 it is at y = 20 - 14 = 6 and z = 5 + 10 = 15.
        EXPECT_NEAR(eye.y, 20 - 0.35f * c.extent, 1e-3f);
        EXPECT_NEAR(eye.z, 5 + 0.25f * c.extent, 1e-3f);
        if (c.extent > 0) {
            // It looks at the centroid.
            const Vec3 to = normalize_or_zero(game_to_render({10, 20, 5}) - s.transform.translation);
            EXPECT_NEAR(dot(s.transform.forward(), to), 1.0f, 1e-5f);
            // The view is held twice, as a rotation and as yaw and pitch, so the angles alone must
            // give the same direction.
            const Quat from_angles = Quat::from_euler_yxz(s.fly.yaw, s.fly.pitch, 0);
            EXPECT_NEAR(dot(from_angles.rotate({0, 0, -1}), to), 1.0f, 1e-5f);
        } else {
            // An extent of 0 puts the eye on the centroid itself, which leaves no direction to
            // look in.
            EXPECT_EQ(s.transform.rotation, Quat{}) << "a zero direction looks along -z";
        }
    }
}

// A tfrag record whose header holds only its bounding sphere (integer units).
formats::Tfrag tfrag_with_sphere(Sphere s) {
    formats::Tfrag t;
    // Each float is stored by its bit pattern, low byte first, with component i in bytes 4i to 4i
    // + 3: 1024.0f is 0x44800000 and becomes 00 00 80 44.
    for (size_t i = 0; i < 4; ++i)
        for (size_t b = 0; b < 4; ++b) t.header.bytes[4 * i + b] = uint8_t(std::bit_cast<uint32_t>(s[i]) >> (8 * b));
    return t;
}

TEST(StartCamera, TheSpheresAreTheLevelsTfragBounds) {
    LevelData level;
    EXPECT_TRUE(tfrag_spheres(level).empty());
    for (const Sphere& s : std::vector<Sphere>{{0, 0, 0, 1024}, {4096, -512.5f, 3, 2048}})
        level.tfrags.push_back(tfrag_with_sphere(s));
    EXPECT_EQ(tfrag_spheres(level), (std::vector<Sphere>{{0, 0, 0, 1024}, {4096, -512.5f, 3, 2048}}));
}

// Each run builds a fresh App, so one test can call it repeatedly. It returns the printed text and
// leaves the transform of the spawned camera in the camera member, which keeps its earlier value
// if the run did not spawn exactly one.
struct StartCameraRun : ::testing::Test {
    std::string run(std::optional<std::string> qz_cam) {
        // Declared before the App, so the variable stays set until the App is gone.
        ScopedEnv env({{"QZ_CAM", qz_cam}});
        App app;
        LevelData level;
        level.tfrags.push_back(tfrag_with_sphere({0, 0, 0, 40960}));  // extent 40, at the origin
        app.insert_resource(std::move(level));
        app.add_system(schedule::Startup, make_system("start_camera_system", start_camera_system));
        ::testing::internal::CaptureStdout();
        app.update();
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The query matches only an entity that carries all five components, so a camera lacking
        // one of them shows up as a count of 0.
        const auto cams = app.world().entities_with<Camera, Camera3d, WorldCamera, FlyCam, KeepAcrossLevels>();
        EXPECT_EQ(cams.size(), 1u);
        if (cams.size() == 1) {
            camera = *app.world().get<Transform>(cams[0]);
            const Projection* p = app.world().get<Projection>(cams[0]);
            EXPECT_TRUE(p && p->as<GameProjection>());
        }
        return out;
    }
    Transform camera;
};

TEST_F(StartCameraRun, QzCamPlacesTheCameraAndBadValuesAreIgnoredSilently) {
    // Blanks around the numbers are allowed. The first three are the eye and the last three the
    // point looked at: (1, 12, 3) - (1, 2, 3) points along game +y.
    EXPECT_EQ(run(" 1, 2 ,3,1,12,3"), "bounds (game units): sphere centroid [0.0, 0.0, 0.0], extent 40.0\n");
    EXPECT_EQ(render_to_game(camera.translation), (Vec3{1, 2, 3}));
    EXPECT_NEAR(dot(camera.forward(), game_to_render({0, 1, 0})), 1.0f, 1e-6f);
    // Too few numbers, too many, one that is no number, and an empty value: each falls back to the
    // placement from the bounds, and the output is the bounds line alone. With extent 40 around
    // the origin that is y = -0.35 * 40 = -14 and z = 0.25 * 40 = 10.
    for (const char* bad : {"1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,3,4,x,6", ""}) {
        EXPECT_EQ(run(std::string(bad)), "bounds (game units): sphere centroid [0.0, 0.0, 0.0], extent 40.0\n");
        const Vec3 eye = render_to_game(camera.translation);
        EXPECT_NEAR(eye.y, -14.0f, 1e-4f) << bad;
        EXPECT_NEAR(eye.z, 10.0f, 1e-4f) << bad;
    }
}

// An app with the fly systems, one fly camera and a scripted input state.
struct Fly : ::testing::Test {
    void SetUp() override {
        app.add_plugin<FlyCamPlugin>();
        app.insert_resource(PrimaryWindow{});
        // Time comes from the manual clock, so the distances below do not depend on how fast the
        // test runs.
        app.set_clock(clock.clock());
        cam = app.world().spawn();
        app.world().insert(cam, Transform{});
        app.world().insert(cam, FlyCam{10.0f});
        app.update();  // the first frame has no elapsed time
    }
    void frame(std::vector<InputEvent> events) {
        // The clock moves before the update, so the update sees 0.2 s elapsed: at speed 10 a held
        // key moves the camera 2 units.
        clock.advance(std::chrono::milliseconds(200));
        for (auto& e : events) app.world().resource_mut<InputEvents>()->pending.push_back(e);
        app.update();
    }
    Transform& t() { return *app.world().get_mut<Transform>(cam); }
    FlyCam& fly() { return *app.world().get_mut<FlyCam>(cam); }
    const PrimaryWindow& win() { return *app.world().resource<PrimaryWindow>(); }

    // Declared before app, so it is destroyed after the App that takes its time from it.
    ManualClock clock;
    App app;
    Entity cam;
    using K = InputEvent::Kind;
};

TEST_F(Fly, MovesAlongTheViewTurnsWithTheGrabbedMouseAndClampsPitch) {
    // Hold the right button (grab), look down by 0.5 rad and hold W for 0.2 s.
    frame({{K::MouseDown, SDL_BUTTON_RIGHT}, {K::MouseMotion, 0, 0, 0, 0.5f / 0.003f}, {K::KeyDown, SDL_SCANCODE_W}});
    EXPECT_TRUE(win().cursor_grabbed);
    EXPECT_NEAR(fly().pitch, -0.5f, 1e-5f);
    // The move already uses the pitch turned in this same frame: 10 * 0.2 s = 2 units, split into
    // sin 0.5 down and cos 0.5 ahead.
    EXPECT_NEAR(t().translation.y, -2.0f * std::sin(0.5f), 1e-4f) << "down as well as forward";
    EXPECT_NEAR(t().translation.z, -2.0f * std::cos(0.5f), 1e-4f);
    frame({{K::MouseMotion, 0, 0, 0, 100000.0f}, {K::KeyUp, SDL_SCANCODE_W}});
    // At 0.003 rad a count the motion would turn 300 rad. The clamp stops it just short of
    // straight down, which is about -1.571.
    EXPECT_EQ(fly().pitch, -1.54f);
    // Shift boosts, Space rises along the world vertical.
    const Vec3 before = t().translation;
    frame({{K::KeyDown, SDL_SCANCODE_LSHIFT}, {K::KeyDown, SDL_SCANCODE_SPACE}});
    // W was released in the frame before, so only Space moves the camera: speed 10, boost 5, 0.2
    // s, 10 units straight up although the view points almost straight down.
    EXPECT_NEAR(t().translation.y - before.y, 10.0f * 5.0f * 0.2f, 1e-3f);
    // Without the grab the mouse does not turn.
    frame({{K::MouseUp, SDL_BUTTON_RIGHT}, {K::MouseMotion, 0, 0, 300, 0}, {K::KeyUp, SDL_SCANCODE_SPACE}});
    EXPECT_FALSE(win().cursor_grabbed);
    EXPECT_EQ(fly().yaw, 0.0f);
}

TEST_F(Fly, TheWheelStepsOncePerFrameAndTheGameCameraFreezesFlying) {
    std::vector<InputEvent> notches(10, {K::MouseWheel, 0, 0, 0, 1});
    frame(notches);
    // Ten notches in one frame make a single step, 10 * 1.2 = 12. The -3 in the next frame is
    // again one step, back to 10.
    EXPECT_FLOAT_EQ(fly().speed, 12.0f);
    frame({{K::MouseWheel, 0, 0, 0, -3}});
    EXPECT_FLOAT_EQ(fly().speed, 10.0f);
    app.insert_resource(GameCameraActive{true});
    frame({{K::KeyDown, SDL_SCANCODE_W}, {K::MouseWheel, 0, 0, 0, 1}});
    EXPECT_EQ(t().translation, Vec3{});
    EXPECT_FLOAT_EQ(fly().speed, 10.0f);
}

TEST_F(Fly, CursorCaptureFollowsTabEscapeTheRightButtonAndFocus) {
    struct Step {
        const char* what;
        std::vector<InputEvent> events;
        bool focused;
        bool grabbed, visible;
    };
    // The steps run in order on one App, and each starts from the state the last one left. Tab's
    // capture outlasts a loss of focus, while the right button grabs only as long as it is held.
    // The cursor shows only when the window is neither focused nor grabbed.
    const std::vector<Step> steps = {
        {"focused: hidden", {}, true, false, false},
        {"unfocused: shown", {}, false, false, true},
        {"Tab captures", {{K::KeyDown, SDL_SCANCODE_TAB}}, true, true, false},
        {"still captured", {{K::KeyUp, SDL_SCANCODE_TAB}}, false, true, false},
        {"Escape releases", {{K::KeyDown, SDL_SCANCODE_ESCAPE}}, true, false, false},
        {"the right button still grabs", {{K::MouseDown, SDL_BUTTON_RIGHT}}, true, true, false},
        {"and lets go", {{K::MouseUp, SDL_BUTTON_RIGHT}}, false, false, true},
    };
    for (const Step& s : steps) {
        app.world().resource_mut<PrimaryWindow>()->focused = s.focused;
        frame(s.events);
        EXPECT_EQ(win().cursor_grabbed, s.grabbed) << s.what;
        EXPECT_EQ(win().cursor_visible, s.visible) << s.what;
    }
    // With a game camera, Tab belongs to the mode switch.
    app.insert_resource(GameCameraActive{true});
    // Tab went up in the fourth step, so this is a fresh press that would capture the mouse if no
    // game camera were active.
    frame({{K::KeyUp, SDL_SCANCODE_ESCAPE}, {K::KeyDown, SDL_SCANCODE_TAB}});
    EXPECT_FALSE(win().cursor_grabbed);
}

TEST_F(Fly, TabSwitchesBetweenTheGameCameraAndTheFlyCamera) {
    // Ordered after the input system so that the switch sees the key presses of the same frame.
    app.add_system(schedule::PreUpdate,
                   make_system("camera_mode_switch_system", camera_mode_switch_system).after(system_name::Input));
    app.insert_resource(GameCameraActive{true});
    // The game camera left the view turned and pitched.
    t().rotation = Quat::from_euler_yxz(0.8f, -0.3f, 0);
    ::testing::internal::CaptureStdout();
    frame({{K::KeyDown, SDL_SCANCODE_TAB}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "camera: fly (Tab: back to the game camera; the pad is neutral meanwhile)\n");
    EXPECT_FALSE(app.world().resource<GameCameraActive>()->active);
    // The angles are taken over from the rotation the game camera left, so the view does not jump
    // on the switch.
    EXPECT_NEAR(fly().yaw, 0.8f, 1e-5f);
    EXPECT_NEAR(fly().pitch, -0.3f, 1e-5f);
    ::testing::internal::CaptureStdout();
    // Tab has to go up before it can count as pressed again. The capture spans both frames, so it
    // also shows that the release prints nothing.
    frame({{K::KeyUp, SDL_SCANCODE_TAB}});
    frame({{K::KeyDown, SDL_SCANCODE_TAB}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "camera: game\n");
    EXPECT_TRUE(app.world().resource<GameCameraActive>()->active);
}

}  // namespace
}  // namespace qz::engine
