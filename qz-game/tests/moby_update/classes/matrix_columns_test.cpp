// The column readers over every axis mapping, against the record's bytes
// read by the layout (entry (r, c) at byte 16 + 12 r + 4 c), and their
// bounds faults in the order the readers test them.
#include "qz-game/src/moby_update/classes/matrix_columns.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"

namespace qz::game {
namespace {

// Entries that a float copy could spoil: both zeros, a quiet NaN with a
// payload, a signalling NaN, infinities, a denormal.
ViewRecord awkward_record() {
    const uint32_t bits[9] = {0x3f800000u, 0x00000000u, 0xc0400000u,   // 1, 0, -3
                              0x80000000u, 0x7fc12345u, 0x7f800001u,   // -0, qNaN, sNaN
                              0xff800000u, 0x00000001u, 0x7f800000u};  // -inf, denormal, inf
    ViewRecord r;
    r.tan_x = 0.25f;
    r.tan_y = 0.5f;
    for (size_t i = 0; i < 9; ++i) r.rotation[i] = std::bit_cast<float>(bits[i]);
    return r;
}

uint32_t model_entry(const ViewRecord& record, uint64_t row, uint64_t column) {
    const std::array<uint8_t, 64> b = record.bytes();
    uint32_t v = 0;
    std::memcpy(&v, b.data() + 16 + 12 * row + 4 * column, 4);
    return v;
}

std::array<uint32_t, 3> bits_of(const std::array<float, 3>& v) {
    return {std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]), std::bit_cast<uint32_t>(v[2])};
}

TEST(MatrixColumns, EveryMappingAndColumnCopiesTheEntriesBits) {
    const ViewRecord m = awkward_record();
    int checked = 0;
    for (uint64_t i0 = 0; i0 < 3; ++i0)
        for (uint64_t i1 = 0; i1 < 3; ++i1)
            for (uint64_t i2 = 0; i2 < 3; ++i2) {
                const AxisMapping axes{i0, i1, i2};
                for (uint64_t c = 0; c < 3; ++c) {
                    const std::array<uint32_t, 3> want{model_entry(m, i0, c), model_entry(m, i1, c),
                                                       model_entry(m, i2, c)};
                    EXPECT_EQ(bits_of(permuted_column(axes, m, c)), want) << i0 << i1 << i2 << " column " << c;
                    ++checked;
                }
                const std::array<uint32_t, 3> negated{model_entry(m, i0, 1) ^ 0x80000000u,
                                                      model_entry(m, i1, 1) ^ 0x80000000u,
                                                      model_entry(m, i2, 1) ^ 0x80000000u};
                EXPECT_EQ(bits_of(permuted_column_negated(axes, m)), negated) << i0 << i1 << i2;
            }
    EXPECT_EQ(checked, 81);
}

TEST(MatrixColumns, TheReversedMappingAndTheNegatedZeroColumn) {
    ViewRecord m;
    for (size_t i = 0; i < 9; ++i) m.rotation[i] = static_cast<float>(10 * (i / 3) + i % 3);  // 10 r + c
    EXPECT_EQ(permuted_column({2, 1, 0}, m, 0), (std::array<float, 3>{20.0f, 10.0f, 0.0f}));
    EXPECT_EQ(permuted_column({2, 1, 0}, m, 2), (std::array<float, 3>{22.0f, 12.0f, 2.0f}));
    EXPECT_EQ(permuted_column(kPlainAxes, m, 1), (std::array<float, 3>{1.0f, 11.0f, 21.0f}));
    EXPECT_EQ(permuted_column_negated({2, 1, 0}, m), (std::array<float, 3>{-21.0f, -11.0f, -1.0f}));

    ViewRecord zero;  // every entry +0.0
    EXPECT_EQ(bits_of(permuted_column_negated(kPlainAxes, zero)),
              (std::array<uint32_t, 3>{0x80000000u, 0x80000000u, 0x80000000u}));
    // A -0.0 column comes back as +0.0; the plain reader keeps -0.0.
    for (size_t r = 0; r < 3; ++r) zero.rotation[3 * r + 1] = -0.0f;
    EXPECT_EQ(bits_of(permuted_column_negated(kPlainAxes, zero)), (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(bits_of(permuted_column(kPlainAxes, zero, 1)),
              (std::array<uint32_t, 3>{0x80000000u, 0x80000000u, 0x80000000u}));
}

std::string bounds(uint64_t index) {
    return "index out of bounds: the len is 3 but the index is " + std::to_string(index);
}

TEST(MatrixColumnsDeathTest, TheFirstIndexOutOfRangeIsReported) {
    const ViewRecord m;
    // The plain reader tests i0, then the column, then i1 and i2.
    EXPECT_DEATH(permuted_column({5, 6, 7}, m, 4), bounds(5));
    EXPECT_DEATH(permuted_column({0, 6, 7}, m, 4), bounds(4));
    EXPECT_DEATH(permuted_column({0, 6, 7}, m, 2), bounds(6));
    EXPECT_DEATH(permuted_column({0, 1, 3}, m, 2), bounds(3));
    EXPECT_DEATH(permuted_column(kPlainAxes, m, std::numeric_limits<uint64_t>::max()),
                 bounds(std::numeric_limits<uint64_t>::max()));
    // The negated reader tests i0, i1, i2.
    EXPECT_DEATH(permuted_column_negated({3, 4, 5}, m), bounds(3));
    EXPECT_DEATH(permuted_column_negated({2, 4, 5}, m), bounds(4));
    EXPECT_DEATH(permuted_column_negated({2, 2, 5}, m), bounds(5));
}

}  // namespace
}  // namespace qz::game
