// Unattended captures on top of the frame-exact mode: one picture of a given
// frame (QZ_SCREENSHOT_FRAME with QZ_SCREENSHOT) or a numbered series of a
// range of frames (QZ_DUMP_FRAMES), taken from the game frame or the window,
// written as PNG files, with an exit status that tells the calling script
// what happened:
//   0 the wanted frame was saved (or every dump frame was saved)
//   1 converting a capture or writing a PNG failed
//   2 the program was ending before the frame capture was saved
//   3 a picture was saved, but of a later frame than the wanted one
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/render_target.hpp"

namespace qz::engine {

// Pipelines known to the renderer and those still being built, as the
// renderer last reported them.
struct PipelineProgress {
    struct Counts {
        std::atomic<uint64_t> known{0};
        std::atomic<uint64_t> compiling{0};
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

struct FrameDump {
    std::filesystem::path folder;
    uint64_t first = 1;
    uint64_t last = 1;
    platform::RenderTarget target;
    std::shared_ptr<std::atomic<uint64_t>> saved = std::make_shared<std::atomic<uint64_t>>(0);
    std::shared_ptr<std::atomic<uint64_t>> failed = std::make_shared<std::atomic<uint64_t>>(0);
};

struct ScreenshotRequest {
    std::filesystem::path path;
    platform::RenderTarget target;
    std::shared_ptr<std::atomic<bool>> retry = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> saved = std::make_shared<std::atomic<bool>>(false);
    uint64_t wanted_frame = 1;
};

// The captured picture as 8-bit RGB, or why there is none.
Res<std::vector<uint8_t>> capture_rgb(const Res<platform::Picture>& picture);

// "frame_00042.png"
std::string dump_file_name(uint64_t frame);

// What a frame capture ends with once its picture arrived; 0 also means
// "end the run normally", and nothing means "retry a later frame".
struct ScreenshotOutcome {
    bool retry = false;
    int status = 0;
};
// `from_window`: the picture is the window's, which reads all black until it
// is first presented, so such a picture is retried at a later frame. The game
// frame is drawn at every frame number: its picture is the frame, black or not.
ScreenshotOutcome save_frame_screenshot(const Res<platform::Picture>& picture, const std::filesystem::path& path,
                                        uint64_t captured_frame, uint64_t wanted_frame, bool give_up,
                                        bool from_window);

// The most bytes a dumped frame's picture of this size can take on the disk.
uint64_t dump_frame_bound(uint32_t width, uint32_t height);

// QZ_SCREENSHOT's file; none when it is unset or empty (an empty name is no
// file, and a run would only find that out at its end).
std::optional<std::filesystem::path> screenshot_path();
// The line for a QZ_SCREENSHOT that is set but empty, with what to do.
inline constexpr const char* kEmptyScreenshotLine =
    "warning: QZ_SCREENSHOT is empty: no screenshot; set it to the PNG file to write\n";

// Installs the captures the switches ask for (nothing when none is set);
// called at the end of the frame-exact mode's plug-in build.
void install_frame_captures(platform::App& app);

void frame_dump_system(platform::World& world);
platform::System screenshot_frame_system();
platform::System capture_exit_guard_system();
void pipeline_progress_system(platform::World& world);

}  // namespace qz::engine
