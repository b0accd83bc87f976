// The game's star routine: how many steps of the seed each sky's generation
// and frames take (counted against a plain model of the generator), which
// kinds twinkle, drift or pulse on which sky, the drift's blink, the pulse's
// clock and colours, the generated records' places and tables, and 600
// frames of skies 0, 6 and the title pinned.
#include "qz-game/src/sky/star_sim.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

// The generator written out: how many steps lead from `from` to `to`
// (none found within `limit`: limit + 1).
uint32_t steps_between(uint32_t from, uint32_t to, uint32_t limit = 6000) {
    // The multiplier is 1 modulo 4 and the increment is odd, so this sequence visits all 2^32
    // values before it repeats. The first match is therefore the one true distance, and equal
    // seeds give 0. The largest count asked for here is sky 2's 2234 + 246 = 2480, well under the
    // default limit.
    uint32_t s = from;
    for (uint32_t n = 0; n <= limit; ++n) {
        if (s == to) return n;
        s = s * 1103515245u + 12345u;
    }
    // A result above the limit cannot equal an expected count, so a seed that is too far away
    // fails the comparison.
    return limit + 1;
}

// Words are read as little-endian whatever the host is. host() reinterprets the same 32 bits as a
// float without converting them, so a test can compare either the number or its exact bits.
uint32_t word(const SkyStarRecord& r, size_t at) { return formats::load_le32(&r.bytes[at]); }
float host(const SkyStarRecord& r, size_t at) { return std::bit_cast<float>(word(r, at)); }
void set_word(SkyStarRecord& r, size_t at, uint32_t w) { formats::store_le32(&r.bytes[at], w); }

// The three placements differ in x and size and the colours differ in their low byte, so a star
// that took its values from the wrong row fails the comparisons below.
OverlayTables some_tables() {
    OverlayTables t;
    for (uint32_t k = 0; k < 3; ++k) {
        // Placements: x, y, z and size as console floats.
        t.fixed_pos[4 * k] = std::bit_cast<uint32_t>(10.0f + float(k));
        // A placement is four consecutive words, so row k starts at 4 * k; row 2 fills words 8 to
        // 11.
        t.fixed_pos[4 * k + 1] = std::bit_cast<uint32_t>(-20.0f);
        t.fixed_pos[4 * k + 2] = std::bit_cast<uint32_t>(30.0f);
        t.fixed_pos[4 * k + 3] = std::bit_cast<uint32_t>(0.5f + float(k));
        t.fixed_rgba[k] = 0x10203000u + k;
    }
    t.moving_rgba = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    return t;
}

TEST(StarSim, GenerationAndTheFirstFrameTakeTheConsolesSteps) {
    struct Case {
        int32_t sky;
        uint32_t generate;  // steps of the generation
        uint32_t frame;     // steps of the first frame
    };
    // Each product is a number of stars times the steps one of them takes. Sky 0 has 244 plain
    // stars at 9 steps and 12 drifting ones at 2, 2220 in all. Sky 6 has 234 plain stars at 9, 6
    // pulsing ones at 1 and 16 palette drifters at 3, 2160 in all. The title's plain stars take 8
    // steps instead of 9.
    const Case cases[] = {
        {0, 244 * 9 + 12 * 2, 244},           {2, 246 * 9 + 10 * 2, 246},
        {5, 120 * 9 + 8 * 2, 120},            {6, 234 * 9 + 6 * 1 + 16 * 3, 234 + 6},
        {7, 120 * 9 + 8 * 2, 120},            {13, 120 * 9 + 8 * 2, 120},
        {15, 120 * 9 + 8 * 2, 120},           {17, 240 * 9 + 16 * 3, 240},
        {kTitleSky, 246 * 8 + 10 * 2, 246},
    };
    for (const Case& c : cases) {
        const OverlayTables tables = some_tables();
        const uint32_t start = 0x2468ace1u;
        uint32_t seed = start;
        const std::vector<SkyStarRecord> stars = generate_stars(c.sky, seed, tables, {});
        EXPECT_EQ(stars.size(), star_level(c.sky)->stars) << c.sky;
        EXPECT_EQ(steps_between(start, seed), c.generate) << c.sky;

        // The field starts with no records, so the first star_sim_step both generates the list and
        // updates it. That is why the expected distance below is the sum of both columns.
        StarField f;
        f.level = c.sky;
        f.tables = tables;
        uint32_t run = start;
        star_sim_step(f, run);
        // The title sky starts from its own seed.
        const uint32_t from = c.sky == kTitleSky ? kTitleStarSeed : start;
        // generate_stars follows the seed it is given even for the title; the restart from
        // kTitleStarSeed happens in star_sim_step. The title's distance is therefore measured from
        // that constant, not from the value passed in.
        EXPECT_EQ(steps_between(from, run), c.generate + c.frame) << c.sky;
        EXPECT_EQ(f.records.size(), stars.size()) << c.sky;
        // Later calls keep the list (the title's seed is not restarted) and only update.
        const uint32_t before = run;
        // A second generation would add c.generate steps to this count. On sky 6 the pulse clocks
        // stand at 2 and 26 after this call, far from their wrap, so the plain per-frame count
        // still holds.
        star_sim_step(f, run);
        EXPECT_EQ(steps_between(before, run), c.frame) << c.sky;
    }
    // Skies without stars: no records, no step.
    for (int32_t sky : {1, 3, 4, 8, 9, 10, 11, 12, 14, 16, 18, 19, -2}) {
        // One seed runs through both calls, so a step taken by either would show in the final
        // comparison with 99.
        uint32_t seed = 99;
        EXPECT_TRUE(generate_stars(sky, seed, {}, {}).empty()) << sky;
        StarField f;
        f.level = sky;
        star_sim_step(f, seed);
        EXPECT_TRUE(f.records.empty()) << sky;
        EXPECT_EQ(seed, 99u) << sky;
    }
}

