#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

// The generator's 15-bit field of a word, modulo m, plus a.
int32_t pump_pick(uint32_t word, uint32_t m, int32_t a) {
    return narrow<int32_t>(((word >> 16) & 0x7fffu) % m) + a;
}

}  // namespace

std::optional<PumpDrip> dadudedurerevu_drip(int32_t& drip_wait, const std::array<Ps2Float, 3>& nozzle,
                                            const std::array<Ps2Float, 3>& axis,
                                            const std::array<Ps2Float, 3>& carried, uint32_t& seed) {
    const int32_t was = drip_wait;
    if (was > 0) drip_wait = was - 1;
    if (was > 1) return std::nullopt;
    const float b = in(ps2_rand_float(seed, out(0.016666668f), out(0.05f)));
    const float nx = in(axis[0]), ny = in(axis[1]), nz = in(axis[2]);
    const float l = host::sqrt_f32(nx * nx + ny * ny + nz * nz);
    const std::array<float, 3> n = l == 0.0f ? std::array<float, 3>{0, 0, 0}
                                             : std::array<float, 3>{nx / l, ny / l, nz / l};
    const float c = in(ps2_rand_float(seed, out(-0.008333334f), out(0.033333335f)));
    PumpDrip d;
    d.point = nozzle;
    d.velocity = {out((-b * n[0] + 0.8f * in(carried[0])) + 0.0f), out((-b * n[1] + 0.8f * in(carried[1])) + 0.0f),
                  out((-b * n[2] + in(carried[2])) + c)};
    // Three steps at once; the first one's word gives the lifetime.
    const uint32_t v = rand_next(seed);
    (void)rand_next(seed);
    (void)rand_next(seed);
    d.seed_word = v;
    d.lifetime = pump_pick(v, 31, 90);
    drip_wait = pump_pick(rand_next(seed), 11, 5);
    return d;
}

}  // namespace qz::game
