/*
 * Works out which fire cells a field covers, moves a cell's fade and scroll on by one tick, and
 * transforms its points. The step returns a new cell and leaves storing it to the caller.
 */
#include "qz-game/src/water/fire_field_cells.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

int16_t fire_cell_i16(std::span<const uint8_t> pvars, size_t at) {
    return wrapping_cast<int16_t>(uint32_t{qz::at(pvars, at)} | uint32_t{qz::at(pvars, at + 1)} << 8);
}

// A counter one tick on: v - 1 from 2 up, else 0.
int16_t fire_cell_count_down(int16_t v) { return v >= 2 ? static_cast<int16_t>(v - 1) : int16_t{0}; }

}  // namespace

FireCellParams fire_cell_params(const FireCellTable& table) {
    return {wrapping_cast<uint16_t>(table.fire_fade_out), table.fire_fade_in_rate, table.fire_fade_out_rate};
}

FireCellRange fire_field_cell_range(std::span<const uint8_t> pvars) {
    // A block too short to hold the fields gives a default range.
    if (pvars.size() < kFireFieldPvarsMin) return {};
    const int32_t first = fire_cell_i16(pvars, 0);
    // A first cell of -3 with counts 10 and 2 gives start 0 and end 9; the end is also capped at
    // the limit.
    const int32_t sum = first + fire_cell_i16(pvars, 2) + fire_cell_i16(pvars, 64);
    FireCellRange r;
    r.start = first > 0 ? static_cast<uint32_t>(first) : 0u;
    r.end = sum > 0 ? std::min(static_cast<uint32_t>(sum), kFireCellLimit) : 0u;
    return r;
}

FireCell fire_field_cell_step(const FireCellParams& params, const FireCell& cell) {
    FireCell next = cell;
    // A nonzero ember freezes the fade, but the scroll below still moves. Otherwise one phase runs
    // per tick: fade-in first, then fade-out, then hold, which loads the fade-out count when it
    // expires.
    if (cell.ember == 0) {
        if (cell.fade_in != 0) {
            next.fade_in = fire_cell_count_down(cell.fade_in);
            next.intensity = saturating_cast<int32_t>((1.0f - float(next.fade_in) * params.fade_in_rate) * 127.0f);
        } else if (cell.fade_out != 0) {
            const int16_t d = fire_cell_count_down(cell.fade_out);
            next.fade_out = d;
            next.intensity = d == 0 ? 0 : saturating_cast<int32_t>(float(d) * params.fade_out_rate * 127.0f);
        } else if (cell.hold != 0) {
            const int16_t e = fire_cell_count_down(cell.hold);
            next.intensity = 127;
            next.hold = e;
            next.fade_out = e != 0 ? int16_t{0} : wrapping_cast<int16_t>(params.fade_out_ticks);
        } else {
            next.intensity = 127;
            next.fade_out = wrapping_cast<int16_t>(params.fade_out_ticks);
            next.hold = 0;
        }
    }
    const float p = cell.scroll - cell.scroll_speed;
    // Wraps by 8 once: -8.5 becomes -0.5, and exactly -8 becomes 0.
    next.scroll = p > -8.0f ? p : p + 8.0f;
    return next;
}

std::array<float, 3> fire_field_cell_position(const FireFieldMatrix& c, const std::array<float, 4>& point) {
    // The fourth component scales row 3, so it must be 1 for a full translation.
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = c[0][i] * point[0] + c[1][i] * point[1] + c[2][i] * point[2] + c[3][i] * point[3];
    return out;
}

}  // namespace qz::game
