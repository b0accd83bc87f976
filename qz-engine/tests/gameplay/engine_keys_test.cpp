/*
 * Drives the engine's key system with a hand-fed keyboard and checks what it prints and changes.
 * Tab flips the camera mode and R raises the play's respawn request, both on the press alone. The
 * keyboard keeps its "just pressed" marks until they are cleared, so the tests clear them between
 * frames as a frame loop would.
 */
#include "qz-engine/src/gameplay/engine_keys.hpp"

#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;

// Runs the system for one frame and returns what it wrote to standard output.
std::string run(World& w) {
    testing::internal::CaptureStdout();
    engine_keys_system(w);
    return testing::internal::GetCapturedStdout();
}

TEST(EngineKeys, TabSwitchesTheCameraAndRAsksForARespawnOnThePress) {
    World w;
    w.insert_resource(Keyboard{});
    w.insert_resource(GameCameraActive{true});
    EXPECT_EQ(run(w), "");

    w.res_mut<Keyboard>().keys.press(SDL_SCANCODE_TAB);
    EXPECT_EQ(run(w), "camera: fly (Tab: back to the game camera; the pad is neutral meanwhile)\n");
    EXPECT_FALSE(w.res<GameCameraActive>().active);
    // Ends the press but leaves the key down.
    w.res_mut<Keyboard>().keys.clear_just();
    EXPECT_EQ(run(w), "") << "held, not pressed again";
    w.res_mut<Keyboard>().keys.release(SDL_SCANCODE_TAB);
    w.res_mut<Keyboard>().keys.press(SDL_SCANCODE_TAB);
    EXPECT_EQ(run(w), "camera: game\n");
    EXPECT_TRUE(w.res<GameCameraActive>().active);

    // R without a play state does nothing; with one it sets the request once.
    w.res_mut<Keyboard>().keys.clear_just();
    w.res_mut<Keyboard>().keys.press(SDL_SCANCODE_R);
    run(w);
    EXPECT_FALSE(w.has_resource<Play>());
    w.insert_resource(Play{});
    run(w);
    EXPECT_EQ(w.res<Play>().respawn_request, 1);
    // Cleared by hand, so that a second request would be seen.
    w.res_mut<Play>().respawn_request = 0;
    w.res_mut<Keyboard>().keys.clear_just();
    run(w);
    EXPECT_EQ(w.res<Play>().respawn_request, 0) << "only in the frame of the press";
}

}  // namespace
}  // namespace qz::engine::gameplay
