// The hero's requests to the engine: the board's boost and crash codes, the
// board weapon's hint and the like, gathered in the hero's equipment during
// a tick. The tick hands the list to the engine's request handler once per
// tick, after the board's jump bonus, and starts the next tick with an empty
// list; what each kind means is the engine's.
#pragma once

#include <span>

#include "qz-game/src/hero_state/hero_equipment.hpp"

namespace qz::game {

class EngineRequestHandler {
public:
    virtual ~EngineRequestHandler() = default;
    // This tick's requests, in the order they were made.
    virtual void handle_engine_requests(std::span<const EngineRequest> requests) = 0;
};

// What a request asks of the engine is the engine's, and nothing says what
// that is: the requests are dropped.
class DroppedEngineRequests final : public EngineRequestHandler {
public:
    void handle_engine_requests(std::span<const EngineRequest>) override {}
};

}  // namespace qz::game
