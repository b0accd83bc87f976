/*
 * Checks the record that a moby publishes in its private block about its latest movement: a
 * displacement, a rotation delta and one further word. The delta is first tested alone, against
 * fixed figures and against plain matrix products. A store then computes it from a saved and a
 * current orientation and writes it at a given offset, and the reader finds the record again
 * through the offset kept in the block's word 2. The reader gives nothing unless flag, offset and
 * block length all fit. Picking rows from a moby's matrix is tested separately.
 */
#include "qz-game/src/moby_runtime/trigger_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

using formats::test::f;

TEST(TriggerRecords, RotationDeltaFigures) {
    struct Case {
        std::array<float, 3> saved, current, delta;
        std::array<bool, 3> negative;  // the sign bits, zeros included
    };
    // Equal triples give +0.0 in all three places, but a turn about z alone leaves -0.0 in y. Code
    // that takes the general route for equal input would fail the sign checks.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {false, false, false}},
        {{0.1f, -0.0f, 2.0f}, {0.1f, 0.0f, 2.0f}, {0, 0, 0}, {false, false, false}},  // equal as floats
        {{0, 0, 0}, {0, 0, 0.5f}, {0, -0.0f, 0.5f}, {false, true, false}},
        {{0.3f, 0, 0}, {0, 0, 0}, {-0.3f, -0.0f, 0}, {true, true, false}},
    };
    for (const Case& c : cases) {
        const auto d = rotation_delta_euler(c.saved, c.current);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d[i], c.delta[i]) << i;
            // A float comparison takes -0.0 and 0.0 as equal, so the sign needs its own check.
            EXPECT_EQ(std::signbit(d[i]), c.negative[i]) << i;
        }
    }
    // Combined turns give the Euler triple of the relative rotation, not the
    // difference of the angles.
    const auto d = rotation_delta_euler({0.1f, 0.2f, 0.3f}, {0, 0, 0});
    // Subtracting the angles would give -0.1, -0.2 and -0.3 here.
    EXPECT_NEAR(d[0], -0.0379, 1e-4);
    EXPECT_NEAR(d[1], -0.2201, 1e-4);
    EXPECT_NEAR(d[2], -0.2858, 1e-4);
}

using M3 = std::array<std::array<double, 3>, 3>;

