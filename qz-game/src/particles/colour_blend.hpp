// The colour blend the particles and the moby effects share.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// Two packed colours (bytes r, g, b, a from the low byte) blended byte by
// byte in console floats: (1 - t)·a + t·b, each byte truncated (below 1
// gives 0; from 2^31 on 255 when positive, 0 when negative; otherwise the
// low 8 bits).
uint32_t rgba_lerp_ps2(Ps2Float t, uint32_t a, uint32_t b);

}  // namespace qz::game
