// The level's placed particle emitters: every reload period an emitter
// throws a burst of type-6 particles from a random point of its box, at a
// random velocity (or along random angles), with a random size and angle;
// in play an emitter moby first hands its placement and its definition's
// changes to its record. Console floats throughout.
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One frame of emitter e: an index past the list, or a definition shorter
// than the 216 bytes the step reads, is ignored; in visibility mode 1 the
// step needs a view and an emitter within it. Each particle of a burst draws
// eight times from the seed: its offset (x, y, z), its velocity or angles
// (three), its size and its angle.
void emitter_step(ParticleSystem& ps, uint32_t& seed, uint64_t e, const ViewRecord* view, uint32_t mode);

// The moby's position (four words) and rotation into the record, and when
// both its private block and the definition hold 140 bytes, its private
// words at 112 (the flags) and 128 to 139 into the definition; then the step.
void emitter_step_from_moby(ParticleSystem& ps, uint32_t& seed, uint64_t e, const ViewRecord* view, uint32_t mode,
                            const MobyRecord& moby);

}  // namespace qz::game