TEST(StarSim, SkySixsPulsesTakeAnExtraStepWhenTheirClockWraps) {
    StarField f;
    f.level = 6;
    f.tables = some_tables();
    uint32_t seed = 5;
    // This call is frame 1: it generates the stars and moves their clocks for the first time, so
    // the loop below begins at 2.
    star_sim_step(f, seed);
    // Frame n (from 1): the even stars' clocks wrap at multiples of 48, the
    // odd ones' (started at 24) 24 frames later.
    for (uint32_t n = 2; n <= 100; ++n) {
        const uint32_t before = seed;
        star_sim_step(f, seed);
        // Three of the six pulsing stars share each starting clock, and each wrap costs its star
        // one more step for a new angle. Frames 24 and 72 turn the odd three, frames 48 and 96 the
        // even three.
        const uint32_t wraps = (n % 48 == 0 || n % 48 == 24) ? 3 : 0;
        EXPECT_EQ(steps_between(before, seed), 234 + 6 + wraps) << n;
    }
}

TEST(StarSim, WhichKindsDrawOnWhichSky) {
    // One star of each kind; the steps it takes on each sky.
    struct Case {
        int32_t sky;
        std::array<uint32_t, 5> steps;  // kinds 0, 1, 2, 3, 5
    };
    // Kind 0 takes no step on these skies. Kind 1 draws except on skies 2 and 6, kind 3 on 2, 6,
    // 17 and the title, kind 2 on 6, 17 and the title, and kind 5 on 17 and the title alone.
    const Case cases[] = {
        {0, {0, 1, 0, 0, 0}},  {5, {0, 1, 0, 0, 0}},  {2, {0, 0, 0, 1, 0}},         {6, {0, 0, 1, 1, 0}},
        {17, {0, 1, 1, 1, 1}}, {13, {0, 1, 0, 0, 0}}, {kTitleSky, {0, 1, 1, 1, 1}}, {15, {0, 1, 0, 0, 0}},
        {7, {0, 1, 0, 0, 0}},
    };
    // The last column belongs to kind 5, not 4, so the position in steps is not the kind itself.
    const uint8_t kinds[] = {0, 1, 2, 3, 5};
    for (const Case& c : cases)
        for (size_t k = 0; k < 5; ++k) {
            // A fresh record for each pair keeps one kind's changes out of the next count.
            std::vector<SkyStarRecord> stars(1);
            stars[0].bytes[0] = kinds[k];
            // A twinkle's base; as a pulse: slot 0, parity 0x50, counter 0x50.
            set_word(stars[0], 12, 0x30505000u);
            uint32_t seed = 0x1234u;
            stars_frame_update(c.sky, stars, seed, some_tables());
            EXPECT_EQ(steps_between(0x1234u, seed), c.steps[k]) << c.sky << " kind " << int(kinds[k]);
        }
}

