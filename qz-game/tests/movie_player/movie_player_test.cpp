#include "qz-game/src/movie_player/movie_player.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "qz-game/src/travel/fades.hpp"

namespace qz::game {
namespace {

using Kind = MoviePhaseKind;

PadState movie_pad(uint32_t held, uint32_t pressed) {
    PadState p;
    p.buttons = held;
    p.pressed = pressed;
    return p;
}

MoviePlayer movie_playing(uint32_t num = 30, uint32_t den = 1) {
    MoviePlayer p = movie_player_new({}, false, 1);
    movie_player_set_rate(p, num, den);
    p.phase = {Kind::Playing, 0};
    return p;
}

// The fade written out as stated: each factor from its quotient, the product
// from i = 0 upward, all in single precision, no early stop.
float plain_movie_fade(uint32_t d, uint32_t k) {
    float product = 1.0f;
    for (uint32_t i = 0; i <= k; ++i) {
        const uint32_t q = 128 * (d - 1 - i) / (d - i);
        const float s = 1.0f + (-1.0f / 128.0f) * static_cast<float>(128 - q);
        product = product * s;
    }
    return 1.0f - product;
}

TEST(MovieFade, FiguresOfTheFadeBeforeAndAfter) {
    const float four[] = {0.25f, 0.501953125f, 0.7509765625f, 1.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(movie_fade_in(4, k), four[k]) << k;
        EXPECT_EQ(movie_fade_out(k), four[k]) << k;
    }
    EXPECT_EQ(movie_fade_in(12, 0), 0.0859375f);
    EXPECT_EQ(movie_fade_in(12, 11), 1.0f);
    EXPECT_LT(movie_fade_in(12, 10), 1.0f);
    EXPECT_EQ(movie_fade_in(1, 0), 1.0f);
}

TEST(MovieFade, EveryStepOfEveryFadeUpTo64MatchesThePlainProduct) {
    for (uint32_t d = 1; d <= 64; ++d) {
        for (uint32_t k = 0; k < d; ++k) {
            const float got = movie_fade_in(d, k);
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(plain_movie_fade(d, k))) << d << " " << k;
            // The travel fades' curve gives the same bits for these lengths.
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(fade_factor(d, k).cover)) << d << " " << k;
        }
    }
    // Long fades: the steps where the product no longer moves are passed
    // over, with the same value at every step.
    for (uint32_t k : {100u, 5000u, 13000u, 15000u, 19870u, 19871u, 19872u, 19900u, 19998u, 19999u})
        EXPECT_EQ(std::bit_cast<uint32_t>(movie_fade_in(20000, k)), std::bit_cast<uint32_t>(plain_movie_fade(20000, k)))
            << k;
    EXPECT_EQ(movie_fade_in(4000000000u, 3999999999u), 1.0f);
}

// One run of steps: the phases and fades the player gives.
struct MovieStep {
    Kind kind;
    uint32_t n;
    bool show;
    uint32_t picture;
    float fade;
};

void expect_steps(MoviePlayer& p, const std::vector<MovieStep>& want, const char* what, bool ended = false,
                  uint64_t total = 0, uint64_t backlog = 0, PadState pad = {}) {
    for (size_t i = 0; i < want.size(); ++i) {
        const MovieFrame f = movie_player_step(p, pad, ended, total, backlog);
        EXPECT_EQ(f.phase, (MoviePhase{want[i].kind, want[i].n})) << what << ", step " << i;
        EXPECT_EQ(f.show, want[i].show) << what << ", step " << i;
        EXPECT_EQ(f.picture, want[i].picture) << what << ", step " << i;
        EXPECT_EQ(f.fade, want[i].fade) << what << ", step " << i;
    }
}

