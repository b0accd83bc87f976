// The plug-in that ties the level's particle system into the frame: the
// system built at each level start, and the engine's own particle step for
// the levels the game tick does not drive.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "qz-engine/src/level_steps.hpp"
#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::engine {

inline constexpr platform::SystemLabel kDrawParticlesSystem{"draw_particles"};
inline constexpr platform::SystemLabel kParticleSimStepSystem{"particle_sim_step"};

// The particle texture table a level's particle definitions give: the
// definitions' offsets are the table's addresses, the blob's position (both
// from the definitions' header) its base and the blob its slot bytes, so a
// definition's offset names the byte of the blob that holds its slot.
formats::FxTextureSlots level_particle_texture_table(const formats::PartDefs& defs);
// The system's emitter records of the level's emitter sources, in order (the
// source's flag byte is the record's update radius).
std::vector<game::EmitterRecord> level_emitter_records(std::span<const ParticleEmitterSource> sources);

// LevelStartup: the level's particle system, new, in the particle resource
// (inserted when absent): the level's texture table (none without banks)
// and emitter records, its collision (shared, with the ground-mark probe
// over it) and the level index; statistics as QZ_PART_STATS says.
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
