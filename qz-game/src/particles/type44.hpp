// Type 44: an additive smoke puff with drag, spin, a vertical drift and the
// shared wind offset, fading from its peak alpha over its life.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The caller's record: the size (+0), the growth per frame (+4), the drag
// (+8), the vertical drift (+12), a word stored at +28 (+16), the position
// (+20), the velocity (+32), the frames (+44), the colour (+48, its low three
// bytes), the spin per frame (+52) and the peak alpha (+56).
struct Type44Params {
    Ps2Float size{};
    Ps2Float growth{};
    Ps2Float drag{};
    Ps2Float drift{};
    Ps2Float fourth{};
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 3> velocity{};
    int16_t frames = 0;
    uint32_t colour = 0;
    int32_t spin = 0;
    int32_t alpha = 0;
    friend bool operator==(const Type44Params&, const Type44Params&) = default;
};

// No draws; the angle byte is the caller's. Whether it spawned and the slot
// (the pool's size when not).
std::pair<bool, uint32_t> particle_type44_spawn(ParticleSystem& ps, const Type44Params& params, uint8_t angle);

void particle_type44_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
