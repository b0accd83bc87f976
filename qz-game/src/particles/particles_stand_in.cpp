#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// StandIn: the particle subsystem gives the step its body.
void particles_moby_step(ServicesContext&) {}

}  // namespace qz::game
