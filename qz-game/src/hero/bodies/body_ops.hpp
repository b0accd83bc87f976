// Small matrix and angle operations of the body code.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// out row i = rows[order[i]], each component with a zero exponent made a
// zero of its sign. An index of 4 or more stops the program.
void mat4_rows_select(Ps2Mat4& out, const std::array<uint32_t, 4>& order, const Ps2Mat4& rows);

}  // namespace qz::game
