// Type 12: a puff or flame driven along a path by the shared path step, its
// colour blended from birth to death. Plain single precision; no draws.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// What the path step works on: position, velocity, the distance left to
// travel, the size, the frames left, the flags and the total frames.
struct ParticlePath {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float distance = 0;
    float size = 0;
    int16_t frames = 0;
    uint8_t flags = 0;  // bit 0: the additive flame look; bit 2: frames and size scale with the level
    uint8_t total = 0;
    friend bool operator==(const ParticlePath&, const ParticlePath&) = default;
};

// One step: x and y move, the speed is eased toward the distance left, z
// moves by the old vertical velocity plus a lift, the size follows the
// frames. False when the path leaves [2, 1021] or the frames run out.
bool particle_path_step(ParticlePath& path, uint8_t level);

struct Type12Params {
    float frames = 0;
    float t1 = 0;  // where the colour at birth lies between its two ends
    float t2 = 0;  // the same for the colour at death
    int32_t texture_offset = 0;
    float spin_speed = 0;
    uint8_t start_angle = 0;
    friend bool operator==(const Type12Params&, const Type12Params&) = default;
};

// What the spawn hands back: `spawned` 1 on success, then the pool slot and
// the path record of the new particle; a failed spawn writes only `spawned`.
struct Type12Result {
    uint8_t spawned = 0;
    uint64_t slot = 0;
    ParticlePath path{};
};

void particle_type12_spawn(Type12Result& result, ParticleSystem& ps, float distance, const Ps2Vec& position,
                           const Ps2Vec& velocity, uint8_t flags, uint8_t level, const Type12Params& params);
void particle_type12_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
