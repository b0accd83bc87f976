// The countdown text: the digits (with a random last one), the box, the
// pulsing colour against a plain model, and the frame-time factor.
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Pushes countdowns through push_countdown_text on a test level and decodes the newest 40-byte
// record left in the game state. A record starts with eight characters, followed by little-endian
// words from byte 8, with the blended colour at byte 36. The accessors read the newest record, so
// a push has to come first.
struct CountdownLevel {
    test::BoltLevel b{1, 0};
    void push(int32_t ticks, uint64_t frame = 0, int32_t x = 100, int32_t y = 50,
              uint64_t colours = 0xFF804020'00102030ull) {
        ServicesContext ctx = b.context(frame);
        push_countdown_text(ctx, ticks, x, y, colours);
    }
    const std::vector<uint8_t>& last() const { return b.level.game.countdown_texts.back(); }
    std::string text() const { return std::string(last().begin(), last().begin() + 8); }
    int32_t word(size_t i) const {
        const std::vector<uint8_t>& r = last();
        // Each byte widens to uint32_t before its shift, since a byte of 0x80 or more shifted by
        // 24 would not fit a signed int.
        return int32_t(uint32_t(r[i]) | uint32_t(r[i + 1]) << 8 | uint32_t(r[i + 2]) << 16 | uint32_t(r[i + 3]) << 24);
    }
};

// The seed comes by value, so the prediction steps a copy and leaves the caller's seed alone.
char countdown_random_digit(uint32_t seed) {
    rand_next(seed);
    return char('0' + rand_field15(seed) % 10);
}

TEST(CountdownText, DigitsBoxAndTheRandomLastDigit) {
    struct Row {
        int32_t ticks;
        float factor;
        std::string shown;
    };
    // At factor 1 a minute is 3600 ticks, a second 60 and a tenth 6: 5430 leaves 1830 after one
    // minute, 30 after thirty seconds, and 30 / 6 = 5.
    const Row rows[] = {
        {5430, 1.0f, "01:30:5"},
        {0, 1.0f, "00:00:0"},
        {3599, 1.0f, "00:59:9"},
        {3600 * 10, 1.0f, "0::00:0"},   // ten minutes: '0' + 10
        {3600 * 12 + 61, 1.0f, "0<:01:0"},
        {10860, 2.0f, "01:30:5"},       // twice the ticks at twice the frame time
        {-61, 1.0f, "00:0/:0"},         // negative remainders, no range check
    };
    for (const Row& row : rows) {
        CountdownLevel l;
        l.b.level.game.frame_time_factor = f(row.factor);
        // Taken before the push, which advances the level's seed by one step.
        const uint32_t seed = l.b.level.seed;
        l.push(row.ticks);
        ASSERT_EQ(l.last().size(), 40u);
        EXPECT_EQ(l.text().substr(0, 7), row.shown) << row.ticks;
        EXPECT_EQ(l.text()[7], countdown_random_digit(seed)) << row.ticks;
        uint32_t after = seed;
        rand_next(after);
        EXPECT_EQ(l.b.level.seed, after);
    }
    CountdownLevel l;
    l.push(100, 0, 100, 50);
    EXPECT_EQ(l.word(8), 45);
    EXPECT_EQ(l.word(12), 70);
    EXPECT_EQ(l.word(16), 50);
    EXPECT_EQ(l.word(20), 152);
    EXPECT_EQ(l.word(24), 96);
    EXPECT_EQ(l.word(28), 100);
    EXPECT_EQ(l.word(32), 50);
    l.push(100);
    EXPECT_EQ(l.b.level.game.countdown_texts.size(), 2u);  // two calls, two records
}

uint32_t countdown_colour_model(uint64_t frame, uint64_t colours) {
    const float s = host::sin_f32(float(frame % 60) / 60.0f * 6.28318f);
    // Frame 0 has s = 0 and w = 0.5, so the top channels FF and 00 blend to 127.5, truncated to
    // 7F.
    const float w = std::fmin(1.0f, std::fmax(0.0f, 3.0f * s + 0.5f));
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float a = float((colours >> 32 >> shift) & 0xFF), b = float((colours >> shift) & 0xFF);
        out |= uint32_t(int32_t(a * w + b * (1.0f - w))) << shift;
    }
    return out;
}

TEST(CountdownText, TheColourPulsesOnceASecond) {
    const uint64_t colours = 0xFF804020'00102030ull;
    int top = 0, bottom = 0, between = 0;
    // 130 frames run past two full periods of 60, so the wrap is checked too.
    for (uint64_t frame = 0; frame < 130; ++frame) {
        CountdownLevel l;
        l.push(100, frame, 0, 0, colours);
        const uint32_t c = uint32_t(l.word(36));
        EXPECT_EQ(c, countdown_colour_model(frame, colours)) << frame;
        const float s = host::sin_f32(float(frame % 60) / 60.0f * 6.28318f);
        // 3s + 0.5 reaches 1 at s = 1/6 and 0 at s = -1/6; beyond these the clamp leaves one
        // colour unmixed.
        if (s >= 1.0f / 6.0f) {
            EXPECT_EQ(c, 0xFF804020u) << frame;
            ++top;
        } else if (s <= -1.0f / 6.0f) {
            EXPECT_EQ(c, 0x00102030u) << frame;
            ++bottom;
        } else {
            ++between;
        }
    }
    // Without these counts the loop could pass with a branch never taken.
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
    EXPECT_GT(between, 0);
}

TEST(CountdownTextDeathTest, ATinyFrameTimeStops) {
    // The level is built inside the statement, which runs in a child process; the pattern is
    // matched against its error output.
    EXPECT_DEATH(
        {
            CountdownLevel l;
            l.b.level.game.frame_time_factor = f(0.05f);  // six tenth-ticks scale to 0
            l.push(100);
        },
        "divi");
}

}  // namespace
}  // namespace qz::game
