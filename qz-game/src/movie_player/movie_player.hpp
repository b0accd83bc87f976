// The game side of a full-motion movie: the fade to black before it, the
// picture due at each fixed step (1/60 s) from the sound already played, the
// console's skip rules, and the fade of the last picture to black at the end.
// Pure logic, stepped once per fixed step by the movie system, which feeds it
// the pad and the decoder's progress and turns its output into UI changes.
#pragma once

#include <cstdint>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

enum class MoviePhaseKind : uint8_t { FadeIn, Playing, FadeOut, Done };

struct MoviePhase {
    MoviePhaseKind kind = MoviePhaseKind::FadeIn;
    uint32_t n = 0;  // the step counter of FadeIn, Playing and FadeOut; 0 for Done
    friend bool operator==(const MoviePhase&, const MoviePhase&) = default;
};

// Skip modes: -1 unskippable, 2 any newly pressed button, others Start.
inline constexpr int32_t kMovieUnskippable = -1;
inline constexpr int32_t kMovieSkipAnyButton = 2;

// What the player takes of the request and the start state.
struct MoviePlayerFields {
    int32_t skip_mode = 0;
    uint32_t completions = 0;  // times the game has been completed
    int32_t start_level = 0;   // the level the program started at
    bool beaten = false;
};

struct MoviePlayer {
    uint32_t show = 0;  // a picture is due (set while playing)
    uint32_t picture = 0;
    MoviePhase phase;
    int32_t skip_mode = 0;
    uint32_t completions = 0;
    int32_t start_level = 0;
    bool beaten = false;
    uint32_t fade_length = 1;  // at least 1
    // Pictures per second, never 0 in either part; 30/1 until the movie's own
    // rate is known.
    uint32_t rate_numerator = 30;
    uint32_t rate_denominator = 1;
    bool no_fade = false;  // full black instead of the fade before the movie
    bool skipped = false;  // the movie ended by a skip
    friend bool operator==(const MoviePlayer&, const MoviePlayer&) = default;
};

// One step's output. fade: 0 no black, 1 full black.
struct MovieFrame {
    bool show = false;
    uint32_t picture = 0;
    MoviePhase phase;
    float fade = 0.0f;
    friend bool operator==(const MovieFrame&, const MovieFrame&) = default;
};

// Phase FadeIn(0), rate 30/1, nothing shown; the fade at least 1 step long.
MoviePlayer movie_player_new(const MoviePlayerFields& fields, bool no_fade, uint32_t fade_length);
// The movie's own rate; a 0 in either part counts as 1.
void movie_player_set_rate(MoviePlayer& player, uint32_t numerator, uint32_t denominator);
// One fixed step. The pad's held buttons and newly pressed ones decide a
// skip; ended and total describe the decoder's end (total = pictures sent),
// backlog = stereo frames of sound still waiting to be played.
MovieFrame movie_player_step(MoviePlayer& player, const PadState& pad, bool ended, uint64_t total, uint64_t backlog);
bool movie_player_done(const MoviePlayer& player);

// The cover at step k of a fade of d steps (k < d): 1 minus the product of
// the per-step factors 1 + (-1/128)(128 - floor(128 (d - 1 - i) / (d - i)))
// for i = 0 .. k, in single precision and in that order.
float movie_fade_in(uint32_t d, uint32_t k);
// The cover at step n (0 .. 3) of the closing fade of 4 steps.
float movie_fade_out(uint32_t n);

inline void digest_fields(Digest& d, const MoviePhase& p) { d.add(p.kind, p.n); }
inline void digest_fields(Digest& d, const MoviePlayer& p) {
    d.add(p.show, p.picture, p.phase, p.skip_mode, p.completions, p.start_level, p.beaten, p.fade_length,
          p.rate_numerator, p.rate_denominator, p.no_fade, p.skipped);
}
inline void digest_fields(Digest& d, const MovieFrame& f) { d.add(f.show, f.picture, f.phase, f.fade); }

}  // namespace qz::game
