// QZ_PLAY_MOVIE in the program: quelm on the demo folder whose
// "global/mpegs/003.bin" holds in-level movie 1 queues it after gameplay
// tick 1, opens it with the movie object, holds the game in mode 1 while
// its pictures play and hands back to gameplay when it has played through.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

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

}  // namespace
}  // namespace qz::engine
