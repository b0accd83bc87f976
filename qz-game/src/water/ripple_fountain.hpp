// The particle fountain of ripple zone 5: an emitter whose height follows the
// zone's 20-entry fountain table frame by frame, and droplets thrown up at
// random along a column from 0 to 1 in steps of 0.05. The particle spawns of
// the two types are the particle subsystem's; without a particle system the
// same draws are made and the droplets still counted.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

// The two spawn routines of the fountain. Each reserves a pool slot (a full
// pool fails without a draw) and fills the particle from its arguments.
class FountainParticles {
public:
    virtual ~FountainParticles() = default;
    // A droplet: two generator steps when it spawns.
    virtual bool particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float speed, const Ps2Vec& position,
                                       const Ps2Vec& vector) = 0;
    // The emitter: one generator step, then ps2_rand_float(0, 256), when it spawns.
    virtual bool particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float size,
                                       const Ps2Vec& position, const Ps2Vec& vector) = 0;
};

// The pool's own spawns: the droplet is a type-56 puff whose size (record
// units) is the speed, the emitter a type-57 puff of size `a` spinning by
// `size` a tick.
class FountainParticlesPool final : public FountainParticles {
public:
    bool particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float speed, const Ps2Vec& position,
                               const Ps2Vec& vector) override;
    bool particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float size,
                               const Ps2Vec& position, const Ps2Vec& vector) override;
};

// Only while the result's zone is 5: the emitter for the frame, then the
// droplets, counted in the result; the result is then the container's last
// result.
void ripple_fountain(WaterBodies& w, WaterLastResult result, uint32_t& seed, uint64_t frame,
                     ParticleSystem* particles, FountainParticles& routines);

}  // namespace qz::game
