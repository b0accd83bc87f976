// The movie player stepped as the movie system steps it: a fade to black,
// the movie's rate reported a few steps in, a decoder that sends pictures
// and ends, a sound backlog that comes and goes, and a pad. One digest a
// step of the player and its frame; two runs give the same digests, and
// they are pinned (every 60th step and the last).
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/movie_player/movie_player.hpp"

namespace qz::game {
namespace {

struct MovieScript {
    MoviePlayerFields fields;
    uint32_t fade_length = 0;
    uint32_t steps = 0;
    uint32_t ends_at = 0;  // the decoder's end, with the pictures sent by then
    uint32_t skip_at = 0;  // the step of all four shoulders and Start, 0 for none
};

struct MovieRun {
    std::vector<uint64_t> digests;
    uint32_t done_at = 0;
    uint32_t last_picture = 0;
    bool skipped = false;
};

MovieRun run_movie(const MovieScript& s) {
    MovieRun out;
    MoviePlayer p = movie_player_new(s.fields, false, s.fade_length);
    uint64_t sent = 0;
    for (uint32_t step = 0; step < s.steps; ++step) {
        if (step == 3) movie_player_set_rate(p, 30000, 1001);
        const bool ended = step >= s.ends_at;
        if (!ended && step % 2 == 0) ++sent;
        const uint64_t backlog = (uint64_t{step} * 389) % 2400;
        PadState pad;
        if (step == 40) pad.pressed = pad::kStart;  // Start alone
        if (step == 60) pad.pressed = pad::kCross;
        if (step % 7 == 0) pad.buttons = pad::kL1 | pad::kR1;
        if (s.skip_at != 0 && step == s.skip_at) {
            pad.buttons = pad::kL1 | pad::kL2 | pad::kR1 | pad::kR2;
            pad.pressed = pad::kStart;
        }
        const MovieFrame f = movie_player_step(p, pad, ended, sent, backlog);
        if (f.show) out.last_picture = f.picture;
        out.digests.push_back(Digest().add(p, f, step).finish());
        if (movie_player_done(p) && out.done_at == 0) out.done_at = step;
    }
    out.skipped = p.skipped;
    return out;
}

void expect_pinned(const std::vector<uint64_t>& digests, const std::vector<std::pair<size_t, uint64_t>>& pins) {
    for (const auto& [step, digest] : pins) {
        ASSERT_LT(step, digests.size());
        EXPECT_EQ(digests[step], digest) << "step " << step << ": 0x" << std::hex << digests[step];
    }
}

TEST(MoviePlayerRun, PlayedThroughAfterTheDecoderEnds) {
    // A first play from level 1: Start alone does not skip.
    const MovieScript script{{0, 0, 1, false}, 12, 260, 180, 0};
    const MovieRun a = run_movie(script), b = run_movie(script);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_FALSE(a.skipped);
    EXPECT_EQ(a.last_picture, 89u);  // the 90 pictures sent, the last one held
    // Due 90 first at step 195 (Playing(182), a backlog of 1455 frames), then
    // the closing fade of five steps.
    EXPECT_EQ(a.done_at, 199u);
    expect_pinned(a.digests, {{0, 0xa2571bfd742e95c0}, {60, 0x2482daea78290f4e}, {120, 0x6c7927a6354d1bcd},
                              {180, 0x193080752094c82f}, {240, 0x23216d457f4d4e6c}, {259, 0x2a08bdbbf258c8b3}});
}

TEST(MoviePlayerRun, SkippedWithTheShouldersAndStart) {
    const MovieScript script{{0, 0, 3, false}, 4, 120, 1000, 70};
    const MovieRun a = run_movie(script), b = run_movie(script);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(a.skipped);
    EXPECT_EQ(a.done_at, 74u);  // FadeOut(0) at step 70, FadeOut(4) at 74, then Done
    expect_pinned(a.digests, {{0, 0xeb107fc023c97181}, {60, 0x7209995f643f9ad}, {119, 0xb3f9f7e0c5fdcca9}});
}

}  // namespace
}  // namespace qz::game
