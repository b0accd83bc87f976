// Reading one column of a view record's 3x3 rotation through an axis
// mapping. The rotation is kept row by row, three floats to a row, 16 bytes
// into the record (ViewRecord::rotation): m[r][c] is rotation[3 r + c].
//
// Both readers only index and copy the bit patterns; the negated reader
// flips each sign bit, so 0.0 comes back as -0.0 and a NaN keeps its
// payload. Every index of the mapping and the column must be below 3: the
// first that is not stops the program with the bounds message for a length
// of 3.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ViewRecord;

// The rows (i0, i1, i2) a column is read in.
using AxisMapping = std::array<uint64_t, 3>;
inline constexpr AxisMapping kPlainAxes{0, 1, 2};

// (m[i0][c], m[i1][c], m[i2][c]); checked in the order i0, c, i1, i2.
std::array<float, 3> permuted_column(const AxisMapping& axes, const ViewRecord& record, uint64_t c);

// (-m[i0][1], -m[i1][1], -m[i2][1]), each sign bit flipped; checked in the
// order i0, i1, i2.
std::array<float, 3> permuted_column_negated(const AxisMapping& axes, const ViewRecord& record);

}  // namespace qz::game
