// Type 60: a moving glow that can also move with the hero, its alpha fading
// linearly to 0 over its life. Plain single precision but the colour blend
// (console floats); no draws.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

struct Type60Params {
    uint32_t colour = 0;
    int16_t frames = 0;
    uint8_t rotation = 0;
    uint32_t follow = 0;  // 1: moves relative to the hero's position
    friend bool operator==(const Type60Params&, const Type60Params&) = default;
};

// A position with x, y or z outside [2, 1021] is refused before a slot is
// taken (nothing counted).
std::pair<bool, uint32_t> particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const Ps2Vec& velocity, const Type60Params& params);
void particle_type60_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
