// Type 73: a rain drop that drifts with the rain drift, falls and lands on
// the level's rain height grid, where it may leave a splash flash (type 1)
// through the shared landing step. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The height of the grid's cell under (x, y): the cell int(y) x width +
// int(x), lowest + (1 - byte / 255) x (highest - lowest); none when the
// index overflows 32 bits or lies outside the grid.
std::optional<float> rain_grid_height(const GroundHeightGrid& grid, float x, float y);

namespace drop73 {
// +32 the velocity (three words), +44 the floor height.
inline constexpr uint32_t kVelocity = 32, kFloor = 44;
}  // namespace drop73

// Kind 0 and 1 make one draw each whose value is not used; then the rotation.
bool particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor, const Ps2Vec& position, int32_t kind,
                           const std::array<Ps2Float, 3>& velocity);
void particle_type73_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// The landing of a drop at the point: without a rain height grid, outside
// it, or where the grid's cell lies 5 or more above the camera, nothing;
// otherwise a collision query straight down through the cell's height and,
// on a hit, a type-1 flash there, fainter the farther from the camera.
void particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point);

}  // namespace qz::game
