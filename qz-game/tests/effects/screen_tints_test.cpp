// The game's screen tints: the tint unit's fading flash, the red pulse of a
// console global, the console's fade colour, and the order they are
// collected in.
#include "qz-game/src/effects/screen_tints.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "qz-game/src/moby_update/classes/units/rerer/tint_unit.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::game {
namespace {

MobyArray st_table(size_t n, size_t pvars, int16_t timer) {
    MobyArray t;
    t.records.resize(n);
    for (MobyRecord& m : t.records) {
        m.pvars.assign(pvars, 0);
        if (pvars >= 174) {
            const uint16_t w = std::bit_cast<uint16_t>(timer);
            m.pvars[172] = static_cast<uint8_t>(w & 0xFF);
            m.pvars[173] = static_cast<uint8_t>(w >> 8);
        }
    }
    return t;
}

GameState st_game(float factor = 1.0f) {
    GameState g = game_state_new();
    g.frame_time_factor = Ps2Float::from_host(factor);
    return g;
}

TEST(TintUnitColour, FadesOverEightyScaledTicks) {
    struct Case {
        size_t pvars;
        int16_t timer;
        float factor;
        uint64_t slot;
        std::optional<uint32_t> want;
    };
    const Case cases[] = {
        {176, 0, 1.0f, 1, 0x500000AAu},   // (80 - 0) 80 / 80
        {176, 40, 1.0f, 1, 0x280000AAu},
        {176, 79, 1.0f, 1, 0x010000AAu},
        {176, 80, 1.0f, 1, std::nullopt},  // the timer reached r
        {176, 300, 1.0f, 1, std::nullopt},
        {176, -32768, 1.0f, 1, 0x500000AAu},  // (80 + 32768) 80 / 80 = 0x8050: its low byte
        {176, -1, 1.0f, 1, 0x510000AAu},
        {176, 40, 2.0f, 1, 0x3C0000AAu},   // r = 160: 120 80 / 160
        {176, 0, 0.5f, 1, 0x500000AAu},    // r = 40
        {176, 0, 0.0f, 1, std::nullopt},   // r = 0
        {176, 0, 1.0f, 2, std::nullopt},   // past the table
        {175, 0, 1.0f, 1, std::nullopt},   // a block of 175 bytes
        {400, 20, 1.0f, 0, 0x3C0000AAu},
    };
    for (const Case& c : cases) {
        const MobyArray t = st_table(2, c.pvars, c.timer);
        EXPECT_EQ(tint_unit_colour(t, st_game(c.factor), c.slot), c.want)
            << c.pvars << " " << c.timer << " " << c.factor << " " << c.slot;
    }
}

TEST(PulseTint, TheRedPulseFollowsTheSineOfItsPeriod) {
    GameState g = st_game();
    EXPECT_FALSE(pulse_tint(g, 0)) << "no global";
    g.console_globals[kPulseGlobal] = std::bit_cast<uint32_t>(0.0f);
    EXPECT_FALSE(pulse_tint(g, 10));
    g.console_globals[kPulseGlobal] = std::bit_cast<uint32_t>(-0.0f);
    EXPECT_FALSE(pulse_tint(g, 10));
    struct Case {
        float v, factor;
        uint64_t frame;
        uint32_t alpha;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0, 32},     // sin 0
        {1.0f, 1.0f, 10, 35},    // a quarter of 40: 1.1 x 32
        {1.0f, 1.0f, 30, 28},    // three quarters: 0.9 x 32
        {1.0f, 1.0f, 50, 35},    // the period repeats
        {1.0f, 2.0f, 20, 35},    // 80 ticks at factor 2
        {1.0f, 2.0f, 10, 34},    // an eighth: 1 + 0.0707
        {1e-30f, 1.0f, 10, 3},   // a tiny value still pulses: 0.1 x 32
        {1e-30f, 1.0f, 30, 0},   // below 0: held at 0
        {-5.0f, 1.0f, 10, 0},
        {10.0f, 1.0f, 0, 64},    // 320: its low byte
        {2.0f, 0.02f, 7, 64},    // p below 2 counts as 1: sin 0
        // Just below 1/32 of an integer: sin(pi) of half a period of 2 ticks
        // (its residue of about 2.7e-6) lifts it over, sin 0 does not.
        {0.99999994f, 0.05f, 1, 32},
        {0.99999994f, 0.02f, 1, 31},
    };
    for (const Case& c : cases) {
        GameState s = st_game(c.factor);
        s.console_globals[kPulseGlobal] = std::bit_cast<uint32_t>(c.v);
        EXPECT_EQ(pulse_tint(s, c.frame), c.alpha << 24 | 0xFFu) << c.v << " " << c.factor << " " << c.frame;
    }
    // Against a plain double model over two periods, away from the integer steps.
    GameState s = st_game();
    s.console_globals[kPulseGlobal] = std::bit_cast<uint32_t>(0.5f);
    for (uint64_t frame = 0; frame < 80; ++frame) {
        const double x = std::max(0.5 + std::sin(double(frame % 40) / 40.0 * 6.28318) * 0.1, 0.0) * 32.0;
        if (std::abs(x - std::round(x)) < 1e-3) continue;
        EXPECT_EQ(pulse_tint(s, frame), static_cast<uint32_t>(x) << 24 | 0xFFu) << frame;
    }
}