TEST(MoviePlayerSteps, TheFadeBeforeTheMovie) {
    MoviePlayer four = movie_player_new({}, false, 4);
    expect_steps(four,
                 {{Kind::FadeIn, 0, false, 0, 0.25f},
                  {Kind::FadeIn, 1, false, 0, 0.501953125f},
                  {Kind::FadeIn, 2, false, 0, 0.7509765625f},
                  {Kind::FadeIn, 3, false, 0, 1.0f},
                  {Kind::FadeIn, 4, false, 0, 1.0f},
                  {Kind::Playing, 0, true, 0, 0.0f}},
                 "fade length 4");
    MoviePlayer zero = movie_player_new({}, false, 0);
    EXPECT_EQ(zero.fade_length, 1u);
    expect_steps(
        zero, {{Kind::FadeIn, 0, false, 0, 1.0f}, {Kind::FadeIn, 1, false, 0, 1.0f}, {Kind::Playing, 0, true, 0, 0.0f}},
        "fade length 0 is 1");
    MoviePlayer black = movie_player_new({}, true, 3);
    expect_steps(black,
                 {{Kind::FadeIn, 0, false, 0, 1.0f},
                  {Kind::FadeIn, 1, false, 0, 1.0f},
                  {Kind::FadeIn, 2, false, 0, 1.0f},
                  {Kind::FadeIn, 3, false, 0, 1.0f},
                  {Kind::Playing, 0, true, 0, 0.0f}},
                 "no fade");
}

TEST(MoviePlayerSteps, NewPlayerAndRate) {
    const MoviePlayer p = movie_player_new({7, 3, -2, true}, true, 9);
    EXPECT_EQ(p.skip_mode, 7);
    EXPECT_EQ(p.completions, 3u);
    EXPECT_EQ(p.start_level, -2);
    EXPECT_TRUE(p.beaten);
    EXPECT_TRUE(p.no_fade);
    EXPECT_EQ(p.fade_length, 9u);
    EXPECT_EQ(p.phase, (MoviePhase{Kind::FadeIn, 0}));
    EXPECT_EQ(p.rate_numerator, 30u);
    EXPECT_EQ(p.rate_denominator, 1u);
    EXPECT_EQ(p.show, 0u);
    EXPECT_FALSE(p.skipped);
    MoviePlayer r = p;
    struct Rate {
        uint32_t num, den, want_num, want_den;
    };
    for (const Rate c : {Rate{30000, 1001, 30000, 1001}, Rate{0, 5, 1, 5}, Rate{25, 0, 25, 1}, Rate{0, 0, 1, 1}}) {
        movie_player_set_rate(r, c.num, c.den);
        EXPECT_EQ(r.rate_numerator, c.want_num);
        EXPECT_EQ(r.rate_denominator, c.want_den);
    }
}

TEST(MoviePlayerSteps, ThePictureDueFollowsTheSoundPlayed) {
    struct Case {
        uint32_t num, den, n;
        uint64_t backlog, due;
    };
    const Case cases[] = {
        {30000, 1001, 2, 0, 0},     {30000, 1001, 3, 0, 1},       // 1.498... truncated
        {30, 1, 2, 0, 1},           {30, 1, 1, 0, 0},              // 0.5
        {30, 1, 100, 0, 50},        {30, 1, 100, 1600, 49},        // backlog of two steps
        {30, 1, 100, 80000, 0},     {30, 1, 100, 90000, 0},        // more backlog than sound: none played
        {25, 1, 120, 0, 50},        {60000, 1001, 3001, 0, 3001 * 800 * 60000ull / (1001 * 48000)},
        {1, 1, 0xfffffffeu, 0, 0xfffffffeull * 800 / 48000},
    };
    for (const Case& c : cases) {
        MoviePlayer p = movie_playing(c.num, c.den);
        p.phase.n = c.n;
        const MovieFrame f = movie_player_step(p, {}, false, 0, c.backlog);
        EXPECT_EQ(f.picture, c.due) << c.num << "/" << c.den << " at " << c.n << " with " << c.backlog;
        EXPECT_EQ(p.picture, c.due);
        EXPECT_TRUE(f.show);
        EXPECT_EQ(p.show, 1u);
        EXPECT_EQ(f.phase, (MoviePhase{Kind::Playing, c.n}));
        EXPECT_EQ(f.fade, 0.0f);
        EXPECT_EQ(p.phase, (MoviePhase{Kind::Playing, c.n + 1}));
    }
    // The rate may change at any step; the picture due follows at once.
    MoviePlayer p = movie_playing();
    p.phase.n = 300;
    EXPECT_EQ(movie_player_step(p, {}, false, 0, 0).picture, 150u);
    movie_player_set_rate(p, 15, 1);
    EXPECT_EQ(movie_player_step(p, {}, false, 0, 0).picture, 75u);
}

