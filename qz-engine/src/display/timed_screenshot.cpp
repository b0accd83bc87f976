/*
 * Takes one picture of the game frame after a delay and ends the run with a status, and holds two
 * small display switches. At start-up the environment is read into a ScreenshotPlan resource; an
 * update system then waits until both the frame count and the elapsed time are reached and spawns
 * a Screenshot. The picture arrives later in that entity's callback, which converts it, writes the
 * PNG and inserts AppExit, so the run goes on until the callback has been called.
 */
#include "qz-engine/src/display/timed_screenshot.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/display/frame_capture.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

using namespace qz::platform;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::nanoseconds kDefaultDelay = std::chrono::seconds(3);

}  // namespace

std::optional<std::chrono::nanoseconds> parse_screenshot_delay(std::string_view value) {
    // The negated comparison refuses NaN as well as negative numbers. The limit of 9.0e9 s is
    // 9.0e18 ns, just under the int64_t maximum of about 9.22e18, so the rounding below cannot
    // overflow; "2.5" gives 2500000000 ns.
    const auto secs = parse_decimal_f32(value);
    // Whole nanoseconds fit an i64 up to about 292 years.
    if (!secs || !(*secs >= 0.0f) || !std::isfinite(*secs) || double(*secs) > 9.0e9) return std::nullopt;
    return std::chrono::nanoseconds(int64_t(std::llround(double(*secs) * 1e9)));
}

std::chrono::nanoseconds screenshot_delay_from(std::optional<std::string_view> value) {
    if (!value) return kDefaultDelay;
    // Tested apart from the range so that text which is no number falls back silently, while "-1"
    // passes here, fails the next parse and gets the message.
    if (!parse_decimal_f32(*value)) return kDefaultDelay;
    if (const auto delay = parse_screenshot_delay(*value)) return *delay;
    std::fputs(fmt::format("QZ_SCREENSHOT_DELAY {} is not a usable delay; using 3 seconds\n", debug_str(*value)).c_str(),
               stderr);
    return kDefaultDelay;
}

System screenshot_plan_system() {
    return make_system("screenshot_plan_system", [frames = uint32_t{0}, done = false](World& world) mutable {
        // Counted before the resource checks, so updates without a game frame count too. With a
        // minimum of 30, the 30th run is the first that can capture.
        ++frames;
        const ScreenshotPlan* plan = world.resource<ScreenshotPlan>();
        const GameFrame* frame = world.resource<GameFrame>();
        const Time* time = world.resource<Time>();
        if (done || !plan || !frame || !time || frames < plan->minimum_frames) return;
        if (time->elapsed < plan->delay) return;
        // Set when the capture is requested, not when it is saved: updates that run before the
        // picture arrives would otherwise spawn further screenshots.
        done = true;
        const Entity e = world.commands().spawn();
        // The callback holds its own copy of the path, so it does not depend on the plan resource
        // when the picture arrives.
        world.commands().insert(
            e, Screenshot{RenderTarget::to_image(frame->image, 1.0f), [path = plan->path](World& w, Res<Picture> p) {
                              auto rgb = capture_rgb(p);
                              bool ok = false;
                              if (!rgb) {
                                  std::fputs(fmt::format("cannot convert screenshot: {}\n", rgb.error().alternate())
                                                 .c_str(),
                                             stderr);
                              } else if (auto written = write_png_rgb8(path, p.value().width, p.value().height,
                                                                       rgb.value());
                                         !written) {
                                  std::fputs(fmt::format("cannot save screenshot to {}: {}\n", path.string(),
                                                         written.error().alternate())
                                                 .c_str(),
                                             stderr);
                              } else {
                                  std::fputs(fmt::format("screenshot saved to {}\n", path.string()).c_str(), stdout);
                                  ok = true;
                              }
                              // A screenshot that was asked for and not written fails the run.
                              w.insert_resource(AppExit{ok ? 0 : 1});
                          }});
    });
}

System render_view_count_system() {
    return make_system("render_view_count_system", [runs = uint32_t{0}](World& world) mutable {
        // The count goes up first, so the first line comes at run 300, not at the first run.
        if (++runs % 300 != 0) return;
        const RenderStats* stats = world.resource<RenderStats>();
        std::fputs(fmt::format("render: {} views\n", stats ? stats->views : 0).c_str(), stdout);
    });
}

void novsync_system(World& world) {
    if (!env_counts_as("QZ_NOVSYNC", "1")) return;
    if (PrimaryWindow* w = world.resource_mut<PrimaryWindow>()) w->vsync = false;
}

void add_timed_screenshot_and_diagnostics(App& app) {
    if (env_counts_as("QZ_RENDER_DIAG", "1")) app.add_system(schedule::Render, render_view_count_system());
    // A frame capture uses QZ_SCREENSHOT for its own file, so the timed one must stay out of its
    // way and not end the run early.
    if (screenshot_frame_env()) return;
    const std::optional<fs::path> path = screenshot_path();
    if (!path) {
        // An unset and an empty variable both give no path; the raw lookup tells them apart, so
        // the warning appears just for the empty one.
        if (env_raw("QZ_SCREENSHOT")) std::fputs(kEmptyScreenshotLine, stderr);
        return;
    }
    ScreenshotPlan plan;
    plan.path = *path;
    plan.delay = screenshot_delay_from(env_text("QZ_SCREENSHOT_DELAY"));
    app.insert_resource(std::move(plan));
    app.add_system(schedule::Update, screenshot_plan_system());
}

}  // namespace qz::engine
