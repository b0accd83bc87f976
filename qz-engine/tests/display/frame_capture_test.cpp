// The frame captures and the timed screenshot, end to end on SDL's offscreen
// driver: an application built as the program builds it (window, display,
// frame-exact mode), with the clear colour set directly and a camera aimed at
// the window in place of the main camera. Every run happens in a child
// process, which ends with the status the application ended with.
#include "qz-engine/src/display/frame_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <sys/mount.h>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/death_test_style.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using Env = std::optional<std::string>;

// The background colour of the tests' level.
constexpr std::array<uint8_t, 3> kBackground{51, 102, 153};

// Runs the application in this process until it ends; quit_at > 0 closes it
// at that frame, as a user closing the window would.
[[noreturn]] void run_app(std::array<uint8_t, 3> bg, uint64_t quit_at = 0) {
    // Kept apart from the tests because it never returns, so it may only be called inside
    // EXPECT_EXIT, where a child process runs it.
    App app;
    add_capture_plugins(app);
    // Each byte becomes a fraction of 255, so 51, 102 and 153 give 0.2, 0.4 and 0.6. The pictures
    // are compared with the same bytes again, so the colour has to come through drawing and saving
    // unchanged.
    app.insert_resource(ClearColor{bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1.0f});
    app.add_system(schedule::Startup, make_system("world_camera", [](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                   }));
    // With quit_at at 0 no quit system is added, and the run ends only when something else asks
    // for it, such as the finished capture.
    if (quit_at)
        app.add_system(schedule::Update, make_system("quit", [quit_at](World& w) {
                           // Asks for exit code 0, yet the process may still end with another
                           // status: closing at frame 5 while the frame-30 capture is outstanding
                           // gives status 2.
                           if (w.resource<FrameNumber>()->value == quit_at) w.commands().insert_resource(AppExit{0});
                       }));
    // The function is declared noreturn, so this call must end the process itself; coming back
    // from it would be undefined behaviour.
    run_capture_app(app);
}