TEST(MoviePlayerSteps, TheEndFadesTheLastPictureAndStops) {
    MoviePlayer empty = movie_playing();
    expect_steps(empty,
                 {{Kind::FadeOut, 0, false, 0, 0.25f},
                  {Kind::FadeOut, 1, false, 0, 0.501953125f},
                  {Kind::FadeOut, 2, false, 0, 0.7509765625f},
                  {Kind::FadeOut, 3, false, 0, 1.0f},
                  {Kind::FadeOut, 4, false, 0, 1.0f},
                  {Kind::Done, 0, false, 0, 0.0f},
                  {Kind::Done, 0, false, 0, 0.0f}},
                 "total 0, ended at once", true, 0);
    EXPECT_TRUE(movie_player_done(empty));
    EXPECT_FALSE(empty.skipped);

    // Pictures 0..4 shown, then the end: the last due picture stays.
    MoviePlayer p = movie_playing();
    p.phase.n = 8;
    EXPECT_EQ(movie_player_step(p, {}, false, 0, 0).picture, 4u);
    EXPECT_EQ(movie_player_step(p, {}, true, 6, 0).picture, 4u);  // due 4 < 6: still playing
    EXPECT_FALSE(movie_player_done(p));
    EXPECT_EQ(p.phase, (MoviePhase{Kind::Playing, 10}));
    expect_steps(p,
                 {{Kind::FadeOut, 0, true, 4, 0.25f},  // due 5 reaches the total
                  {Kind::FadeOut, 1, true, 4, 0.501953125f}},
                 "ended with due 5 of 5", true, 5);
    EXPECT_FALSE(p.skipped);
    EXPECT_EQ(p.phase, (MoviePhase{Kind::FadeOut, 2}));
    EXPECT_FALSE(movie_player_done(p));
}

