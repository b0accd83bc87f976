#include "qz-game/src/moby_runtime/spatial_grid.hpp"

#include <algorithm>

namespace qz::game {

SpatialGrid& spatial_grid_make_mut(SharedSpatialGrid& grid) {
    if (!grid) grid = std::make_shared<SpatialGrid>();
    else if (grid.use_count() > 1) grid = std::make_shared<SpatialGrid>(*grid);
    return *grid;
}

void grid_remove_slot(SpatialGrid& grid, uint16_t slot, uint32_t rect) {
    if ((rect >> 24) >= 128) return;
    const uint32_t col0 = rect & 0xff, row0 = (rect >> 8) & 0xff, col1 = (rect >> 16) & 0xff, row1 = rect >> 24;
    for (uint32_t row = row0; row <= row1; ++row) {
        for (uint32_t col = col0; col <= col1; ++col) {
            const uint32_t cell = row * kGridSide + col;
            if (cell >= grid.cells.size()) continue;
            auto& entries = grid.cells[cell];
            const auto hit = std::find(entries.begin(), entries.end(), slot);
            if (hit == entries.end()) continue;
            *hit = entries.back();
            entries.pop_back();
        }
    }
}

}  // namespace qz::game
