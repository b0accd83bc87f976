// A moby's update, visibility and grid switches, as the level tables set them.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The grid byte of a class's spawn template; 0 for a class without one.
uint8_t class_grid_byte(const ServicesContext& ctx, uint16_t class_id);

// Switches a moby's update (flag 0x2 clear when on), visibility (the active
// byte and flag 0x1) and grid membership (the class template's grid byte
// when on, else 0); -1 leaves a switch alone. The grid byte stored, or, with
// the grid switch -1, the template's grid byte (0 without a template).
uint8_t moby_set_active(ServicesContext& ctx, uint64_t row, int32_t update, int32_t visible, int32_t grid);

}  // namespace qz::game
