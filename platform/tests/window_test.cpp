// Opens the real window on SDL's offscreen driver (Mesa's llvmpipe offers
// OpenGL 4.5 core there) and checks the clear colour reaches the pixels.
#include "platform/src/window.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace qz::platform {
namespace {

TEST(Window, OpensTheCoreContextAndClearsToTheClearColour) {
    auto opened = GlWindow::open(WindowSettings{});
    // An assertion rather than an expectation, as value() below is dereferenced and holds a window
    // only if opening succeeded.
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    auto& window = *opened.value();
    EXPECT_STREQ(SDL_GetWindowTitle(window.sdl_window()), "Quelm");
    EXPECT_EQ(window.drawable_size(), (std::array<int, 2>{1024, 768}));
    // epoxy gives the version as ten times the major number plus the minor, so 4.5 is 45.
    EXPECT_GE(epoxy_gl_version(), 45);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

    World world;
    // Fractions of 255 convert back to whole bytes: 51 / 255 is 0.2, stored as 51 in an eight-bit
    // channel.
    world.insert_resource(ClearColor{51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1});
    render_frame(world, window);
    EXPECT_EQ(window.read_pixel(0, 0), (std::array<uint8_t, 4>{51, 102, 153, 255}));
    // The corner opposite (0, 0) in a 1024 by 768 drawable, so a clear covering only part of it
    // would fail.
    EXPECT_EQ(window.read_pixel(1023, 767), (std::array<uint8_t, 4>{51, 102, 153, 255}));
}

TEST(Window, RunnerUpdatesUntilExitAndDrawsEachFrame) {
    App app;
    app.add_plugin<WindowPlugin>();
    app.insert_resource(ClearColor{1, 0, 0, 1});
    app.add_system(schedule::Update, make_system("quit_after_three", [](World& w) {
        static int frames = 0;
        // The third update queues the exit, and its frame still counts: frames() is 3, not 2.
        if (++frames == 3) w.commands().insert_resource(AppExit{0});
    }));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.frames(), 3u);
}

}  // namespace
}  // namespace qz::platform

namespace qz::platform {
namespace {

TEST(Window, RunnerReportsAWindowThatCannotOpen) {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    App app;
    app.add_plugin<WindowPlugin>();
    int frames_run = 0;
    app.add_system(schedule::Update, make_system("count", [&](World&) { ++frames_run; }));
    testing::internal::CaptureStderr();
    const int code = app.run();
    const std::string err = testing::internal::GetCapturedStderr();
    // Restored before the checks, so later tests in this process get their driver back; a variable
    // that was unset is unset again, not left empty.
    if (old) ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(code, kWindowOpenFailed);
    EXPECT_EQ(frames_run, 0);
    // rfind from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(err.rfind("Error: initialising SDL: ", 0), 0u) << err;
}

}  // namespace
}  // namespace qz::platform
