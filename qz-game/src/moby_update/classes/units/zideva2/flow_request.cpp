// The level-18 flow request (see flow_request.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/flow_request.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

void vuduza_flow_request_update(ServicesContext& ctx, uint64_t /*row*/) {
    ctx.game.flow_requests.push_back({kVuduzaFlowRequestKind, 0, 0});
}

}  // namespace qz::game
