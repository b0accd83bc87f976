// StandIn: the class updates that are not built yet do nothing. Each is
// replaced by its class code when that is built; the manager updates already
// check their entry index as their contract says.
#include "qz-game/src/moby_update/classes/class_updates.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"

namespace qz::game {

}  // namespace qz::game
