// Three start-up switches: QZ_SCREENSHOT (a picture of the game frame once
// the game has run for a while, then the end of the run), QZ_RENDER_DIAG
// (how many views the renderer drew, every 300 frames) and QZ_NOVSYNC.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/src/app.hpp"

namespace qz::engine {

struct ScreenshotPlan {
    std::filesystem::path path;
    std::chrono::nanoseconds delay{std::chrono::seconds(3)};
    uint32_t minimum_frames = 30;
};

// QZ_SCREENSHOT_DELAY as seconds (not trimmed): 3 s when unset or not a
// number; a negative, infinite or too large value is refused with a message
// and also gives 3 s.
std::chrono::nanoseconds screenshot_delay_from(std::optional<std::string_view> value);
// The delay's form: a number of seconds (not trimmed), 0 or more, finite and
// small enough for a duration.
std::optional<std::chrono::nanoseconds> parse_screenshot_delay(std::string_view value);

// Update: once the frame count and the elapsed time are reached, captures
// the game frame into the plan's file and ends the run (status 1 when the
// file could not be written).
platform::System screenshot_plan_system();
// Render: "render: {} views" every 300 drawn frames.
platform::System render_view_count_system();
// Startup: QZ_NOVSYNC=1 presents the window without vertical sync.
void novsync_system(platform::World& world);

// The program start's part: the render-view count with QZ_RENDER_DIAG=1,
// and the timed screenshot when QZ_SCREENSHOT is set and no frame capture is.
void add_timed_screenshot_and_diagnostics(platform::App& app);

}  // namespace qz::engine
