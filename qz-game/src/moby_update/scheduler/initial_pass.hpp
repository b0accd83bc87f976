// The pass that runs every live moby once when a level starts or is
// reloaded, before the first tick.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// What the engine keeps of the moby runs across ticks.
struct MobyRunHolder {
    std::vector<uint64_t> flagged;  // the flag-0x1000 list of the last run
    std::vector<uint64_t> order;    // the update order of the last run
};

// Recounts the free slots, runs the update step of the moby run
// (moby_update_step) for every live moby before the first free slot (state
// below 128, flag 0x0002 clear) in slot order, then the particles' moby step;
// keeps that list as the update order and returns its length.
uint64_t moby_initial_pass(MobyRunHolder& holder, ServicesContext& ctx);

}  // namespace qz::game
