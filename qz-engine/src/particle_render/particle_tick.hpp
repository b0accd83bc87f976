// The engine's particle tick: the pool's update pass with the given seed (the
// resource's own when none is given), the tick count and the running sum of
// live particles, and every 60th tick, with statistics on, one line on
// standard output.
#pragma once

#include <cstdint>
#include <string>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/frame_hooks.hpp"

namespace qz::engine {

void tick_particle_sim(gameplay::ParticleSim& sim, uint32_t* seed);

// The statistics line of the tick just run, with the seed after its pass.
std::string particle_stats_line(const gameplay::ParticleSim& sim, uint32_t seed);

// The particle step of the hero effects hook over the level's particle
// resource: the particle tick with the game's seed.
class ParticleSimFxSteps final : public gameplay::HeroFxParticles {
public:
    explicit ParticleSimFxSteps(gameplay::ParticleSim& sim) : sim_(sim) {}
    // `particles` is the resource's own system, borrowed for the hook.
    void tick_particle_sim(game::ParticleSystem& particles, uint32_t& seed) override;

private:
    gameplay::ParticleSim& sim_;
};

}  // namespace qz::engine
