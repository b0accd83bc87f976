// The level-18 flow request ("U570 1750", class 1750): every tick, in every
// state, queues one level-flow request of kind 6.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kVuduzaFlowRequestKind = 6;

// "U570 1750".
void vuduza_flow_request_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
