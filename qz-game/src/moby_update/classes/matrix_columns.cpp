/*
 * Picks three entries of one rotation column in the row order a mapping gives. Both readers check
 * all their indices before reading an entry, then move the values as integer bit patterns.
 */
#include "qz-game/src/moby_update/classes/matrix_columns.hpp"

#include <bit>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kSide = 3;

void check_axis(uint64_t i) {
    if (i >= kSide) index_out_of_bounds(kSide, i);
}

// The entry's bits as they are stored.
uint32_t entry_bits(const ViewRecord& record, uint64_t r, uint64_t c) {
    // Row 2, column 1 reads rotation[7].
    return std::bit_cast<uint32_t>(at(record.rotation, kSide * r + c));
}

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

std::array<float, 3> permuted_column(const AxisMapping& axes, const ViewRecord& record, uint64_t c) {
    check_axis(axes[0]);
    check_axis(c);
    check_axis(axes[1]);
    check_axis(axes[2]);
    return {from_bits(entry_bits(record, axes[0], c)), from_bits(entry_bits(record, axes[1], c)),
            from_bits(entry_bits(record, axes[2], c))};
}

std::array<float, 3> permuted_column_negated(const AxisMapping& axes, const ViewRecord& record) {
    // Flipping the top bit negates without arithmetic: 0x3f800000 (1.0) becomes 0xbf800000 (-1.0).
    constexpr uint32_t kSign = 0x80000000u;
    for (const uint64_t i : axes) check_axis(i);
    return {from_bits(entry_bits(record, axes[0], 1) ^ kSign), from_bits(entry_bits(record, axes[1], 1) ^ kSign),
            from_bits(entry_bits(record, axes[2], 1) ^ kSign)};
}

}  // namespace qz::game
