// The glowing mines' pulse: the glow phase steps 3 degrees a tick and sets
// the moby's colour (red 159 to 255, green and blue 16 to 80, full alpha),
// and the three rotation angles turn by the mine's spin rates. Angles are
// kept in [-pi, pi). Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;

// The glow phase is the f32 at `phase_at` of the row's block, the spin rates
// about x, y and z the three f32 from `spin_at`.
void mine_glow_pulse(MobyArray& t, uint64_t row, uint64_t phase_at, uint64_t spin_at);

}  // namespace qz::game
