// StandIn: the board's ride checks belong to the equipment's board code,
// which is not built yet; the ride never crashes by itself.
#include "qz-game/src/hero/hoverboard/board_logic.hpp"

namespace qz::game {

bool board_step(HeroRecord&, const HeroFrameArgs&) { return false; }

}  // namespace qz::game