// Rz Ry Rx as a product of the three plain axis rotations.
M3 rotation(const std::array<float, 3>& r) {
    auto mul = [](const M3& a, const M3& b) {
        M3 c{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
        return c;
    };
    // The reference works in double, which keeps its own rounding far below the 1e-5 tolerance.
    const double x = r[0], y = r[1], z = r[2];
    const M3 rx = {{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
    const M3 ry = {{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
    const M3 rz = {{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    // With column vectors this turns about x first, then y, then z. Another order describes a
    // different rotation for the same three angles.
    return mul(rz, mul(ry, rx));
}

// The saved orientation turned by the delta is the current one.
TEST(TriggerRecords, RotationDeltaComposes) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> angle(-1.4f, 1.4f);
    for (int n = 0; n < 200; ++n) {
        const std::array<float, 3> saved = {angle(gen), angle(gen), angle(gen)};
        const std::array<float, 3> current = {angle(gen), angle(gen), angle(gen)};
        // The delta multiplies on the right, S * D = C, so it is expressed in the saved
        // orientation's own axes. Matrices are compared instead of angles because different Euler
        // triples can describe one rotation.
        const M3 s = rotation(saved), c = rotation(current), d = rotation(rotation_delta_euler(saved, current));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sd = 0;
                for (int k = 0; k < 3; ++k) sd += s[i][k] * d[k][j];
                EXPECT_NEAR(sd, c[i][j], 1e-5) << n;
            }
    }
}

MobyRecord platform(size_t block, uint32_t offset) {
    MobyRecord m;
    m.flags = moby_flag::kTarget;
    m.pvars.assign(block, 0);
    // Writes the record's offset little-endian into bytes 8 to 11, so 96 becomes 0x60, 0, 0, 0.
    // The bound lets a block of 11 bytes be built, which takes just three of the four bytes.
    for (size_t i = 0; i < 4 && 8 + i < block; ++i) m.pvars[8 + i] = static_cast<uint8_t>(offset >> (8 * i));
    return m;
}

TEST(TriggerRecords, StoreAndRead) {
    MobyRecord m = platform(160, 96);
    trigger_record_store(m.pvars, 96, {f(1), f(2), f(3), f(4)}, {f(0), f(0), f(0)}, {f(0), f(0), f(0.5f)});
    // The store is given no value for the word at byte 60, so its low byte is set by hand.
    m.pvars[96 + 60] = 9;
    const auto r = moby_trigger_record(m);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->displacement, (std::array<Ps2Float, 4>{f(1), f(2), f(3), f(4)}));
    EXPECT_EQ(r->rotation_delta[2], f(0.5f));
    // The -0.0 that a turn about z leaves in y must survive the store and the read bit for bit.
    EXPECT_EQ(r->rotation_delta[1].bits, 0x80000000u);
    EXPECT_EQ(r->word, 9u);
    // Bytes 12..15 and 32..59 are left alone.
    m.pvars[96 + 12] = 0x55;
    m.pvars[96 + 40] = 0x66;
    trigger_record_store(m.pvars, 96, {}, {f(1), f(1), f(1)}, {f(1), f(1), f(1)});
    EXPECT_EQ(m.pvars[96 + 12], 0x55);
    EXPECT_EQ(m.pvars[96 + 40], 0x66);
    // Equal angles, even nonzero ones, must overwrite the earlier delta with zeros.
    EXPECT_EQ(moby_trigger_record(m)->rotation_delta, (std::array<Ps2Float, 3>{}));
    // Every byte of a word is stored, the low one too.
    const std::array<Ps2Float, 4> uneven{Ps2Float::from_bits(0x3DCCCCCDu), Ps2Float::from_bits(0xC02CCCCDu),
                                         Ps2Float::from_bits(0x40533333u), Ps2Float::from_bits(0x3A83126Fu)};
    // The floats 1 to 4 used above have zero low bytes and would hide a lost one. These values end
    // in 0xCD, 0xCD, 0x33 and 0x6F.
    trigger_record_store(m.pvars, 96, uneven, {f(1), f(1), f(1)}, {f(1), f(1), f(1)});
    EXPECT_EQ(moby_trigger_record(m)->displacement, uneven);
    // A store past the block stops the program.
    std::vector<uint8_t> short_block(40);
    // The displacement fills bytes 16 to 31 of the record, here 26 to 41 of the block, so 40 is
    // the first index to miss.
    EXPECT_DEATH(trigger_record_store(short_block, 10, {}, {}, {}), "index out of bounds: the len is 40 but the index is 40");
}

TEST(TriggerRecords, PublishedOnlyWhenTheBlockHoldsIt) {
    struct Case {
        const char* name;
        MobyRecord moby;
        bool present;
    };
    MobyRecord no_flag = platform(160, 96);
    no_flag.flags = 0;
    // A record takes 64 bytes: 96 + 64 fits 160 exactly and misses 159 by one. The negative offset
    // is -16, and adding 64 to it in 32 bits would wrap to 48 and pass a plain length check.
    const Case cases[] = {
        {"record at 96 in 160 bytes", platform(160, 96), true},
        {"record at 96 in 159 bytes", platform(159, 96), false},
        {"word 2 is 0", platform(160, 0), false},
        {"negative offset", platform(160, 0xfffffff0), false},
        {"11-byte block", platform(11, 0), false},
        {"without flag 0x20", no_flag, false},
        {"record at 32", platform(96, 32), true},
    };
    for (const Case& c : cases) EXPECT_EQ(moby_trigger_record(c.moby).has_value(), c.present) << c.name;
}

TEST(TriggerRecords, MatrixRowsPick) {
    MobyRecord m;
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = f(static_cast<float>(i));
    // Element i holds the number i, so row r starts at 4 * r. Three of its four elements are
    // taken, in the order the rows are asked for.
    EXPECT_EQ(moby_matrix_rows_pick(3, 0, 2, m),
              (std::array<Ps2Float, 9>{f(12), f(13), f(14), f(0), f(1), f(2), f(8), f(9), f(10)}));
    EXPECT_DEATH(moby_matrix_rows_pick(0, 4, 1, m), "index out of bounds: the len is 4 but the index is 4");
}

}  // namespace
}  // namespace qz::game
