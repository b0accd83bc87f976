// The particle pool's own routines: the system of a level, taking and
// releasing slots, the update pass over the live slots, the live count by
// type and frame counts in the system's frame scale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// A new system with an empty pool, the level's texture table and emitters,
// and the update routines of every ported type.
ParticleSystem particle_system_new(std::optional<formats::FxTextureSlots> texture_table,
                                   std::vector<EmitterRecord> emitters);

// The update routines by type id; the types not ported yet have none.
const std::array<ParticleUpdate, kParticleTypeCount>& particle_update_table();

bool particle_slot_live(const ParticleSystem& ps, uint32_t slot);

// The lowest free slot made live for a particle of the type: its type byte
// stored and bytes 1 to 31 cleared (32 to 63 keep what the slot last held).
// (false, 2048) with nothing changed when the pool is full. No count raised.
std::pair<bool, uint32_t> particle_alloc(ParticleSystem& ps, uint8_t type);

// Releases a live slot; a slot that is not live is left alone, since owners
// keep slot numbers that an update may have freed already.
void particle_free(ParticleSystem& ps, uint32_t slot);

// Takes the owner's entry (moby row, its index for the particle) out of the
// owned map: the particle's slot, or none when there was no entry.
std::optional<uint32_t> particle_owner_take(ParticleSystem& ps, uint64_t row, uint8_t index);

// One pass over the slots up to the highest live one (taken once, in slot
// order): each live particle's update routine, or, for a type without one,
// the particle freed and counted.
void particles_update(ParticleSystem& ps, uint32_t& seed);

// Live particles per type id, types 80 and above in the last entry.
std::array<uint32_t, kParticleTypeCount> particle_type_histogram(const ParticleSystem& ps);

// n frames in the system's frame scale, rounded by adding a half and
// truncated the console way.
int32_t scaled_frame_count(const ParticleSystem& ps, int32_t n);

// The texture slot of an effect-texture index: 0 without a table or entry.
uint8_t particle_texture_slot(const ParticleSystem& ps, uint64_t texture_index);

// The slot `k` places after the one of an effect-texture index in the same
// slot bytes (frame k of an animated texture): none without a table, when
// the index has no slot or when the byte lies past the end.
std::optional<uint8_t> particle_texture_frame(const ParticleSystem& ps, uint64_t texture_index, uint64_t k);

// The first three steps of every spawn: a slot taken for the type and the
// created count raised, or the pool-full count raised and none.
std::optional<uint32_t> particle_spawn_slot(ParticleSystem& ps, uint8_t type);

// A release by an update routine: the slot freed and the killed count raised.
void particle_release(ParticleSystem& ps, uint32_t slot);

// The frame counter at +10 counted down: 1 or less becomes 0 and releases the
// particle (true), otherwise it falls by one.
bool particle_count_down(ParticleSystem& ps, uint32_t slot);

}  // namespace qz::game
