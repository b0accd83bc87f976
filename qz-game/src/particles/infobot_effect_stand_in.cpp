// StandIn: the particles of the thruster effect object (class 167) are not
// built yet. The object runs this every tick of its active phase; doing
// nothing leaves its effect-started word at 0.
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

void GameParticleRoutines::infobot_effect(ServicesContext&, uint64_t) {}

}  // namespace qz::game
