// The level-18 hidden prop ("U559", class 1432): at its first tick it
// switches itself off for good (hidden, out of the update order, not
// drawn). States: 0 fresh, 1 off.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// "U559".
void vuduza_hidden_prop_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
