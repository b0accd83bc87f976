// A synthetic level for the particle load step: the particle and FX banks,
// and emitter mobys of class kParticleEmitterClass whose private blocks hold
// 224 bytes (instance 1), 223 bytes (instance 2, left out) and 300 bytes
// (instance 4), with instance 3 of another class; the class maps that give the
// emitter class the emitter routine.
#pragma once

#include <cstdint>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::engine::test_support {

inline constexpr int32_t kParticleEmitterClass = 900;

SyntheticLevelSpec particle_level_spec();
// The particle draw's level: the banks with the 32 x 32 and 64 x 64
// particle textures and three FX textures (particle_array_banks), and
// emitters of kParticleEmitterClass at instances 4, 9 and 12 (224-byte
// blocks); the hero is instance 0 and the others are of class 501.
SyntheticLevelSpec particle_draw_level_spec();
game::RegistryMaps particle_emitter_maps();

}  // namespace qz::engine::test_support
