// The glowing mines' pulse (see mine_glow.hpp).
#include "qz-game/src/moby_update/classes/units/shared/mine_glow.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"

namespace qz::game {

namespace {

namespace mgl_h = creature_host;

// The full cycle takes 120 ticks, since 2 pi / 0.05235988 is 120.
constexpr float kMineGlowStep = 0.05235988f;  // 3 degrees

}  // namespace

void mine_glow_pulse(MobyArray& t, uint64_t row, uint64_t phase_at, uint64_t spin_at) {
    // The phase is stored back wrapped, so it never grows until a step is lost to single precision
    // rounding.
    const float phase = wrap_angle(mgl_h::pvar_f32(t, row, phase_at) + kMineGlowStep);
    mgl_h::set_pvar_f32(t, row, phase_at, phase);
    const float s = host::sin_f32(phase);
    // The cast drops the fraction before the offset is added, so the swing is even around 48. With
    // s = 0.5 green is 16 + 48 = 64 and red 24 + 207 = 231; both stay within a byte for s from -1
    // to 1.
    const int32_t green = saturating_cast<int32_t>(32.0f * s) + 48;
    const int32_t red = saturating_cast<int32_t>(48.0f * s) + 207;
    const std::array spin = {mgl_h::pvar_f32(t, row, spin_at), mgl_h::pvar_f32(t, row, spin_at + 4),
                             mgl_h::pvar_f32(t, row, spin_at + 8)};
    MobyRecord& m = t[row];
    m.colour = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(green), 255};
    const std::array axes = {&m.rotation.x, &m.rotation.y, &m.rotation.z};
    for (uint64_t i = 0; i < 3; ++i) *at(axes, i) = mgl_h::w(wrap_angle(mgl_h::f(*at(axes, i)) + at(spin, i)));
}

}  // namespace qz::game
