/*
 * Blends two packed colours a byte at a time in console floats; t is not clamped, so a sum can
 * leave the range 0 to 255 before it is cut back to a byte.
 */
#include "qz-game/src/particles/colour_blend.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {
namespace {

uint32_t colour_byte(Ps2Float s) {
    const uint32_t e = s.exponent();
    if (e < 127) return 0;
    if (e > 157) return s.negative() ? 0 : 255;
    // Only the low byte of the truncated value is kept, so 300.0 gives 44 and -1.0 gives 255.
    return wrapping_cast<uint32_t>(formats::ps2_float_to_int(s)) & 0xff;
}

}  // namespace

uint32_t rgba_lerp_ps2(Ps2Float t, uint32_t a, uint32_t b) {
    const Ps2Float u = ps2_sub(ps2::kOne, t);
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t ak = int32_t((a >> (8 * k)) & 0xff), bk = int32_t((b >> (8 * k)) & 0xff);
        const Ps2Float p = ps2_mul(u, formats::ps2_int_to_float(ak));
        const Ps2Float q = ps2_mul(t, formats::ps2_int_to_float(bk));
        out |= colour_byte(ps2_add(p, q)) << (8 * k);
    }
    return out;
}

}  // namespace qz::game