TEST(StarSim, TheTwinklesColour) {
    const uint32_t bases[] = {0x30505050u, 0x4f50666du, 0x30675050u};
    // Seed 0 steps to 12345, which is too small to reach the bits the noise is taken from. The
    // noise is then 0, and base 0x30505050 must give exactly 0x30303030.
    const uint32_t seeds[] = {0u, 0x9e3779b9u, 0xffffffffu, 0x00010000u};
    for (uint32_t base : bases)
        for (uint32_t s : seeds) {
            std::vector<SkyStarRecord> stars(1);
            stars[0].bytes[0] = 1;
            set_word(stars[0], 12, base);
            uint32_t seed = s;
            stars_frame_update(0, stars, seed, {});
            // The colour is built from the seed after its step, not from the value passed in.
            const uint32_t d = s * 1103515245u + 12345u;
            // Three separate five-bit fields of the stepped seed become the channel noise: bits 20
            // to 24 for the second byte, 24 to 28 for the third and 16 to 20 for the lowest. Each
            // lands two bits up in its byte, so a channel gains 0 to 0x7c in steps of 4.
            const uint32_t noise = ((d >> 10) & 0x7c00u) | ((d >> 6) & 0x7c0000u) | ((d >> 14) & 0x7cu);
            // The largest base channel here is 0x6d, and 0x6d + 0x7c - 0x20 = 0xc9 still fits a
            // byte, while the smallest, 0x50, stays at 0x30 or more. No carry or borrow crosses
            // channels, so the top byte of the base comes through unchanged.
            EXPECT_EQ(word(stars[0], 4), noise + base - 0x202020u) << fmt::format("{:#x} {:#x}", base, s);
            // The result goes to word 4 and the base remains in word 12. If the sum were written
            // back, the noise would pile up frame after frame.
            EXPECT_EQ(word(stars[0], 12), base) << "the base stays";
        }
}

TEST(StarSim, DriftingStarsMoveAndBlink) {
    struct Case {
        int32_t sky;
        uint16_t first, second;  // the angles before the frame
        uint32_t colour;         // after it, from 0x11223344
    };
    // In these rows the blink follows the first angle after its increment: it is bright when bits
    // 3 to 5 are all zero, as for 0x40, 0x41, 0x100 and 0, and dim otherwise, as for 0x08 and
    // 0x31. Skies 0, 2 and the title replace the whole colour, while 6 and 17 replace the top byte
    // alone, which preserves the palette colour chosen at generation.
    const Case cases[] = {
        {0, 0x0007, 0x0100, 0x202020f0u},   // 0x08: dim
        {0, 0x003f, 0x0200, 0x702020f0u},   // 0x40: bright
        {0, 0x00ff, 0x0200, 0x702020f0u},   // 0x100: bright
        {0, 0x0027, 0x0200, 0x202020f0u},   // 0x28
        {2, 0x0017, 0x0300, 0x202020f0u},   // 0x18
        {6, 0x0007, 0x0400, 0x24223344u},   // groups 2 and 3 keep the low colour
        {6, 0x0040, 0x0400, 0x70223344u},   // 0x41: bright (bit 0 is not a blink bit)
        {17, 0xffff, 0xffff, 0x70223344u},  // both wrap to 0
        {17, 0x0030, 0x0000, 0x24223344u},
        {kTitleSky, 0x000f, 0x0500, 0x202020f0u},
        {kTitleSky, 0x0007, 0x0500, 0x202020f0u},
    };
    for (const Case& c : cases) {
        // The zeroed record already has kind 0, the drifting kind.
        std::vector<SkyStarRecord> stars(1);
        SkyStarRecord& s = stars[0];
        // The two angles are 16-bit little-endian values at bytes 12 and 14.
        s.bytes[12] = uint8_t(c.first & 0xff);
        s.bytes[13] = uint8_t(c.first >> 8);
        s.bytes[14] = uint8_t(c.second & 0xff);
        s.bytes[15] = uint8_t(c.second >> 8);
        set_word(s, 4, 0x11223344u);
        uint32_t seed = 77;
        stars_frame_update(c.sky, stars, seed, {});
        const std::string what = fmt::format("sky {} angles {:#x} {:#x}", c.sky, c.first, c.second);
        EXPECT_EQ(seed, 77u) << what;
        // The angles advance as separate 16-bit values. From 0xffff the first wraps to 0 with no
        // carry into the second, which a single 32-bit addition would cause.
        const uint16_t a = uint16_t(c.first + 1), b = uint16_t(c.second + 1);
        EXPECT_EQ(formats::load_le32(&s.bytes[12]), uint32_t(a) | (uint32_t(b) << 16)) << what;
        EXPECT_EQ(word(s, 4), c.colour) << what;
        // The place on the sphere of radius 50 at those angles.
        const double pi = 3.14159265358979;
        // The low 12 bits make one full turn: 0 is -pi, 0x800 is 0 and 0xfff is just short of pi.
        // Higher bits, such as the 0x100 in the blink test, count on without being lost, but bits
        // 12 and up do not move the star.
        const double t = (int(a & 0xfff) - 2048) * pi / 2048, u = (int(b & 0xfff) - 2048) * pi / 2048;
        // u is measured from the z axis and t runs round it. The model works in double, so the
        // float results are compared within a tolerance.
        EXPECT_NEAR(host(s, 16), std::cos(t) * std::sin(u) * 50, 2e-3) << what;
        EXPECT_NEAR(host(s, 20), std::sin(t) * std::sin(u) * 50, 2e-3) << what;
        EXPECT_NEAR(host(s, 24), std::cos(u) * 50, 2e-3) << what;
    }
}

