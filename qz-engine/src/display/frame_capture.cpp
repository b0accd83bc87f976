/*
 * Captures either one screenshot of a chosen frame or a PNG for each frame of a range, then ends
 * the run with an exit status. install_frame_captures reads the environment and adds the systems
 * for one kind. Those systems spawn Screenshot entities whose callbacks get the picture later, so
 * the callbacks hold copies and report back through shared flags and counters. PipelineProgress,
 * filled in Render, tells the systems whether pipelines are still compiling. The statuses are 0
 * for done, 1 for a failure, 2 for an exit before the screenshot and 3 for a frame other than the
 * wanted one.
 */
#include "qz-engine/src/display/frame_capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/renderer.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/env.hpp"

namespace qz::engine {

using namespace qz::platform;
namespace fs = std::filesystem;

namespace {

// How many frames past the wanted one a blank window capture is still dropped in favour of a later
// one.
constexpr uint64_t kRetryFrames = 30;

void err_line(const std::string& s) { std::fputs(s.c_str(), stderr); }
void out_line(const std::string& s) { std::fputs(s.c_str(), stdout); }

// An OS path from the environment, used as it stands.
std::optional<fs::path> env_path(const char* name) {
    const auto v = env_raw(name);
    if (!v) return std::nullopt;
    return fs::path(*v);
}

}  // namespace

std::optional<fs::path> screenshot_path() {
    const std::optional<fs::path> path = env_path("QZ_SCREENSHOT");
    // An empty value counts as unset here; install_frame_captures asks env_raw to tell the two
    // apart for its message.
    if (!path || path->empty()) return std::nullopt;
    return path;
}

namespace {

// MiB to one decimal, rounded away from the side that would hide a shortfall:
// up for what is needed, down for what is free.
std::string mib_text(uint64_t bytes, bool up) {
    // 104857.6 bytes are a tenth of a MiB. 2,373,379 bytes are 22.6 tenths: 2.3 MiB rounded up,
    // 2.2 rounded down.
    const double tenths = static_cast<double>(bytes) / 104857.6;
    return fmt::format("{:.1f} MiB", (up ? std::ceil(tenths) : std::floor(tenths)) / 10.0);
}

uint64_t frame_number(const World& w) {
    const FrameNumber* f = w.resource<FrameNumber>();
    return f ? f->value : 0;
}

std::pair<uint64_t, uint64_t> pipelines(const World& w) {
    const PipelineProgress* p = w.resource<PipelineProgress>();
    // The pair is {known, compiling}. Both capture systems treat known at 0 as not ready, so a
    // missing resource does not pass for finished compiling.
    if (!p) return {0, 0};
    // Relaxed order is enough, as the counts guide a decision and a message and no other data is
    // read on their strength.
    return {p->counts->known.load(std::memory_order_relaxed), p->counts->compiling.load(std::memory_order_relaxed)};
}

void spawn_capture(World& w, const RenderTarget& target, std::function<void(World&, Res<Picture>)> on_captured) {
    Commands& cmd = w.commands();
    const Entity e = cmd.spawn();
    cmd.insert(e, Screenshot{target, std::move(on_captured)});
}

}  // namespace

Res<std::vector<uint8_t>> capture_rgb(const Res<Picture>& picture) {
    if (!picture) return Err{picture.error()};
    return picture_to_rgb8(picture.value());
}

uint64_t dump_frame_bound(uint32_t width, uint32_t height) {
    // Rows of three bytes a pixel and a filter byte; compression that gains
    // nothing adds its block headers, and the file its chunks.
    const uint64_t raw = (uint64_t{width} * 3 + 1) * height;
    return raw + raw / 256 + 4096;
}

// Frame 7 is frame_00007.png; numbers above 99999 take more digits.
std::string dump_file_name(uint64_t frame) { return fmt::format("frame_{:05}.png", frame); }

void frame_dump_system(World& world) {
    const FrameDump* dump = world.resource<FrameDump>();
    // After a failed frame the run is ending: no more captures.
    if (!dump || dump->failed->load() > 0) return;
    const uint64_t f = frame_number(world);
    if (f < dump->first || f > dump->last) return;
    const auto [known, compiling] = pipelines(world);
    // A dump does not wait for pipelines as the screenshot does: a skipped frame would leave a
    // hole in the range, and the count of saved files would not reach total.
    if (compiling > 0 || known == 0)
        err_line(fmt::format("determinism: QZ_DUMP_FRAMES: frame {} captured with {} of {} pipelines still compiling\n",
                             f, compiling, known));
    const fs::path path = dump->folder / dump_file_name(f);
    // Both ends count: 10..12 is 3 frames.
    const uint64_t total = dump->last - dump->first + 1;
    spawn_capture(world, dump->target,
                  [path, f, total, saved = dump->saved, failed = dump->failed](World& w, Res<Picture> picture) {
                      if (failed->load() > 0) return;  // an earlier frame ended the run
                      std::string fault;
                      auto rgb = capture_rgb(picture);
                      if (!rgb) {
                          fault = fmt::format("cannot convert the frame-{} capture for {}: {}", f, path.string(),
                                              rgb.error().alternate());
                      } else if (auto written = write_png_rgb8(path, picture.value().width, picture.value().height,
                                                               rgb.value());
                                 !written) {
                          fault = fmt::format("cannot save {}: {}", path.string(), written.error().alternate());
                      }
                      if (!fault.empty()) {
                          // A dump with a missing picture is a failed run; the
                          // frames after it (a full disk) would fail the same way.
                          ++*failed;
                          err_line(fmt::format("{}\ndeterminism: QZ_DUMP_FRAMES: frame {} could not be saved; exit "
                                               "status 1\n",
                                               fault, f));
                          w.insert_resource(AppExit{1});
                          return;
                      }
                      // The end is found by counting saved files, not by frame number, since a
                      // capture may finish after the frame that asked for it.
                      if (++*saved != total) return;
                      out_line(fmt::format("determinism: QZ_DUMP_FRAMES: {} frames saved; exiting\n", total));
                      w.insert_resource(AppExit{0});
                  });
}

// The result's first value asks for another capture, the second is the exit status. Only the blank
// case asks again; a failed conversion or write ends with 1.
ScreenshotOutcome save_frame_screenshot(const Res<Picture>& picture, const fs::path& path, uint64_t captured,
                                        uint64_t wanted, bool give_up, bool from_window) {
    auto rgb = capture_rgb(picture);
    if (!rgb) {
        err_line(fmt::format("cannot convert screenshot: {}\n", rgb.error().alternate()));
        return {false, 1};
    }
    const auto& bytes = rgb.value();
    // The blank test applies to window captures only; an all-black image of the game frame is a
    // real picture and is saved as it is.
    if (from_window && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) {
        if (!give_up) {
            err_line(fmt::format(
                "determinism: frame {} came back blank (window not presented?); capturing a later frame\n", captured));
            return {true, 0};
        }
        err_line(fmt::format(
            "determinism: WARNING frame {} came back blank and {} frames of retries are used up; saving it anyway\n",
            captured, kRetryFrames));
    }
    if (auto written = write_png_rgb8(path, picture.value().width, picture.value().height, bytes); !written) {
        err_line(fmt::format("cannot save screenshot to {}: {}\n", path.string(), written.error().alternate()));
        return {false, 1};
    }
    out_line(fmt::format("screenshot of frame {} saved to {}\n", captured, path.string()));
    // The file is kept, but status 3 tells the caller that waiting or retries moved the capture
    // past the wanted frame.
    if (captured != wanted) {
        err_line(fmt::format("determinism: WARNING the saved screenshot is frame {}, not frame {}; exit status 3\n",
                             captured, wanted));
        return {false, 3};
    }
    return {false, 0};
}

System screenshot_frame_system() {
    return make_system("screenshot_frame_system", [requested = false, warned = false](World& world) mutable {
        const ScreenshotRequest* req = world.resource<ScreenshotRequest>();
        if (!req) return;
        // exchange reads and clears the callback's request in one step, so one blank result leads
        // to one new capture.
        if (req->retry->exchange(false)) {
            requested = false;
        } else if (requested) {
            return;  // a capture is on its way
        }
        const uint64_t f = frame_number(world);
        if (f < req->wanted_frame) return;
        const auto [known, compiling] = pipelines(world);
        // Until this holds, frames pass without a capture, so the one saved later can differ from
        // wanted_frame and end with status 3.
        if (compiling == 0 && known > 0) {
            requested = true;
            // With frame 100 wanted, a capture at 129 may be refused as blank; one at 130 or later
            // is saved regardless.
            const bool give_up = f >= req->wanted_frame + kRetryFrames;
            spawn_capture(world, req->target,
                          [path = req->path, retry = req->retry, saved = req->saved, f, wanted = req->wanted_frame,
                           give_up, window = req->target.is_window()](World& w, Res<Picture> picture) {
                              const ScreenshotOutcome o =
                                  save_frame_screenshot(picture, path, f, wanted, give_up, window);
                              if (o.retry) {
                                  retry->store(true);
                                  return;
                              }
                              // Set on failure too, and before AppExit: it means the capture is
                              // settled. Otherwise capture_exit_guard_system would replace the
                              // status with 2.
                              saved->store(true);
                              w.insert_resource(AppExit{o.status});
                          });
            return;
        }
        if (!warned) {
            warned = true;
            err_line(fmt::format("determinism: frame {} reached with {} of {} pipelines still compiling; waiting "
                                 "(raise QZ_SCREENSHOT_FRAME)\n",
                                 req->wanted_frame, compiling, known));
        }
    });
}

System capture_exit_guard_system() {
    return make_system("capture_exit_guard_system", [](World& world) {
        const ScreenshotRequest* req = world.resource<ScreenshotRequest>();
        // Runs in Last, so it sees an exit raised earlier in the same frame. An exit raised while
        // the capture is pending thus gives status 2 instead of its own.
        if (!req || !world.resource_changed<AppExit>() || req->saved->load()) return;
        err_line(fmt::format("determinism: the app is exiting at frame {} before the frame-{} capture was saved; exit "
                             "status 2\n",
                             frame_number(world), req->wanted_frame));
        world.insert_resource(AppExit{2});
    });
}

// Copies the renderer's counts in Render, so the systems in Update read what an earlier Render
// left.
void pipeline_progress_system(World& world) {
    const RenderStats* stats = world.resource<RenderStats>();
    const PipelineProgress* p = world.resource<PipelineProgress>();
    if (!stats || !p) return;
    p->counts->known.store(stats->pipelines_known, std::memory_order_relaxed);
    p->counts->compiling.store(stats->pipelines_compiling, std::memory_order_relaxed);
}

void install_frame_captures(App& app) {
    const std::optional<uint64_t> frame = screenshot_frame_env();
    const auto range = dump_frames_range();
    std::optional<fs::path> path;
    if (frame) {
        path = screenshot_path();
        // A screenshot frame without a path turns captures off altogether: range is empty here
        // too, since dump_frames_range yields to QZ_SCREENSHOT_FRAME.
        if (!path) {
            err_line(env_raw("QZ_SCREENSHOT") ? kEmptyScreenshotLine
                                              : "QZ_SCREENSHOT_FRAME is set without QZ_SCREENSHOT: no capture; set "
                                                "QZ_SCREENSHOT to the PNG file to write\n");
            return;
        }
    } else if (!range) {
        return;
    }
    RenderTarget target = RenderTarget::window();
    if (!env_counts_as("QZ_CAPTURE_WINDOW", "1")) {
        // GameFrame must already be there, so DisplayPlugin has to be built before
        // DeterminismPlugin unless the window is captured.
        const GameFrame* game_frame = app.world().resource<GameFrame>();
        if (!game_frame) {
            fatal("internal error: the frame captures need the GameFrame resource of DisplayPlugin");
        }
        target = RenderTarget::to_image(game_frame->image, 1.0f);
        out_line("determinism: capturing the game frame (QZ_CAPTURE_WINDOW=1 captures the window)\n");
    }
    app.insert_resource(PipelineProgress{});
    app.add_system(schedule::Render, make_system("pipeline_progress_system", pipeline_progress_system));
    if (!frame) {
        FrameDump dump;
        dump.folder = env_path("QZ_DUMP_DIR").value_or("frames");
        dump.first = range->first;
        dump.last = range->second;
        dump.target = target;
        std::error_code ec;
        // A failure here is only reported. fs::space sets ec anew, so the room check depends on
        // its own result; when that call fails, the check is skipped.
        fs::create_directories(dump.folder, ec);
        if (ec) err_line(fmt::format("QZ_DUMP_FRAMES: cannot create {}: {}\n", dump.folder.string(), ec.message()));
        // The disk's room, before the first frame: none for one picture ends
        // the run at once; less than the dump may need is said up front.
        const GameFrame* size = app.world().resource<GameFrame>();
        const uint64_t frames = dump.last - dump.first + 1;
        // GameFrame can be missing here only when the window is captured; 1024 × 768 then serves
        // for the estimate.
        const uint64_t frame_bytes = dump_frame_bound(size ? size->width : 1024, size ? size->height : 768);
        if (const fs::space_info room = fs::space(dump.folder, ec); !ec) {
            // Returning from this branch leaves frame_dump_system out, so no capture is tried
            // before the run ends.
            if (room.available < frame_bytes) {
                err_line(fmt::format("QZ_DUMP_FRAMES: {} has {} free, too little for one frame (up to {}); free room "
                                     "there or set QZ_DUMP_DIR to a folder on another disk; exit status 1\n",
                                     dump.folder.string(), mib_text(room.available, false),
                                     mib_text(frame_bytes, true)));
                app.insert_resource(AppExit{1});
                return;
            }
            // Divides instead of multiplying, so a large product cannot wrap: with room for 3
            // frames, a range of 4 warns and the dump still starts.
            if (room.available / frame_bytes < frames) {
                const uint64_t most = frames > UINT64_MAX / frame_bytes ? UINT64_MAX : frames * frame_bytes;
                err_line(fmt::format("warning: QZ_DUMP_FRAMES: the {} frames may need up to {} and {} has {} free; "
                                     "the run ends at the first frame that does not fit (dump fewer frames, or set "
                                     "QZ_DUMP_DIR to a folder on a larger disk)\n",
                                     frames, mib_text(most, true), dump.folder.string(),
                                     mib_text(room.available, false)));
            }
        }
        out_line(fmt::format("determinism: QZ_DUMP_FRAMES: frames {}..={} into {}\n", dump.first, dump.last,
                             dump.folder.string()));
        app.insert_resource(std::move(dump));
        app.add_system(schedule::Update, make_system("frame_dump_system", frame_dump_system));
        return;
    }
    ScreenshotRequest req;
    req.path = *path;
    req.target = target;
    // FrameNumber is 1 in the first frame, so 0 is raised to 1; otherwise frame 1 would be saved
    // and reported as the wrong one.
    req.wanted_frame = std::max<uint64_t>(*frame, 1);
    app.insert_resource(std::move(req));
    app.add_system(schedule::Update, screenshot_frame_system());
    // The guard is added for the screenshot only; an exit in the middle of a dump keeps its own
    // status.
    app.add_system(schedule::Last, capture_exit_guard_system());
}

}  // namespace qz::engine