TEST(MoviePlayerSteps, SkipRules) {
    const uint32_t shoulders = pad::kL1 | pad::kL2 | pad::kR1 | pad::kR2;
    const uint32_t start = pad::kStart;
    struct Case {
        const char* what;
        MoviePlayerFields fields;
        uint32_t held, pressed;
        bool skips;
    };
    const Case cases[] = {
        {"unskippable ignores Start", {-1, 0, 0, false}, shoulders | start, start, false},
        {"unskippable ignores every button", {-1, 5, 3, true}, 0xffff, 0xffff, false},
        {"mode 2: any new button", {2, 0, 3, false}, 0, pad::kCross, true},
        {"mode 2: Select", {2, 0, 3, false}, 0, pad::kSelect, true},
        {"mode 2: held is not pressed", {2, 0, 3, false}, pad::kCross | start, 0, false},
        {"mode 2: a stick flick is no button", {2, 0, 3, false}, 0, pad::kFlick, false},
        {"mode 1: Start", {1, 0, 3, false}, 0, start, true},
        {"mode 1: not Cross", {1, 0, 3, false}, 0, pad::kCross, false},
        {"mode 3: Start", {3, 0, 3, false}, 0, start, true},
        {"mode -2: Start", {-2, 0, 3, false}, 0, start, true},
        {"completed once: Start alone", {0, 1, 3, false}, 0, start, true},
        {"completed once: not Cross", {0, 1, 3, false}, 0, pad::kCross, false},
        {"beaten: Start alone", {0, 0, 3, true}, 0, start, true},
        {"first play from level 0: Start", {0, 0, 0, false}, 0, start, true},
        {"first play from level -1: Start", {0, 0, -1, false}, 0, start, true},
        {"first play from level 0: not Cross", {0, 0, 0, false}, 0, pad::kCross, false},
        {"first play from level 1: Start alone", {0, 0, 1, false}, 0, start, false},
        {"first play from level 3: Start with all shoulders", {0, 0, 3, false}, shoulders, start, true},
        {"first play from level 3: shoulders and Start held", {0, 0, 3, false}, shoulders | start, 0, false},
        {"first play: no L1", {0, 0, 3, false}, shoulders & ~pad::kL1, start, false},
        {"first play: no L2", {0, 0, 3, false}, shoulders & ~pad::kL2, start, false},
        {"first play: no R1", {0, 0, 3, false}, shoulders & ~pad::kR1, start, false},
        {"first play: no R2", {0, 0, 3, false}, shoulders & ~pad::kR2, start, false},
    };
    for (const Case& c : cases) {
        MoviePlayer p = movie_player_new(c.fields, false, 1);
        p.phase = {Kind::Playing, 40};
        const MovieFrame f = movie_player_step(p, movie_pad(c.held, c.pressed), false, 100, 0);
        EXPECT_EQ(f.phase.kind, c.skips ? Kind::FadeOut : Kind::Playing) << c.what;
        EXPECT_EQ(p.skipped, c.skips) << c.what;
    }
    // The skip switch's combination skips in every mode but -1.
    for (int32_t mode : {-1, 0, 1, 2, 5}) {
        for (int32_t level : {0, 4}) {
            MoviePlayer p = movie_player_new({mode, 0, level, false}, false, 1);
            p.phase = {Kind::Playing, 2};
            movie_player_step(p, movie_pad(shoulders | start, start), false, 100, 0);
            EXPECT_EQ(p.skipped, mode != -1) << mode << " " << level;
            EXPECT_EQ(p.phase.kind, mode != -1 ? Kind::FadeOut : Kind::Playing);
        }
    }
    // Played through wins over a skip pressed on the last step.
    MoviePlayer p = movie_player_new({2, 0, 0, false}, false, 1);
    p.skipped = true;
    p.phase = {Kind::Playing, 10};
    movie_player_step(p, movie_pad(0, start | pad::kCross), true, 5, 0);
    EXPECT_FALSE(p.skipped);
    EXPECT_EQ(p.phase, (MoviePhase{Kind::FadeOut, 1}));
    // Buttons in the fades do nothing.
    MoviePlayer fading = movie_player_new({2, 0, 0, false}, false, 2);
    movie_player_step(fading, movie_pad(0, start), false, 0, 0);
    EXPECT_EQ(fading.phase, (MoviePhase{Kind::FadeIn, 1}));
    EXPECT_FALSE(fading.skipped);
}

// The player written out as its rules read, phase by phase, for random runs.
struct PlainMoviePlayer {
    int phase = 0;  // 0 fade in, 1 playing, 2 fade out, 3 done
    uint64_t n = 0;
    bool show = false, skipped = false;
    uint64_t picture = 0, num = 30, den = 1, d = 1;
    bool no_fade = false;
    MoviePlayerFields fields;

