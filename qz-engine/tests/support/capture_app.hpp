// The in-process capture tests' application, built as the program builds
// it: the default plug-ins on the source tree's assets (window, renderer),
// the display and the frame-exact mode; the test adds its own world, then
// runs it in a child process, which ends with the application's status.
#pragma once

#include <array>
#include <cstdint>

#include "platform/src/app.hpp"

namespace qz::engine::test_support {

void add_capture_plugins(platform::App& app);

// A world camera `distance` game units in front of the origin, looking at it.
void add_capture_camera(platform::App& app, float distance);

// The sky captures' world: the capture plug-ins, the level switch and the
// sky renderer; a level with the synthetic level's sky on the background
// kSkyCaptureBackground, which is also the clear colour; one world camera at
// the origin with the game's projection, kept across levels (a fly camera
// with `fly_camera`).
inline constexpr std::array<uint8_t, 3> kSkyCaptureBackground{51, 102, 153};
void add_sky_capture_world(platform::App& app, bool fly_camera);

// Adds the timed screenshot and its diagnostics, runs `app` until it ends
// and ends this process with the status it ended with (1 when the window
// could not open).
[[noreturn]] void run_capture_app(platform::App& app);

}  // namespace qz::engine::test_support
