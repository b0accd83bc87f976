// The angle of a 12-bit random field: (field - 2048) times k with the console
// multiply, then divided by 2048 on the exponent (a signed zero when the
// exponent would drop to 11 or below). k = pi gives an angle in [-pi, pi).
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

inline Ps2Float ps2_field_angle(uint32_t field12, Ps2Float k) {
    const int32_t centred = static_cast<int32_t>(field12 & 0xfffu) - 2048;
    return ps2_scale_down<11>(ps2_int_to_float(centred) * k);
}

}  // namespace qz::game
