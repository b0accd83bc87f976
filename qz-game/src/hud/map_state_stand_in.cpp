#include "qz-game/src/hud/map_state.hpp"

namespace qz::game {

// StandIn: the level map fills its own record when it is built.
MapState map_state_new() { return MapState{}; }

}  // namespace qz::game