TEST(StarSim, ThePulsesClockAngleAndColour) {
    struct Case {
        uint8_t counter, parity, slot;
        uint32_t after;  // the counter after the frame
        uint32_t glow;   // the colour's top byte before the table colour is added
        bool turns;      // a new angle (one step more)
    };
    // The new counter is (counter + 1) modulo 48, even from a value out of range: 200 gives 201 -
    // 192 = 9. The glow rises by 4 a frame to 96 at 24 and falls again, so 25 gives 4 * 23 = 92
    // and 47 gives 4. Reaching 0 is what turns the star.
    const Case cases[] = {
        {0, 0, 0, 1, 4, false},   {23, 1, 1, 24, 96, false}, {24, 0, 2, 25, 92, false},
        {46, 1, 0, 47, 4, false}, {47, 0, 1, 0, 0, true},    {47, 1, 2, 0, 0, true},
        {200, 0, 0, 9, 36, false}, {143, 1, 1, 0, 0, true},
    };
    const OverlayTables tables = some_tables();
    for (const Case& c : cases) {
        std::vector<SkyStarRecord> stars(1);
        SkyStarRecord& s = stars[0];
        s.bytes[0] = 2;
        s.bytes[12] = c.slot;
        s.bytes[13] = c.parity;
        s.bytes[14] = c.counter;
        // 1.0f serves as a marker: it must survive a frame that does not turn the star.
        set_word(s, 8, 0x3f800000u);
        const uint32_t start = 0xc0ffee11u;
        uint32_t seed = start;
        stars_frame_update(6, stars, seed, tables);
        const std::string what = fmt::format("counter {} parity {} slot {}", c.counter, c.parity, c.slot);
        EXPECT_EQ(s.bytes[14], c.after) << what;
        EXPECT_EQ(steps_between(start, seed), c.turns ? 2u : 1u) << what;
        // On a turning frame the first step feeds the angle and the second the colour. d is the
        // first of these and last the seed at the end; without a turn the two are the same.
        const uint32_t d = start * 1103515245u + 12345u;
        const uint32_t last = seed;
        if (c.turns) {
            // The random part is 0 to 15, shifted down by 8. Parity 0 therefore spans -8 to 7
            // units, about -0.196 to 0.172, and parity 1 spans 24 to 39, about 0.589 to 0.957. The
            // two stars of a pair never get overlapping angles here.
            const float want = float(int((d >> 16) & 0xf) + c.parity * 32 - 8) * 0.024543693f;
            EXPECT_FLOAT_EQ(host(s, 8), want) << what;
        } else {
            EXPECT_EQ(word(s, 8), 0x3f800000u) << what << ": the angle stays";
        }
        // Each of the three low channels gets a four-bit value, from bits 16 to 19, 24 to 27 and
        // 20 to 23 of the last seed. The glow takes the top byte, and the table colour is added to
        // the whole word.
        const uint32_t noise = (c.glow << 24) | ((last >> 16) & 0xf) | ((last >> 8) & 0xf0000) | ((last >> 12) & 0xf00);
        EXPECT_EQ(word(s, 4), noise + tables.fixed_rgba[c.slot]) << what;
    }
    // A table colour near the top of the range wraps as the console adds.
    OverlayTables high = tables;
    // Adding all ones is the same as subtracting 1 modulo 2^32, which is the - 1u in the
    // expectation. The counter goes from 10 to 11, hence a glow of 44.
    high.fixed_rgba[0] = 0xffffffffu;
    std::vector<SkyStarRecord> stars(1);
    stars[0].bytes[0] = 2;
    stars[0].bytes[14] = 10;
    uint32_t seed = 3;
    stars_frame_update(6, stars, seed, high);
    const uint32_t s = 3u * 1103515245u + 12345u;
    EXPECT_EQ(word(stars[0], 4), ((44u << 24) | ((s >> 16) & 0xf) | ((s >> 8) & 0xf0000) | ((s >> 12) & 0xf00)) - 1u);
}

