// QZ_PLAY_MOVIE in the program: quelm on the demo folder whose
// "global/mpegs/003.bin" holds in-level movie 1 queues it after gameplay
// tick 1, holds the game in mode 1 while it plays and hands back to
// gameplay when it has played through.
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
    // Until the movie object is linked in the movie cannot be opened: it ends
    // at its first playing step, with no picture, and gameplay resumes.
    EXPECT_NE(run.err.find("movie: " + path + ": the movie decoder is not there yet; the movie ends here\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(out.find("mpegs[3] played through after 10 movie frames (0 of "
                       "Some(0) pictures decoded); mode 0, "
                       "music_start_track, gameplay resumes\n",
                       start),
              std::string::npos)
        << out;
    // The game tick stood still while the movie played, and goes on after it.
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    EXPECT_GE(ticks.size(), 60u - 10u - 4u) << out;
    EXPECT_LE(ticks.size(), 60u - 10u + 2u) << out;
}

}  // namespace
}  // namespace qz::engine