    static float fade_out(uint64_t n) {
        const float h[] = {1.0f, 0.75f, 0.498046875f, 0.2490234375f};
        const uint16_t q = uint16_t((384 - 128 * n) / (4 - n));
        return 1.0f - (1.0f + (-1.0f / 128.0f) * float(128 - q)) * h[n];
    }
    bool skips(uint32_t held, uint32_t pressed) const {
        pressed &= 0xffff;
        const bool start = pressed & pad::kStart;
        if (fields.skip_mode == -1) return false;
        if (fields.skip_mode != 0 || fields.completions != 0 || fields.beaten)
            return fields.skip_mode == 2 ? pressed != 0 : start;
        if (fields.start_level <= 0) return start;
        return start && (held & 0xf) == 0xf;
    }
    MovieFrame fade_out_step() {
        MovieFrame f{show, uint32_t(picture), {MoviePhaseKind::FadeOut, uint32_t(n)}, 1.0f};
        if (n <= 3) {
            f.fade = fade_out(n);
            ++n;
        } else {
            phase = 3;
            n = 0;
        }
        return f;
    }
    MovieFrame step(uint32_t held, uint32_t pressed, bool ended, uint64_t total, uint64_t backlog) {
        if (phase == 0) {
            const float fade = n >= d || no_fade ? 1.0f : plain_movie_fade(uint32_t(d), uint32_t(n));
            MovieFrame f{false, uint32_t(picture), {MoviePhaseKind::FadeIn, uint32_t(n)}, fade};
            if (n < d) ++n;
            else phase = 1, n = 0;
            return f;
        }
        if (phase == 1) {
            const uint64_t played = n * 800 > backlog ? n * 800 - backlog : 0;
            const uint64_t due = num * played / (den * 48000);
            const bool through = ended && due >= total;
            if (through || skips(held, pressed)) {
                skipped = !through;
                phase = 2;
                n = 0;
                return fade_out_step();
            }
            show = true;
            picture = due;
            return {true, uint32_t(due), {MoviePhaseKind::Playing, uint32_t(n++)}, 0.0f};
        }
        if (phase == 2) return fade_out_step();
        return {false, uint32_t(picture), {MoviePhaseKind::Done, 0}, 0.0f};
    }
};

TEST(MoviePlayerSteps, MatchesAPlainModelOverRandomRuns) {
    uint64_t seed = 0x73a;
    auto draw = [&seed](uint64_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % below;
    };
    const uint32_t buttons[] = {0, pad::kStart, pad::kCross, pad::kL1, pad::kFlick, 0xf, 0xf | pad::kStart, 0xe};
    for (int run = 0; run < 400; ++run) {
        const MoviePlayerFields fields{int32_t(draw(5)) - 1, uint32_t(draw(3) == 0), int32_t(draw(5)) - 1,
                                       draw(4) == 0};
        const bool no_fade = draw(5) == 0;
        const uint32_t length = uint32_t(draw(20));
        MoviePlayer p = movie_player_new(fields, no_fade, length);
        PlainMoviePlayer m;
        m.fields = fields;
        m.no_fade = no_fade;
        m.d = length == 0 ? 1 : length;
        const uint64_t end_at = draw(400), total = draw(300);
        for (uint32_t step = 0; step < 500; ++step) {
            if (draw(40) == 0) {
                const uint32_t num = uint32_t(draw(3) == 0 ? 0 : 1 + draw(60000)), den = uint32_t(draw(1002));
                movie_player_set_rate(p, num, den);
                m.num = num == 0 ? 1 : num;
                m.den = den == 0 ? 1 : den;
            }
            // Skips are rare, so that most runs reach their end.
            const uint32_t held = buttons[draw(8)];
            const uint32_t pressed = draw(60) == 0 ? buttons[draw(8)] : 0;
            const bool ended = step >= end_at;
            const uint64_t backlog = draw(3) == 0 ? draw(5000) : 0;
            const MovieFrame got = movie_player_step(p, movie_pad(held, pressed), ended, total, backlog);
            const MovieFrame want = m.step(held, pressed, ended, total, backlog);
            ASSERT_EQ(got, want) << "run " << run << ", step " << step;
            ASSERT_EQ(p.skipped, m.skipped) << "run " << run << ", step " << step;
            ASSERT_EQ(movie_player_done(p), m.phase == 3) << "run " << run << ", step " << step;
        }
    }
}

}  // namespace
}  // namespace qz::game
