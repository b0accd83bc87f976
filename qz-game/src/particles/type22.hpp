// Type 22: a buoyant puff that grows while it blends from its first colour to
// its second, fading out over its last 8 frames.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The spawn record as class code lays it out in twelve words: the position
// (words 0-3), the velocity (4-6, word 7 unused), the size (8), colours A and
// B (9, 10) and the frames (11).
struct Type22Params {
    Ps2Vec position{};
    std::array<Ps2Float, 3> velocity{};
    Ps2Float size{};
    uint32_t colour_a = 0;
    uint32_t colour_b = 0;
    int32_t frames = 0;
    friend bool operator==(const Type22Params&, const Type22Params&) = default;
};

Type22Params type22_params_from_words(const std::array<uint32_t, 16>& words);

// One generator step once the slot is taken: its low byte is the angle.
bool particle_type22_spawn(ParticleSystem& ps, uint32_t& seed, const Type22Params& params);

void particle_type22_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
