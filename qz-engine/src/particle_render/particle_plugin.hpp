// The plug-in that ties the level's particle system into the frame: the
// system built at each level start, and the engine's own particle step for
// the levels the game tick does not drive.
#pragma once

#include <string>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"

namespace qz::engine {

inline constexpr platform::SystemLabel kDrawParticlesSystem{"draw_particles"};
inline constexpr platform::SystemLabel kParticleSimStepSystem{"particle_sim_step"};

// LevelStartup: the level's particle system, new, in the particle resource
// (inserted when absent), with the level index; statistics as
// QZ_PART_STATS says.
void draw_particles(platform::World& world);
// Each fixed step after the game tick: nothing without the resource or when
// the game tick drives the particles; otherwise the camera position into the
// system and one particle tick on the resource's own seed.
void particle_sim_step(platform::World& world);

class ParticlePlugin : public platform::Plugin {
public:
    std::string name() const override { return "ParticlePlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
