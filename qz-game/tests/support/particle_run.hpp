// The wiring shared by the particle runs on a tick level: the moby run of
// every game tick sees the run's particle system and routines, the frame
// values the game copies into the system before its update pass, and the
// digest of the pool.
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {

// The level's moby run with the game's services over `particles` and
// `routines`, the view's eye and the tick's collision world.
void run_mobys_with_particles(TickLevel& level, ParticleSystem& particles, const MobyRoutines& routines);

// Every frame, view and hero value the hero effects hook hands the system.
void copy_particle_frame_inputs(ParticleSystem& particles, const HeroRecord& hero, const CameraOutput& view,
                                uint64_t frame);

// Every record's bytes, the slot bookkeeping and the counts of the pool.
void add_particle_pool(Digest& d, const ParticleSystem& particles);

}  // namespace qz::game::test
