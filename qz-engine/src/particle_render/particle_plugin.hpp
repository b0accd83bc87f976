// The plug-in that ties the level's particle system into the frame: the
// system built at each level start, and the engine's own particle step for
// the levels the game tick does not drive.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::engine {

namespace gameplay {
struct ParticleSim;
}

inline constexpr platform::SystemLabel kSetupParticleDrawSystem{"setup_particle_draw"};
inline constexpr platform::SystemLabel kBuildParticleInstancesSystem{"build_particle_instances"};
inline constexpr platform::SystemLabel kParticleSimStepSystem{"particle_sim_step"};

// The particle texture table a level's particle definitions give: the
// definitions' offsets are the table's addresses, the blob's position (both
// from the definitions' header) its base and the blob its slot bytes, so a
// definition's offset names the byte of the blob that holds its slot.
formats::FxTextureSlots level_particle_texture_table(const formats::PartDefs& defs);
// The system's emitter records of the level's emitter sources, in order (the
// source's flag byte is the record's update radius).
std::vector<game::EmitterRecord> level_emitter_records(std::span<const ParticleEmitterSource> sources);

// The level emitters' steps of one fixed step, on the resource's seed and
// emitter mode: on the first call every emitter once; then, every call,
// each emitter whose radius is 255, or whose radius squared is at least its
// squared distance to the camera (game axes, single precision), or every
// one without a camera (`camera` none). `view` is handed to each step.
void step_level_emitters(gameplay::ParticleSim& sim, const std::array<float, 3>* camera,
                         const game::ViewRecord* view);
// Each fixed step after the game tick: nothing without the resource or when
// the game tick drives the particles; otherwise the view record of the game
// camera (from the resource's tangents; none without a camera), the level
// emitters' steps, the camera position into the system and one particle tick
// on the resource's own seed.
void particle_sim_step(platform::World& world);

// Registers setup_particle_draw (LevelStartup; particle_draw.hpp), the
// removal of the particle resources at LevelUnload, the engine's particle
// step after the game tick, build_particle_instances after FogSet, and
// ParticleMaterial's material plug-in.
class ParticlePlugin : public platform::Plugin {
public:
    std::string name() const override { return "ParticlePlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