TEST(CollectScreenTints, TheUnitsThenThePulseThenTheFade) {
    const uint16_t unit = unit_record_at(12, 0x304D98).value();
    const uint16_t other = unit_record_at(7, 0x317910).value();
    MobyArray t = st_table(3, 176, 40);
    GameState g = st_game();
    EXPECT_TRUE(collect_screen_tints(t, g, 0).empty());
    g.deferred.calls = {{9, 0, unit, 0, 2}, {9, 0, other, 0, 1}, {8, 0, unit, 0, 1}, {9, 0, unit, 0, 7},
                        {9, 0, unit, 0, 0}};
    t.records[0].pvars[172] = 0;
    g.console_globals[kPulseGlobal] = std::bit_cast<uint32_t>(1.0f);
    g.console_globals[kFadeEnableGlobal] = 1;
    g.console_globals[kFadeColourGlobal] = 0x40102030u;
    EXPECT_EQ(collect_screen_tints(t, g, 10),
              (std::vector<ScreenTintEntry>{{0x280000AAu, 0x44}, {0x500000AAu, 0x44}, {0x230000FFu, 0x44},
                                            {0x40102030u, 0x44}}))
        << "kind 9 of the tint unit only, slot 7 past the table gives nothing";

    struct Fade {
        uint32_t enable, colour, low, high;
        std::optional<uint8_t> blend;
    };
    const Fade fades[] = {
        {1, 0x40102030u, 0, 0, 0x44},
        {1, 0x40102030u, 0x1234560Au, 0, 0x0A},
        {1, 0x40102030u, 0, 1, 0x00},      // a non-zero register with a low byte 0
        {1, 0x40102030u, 0x100, 0, 0x00},
        {0, 0x40102030u, 0x0A, 0, std::nullopt},
        {7, 0x00FFFFFFu, 0, 0, std::nullopt},  // alpha 0
        {7, 0x01000000u, 0, 0, 0x44},
    };
    for (const Fade& f : fades) {
        GameState s = st_game();
        s.console_globals[kFadeEnableGlobal] = f.enable;
        s.console_globals[kFadeColourGlobal] = f.colour;
        s.console_globals[kFadeBlendLowGlobal] = f.low;
        s.console_globals[kFadeBlendHighGlobal] = f.high;
        s.console_globals[kFadeFirstGlobal] = 99;
        const auto tints = collect_screen_tints(t, s, 0);
        ASSERT_EQ(tints.size(), f.blend ? 1u : 0u) << f.enable << " " << f.colour;
        if (f.blend) {
            EXPECT_EQ(tints[0], (ScreenTintEntry{f.colour, *f.blend}));
        }
        EXPECT_EQ(console_fade_state(s),
                  (ConsoleFadeState{99, f.enable, f.colour, uint64_t{f.low} | uint64_t{f.high} << 32}));
    }
    EXPECT_EQ(console_fade_state(st_game()), ConsoleFadeState{});
}

}  // namespace
}  // namespace qz::game