// Gives each test its own folder and a known set of switches, so that variables set in the
// developer's shell cannot change a run. A child process builds this fixture again before it
// reaches its EXPECT_EXIT, so whatever a test prepares beforehand is prepared in the child too.
struct Captures : ::qz::formats::test::ThreadsafeDeathTestSuite {
    // Only the test's name goes into the folder name, so two tests of the same name would share a
    // folder.
    fs::path dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Switches a test needs are laid over these by a ScopedEnv inside the test body, which is
    // destroyed before this member is. A new switch that can affect a capture should be added here
    // as well.
    ScopedEnv clean{{"QZ_SCREENSHOT_FRAME", std::nullopt}, {"QZ_SCREENSHOT", std::nullopt},
                    {"QZ_DUMP_FRAMES", std::nullopt},      {"QZ_DUMP_DIR", std::nullopt},
                    {"QZ_CAPTURE_WINDOW", std::nullopt},   {"QZ_ASPECT", std::nullopt},
                    {"QZ_RESOLUTION", std::nullopt},       {"QZ_DETERMINISTIC", std::nullopt},
                    {"QZ_SETTINGS_FILE", "0"},             {"QZ_SCREENSHOT_DELAY", std::nullopt}};
    // The error_code form is used so that a folder which cannot be removed does not throw and fail
    // a test that has passed.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Every pixel of the PNG file is `rgb`; the file passes pngcheck.
void expect_filled(const fs::path& file, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb) {
    // The helper returns a description of what is wrong, or an empty string. Comparing the strings
    // puts that description into the failure message.
    EXPECT_EQ(png_fill_problem(file, w, h, rgb), "");
}

// Frames 1 to 6 through the dump system, each capture it asks for answered
// at once with a 2 x 1 picture; the frames that asked.
std::vector<uint64_t> step_dump_frames(World& w) {
    std::vector<uint64_t> asked;
    // The loop goes on to frame 6 even if an AppExit appears earlier, so a test can see whether
    // the dump keeps asking after it has finished or failed. FrameNumber must already be in the
    // world, as the pointer to it is not checked.
    for (uint64_t f = 1; f <= 6; ++f) {
        w.resource_mut<FrameNumber>()->value = f;
        frame_dump_system(w);
        // Applies what the dump system queued, so that the loop below finds the request in the
        // same frame that made it.
        w.apply_commands();
        for (Entity e : w.entities_with<Screenshot>()) {
            // One entry is pushed for each request, so a frame that asked twice would appear twice
            // and fail the comparison in the caller.
            asked.push_back(f);
            // The callback is moved out first because despawning the entity destroys the component
            // that holds it. It is called afterwards, when the answered request is no longer in
            // the world.
            auto deliver = std::move(w.get_mut<Screenshot>(e)->on_captured);
            w.despawn(e);
            deliver(w, Picture{2, 1, {51, 102, 153, 255, 51, 102, 153, 255}});
        }
    }
    return asked;
}

TEST_F(Captures, TheWantedFrameIsSavedAtTheGameFrameSize) {
    struct Case {
        const char* what;
        Env aspect, resolution, capture_window;
        uint32_t w, h;
    };
    // The expected sizes follow from the aspect and the 1024 x 768 window. At 720 lines, 16:9
    // gives 720 x 16 / 9 = 1280 columns. For 16:10 in the window the width is the limit: 1024 x 10
    // / 16 = 640 lines, which fits in 768. With the window as the source, the aspect and
    // resolution switches have no effect on the size.
    for (const Case& c : std::vector<Case>{
             {"the console's 4:3 in a 1024 x 768 window", {}, {}, {}, 1024, 768},
             {"16:9 at 720 lines", "16:9", "720p", {}, 1280, 720},
             {"16:10 following the window", "16:10", "window", {}, 1024, 640},
             {"the window itself", "16:9", "720p", "1", 1024, 768},
         }) {
        const fs::path file = dir / "f.png";
        // The switches are set in the test body rather than inside run_app. The child process
        // repeats the test up to its own EXPECT_EXIT and so arrives there with the same values.
        ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", file.string()}, {"QZ_ASPECT", c.aspect},
                       {"QZ_RESOLUTION", c.resolution}, {"QZ_CAPTURE_WINDOW", c.capture_window}});
        // Status 0 already says that the wanted frame itself was saved, since a late picture ends
        // with 3, an early end with 2 and a failed write with 1. The empty pattern accepts
        // whatever is written to stderr.
        EXPECT_EXIT(run_app(kBackground), ::testing::ExitedWithCode(0), "") << c.what;
        // The window shows the frame with bars of the clear colour, so every pixel is the background.
        expect_filled(file, c.w, c.h, kBackground);
        // All rows use the same file name, so the picture is removed; otherwise a run that saved
        // nothing could pass on the picture of the row before.
        fs::remove(file);
    }
}

TEST_F(Captures, DumpsWriteNumberedFramesAndEndTheRun) {
    // Neither out nor frames exists yet, so this also checks that the dump creates its folder with
    // the missing parents. The range includes its end: frames 1, 2 and 3 are written and 4 is not.
    ScopedEnv env({{"QZ_DUMP_FRAMES", "1..=3"}, {"QZ_DUMP_DIR", (dir / "out" / "frames").string()}});
    EXPECT_EXIT(run_app(kBackground), ::testing::ExitedWithCode(0), "");
    for (int f = 1; f <= 3; ++f) expect_filled(dir / "out" / "frames" / dump_file_name(f), 1024, 768, kBackground);
    EXPECT_FALSE(fs::exists(dir / "out" / "frames" / dump_file_name(4)));
    // The number is padded to at least five digits and never cut, so 42 becomes 00042 and 123456
    // keeps its six digits.
    EXPECT_EQ(dump_file_name(42), "frame_00042.png");
    EXPECT_EQ(dump_file_name(123456), "frame_123456.png");
}

