/*
 * Keeps the per-cell slot lists in step with moving mobys. A bounding sphere becomes a packed cell
 * rectangle, and the move and remove functions walk such rectangles to edit the lists. The grid
 * does not remember a slot's rectangle, so callers must pass back the one they last stored, or old
 * entries stay behind.
 */
#include "qz-game/src/moby_runtime/spatial_grid.hpp"

#include <algorithm>

#include "qz-game/src/core/ints.hpp"

namespace qz::game {
namespace {

struct Rect {
    uint32_t col0, row0, col1, row1;
};

constexpr Rect unpack(uint32_t rect) { return {rect & 0xff, (rect >> 8) & 0xff, (rect >> 16) & 0xff, rect >> 24}; }

constexpr bool is_none(uint32_t rect) { return (rect >> 24) >= 128; }

constexpr bool inside(const Rect& r, uint32_t col, uint32_t row) {
    return col >= r.col0 && col <= r.col1 && row >= r.row0 && row <= r.row1;
}

// Overwriting the hit with the last entry avoids shifting the list, but the order of a cell's
// slots is not kept. An absent slot changes nothing.
void remove_from(std::vector<uint16_t>& entries, uint16_t slot) {
    const auto hit = std::find(entries.begin(), entries.end(), slot);
    if (hit == entries.end()) return;
    *hit = entries.back();
    entries.pop_back();
}

}  // namespace

SpatialGrid& spatial_grid_make_mut(SharedSpatialGrid& grid) {
    // An empty handle gets a fresh grid. Copying a shared one leaves the other holders' contents
    // unchanged.
    if (!grid) grid = std::make_shared<SpatialGrid>();
    else if (grid.use_count() > 1) grid = std::make_shared<SpatialGrid>(*grid);
    return *grid;
}

uint32_t grid_cell_rect(const formats::Ps2Vec& bounds) {
    const uint32_t x = wrapping_cast<uint32_t>(formats::ps2_float_to_int(bounds.x));
    const uint32_t y = wrapping_cast<uint32_t>(formats::ps2_float_to_int(bounds.y));
    const uint32_t r = wrapping_cast<uint32_t>(formats::ps2_float_to_int(bounds.w));
    // One cell is 16 x 1024 = 2^14. With x = 102400, y = 31744 and r = 2048 the columns are 6..6
    // and the rows 1..2, packed as 0x02060106.
    const uint32_t col0 = (wrapping_sub(x, r) >> 14) & 0xff, row0 = (wrapping_sub(y, r) >> 14) & 0xff;
    const uint32_t col1 = (wrapping_add(x, r) >> 14) & 0xff, row1 = (wrapping_add(y, r) >> 14) & 0xff;
    return col0 | row0 << 8 | col1 << 16 | row1 << 24;
}

void grid_move_cells(SpatialGrid& grid, uint16_t slot, uint32_t from, uint32_t to) {
    const Rect a = unpack(from), b = unpack(to);
    const bool a_valid = !is_none(from), b_valid = !is_none(to);
    if (a_valid) {
        for (uint32_t row = a.row0; row <= a.row1; ++row)
            for (uint32_t col = a.col0; col <= a.col1; ++col) {
                // Cells in both rectangles are skipped, so the slot keeps its place there and is
                // not listed twice. Going from columns 1..2 to 2..3 in row 5 edits cells 321 and
                // 323 and leaves 322 alone.
                if (b_valid && inside(b, col, row)) continue;
                const uint32_t cell = row * kGridSide + col;
                if (cell < grid.cells.size()) remove_from(grid.cells[cell], slot);
            }
    }
    if (b_valid) {
        for (uint32_t row = b.row0; row <= b.row1; ++row)
            for (uint32_t col = b.col0; col <= b.col1; ++col) {
                if (a_valid && inside(a, col, row)) continue;
                const uint32_t cell = row * kGridSide + col;
                if (cell < grid.cells.size()) grid.cells[cell].push_back(slot);
            }
    }
}

void grid_remove_slot(SpatialGrid& grid, uint16_t slot, uint32_t rect) {
    if (is_none(rect)) return;
    const Rect r = unpack(rect);
    for (uint32_t row = r.row0; row <= r.row1; ++row) {
        for (uint32_t col = r.col0; col <= r.col1; ++col) {
            const uint32_t cell = row * kGridSide + col;
            if (cell < grid.cells.size()) remove_from(grid.cells[cell], slot);
        }
    }
}

}  // namespace qz::game
