// QZ_PLAY_MOVIE in the program: quelm on the demo folder whose
// "global/mpegs/003.bin" holds in-level movie 1 queues it after gameplay
// tick 1, opens it with the movie object, holds the game in mode 1 while
// its pictures play and hands back to gameplay when it has played through.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-video/src/movie.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

TEST(QuelmPlayMovie, TheInLevelMoviePlaysAfterTick1AndGameplayResumes) {
    const fs::path dir = fresh_dir("play-movie");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.in_level_movie = true});
    std::map<std::string, std::string> env = sky_trace_env(60, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_PLAY_MOVIE"] = std::to_string(D::kInLevelMovie);
    env["QZ_MOVIE_TRACE"] = "1";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_NE(out.find("movie: QZ_PLAY_MOVIE=1: in-level movie 1 (mpegs[3]) "
                       "after gameplay tick 1\n"),
              std::string::npos)
        << out;
    const std::string path = (data / "global/mpegs/003.bin").string();
    const size_t start = out.find("DialogStreamUpdate(1) → StartPssMovie(mpegs[3], language ");
    ASSERT_NE(start, std::string::npos) << out;
    EXPECT_NE(out.find(path + ": mode 1, sounds and music stopped\n", start), std::string::npos) << out;
    EXPECT_NE(out.find("movie: app frame ", out.rfind('\n', start)), std::string::npos);
    for (const char* phase : {"): FadeIn(0)\n", "): FadeOut(0)\n"})
        EXPECT_NE(out.find(phase, start), std::string::npos) << phase << out;
    // The movie object opens the folder's stream: its size, rate code 4
    // (30000/1001), the one 22050 Hz sub-stream and its packs.
    const size_t opened = out.find("movie: mpegs[3] opened: 512×416 at 29.970 fps, audio channel Some(0) of [0] "
                                   "at 22050 Hz (0.08 s), ",
                                   start);
    ASSERT_NE(opened, std::string::npos) << out << run.err;
    EXPECT_NE(out.find(" packs\n", opened), std::string::npos) << out;
    EXPECT_EQ(run.err.find("the movie ends here"), std::string::npos) << run.err;
    // Every picture of the stream is decoded before the movie plays through.
    const size_t through = out.find("mpegs[3] played through after ", opened);
    ASSERT_NE(through, std::string::npos) << out;
    EXPECT_NE(out.find(fmt::format(" movie frames ({0} of Some({0}) pictures decoded); mode 0, "
                                   "music_start_track, gameplay resumes\n",
                                   D::kInLevelMoviePictures),
                       through),
              std::string::npos)
        << out;
    // Fade in, the three pictures at 30000/1001 on 60 Hz frames, fade out.
    const uint32_t held = uint32_t(std::stoul(out.substr(through + std::string("mpegs[3] played through after ").size())));
    EXPECT_GE(held, 15u) << out;
    EXPECT_LE(held, 24u) << out;
    // The game tick stood still while the movie played, and goes on after it.
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    EXPECT_GE(ticks.size(), 60u - held - 4u) << out;
    EXPECT_LE(ticks.size(), 60u - held + 2u) << out;
}

// The colour the movie object makes of a grey sample (chroma 128).
std::array<uint8_t, 3> movie_grey_rgb(int luma) {
    video::Picture grey;
    grey.width = 2;
    grey.height = 2;
    grey.y.assign(4, uint8_t(luma));
    grey.cb.assign(1, 128);
    grey.cr.assign(1, 128);
    std::vector<uint8_t> rgba;
    video::frame_to_rgba(grey, rgba);
    return {rgba.at(0), rgba.at(1), rgba.at(2)};
}

// The movie on screen, every frame saved, with the console's anti-alias
// blits off: the frames that show a picture show one of the stream's
// pictures whole, over the window, in its colours as the movie object makes
// them (the image's bytes are sRGB-encoded and reach the screen unchanged:
// a decode to linear light on the way would darken every column), each
// picture in turn.
TEST(QuelmPlayMovie, TheFramesShowEachPictureOverTheWholeWindowInItsOwnColours) {
    const fs::path dir = fresh_dir("play-movie-frames");
    const fs::path data = dir / "data";
    const fs::path frames = dir / "frames";
    write_demo_folder(data, {.in_level_movie = true});
    std::map<std::string, std::string> env = sky_trace_env(60, dir);
    env.erase("QZ_SCREENSHOT_FRAME");
    env.erase("QZ_SCREENSHOT");
    env["QZ_DUMP_FRAMES"] = "1..=26";
    env["QZ_DUMP_DIR"] = frames.string();
    env["QZ_GFX_ANTI_ALIASING"] = "off";
    env["QZ_LEVEL"] = "1";
    env["QZ_PLAY_MOVIE"] = std::to_string(D::kInLevelMovie);
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    constexpr uint32_t kColumns = D::kInLevelMovieWidth / 16;
    std::vector<int> shown;  // the picture each frame shows, -1 for none
    for (uint64_t f = 1; f <= 26; ++f) {
        auto png = platform::read_png(frames / fmt::format("frame_{:05}.png", f));
        ASSERT_TRUE(png.ok()) << f;
        const platform::PngPicture& pic = *png;
        auto sample = [&](uint32_t x, uint32_t y) {
            const size_t i = (size_t(y) * pic.width + x) * pic.channels;
            return std::array<uint8_t, 3>{pic.pixels.at(i), pic.pixels.at(i + 1), pic.pixels.at(i + 2)};
        };
        int which = -1;
        for (uint32_t p = 0; p < D::kInLevelMoviePictures && which < 0; ++p) {
            bool all = true;
            for (uint32_t c = 0; c < kColumns && all; ++c) {
                const std::array<uint8_t, 3> want = movie_grey_rgb(D::in_level_movie_luma(p, c));
                const uint32_t x = uint32_t((uint64_t(c) * 2 + 1) * pic.width / (2 * kColumns));
                for (uint32_t y : {pic.height / 8, pic.height / 2, pic.height - 1 - pic.height / 8}) {
                    const std::array<uint8_t, 3> got = sample(x, y);
                    for (size_t k = 0; k < 3; ++k) all = all && std::abs(int(got[k]) - int(want[k])) <= 1;
                }
            }
            if (all) which = int(p);
        }
        shown.push_back(which);
    }
    // Each picture in order, each on two or three frames (29.97 pictures a
    // second on 60 frames), nothing else in between.
    std::vector<int> seen;
    for (int p : shown)
        if (p >= 0 && (seen.empty() || seen.back() != p)) seen.push_back(p);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2})) << fmt::format("{}", fmt::join(shown, " ")) << run.out;
    for (int p = 0; p < int(D::kInLevelMoviePictures); ++p) {
        const auto n = std::count(shown.begin(), shown.end(), p);
        EXPECT_GE(n, 2) << p << ": " << fmt::format("{}", fmt::join(shown, " "));
        EXPECT_LE(n, 3) << p << ": " << fmt::format("{}", fmt::join(shown, " "));
    }
}

}  // namespace
}  // namespace qz::engine
