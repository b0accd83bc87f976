// Type 34: a puff that rises to a top height while it sways sideways across
// the view, growing to a cap and fading out over its last frames.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The caller's record: the size cap (scaled by the spawn's scale), the angle
// byte (+4), the frames (+8), the sway phase, its step per update and the
// sway amplitude (+12, +16, +20).
struct Type34Params {
    Ps2Float size_cap{};
    uint8_t angle = 0;
    int16_t frames = 0;
    Ps2Float phase{};
    Ps2Float phase_step{};
    Ps2Float amplitude{};
    friend bool operator==(const Type34Params&, const Type34Params&) = default;
};

// No draws. Whether it spawned and the slot (the pool's size when not).
std::pair<bool, uint32_t> particle_type34_spawn(ParticleSystem& ps, Ps2Float scale, Ps2Float top_height,
                                                const Ps2Vec& position, const std::array<Ps2Float, 3>& velocity,
                                                const Type34Params& params);

// One generator step on the updates near the top height.
void particle_type34_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// The sway phase and the view angle wrapped into [-pi, pi) by steps of 2 pi
// (pi 3.1415927, 2 pi 6.2831855). A value so large that a step leaves it
// unchanged (or an infinity) is reduced once with a host remainder instead of
// stepping forever; every value the steps bring into the range keeps the bits
// the steps give it. NaN stays NaN.
float type34_wrap_angle(float v);

}  // namespace qz::game
