/*
 * Checks a single step over sixteen glints: how ticks and intensity change, when an entry is
 * cleared, and how the angle turns and wraps. Each case fills one entry of a fresh array, so no
 * case depends on another.
 */
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/tick/bolt_glints.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

using formats::test::f;

TEST(BoltGlints, IntensityTicksAndClearing) {
    struct Case {
        int16_t ticks, intensity;
        int16_t want_ticks, want_intensity;
        bool cleared;
    };
    // The count before the step decides: 13 gives 100 + 5 = 105, 12 gives 100 - 5 = 95. At 1 the
    // intensity ends at 0, not at 20 - 5 = 15.
    const Case cases[] = {
        {13, 100, 12, 105, false},  // brightening until 13 ticks are left
        {12, 100, 11, 95, false},   // fading below 13
        {2, 20, 1, 15, false},
        {1, 20, 0, 0, true},  // the last tick clears the entry
        {0, 20, 0, 20, false},   // idle entries stay as they are
        {-3, 20, -3, 20, false},
    };
    for (const Case& c : cases) {
        std::array<BoltGlint, 16> glints{};
        BoltGlint& g = glints[4];
        g.position = {f(1), f(2), f(3), f(4)};
        g.angle = f(0.5f);
        g.scale = f(1.5f);
        g.ticks = c.ticks;
        g.intensity = c.intensity;
        g.owner = 7;
        g.tail = 0xbeef;
        bolt_glints_step(glints);
        EXPECT_EQ(g.ticks, c.want_ticks) << c.ticks;
        EXPECT_EQ(g.intensity, c.want_intensity) << c.ticks;
        EXPECT_EQ(g.tail, 0xbeef) << c.ticks;
        if (c.cleared) {
            // Clearing resets every field except the tail, which keeps its marker.
            BoltGlint want;
            want.tail = 0xbeef;
            EXPECT_EQ(g, want);
        } else {
            EXPECT_EQ(g.owner, 7) << c.ticks;
            EXPECT_EQ(g.scale, f(1.5f)) << c.ticks;
        }
        for (size_t i = 0; i < glints.size(); ++i) {
            if (i != 4) {
                EXPECT_EQ(glints[i], BoltGlint{});
            }
        }
    }
}

TEST(BoltGlints, AngleTurnsFiveDegreesAndWraps) {
    // Both constants are given as bits because the comparison is exact; this pi is one unit below
    // the float nearest to pi.
    const Ps2Float turn = Ps2Float::from_bits(0x3db2b8c7);
    const Ps2Float pi = Ps2Float::from_bits(0x40490fda);
    struct Case {
        float angle;
        int wrap;  // -1 comes back by two pi, +1 goes up by two pi
    };
    // The wrap is judged after the turn of about 0.0873: 3.05 becomes 3.137 and stays, 3.06
    // becomes 3.147 and wraps. Likewise -3.2 starts below -pi but reaches -3.113, so it stays.
    const Case cases[] = {{0.0f, 0}, {1.0f, 0}, {3.05f, 0}, {3.06f, -1}, {3.14f, -1}, {-3.3f, 1}, {-3.2f, 0}};
    for (const Case& c : cases) {
        std::array<BoltGlint, 16> glints{};
        // With 1 tick the step would clear the entry, angle included.
        glints[0].ticks = 20;
        glints[0].angle = f(c.angle);
        bolt_glints_step(glints);
        Ps2Float want = formats::ps2_add(f(c.angle), turn);
        // Pi is taken off twice because each subtraction rounds; taking off two pi at once could
        // differ in the last bit.
        if (c.wrap < 0) want = formats::ps2_sub(formats::ps2_sub(want, pi), pi);
        if (c.wrap > 0) want = formats::ps2_add(formats::ps2_add(want, pi), pi);
        EXPECT_EQ(glints[0].angle, want) << c.angle;
        // The step always leaves the angle inside [-pi, pi].
        EXPECT_LE(glints[0].angle.to_host(), pi.to_host()) << c.angle;
        EXPECT_GE(glints[0].angle.to_host(), -pi.to_host()) << c.angle;
    }
}

}  // namespace
}  // namespace qz::game