// The exit statuses tell the outcomes apart: 0 for a run that went as asked, 1 for a picture that
// could not be written, 2 for an end before the capture, 3 for a picture of a later frame than the
// one wanted.
TEST_F(Captures, FailuresAndEarlyEndsGiveTheirStatus) {
    // A folder cannot be created below a regular file whatever the user's rights, so this failure
    // also happens when the tests run as root.
    const fs::path blocked = dir / "blocked";
    write_file(blocked, "a file where a folder should be");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Env>> env;
        std::array<uint8_t, 3> bg;
        uint64_t quit_at;
        int status;
        const char* stderr_match;
        std::optional<std::array<uint8_t, 3>> saved_fill;  // what the picture holds, if one is saved
        // Works together with saved_fill: with a fill, the file must exist and hold it; with a
        // name but no fill, the file must not exist; with an empty name, no file is looked at.
        std::string file;
    };
    // The parent folders are never created. A single screenshot does not make them, unlike a dump,
    // so writing the file fails.
    const std::string missing = (dir / "no" / "such" / "f.png").string();
    // A pattern that joins several messages with .* also fixes their order. The blank row counts 3
    // + 30 = 33: the window picture is asked for again until frame 33, then saved late with status
    // 3. The same black as a game frame is accepted at frame 3 with status 0, so the blank check
    // must stay limited to window pictures.
    for (const Case& c : std::vector<Case>{
             {"the run ends before the capture",
              {{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", (dir / "f.png").string()}}, kBackground, 5, 2,
              "exiting at frame 5 before the frame-30 capture was saved; exit status 2", std::nullopt, "f.png"},
             {"the picture cannot be written", {{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", missing}}, kBackground,
              0, 1, "cannot save screenshot to .*no/such/f.png", std::nullopt, ""},
             {"a blank window picture is retried for 30 frames, then saved late",
              {{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "blank.png").string()}, {"QZ_CAPTURE_WINDOW", "1"}},
              {0, 0, 0}, 0, 3,
              "frame 3 came back blank .*frame 33 came back blank and 30 frames of retries are used up; saving it "
              "anyway.*the saved screenshot is frame 33, not frame 3; exit status 3", std::nullopt, ""},
             {"a black game frame is its frame's picture, saved at once",
              {{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "black.png").string()}}, {0, 0, 0}, 0, 0, "",
              std::array<uint8_t, 3>{0, 0, 0}, "black.png"},
             {"frame 0 means frame 1, reached before any pipeline is known",
              {{"QZ_SCREENSHOT_FRAME", "0"}, {"QZ_SCREENSHOT", (dir / "one.png").string()}}, kBackground, 0, 3,
              "frame 1 reached with 0 of 0 pipelines still compiling; waiting.*frame 2, not frame 1; exit status 3",
              kBackground, "one.png"},
             {"the first dump frame that cannot be written ends the run",
              {{"QZ_DUMP_FRAMES", "2..5184000"}, {"QZ_DUMP_DIR", (blocked / "x").string()}}, kBackground, 0, 1,
              "QZ_DUMP_FRAMES: cannot create .*cannot save .*frame_00002.png: .*frame 2 could not be saved; exit "
              "status 1", std::nullopt, ""},
             {"a frame without a file name captures nothing", {{"QZ_SCREENSHOT_FRAME", "3"}}, kBackground, 6, 0,
              "QZ_SCREENSHOT_FRAME is set without QZ_SCREENSHOT: no capture; set QZ_SCREENSHOT to the PNG file",
              std::nullopt, ""},
             {"an empty file name captures nothing and says so at once",
              {{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", ""}}, kBackground, 6, 0,
              "QZ_SCREENSHOT is empty: no screenshot; set it to the PNG file to write", std::nullopt, ""},
         }) {
        // The number of switches differs from row to row, while ScopedEnv takes a list written out
        // in the code, so each switch gets its own object. They live until the end of the
        // iteration, which covers the child's run and keeps one row's switches out of the next.
        std::vector<std::unique_ptr<ScopedEnv>> envs;
        for (const auto& [name, value] : c.env) envs.push_back(std::make_unique<ScopedEnv>(
            std::initializer_list<std::pair<const char*, std::optional<std::string>>>{{name, value}}));
        EXPECT_EXIT(run_app(c.bg, c.quit_at), ::testing::ExitedWithCode(c.status), c.stderr_match) << c.what;
        // Checked at once: each child process starts the test over, with a fresh folder.
        if (c.saved_fill) {
            expect_filled(dir / c.file, 1024, 768, *c.saved_fill);
        } else if (!c.file.empty()) {
            // An early end must leave no file behind, not even an unfinished one under the wanted
            // name.
            EXPECT_FALSE(fs::exists(dir / c.file)) << c.what;
        }
    }
}

// Which capture the switches install, seen without running the application.
TEST_F(Captures, TheSwitchesInstallOneCaptureOfTheRightFrames) {
    using Range = std::pair<uint64_t, uint64_t>;
    // The optionals in the second half are the expected outcome. No row fills both, because a
    // frame capture and a dump are never installed together; a row with both empty expects nothing
    // to be installed.
    struct Case {
        const char* what;
        Env frame, path, dump, window;
        std::optional<uint64_t> wanted;  // a frame capture of this frame
        std::optional<Range> range;      // a dump of these frames
    };
    const std::string file = (dir / "f.png").string();
    for (const Case& c : std::vector<Case>{
             {"frame 0 means frame 1", "0", file, {}, {}, 1, std::nullopt},
             {"a plus sign", "+12", file, {}, {}, 12, std::nullopt},
             {"both switches: only the frame capture", "5", file, "1..=3", {}, 5, std::nullopt},
             {"the window as the source", "5", file, {}, "1", 5, std::nullopt},
             {"an inclusive one-frame dump", {}, {}, "3..=3", {}, std::nullopt, Range{3, 3}},
             {"a one-frame dump without the equals sign", {}, {}, "3..3", {}, std::nullopt, Range{3, 3}},
             {"a frame without a file: nothing, not even the dump", "5", {}, "1..=3", {}, std::nullopt, std::nullopt},
             {"a frame with an empty file name: nothing", "5", "", {}, {}, std::nullopt, std::nullopt},
         }) {
        // The dump folder points into the test's own folder, so whatever installing a dump creates
        // is removed with it.
        ScopedEnv env({{"QZ_SCREENSHOT_FRAME", c.frame}, {"QZ_SCREENSHOT", c.path}, {"QZ_DUMP_FRAMES", c.dump},
                       {"QZ_CAPTURE_WINDOW", c.window}, {"QZ_DUMP_DIR", (dir / "d").string()}});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        App app;
        // The display plug-in is added before the captures are installed, and the other tests that
        // call install_frame_captures keep the same order.
        app.add_plugin<DisplayPlugin>();
        install_frame_captures(app);
        // Both captures are ended before the first check, because GoogleTest allows only one
        // capture of each stream at a time and the next row starts new ones. The stderr text is
        // read only to end its capture.
        const std::string out = ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        const World& w = app.world();
        const ScreenshotRequest* req = w.resource<ScreenshotRequest>();
        const FrameDump* dump = w.resource<FrameDump>();
        // A missing resource is turned into an empty optional, so one comparison covers both
        // whether the capture exists and which frame it wants.
        EXPECT_EQ(req ? std::optional<uint64_t>(req->wanted_frame) : std::nullopt, c.wanted) << c.what;
        EXPECT_EQ(dump ? std::optional<Range>(Range{dump->first, dump->last}) : std::nullopt, c.range) << c.what;
        // The pipeline counts exist exactly when something was installed; without a capture there
        // is nothing to hold them for.
        EXPECT_EQ(w.has_resource<PipelineProgress>(), c.wanted || c.range) << c.what;
        if (!req && !dump) continue;
        // The line above has left the loop body if both are null, so dump can be dereferenced when
        // req is null.
        const RenderTarget target = req ? req->target : dump->target;
        if (c.window) {
            EXPECT_TRUE(target.is_window()) << c.what;
            // The notice belongs to game-frame captures only, so its absence is checked here and
            // its exact text in the other branch.
            EXPECT_EQ(out.find("capturing the game frame"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(target, RenderTarget::to_image(w.resource<GameFrame>()->image, 1.0f)) << c.what;
            EXPECT_NE(out.find("determinism: capturing the game frame (QZ_CAPTURE_WINDOW=1 captures the window)\n"),
                      std::string::npos)
                << c.what;
        }
    }
}

// The disk's room is looked at before the first frame: a dump that may not
// fit is told at once, and a disk without room for one picture ends the run
// with status 1 before it starts.
TEST_F(Captures, TheDisksRoomIsCheckedBeforeTheFirstFrame) {
    // The switches last only as long as this call, while the App is returned and outlives them.
    // The checks therefore see what was decided at install time, before any frame has run.
    const auto install = [](const fs::path& folder, const char* frames) {
        ScopedEnv env({{"QZ_DUMP_FRAMES", frames}, {"QZ_DUMP_DIR", folder.string()}});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto app = std::make_unique<App>();
        app->add_plugin<DisplayPlugin>();
        install_frame_captures(*app);
        ::testing::internal::GetCapturedStdout();
        return std::pair{std::move(app), ::testing::internal::GetCapturedStderr()};
    };
    // A day of frames at their largest is more than this disk holds.
    const auto [day, day_err] = install(dir / "day", "1..5184000");
    // At 60 frames a second, a day is 86400 x 60 = 5184000 frames. The check relies on the test
    // disk having less free room than that many pictures may need.
    EXPECT_NE(day_err.find("warning: QZ_DUMP_FRAMES: the 5184000 frames may need up to "), std::string::npos) << day_err;
    EXPECT_NE(day_err.find("the run ends at the first frame that does not fit"), std::string::npos) << day_err;
    // A dump that may not fit is only warned about: it stays installed and the run is not ended.
    EXPECT_TRUE(day->world().has_resource<FrameDump>());
    EXPECT_FALSE(day->world().has_resource<AppExit>());
    const auto [few, few_err] = install(dir / "few", "1..3");
    EXPECT_EQ(few_err, "");

    const fs::path small = dir / "small";
    fs::create_directories(small);
    // Mounting needs root. The checks above have already run at this point, so skipping gives up
    // only the full-disk part. The 16 KiB cannot hold a frame: 1024 x 768 pixels of three bytes
    // are 2359296 bytes before compression.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    // The folder is unmounted right after this call and before any check, so a failing ASSERT
    // cannot leave the mount behind and TearDown finds an ordinary folder to remove.
    const auto [full, full_err] = install(small, "1..3");
    ::umount(small.c_str());
    EXPECT_NE(full_err.find("too little for one frame"), std::string::npos) << full_err;
    EXPECT_NE(full_err.find("set QZ_DUMP_DIR to a folder on another disk; exit status 1"), std::string::npos)
        << full_err;
    // An ASSERT, because the next line reads the resource and needs it to be there.
    ASSERT_TRUE(full->world().has_resource<AppExit>());
    EXPECT_EQ(full->world().res<AppExit>().code, 1);
    EXPECT_FALSE(full->world().has_resource<FrameDump>());
}

// A one-frame dump asks for that frame only, warns while no pipeline is known,
// and ends the run with success once its one picture is saved.
TEST_F(Captures, AOneFrameDumpTakesOnePictureAndEnds) {
    const fs::path folder = dir / "one";
    ScopedEnv env({{"QZ_DUMP_FRAMES", "3..3"}, {"QZ_DUMP_DIR", folder.string()}});
    ::testing::internal::CaptureStdout();
    App app;
    app.add_plugin<DisplayPlugin>();
    install_frame_captures(app);
    ::testing::internal::GetCapturedStdout();
    World& w = app.world();
    // The frame number is put in by hand because no system counts frames here, and
    // step_dump_frames writes to it.
    w.insert_resource(FrameNumber{});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::vector<uint64_t> asked = step_dump_frames(w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, std::vector<uint64_t>{3});
    // The whole of stderr is compared, so a warning for any frame other than 3 would fail too. The
    // counts read 0 of 0 because nothing in this test fills them.
    EXPECT_EQ(err, "determinism: QZ_DUMP_FRAMES: frame 3 captured with 0 of 0 pipelines still compiling\n");
    EXPECT_EQ(out, "determinism: QZ_DUMP_FRAMES: 1 frames saved; exiting\n");
    ASSERT_TRUE(w.has_resource<AppExit>());
    EXPECT_EQ(w.resource<AppExit>()->code, 0);
    // The file holds the 2 x 1 picture handed over by step_dump_frames, which shows that the size
    // comes from the picture and not from the window.
    expect_filled(folder / "frame_00003.png", 2, 1, kBackground);
}

TEST_F(Captures, TheTimedScreenshotWaitsForThirtyFramesAndTheDelay) {
    const fs::path file = dir / "timed.png";
    {
        // QZ_SCREENSHOT without QZ_SCREENSHOT_FRAME selects the timed screenshot. A delay of 0
        // leaves the thirty frames as the only wait, so the run stays short.
        ScopedEnv env({{"QZ_SCREENSHOT", file.string()}, {"QZ_SCREENSHOT_DELAY", "0"}});
        EXPECT_EXIT(run_app(kBackground), ::testing::ExitedWithCode(0), "");
        expect_filled(file, 1024, 768, kBackground);
    }
    {
        // A file that cannot be written fails the run.
        ScopedEnv env({{"QZ_SCREENSHOT", (dir / "no" / "t.png").string()}, {"QZ_SCREENSHOT_DELAY", "0"}});
        EXPECT_EXIT(run_app(kBackground), ::testing::ExitedWithCode(1), "cannot save screenshot to .*no/t.png");
    }
}

TEST(TimedScreenshot, FiresOnceAfterThirtyFramesAndTheDelay) {
    struct Case {
        std::chrono::milliseconds delay, frame_time;
        uint64_t want_frame;
    };
    // Both conditions must hold. Without a delay the thirtieth frame decides. With 1000 ms and 20
    // ms frames, frame 30 is too early; frame 51 comes (51 - 1) x 20 = 1000 ms after the first.
    for (const Case& c : std::vector<Case>{{std::chrono::milliseconds(0), std::chrono::milliseconds(10), 30},
                                           {std::chrono::milliseconds(1000), std::chrono::milliseconds(20), 51}}) {
        ::testing::internal::CaptureStdout();
        App app;
        ManualClock clock;
        app.set_clock(clock.clock());
        app.add_plugin<DisplayPlugin>();
        app.insert_resource(ScreenshotPlan{"x.png", c.delay, 30});
        app.add_system(schedule::Update, screenshot_plan_system());
        ::testing::internal::GetCapturedStdout();
        uint64_t fired_at = 0, requests = 0;
        // Runs far past both expected frames, so that a plan firing a second time would be
        // counted.
        for (uint64_t f = 1; f <= 120; ++f) {
            clock.advance(c.frame_time);
            app.update();
            const size_t n = app.world().entities_with<Screenshot>().size();
            if (n && !fired_at) fired_at = f;
            requests += n;
            // No renderer answers the requests here, so they are removed by hand. A request left
            // in place would be counted again in every later frame, and the total would no longer
            // show that the plan fired once.
            for (Entity e : app.world().entities_with<Screenshot>()) app.world().despawn(e);
        }
        EXPECT_EQ(fired_at, c.want_frame);
        EXPECT_EQ(requests, 1u);
    }
}

TEST(TimedScreenshot, NoVsyncSwitchAndTheViewCount) {
    // Only the value 1, with surrounding blanks ignored, turns vsync off; true and 01 leave it on.
    // The unset row shows that a default PrimaryWindow has vsync on.
    for (const auto& [value, vsync] : std::vector<std::pair<Env, bool>>{
             {"1", false}, {" 1 ", false}, {"true", true}, {"01", true}, {std::nullopt, true}}) {
        ScopedEnv env({{"QZ_NOVSYNC", value}});
        World w;
        w.insert_resource(PrimaryWindow{});
        novsync_system(w);
        EXPECT_EQ(w.resource<PrimaryWindow>()->vsync, vsync) << value.value_or("(unset)");
    }
    World w;
    w.insert_resource(RenderStats{0, 3, 1, 0});
    w.schedules().get_or_add(schedule::Render).add(render_view_count_system());
    ::testing::internal::CaptureStdout();
    // The view count is printed on every 300th run at the earliest: 299 runs must stay silent and
    // the next one prints the 3 from the figures above.
    for (int i = 0; i < 299; ++i) w.run_schedule(schedule::Render);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    w.run_schedule(schedule::Render);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "render: 3 views\n");
}

TEST(TimedScreenshot, DelayForms) {
    using namespace std::chrono;
    struct Case {
        std::optional<std::string> text;
        nanoseconds want;
        bool warns;
    };
    // Text that is no number falls back to 3 seconds silently; a number that cannot be used as a
    // delay does so with a warning. 1e30 fits a float but is far beyond a 64-bit count of
    // nanoseconds, about 9.2e9 seconds, while 1e50 is beyond the float itself. -1e-50 counts as 0,
    // so it is not refused as negative.
    for (const Case& c : std::vector<Case>{{std::nullopt, seconds(3), false},
                                           {"0", seconds(0), false},
                                           {"1.5", milliseconds(1500), false},
                                           {"+2", seconds(2), false},
                                           {"abc", seconds(3), false},
                                           {" 1", seconds(3), false},  // not trimmed
                                           {"-1", seconds(3), true},
                                           {"inf", seconds(3), true},
                                           {"NaN", seconds(3), true},
                                           {"1e30", seconds(3), true},
                                           // Too small for a float: it reads as 0, not as infinity.
                                           {"1e-50", seconds(0), false},
                                           {"-1e-50", seconds(0), false},
                                           {"1e-400", seconds(0), false},
                                           {"1e50", seconds(3), true}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(screenshot_delay_from(c.text), c.want) << c.text.value_or("(unset)");
        EXPECT_EQ(!::testing::internal::GetCapturedStderr().empty(), c.warns) << c.text.value_or("(unset)");
    }
}

// The room one dumped frame is given holds the PNG file of the least
// compressible picture of its size (noise), wide or one pixel wide, with
// little to spare.
TEST_F(Captures, OneFramesRoomHoldsANoisePictureWithLittleToSpare) {
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The narrow picture matters because PNG puts one filter byte before each row: 1 x 4000 pixels
    // are 12000 bytes of colour but 16000 bytes with the filter bytes. A bound reckoned from the
    // pixels alone would be too small there.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {64, 48}, {1024, 768}, {1, 4000}}) {
        std::vector<uint8_t> rgb(size_t{w} * h * 3);
        for (uint8_t& b : rgb) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods, which would make the picture compressible and the test too easy.
            b = uint8_t(seed >> 24);
        }
        const fs::path file = dir / fmt::format("noise_{}x{}.png", w, h);
        ASSERT_TRUE(write_png_rgb8(file, w, h, rgb).ok()) << w << "x" << h;
        const uint64_t bytes = fs::file_size(file);
        const uint64_t bound = dump_frame_bound(w, h);
        EXPECT_LE(bytes, bound) << w << "x" << h;
        // The values are unsigned, so std::min keeps the difference at 0 instead of wrapping when
        // the file is larger than the bound. The spare room allowed is one percent plus 8 KiB,
        // about 31 KiB for a 1024 x 768 picture.
        EXPECT_LE(bound - std::min(bound, bytes), bytes / 100 + 8192) << w << "x" << h << ": far too much room";
    }
}

// A dumped frame is told only while pipelines compile or none is known yet.
TEST_F(Captures, ADumpedFrameIsToldOnlyWhilePipelinesCompile) {
    const struct {
        uint64_t known, compiling;
        const char* err;
    } cases[] = {
        {0, 0, "determinism: QZ_DUMP_FRAMES: frame 2 captured with 0 of 0 pipelines still compiling\n"},
        {5, 1, "determinism: QZ_DUMP_FRAMES: frame 2 captured with 1 of 5 pipelines still compiling\n"},
        {5, 0, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_DUMP_FRAMES", "2..9"}, {"QZ_DUMP_DIR", (dir / "told").string()}});
        ::testing::internal::CaptureStdout();
        App app;
        app.add_plugin<DisplayPlugin>();
        install_frame_captures(app);
        ::testing::internal::GetCapturedStdout();
        World& w = app.world();
        w.insert_resource(FrameNumber{2});
        // The counts are set by hand in place of the renderer's, and before the dump system runs,
        // since it reads them when it asks for the frame.
        w.resource<PipelineProgress>()->counts->known.store(c.known);
        w.resource<PipelineProgress>()->counts->compiling.store(c.compiling);
        ::testing::internal::CaptureStderr();
        // The request is never answered, so no picture is written: the message comes when the
        // frame is asked for, not when it is saved.
        frame_dump_system(w);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.known << " " << c.compiling;
    }
}

// Once a frame could not be saved the run is ending with status 1, and no
// later frame of the dump is asked for.
TEST_F(Captures, NoFrameIsAskedForAfterOneCouldNotBeSaved) {
    write_file(dir / "a-file", "x");
    ScopedEnv env({{"QZ_DUMP_FRAMES", "2..5"}, {"QZ_DUMP_DIR", (dir / "a-file" / "frames").string()}});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    App app;
    app.add_plugin<DisplayPlugin>();
    install_frame_captures(app);
    World& w = app.world();
    w.insert_resource(FrameNumber{});
    // Frames 3 and 4 also lie in the range and are stepped through, so a list holding only 2 shows
    // that the failure stopped the dump.
    const std::vector<uint64_t> asked = step_dump_frames(w);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, std::vector<uint64_t>{2});
    EXPECT_NE(err.find("QZ_DUMP_FRAMES: frame 2 could not be saved; exit status 1"), std::string::npos) << err;
    ASSERT_TRUE(w.has_resource<AppExit>());
    EXPECT_EQ(w.resource<AppExit>()->code, 1);
}

// The capture's pipeline counts are the renderer's once it has drawn a frame;
// before that (no figures yet) they stay at none.
TEST_F(Captures, ThePipelineCountsFollowTheRenderersFigures) {
    App app;
    World& w = app.world();
    w.insert_resource(PipelineProgress{});
    // Holds on to the counts themselves, so the checks below see what the system writes into the
    // resource's counts.
    const auto counts = w.resource<PipelineProgress>()->counts;
    // The world has no RenderStats yet, so the system must accept their absence and leave the
    // counts at 0.
    pipeline_progress_system(w);
    EXPECT_EQ(counts->known.load(), 0u);
    RenderStats stats;
    stats.pipelines_known = 7;
    stats.pipelines_compiling = 2;
    w.insert_resource(stats);
    pipeline_progress_system(w);
    EXPECT_EQ(counts->known.load(), 7u);
    EXPECT_EQ(counts->compiling.load(), 2u);
    // The opposite case: the renderer's figures are there but no capture is. The system must not
    // create the PipelineProgress resource, whose presence elsewhere means that a capture is
    // installed.
    App without;
    without.world().insert_resource(stats);
    pipeline_progress_system(without.world());  // no capture asked for: nothing to fill
    EXPECT_FALSE(without.world().has_resource<PipelineProgress>());
}

}  // namespace
}  // namespace qz::engine