TEST(StarSimDeathTest, APulseSlotAboveTwoStops) {
    std::vector<SkyStarRecord> stars(1);
    stars[0].bytes[0] = 2;
    stars[0].bytes[12] = 3;
    uint32_t seed = 1;
    // The statement runs in a child process, which must die with this message. The colour table
    // has three entries, so slot 3 is the first one past its end.
    EXPECT_DEATH(stars_frame_update(6, stars, seed, some_tables()),
                 "index out of bounds: the len is 3 but the index is 3");
}

TEST(StarSim, TheGeneratedRecords) {
    const OverlayTables tables = some_tables();
    struct Case {
        int32_t sky;
        uint8_t plain_kind;
        std::array<uint8_t, 2> plain_variants;
        bool high;
        uint32_t offset;
    };
    // The offset is the smallest amount by which a base channel is raised, and high picks the
    // check on the star's place: on the sphere of radius 50, or in a layer bounded by height and
    // horizontal distance.
    const Case cases[] = {
        {0, 1, {0, 1}, false, 0}, {2, 3, {2, 3}, false, 0}, {6, 3, {0, 1}, true, 8},
        {17, 1, {0, 1}, true, 8}, {5, 1, {0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t seed = 0x13579bdfu;
        const std::vector<SkyStarRecord> stars = generate_stars(c.sky, seed, tables, {});
        const StarLevel row = *star_level(c.sky);
        std::array<uint32_t, 2> variants{};
        std::array<uint32_t, 2> channels{};  // base colours of each form
        // The plain stars come first in the list, so row.twinkle is both their number and the
        // index of the first special star.
        for (uint32_t j = 0; j < row.twinkle; ++j) {
            const SkyStarRecord& s = stars[j];
            const std::string what = fmt::format("sky {} star {}", c.sky, j);
            ASSERT_EQ(s.bytes[0], c.plain_kind) << what;
            ASSERT_EQ(s.bytes[3], 72) << what;
            ASSERT_TRUE(s.bytes[2] == c.plain_variants[0] || s.bytes[2] == c.plain_variants[1]) << what;
            // The assertion above limits the variant to the pair, so the difference is 0 or 1 when
            // the pair is consecutive, as it is in these rows.
            ++variants[s.bytes[2] - c.plain_variants[0]];
            // Sizes are whole multiples of 1/256, from 0.125 to about 0.309. Scaling by a power of
            // two is exact in a float, so comparing with floor needs no tolerance.
            const float size = host(s, 28) * 256;
            ASSERT_TRUE(size >= 32 && size <= 79 && size == std::floor(size)) << what << " " << size;
            const float angle = host(s, 8);
            ASSERT_TRUE(angle >= -3.1415927f && angle < 3.1415927f) << what;
            const float x = host(s, 16), y = host(s, 20), z = host(s, 24);
            if (c.high) {
                ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 50.0f, 0.01f) << what;
            } else {
                ASSERT_TRUE(z >= 16.0f && z <= 52.0f) << what << " z " << z;
                ASSERT_LE(std::sqrt(x * x + y * y), 50.01f) << what;
            }
            const uint32_t base = word(s, 12);
            ASSERT_TRUE(base >> 24 >= 0x30 && base >> 24 <= 0x4f) << what << fmt::format(" {:#x}", base);
            // Either red is raised by c (c in offset .. offset + 23), or green
            // is and blue is 0x50 | c.
            const uint32_t blue = base & 0xff, green = (base >> 8) & 0xff, red = (base >> 16) & 0xff;
            // With offset 0 a raise of 0 gives red, green and blue all 0x50, which fits both
            // forms; it is counted as the red form. With offset 8 the raised channel is at least
            // 0x58, so the forms cannot be confused.
            if (red > 0x50 || (green == 0x50 && c.offset == 0)) {
                ++channels[1];
                ASSERT_TRUE(red >= 0x50 + c.offset && red < 0x50 + c.offset + 24 && green == 0x50 && blue == 0x50)
                    << what << fmt::format(" {:#x}", base);
            } else {
                ++channels[0];
                // The subtraction is unsigned: a green below 0x50 becomes a huge value and fails
                // the range check.
                const uint32_t cc = green - 0x50;
                // Blue is an OR, not a sum. A raise of 0x12 gives green 0x62 but blue 0x52,
                // because bit 4 is already set in 0x50.
                ASSERT_TRUE(red == 0x50 && cc >= c.offset && cc < c.offset + 24 && blue == (0x50u | cc))
                    << what << fmt::format(" {:#x}", base);
            }
            ASSERT_EQ(word(s, 4), 0u) << what << ": the colour waits for the first frame";
        }
        // These floors make sure that both variants and both colour forms really occur; the checks
        // above would accept a list with just one.
        EXPECT_GT(variants[0], 20u) << c.sky;
        EXPECT_GT(variants[1], 20u) << c.sky;
        EXPECT_GT(channels[0], 20u) << c.sky;
        EXPECT_GT(channels[1], 20u) << c.sky;
    }
}

TEST(StarSim, TheSpecialStarsAndTheTitleBand) {
    const OverlayTables tables = some_tables();
    // Sky 0 and 2: drifting specials after the plain stars.
    for (const auto& [sky, variant] : {std::pair{0, 1}, std::pair{2, 3}}) {
        uint32_t seed = 0xabcdu;
        const std::vector<SkyStarRecord> stars = generate_stars(sky, seed, tables, {});
        for (size_t j = star_level(sky)->twinkle; j < stars.size(); ++j) {
            const SkyStarRecord& s = stars[j];
            EXPECT_EQ(s.bytes[0], 0) << sky << " " << j;
            EXPECT_EQ(s.bytes[2], variant) << sky << " " << j;
            EXPECT_EQ(s.bytes[3], 72) << sky << " " << j;
            EXPECT_EQ(word(s, 28), 0x3e23d70au) << "0.16";
            // Bit 7 of the high byte is bit 15 of the angle, so both angles begin below 0x8000.
            EXPECT_EQ(s.bytes[13] & 0x80, 0) << "15-bit angles";
            EXPECT_EQ(s.bytes[15] & 0x80, 0) << "15-bit angles";
            // The OR is zero only if all four words are zero.
            EXPECT_EQ(word(s, 4) | word(s, 16) | word(s, 20) | word(s, 24), 0u) << "set by the first frame";
        }
    }
    // Sky 6: six pulsing stars on the overlay's placements, then palette drifters.
    uint32_t seed = 0x600du;
    const std::vector<SkyStarRecord> six = generate_stars(6, seed, tables, {});
    for (uint32_t j = 234; j < 240; ++j) {
        const SkyStarRecord& s = six[j];
        // Two neighbours share a placement: 234 and 235 take row 0, 236 and 237 row 1, 238 and 239
        // row 2.
        const uint32_t k = (j - 234) / 2;
        EXPECT_EQ(s.bytes[0], 2) << j;
        EXPECT_EQ(s.bytes[2], 2) << j;
        EXPECT_EQ(s.bytes[3], 72) << j;
        EXPECT_EQ(s.bytes[12], k) << j;
        EXPECT_EQ(s.bytes[13], j & 1) << j;
        // The second star of a pair starts half a cycle of 48 frames ahead, so one is at its
        // brightest when the other is at its darkest.
        EXPECT_EQ(s.bytes[14], (j & 1) * 24) << j;
        EXPECT_EQ(word(s, 4), tables.fixed_rgba[k]) << j;
        // Position and size are copied as raw words to bytes 16 to 31, so they are compared as
        // bits.
        for (size_t w = 0; w < 4; ++w) EXPECT_EQ(word(s, 16 + 4 * w), tables.fixed_pos[4 * k + w]) << j << " " << w;
        const float angle = host(s, 8);
        EXPECT_TRUE(angle >= -3.1415927f && angle < 3.1415927f) << j;
    }
    for (int32_t sky : {6, 17}) {
        uint32_t s17 = 0x1717u;
        const std::vector<SkyStarRecord> stars = sky == 6 ? six : generate_stars(17, s17, tables, {});
        std::set<uint32_t> colours;
        for (size_t j = 240; j < 256; ++j) {
            const SkyStarRecord& s = stars[j];
            EXPECT_EQ(s.bytes[0], 0) << sky << " " << j;
            EXPECT_EQ(s.bytes[2], 1) << sky << " " << j;
            EXPECT_EQ(s.bytes[3], 72) << sky << " " << j;
            EXPECT_EQ(word(s, 28), 0x3e3851ecu) << "0.18";
            EXPECT_NE(std::find(tables.moving_rgba.begin(), tables.moving_rgba.end(), word(s, 4)),
                      tables.moving_rgba.end())
                << sky << " " << j;
            colours.insert(word(s, 4));
        }
        // Four colours are available for 16 stars. Needing at least three rules out a generator
        // that keeps picking the same entry.
        EXPECT_GE(colours.size(), 3u) << sky;
    }
    // The title: a band of latitude 0.92 to 1.48 round longitude ±π.
    seed = kTitleStarSeed;
    const std::vector<SkyStarRecord> title = generate_stars(kTitleSky, seed, tables, {});
    for (size_t j = 0; j < 246; ++j) {
        const SkyStarRecord& s = title[j];
        EXPECT_EQ(s.bytes[0], 1) << j;
        EXPECT_EQ(s.bytes[2], 1) << j;
        // The title's sizes stop at 55/256, where the other skies tested go up to 79/256.
        const float size = host(s, 28) * 256;
        EXPECT_TRUE(size >= 32 && size <= 55 && size == std::floor(size)) << j << " " << size;
        const double x = host(s, 16), y = host(s, 20), z = host(s, 24);
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 50.0, 0.01) << j;
        // phi is the angle from the z axis and lambda the angle round it. The band straddles the
        // jump from pi to -pi, so the check uses the absolute value of lambda. The limits are
        // slightly wide to allow for rounding.
        const double phi = std::acos(z / 50), lambda = std::atan2(y, x);
        EXPECT_TRUE(phi > 0.91 && phi < 1.49) << j << " " << phi;
        EXPECT_GT(std::fabs(lambda), 2.37) << j;
        const uint32_t base = word(s, 12);
        EXPECT_TRUE(base >> 24 >= 0x30 && base >> 24 <= 0x4f && ((base >> 16) & 0xff) < 0x50 + 24) << j;
    }
    for (size_t j = 246; j < 256; ++j) EXPECT_EQ(title[j].bytes[0], 0) << j;
}

