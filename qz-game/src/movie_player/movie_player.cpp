/*
 * Runs a movie through fade-in, playing, closing fade and done, one MovieFrame per call. All
 * progress lives in MoviePlayer, whose phase and counter choose the branch of each step. The
 * returned frame carries the phase as it was before the step advanced it. The sound played so far,
 * not the step count alone, decides which picture is due.
 */
#include "qz-game/src/movie_player/movie_player.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kMovieSoundPerStep = 800;  // stereo frames per fixed step
constexpr uint64_t kMovieSoundRate = 48000;
constexpr uint32_t kMovieShoulders = pad::kL1 | pad::kL2 | pad::kR1 | pad::kR2;
// The button bits of a pressed mask (the stick flick is no button).
constexpr uint32_t kMovieButtons = 0xffff;

// The closing fade's running products before each of its four steps.
constexpr std::array<float, 4> kMovieFadeOutHeld = {1.0f, 0.75f, 0.498046875f, 0.2490234375f};

// The share of the picture that one fade step keeps, q in 128ths: 128 keeps all, 96 keeps 0.75 and
// 0 gives black.
float movie_fade_factor(uint64_t q) { return 1.0f + -0.0078125f * static_cast<float>(strict_sub(uint64_t{128}, q)); }

bool movie_skip_pressed(const MoviePlayer& p, const PadState& pad) {
    if (p.skip_mode == kMovieUnskippable) return false;
    const uint32_t pressed = pad.pressed & kMovieButtons;
    const bool start = (pressed & pad::kStart) != 0;
    // A nonzero mode, an earlier completion or the beaten flag each lifts the shoulder-button
    // condition below.
    if (p.skip_mode != 0 || p.completions != 0 || p.beaten)
        return p.skip_mode == kMovieSkipAnyButton ? pressed != 0 : start;
    // A first play-through.
    if (p.start_level <= 0) return start;
    return start && (pad.buttons & kMovieShoulders) == kMovieShoulders;
}

// Steps 0 to 3 give covers of 0.25, about 0.502, about 0.751 and 1. A fifth call still returns
// full black and only then moves to Done.
MovieFrame movie_fade_out_step(MoviePlayer& p) {
    const uint32_t n = p.phase.n;
    MovieFrame out{p.show != 0, p.picture, p.phase, 1.0f};
    if (n <= 3) {
        out.fade = movie_fade_out(n);
        p.phase.n = n + 1;
    } else {
        p.phase = {MoviePhaseKind::Done, 0};
    }
    return out;
}

}  // namespace

// For d = 2, step 0 has factor 0.5 and cover 0.5; step 1 has factor 0 and cover 1. The last step
// is black for every d, because one remaining step makes the factor 0.
float movie_fade_in(uint32_t d, uint32_t k) {
    if (k >= d) fatal("movie fade: step {} of a fade of {} steps", k, d);
    float remaining = 1.0f;
    uint64_t i = 0;
    while (i <= k) {
        const uint64_t left = uint64_t{d} - i;
        const float next = remaining * movie_fade_factor(128 * (left - 1) / left);
        // While 128 steps or more are left every factor is 127/128: a product
        // that no longer moves under it (zero, or the least subnormal) stays
        // as it is until then, so a long fade is not multiplied step by step.
        if (next == remaining && left > 128) {
            // This may jump past k, which ends the loop with the unchanged product.
            i = uint64_t{d} - 128;
            continue;
        }
        remaining = next;
        ++i;
    }
    return 1.0f - remaining;
}

float movie_fade_out(uint32_t n) {
    const uint16_t step = narrow<uint16_t>(n);
    const uint16_t q = strict_div(strict_sub(uint16_t{384}, strict_mul(uint16_t{128}, step)),
                                  strict_sub(uint16_t{4}, step));
    return 1.0f - movie_fade_factor(q) * at(kMovieFadeOutHeld, n);
}

MoviePlayer movie_player_new(const MoviePlayerFields& fields, bool no_fade, uint32_t fade_length) {
    MoviePlayer p;
    p.skip_mode = fields.skip_mode;
    p.completions = fields.completions;
    p.start_level = fields.start_level;
    p.beaten = fields.beaten;
    p.fade_length = fade_length == 0 ? 1 : fade_length;
    p.no_fade = no_fade;
    return p;
}

void movie_player_set_rate(MoviePlayer& p, uint32_t numerator, uint32_t denominator) {
    p.rate_numerator = numerator == 0 ? 1 : numerator;
    p.rate_denominator = denominator == 0 ? 1 : denominator;
}

MovieFrame movie_player_step(MoviePlayer& p, const PadState& pad, bool ended, uint64_t total, uint64_t backlog) {
    switch (p.phase.kind) {
    case MoviePhaseKind::FadeIn: {
        const uint32_t n = p.phase.n;
        const uint32_t d = p.fade_length;
        // The phase lasts d + 1 calls, the extra one at n == d fully black. Without a fade it
        // lasts just as long, but black throughout.
        const float fade = n >= d || p.no_fade ? 1.0f : movie_fade_in(d, n);
        const MovieFrame out{false, p.picture, p.phase, fade};
        p.phase = n < d ? MoviePhase{MoviePhaseKind::FadeIn, n + 1} : MoviePhase{MoviePhaseKind::Playing, 0};
        return out;
    }
    case MoviePhaseKind::Playing: {
        const uint32_t n = p.phase.n;
        // At n = 61 with 800 frames waiting, 48000 frames have played, so picture 30 is due at
        // 30/1. Saturation holds the count at 0 while the backlog exceeds the sound of the steps
        // so far.
        const uint64_t played = saturating_sub(strict_mul(uint64_t{n}, kMovieSoundPerStep), backlog);
        const uint64_t due = strict_div(strict_mul(uint64_t{p.rate_numerator}, played),
                                        strict_mul(uint64_t{p.rate_denominator}, kMovieSoundRate));
        bool end = false;
        // The decoder may end while pictures are still due, so both conditions are needed. Testing
        // this before the skip makes a press on the final step count as a normal end.
        if (ended && due >= total) {
            end = true;
            p.skipped = false;
        } else if (movie_skip_pressed(p, pad)) {
            end = true;
            p.skipped = true;
        }
        if (end) {
            // The last due picture stays shown through the closing fade.
            p.phase = {MoviePhaseKind::FadeOut, 0};
            return movie_fade_out_step(p);
        }
        p.show = 1;
        p.picture = narrow<uint32_t>(due);
        p.phase.n = strict_add(n, 1u);
        return {true, p.picture, {MoviePhaseKind::Playing, n}, 0.0f};
    }
    case MoviePhaseKind::FadeOut: return movie_fade_out_step(p);
    case MoviePhaseKind::Done: break;
    }
    return {false, p.picture, p.phase, 0.0f};
}

bool movie_player_done(const MoviePlayer& p) { return p.phase.kind == MoviePhaseKind::Done; }

}  // namespace qz::game
