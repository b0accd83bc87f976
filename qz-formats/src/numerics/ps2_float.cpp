/*
 * Formats a console float as text, clamping exponent 255 so nothing prints as infinity.
 */
#include "qz-formats/src/numerics/ps2_float.hpp"

#include <fmt/format.h>

#include "core/src/text_format.hpp"

namespace qz::formats {

std::string debug_ps2(Ps2Float x) {
    return fmt::format("{}({:#010x})", debug_f32(ps2_to_ieee(x).to_host()), x.bits);
}

}  // namespace qz::formats