TEST(StarSim, ExistingRecordsAreTheStartOfTheList) {
    // There are 300 records for 256 stars, so the surplus must be dropped.
    std::vector<std::array<uint8_t, 32>> existing(300);
    for (size_t k = 0; k < existing.size(); ++k)
        for (size_t b = 0; b < 32; ++b) existing[k][b] = uint8_t(k * 3 + b + 1);
    uint32_t seed = 1;
    const std::vector<SkyStarRecord> stars = generate_stars(0, seed, {}, existing);
    ASSERT_EQ(stars.size(), 256u);
    // What the generation does not write stays: byte 1 everywhere, a plain
    // star's colour word, a drifting special's colour and place.
    for (size_t j = 0; j < 256; ++j) EXPECT_EQ(stars[j].bytes[1], existing[j][1]) << j;
    // On sky 0 star 3 is a plain star and star 250 a drifting one, since the specials start at
    // 244.
    EXPECT_EQ(word(stars[3], 4), formats::load_le32(&existing[3][4]));
    EXPECT_EQ(word(stars[250], 4), formats::load_le32(&existing[250][4]));
    EXPECT_EQ(word(stars[250], 20), formats::load_le32(&existing[250][20]));
    // Fewer records than stars: the rest start zeroed.
    seed = 1;
    const std::vector<SkyStarRecord> few = generate_stars(0, seed, {}, std::span(existing).first(2));
    EXPECT_EQ(few[1].bytes[1], existing[1][1]);
    // Record 2 of the full set has 8 in this byte, so a read past the two given records would not
    // look like zero.
    EXPECT_EQ(few[2].bytes[1], 0);
    EXPECT_EQ(word(few[250], 20), 0u);
}

