// The real program on a synthetic level, headless: the frame capture and its
// exit statuses, the game-frame sizes of the display switches, the frame
// dumps, and the start camera placed from the level's bounds. The level has
// no terrain (its tfrags block lists none) and nothing else draws over its
// clear colour yet, so every captured pixel is its background colour. Each
// test works in a folder of its own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// One synthetic first-game folder (level 1 only) in the test's own folder.
struct QuelmPicture : ::testing::Test {
    fs::path dir = fresh_dir(std::string("picture-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    std::array<uint8_t, 3> background = background_of(SyntheticLevelSpec{});

    static SyntheticLevelSpec bare() {
        SyntheticLevelSpec spec;
        spec.tfrags = 0;
        return spec;
    }
    void SetUp() override { write_first_game_folder(data, {{1, bare()}}); }

    ProgramRun quelm(std::map<std::string, std::string> env, const std::string& until = "") {
        env.emplace("QZ_SETTINGS_FILE", "0");
        const std::vector<std::string> args = {"--data-dir", data.string()};
        return until.empty() ? run_program(quelm_binary(), args, env, 60)
                             : run_program_until(quelm_binary(), args, env, until, 60);
    }
};

TEST_F(QuelmPicture, TheWantedFrameIsSavedInTheLevelsBackgroundColour) {
    ASSERT_EQ(background, (std::array<uint8_t, 3>{24, 44, 80}));
    const fs::path file = dir / "f.png";
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("screenshot of frame 30 saved to " + file.string() + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(png_fill_problem(file, 1024, 768, background), "");
    // The game camera carries the loaded level's fog.
    EXPECT_NE(run.out.find("fog: FOGCOL [90, 100, 110], F 255 at depth 2048 .. F 64 at depth 65536 (integer units)"),
              std::string::npos)
        << run.out;
}

// The screenshot replaces only what is absent or a regular file: a named
// pipe or a folder is refused with status 1 and left as it was; a link is
// written through to the file it names and stays a link.
TEST_F(QuelmPicture, TheScreenshotReplacesOnlyARegularFile) {
    const fs::path pipe = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = dir / "folder.png";
    fs::create_directories(folder);
    struct Case {
        fs::path path;
        const char* what;
    };
    for (const Case& c : {Case{pipe, "a named pipe"}, Case{folder, "a folder"}}) {
        const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", c.path.string()}});
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(fmt::format("cannot save screenshot to {}: {} is {}, not a regular file\n",
                                           c.path.string(), c.path.string(), c.what)),
                  std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));

    const fs::path real = dir / "real.png";
    write_file(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const fs::path link = dir / "link.png";
    fs::create_symlink("real.png", link);
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", link.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(png_fill_problem(real, 1024, 768, background), "");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(QuelmPicture, TheDisplaySwitchesGiveTheGameFrameItsSize) {
    // The offscreen window is 1024 x 768.
    struct Case {
        const char* aspect;
        const char* resolution;
        uint32_t w, h;
    };
    const std::vector<Case> cases = {
        {"4:3", "window", 1024, 768},
        {"16:9", "720p", 1280, 720},
        {"16:10", "window", 1024, 640},  // the widest 16:10 frame in the window
        {"16:9", "1080P", 1024, 576},    // only a lower-case p is dropped: the window is followed
        {" FILL ", "1080", 1440, 1080},  // a 4:3 window fills at 4:3
        {"4:3", "+416", 555, 416},       // 554.67 rounds up
        {"16:10", "1440p", 2304, 1440},  // a fixed height is not limited by the window
        {"21:9", "720p", 960, 720},      // an unknown aspect leaves the console's 4:3
        {"16:9", "1000p", 1024, 576},    // so does an unlisted height for the resolution
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path file = dir / fmt::format("size-{}.png", i);
        const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "30"},
                                      {"QZ_SCREENSHOT", file.string()},
                                      {"QZ_ASPECT", c.aspect},
                                      {"QZ_RESOLUTION", c.resolution}});
        EXPECT_EQ(run.status, 0) << c.aspect << " " << c.resolution << "\n" << run.err;
        EXPECT_EQ(png_fill_problem(file, c.w, c.h, background), "") << c.aspect << " " << c.resolution;
    }
}