// The last test finds its entry by name, so these names must stay the same as the ones listed
// there.
const test::GoldenDigests kStarGoldens[] = {
    {"StarSim.Sky0", 600, 0x92899a5759d32dc2,
     {0xa8fc5fd63471f097, 0xe2c4c4300fc4e64d, 0x5cd3796773590f31, 0xc5d88281f14142f0, 0x4828642d0dfa0cd9,
      0x8b656354f1e16a82, 0x28fe293c928e901e, 0xcd6ec3c7bb8f9170, 0xf07ce634971daf8e, 0x4494323d8b573f64,
      0x78544eb77c6ef192}},
    {"StarSim.Sky6", 600, 0x3ebfc727f38bcf0e,
     {0xd39c5d0c278de3ff, 0xbe0ebf5e67d263f4, 0x6c57e4a333fef435, 0x4994099d316a847f, 0x9d51975123f9163e,
      0x8b15615b7c6abf3e, 0x13353ff1a9d3803c, 0x2e193e168b986965, 0x7b27b69c8de9fb40, 0x796c648bcd8e6eb0,
      0xc7a3ac17464f3bbf}},
    {"StarSim.Title", 600, 0x5c1f16f336e15696,
     {0x4d01196e30e653ce, 0xe9f827543a247bd1, 0x3d62a1fa87746962, 0x1aff22f39851c8e3, 0x582e8df7cf8e853a,
      0x17d686fb3739540c, 0x69e6773e6f939aa5, 0x0bdce22b160c4363, 0xd5bd64a9d7487306, 0x14d458db293c0520,
      0x97f9e9deb4db5f6f}},
};