TEST_F(QuelmPicture, ADumpWritesItsNumberedFramesAndEnds) {
    const fs::path frames = dir / "out" / "frames";
    const ProgramRun run = quelm({{"QZ_DUMP_FRAMES", "1..=3"}, {"QZ_DUMP_DIR", frames.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(fmt::format("determinism: QZ_DUMP_FRAMES: frames 1..=3 into {}\n", frames.string())),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("determinism: QZ_DUMP_FRAMES: 3 frames saved; exiting\n"), std::string::npos) << run.out;
    for (const char* name : {"frame_00001.png", "frame_00002.png", "frame_00003.png"})
        EXPECT_EQ(png_fill_problem(frames / name, 1024, 768, background), "");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(frames)) ++files;
    EXPECT_EQ(files, 3u);
}

// The captures' exact pixels, recorded once: a change to the drawing path
// that moves a single pixel of a screenshot or a dumped frame shows here.
// (Today every pixel is the background [24, 44, 80]: xxhsum -H64 of the
// three size words and those pixel bytes gives the same digests.)
TEST_F(QuelmPicture, CapturesKeepTheirRecordedPixels) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<std::string> files;  // under the test's folder
        uint64_t digest;
    };
    const std::string shots = dir.string();
    const std::vector<Case> cases = {
        {"frame 30, 4:3 in the window", {{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", shots + "/a.png"}},
         {"a.png"}, 0xb4c7b76cf58d23a5},
        {"frame 30, 16:9 at 720p",
         {{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", shots + "/b.png"}, {"QZ_ASPECT", "16:9"},
          {"QZ_RESOLUTION", "720p"}},
         {"b.png"}, 0xe98dd125d4b9bff1},
        {"frames 1 to 3 dumped",
         {{"QZ_DUMP_FRAMES", "1..=3"}, {"QZ_DUMP_DIR", (dir / "dump").string()}},
         {"dump/frame_00001.png", "dump/frame_00002.png", "dump/frame_00003.png"}, 0xb4c7b76cf58d23a5},
    };
    for (const Case& c : cases) {
        const ProgramRun run = quelm(c.env);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
        for (const std::string& f : c.files) {
            const auto digest = png_pixel_digest(dir / f);
            ASSERT_TRUE(digest.has_value()) << c.what << ": " << f;
            EXPECT_EQ(*digest, c.digest) << c.what << ": " << f << fmt::format(" digest {:#018x}", *digest);
        }
    }
}

TEST_F(QuelmPicture, AnEndBeforeTheCaptureGivesStatusTwo) {
    // The run is asked to end (as a closed window would) long before its frame.
    const fs::path file = dir / "late.png";
    const ProgramRun run =
        quelm({{"QZ_SCREENSHOT_FRAME", "100000"}, {"QZ_SCREENSHOT", file.string()}}, "bounds (game units)");
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("before the frame-100000 capture was saved; exit status 2\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(QuelmPicture, TheStartCameraIsPlacedFromTheLevelsBounds) {
    // Three tfrag spheres of radius 5 at game x 0, 10 and 20.
    write_first_game_folder(data);
    const std::string bounds = "bounds (game units): sphere centroid [10.0, 40.0, 2.0], extent 15.0\n";
    for (const char* cam : {"", "1,2,3,4,5"}) {
        std::map<std::string, std::string> env = {{"QZ_SCREENSHOT_FRAME", "3"},
                                                  {"QZ_SCREENSHOT", (dir / "cam.png").string()}};
        if (*cam) env["QZ_CAM"] = cam;  // five numbers: ignored, said once at start
        const ProgramRun run = quelm(env);
        EXPECT_EQ(run.status, 0) << cam << "\n" << run.err;
        EXPECT_NE(run.out.find(bounds), std::string::npos) << cam << "\n" << run.out;
        const std::string report =
            "warning: QZ_CAM=\"1,2,3,4,5\" is not six numbers: the eye's x, y, z, then the target's x, y, z; using "
            "the start camera\n";
        if (*cam) {
            EXPECT_TRUE(run.err.starts_with(report)) << run.err;
            EXPECT_EQ(run.err.find("QZ_CAM", report.size()), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("QZ_CAM"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace qz::engine