TEST(StarSim, SixHundredFramesTheSameEveryRunAndPinned) {
    const std::pair<int32_t, const char*> skies[] = {
        {0, "StarSim.Sky0"}, {6, "StarSim.Sky6"}, {kTitleSky, "StarSim.Title"}};
    for (const auto& [sky, name] : skies) {
        struct Run {
            StarField field;
            uint32_t seed = 0x5eed0001u;
        };
        // Each run builds its own field and seed, so nothing carries over from the first run to
        // the second.
        auto build = [sky = sky] {
            Run r;
            r.field.level = sky;
            r.field.tables = some_tables();
            r.field.scratch.resize(4);
            // Byte 1 is one that the generation leaves as it finds it.
            r.field.scratch[1][1] = 9;
            return r;
        };
        auto tick = [](Run& r, uint64_t) { star_sim_step(r.field, r.seed); };
        auto digest = [](Digest& d, const Run& r) {
            for (const SkyStarRecord& s : r.field.records) d.add(s.bytes);
            // With the seed in the digest, an extra or missing step shows even on a frame whose
            // records happen to agree.
            d.add(r.seed);
        };
        const std::vector<uint64_t> first = test::run_headless(build, tick, digest, 600);
        const std::vector<uint64_t> second = test::run_headless(build, tick, digest, 600);
        EXPECT_TRUE(test::same_digests(first, second)) << name;
        // 600 different digests mean that the state does not stall or fall into a short cycle.
        EXPECT_EQ(test::distinct_digests(first), 600u) << name;
        EXPECT_TRUE(test::matches_golden(kStarGoldens, name, first));
    }
}

}  // namespace
}  // namespace qz::game
