// The pass that runs every live moby once when a level starts or is
// reloaded, before the first tick.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// What the engine keeps of the moby runs across ticks.
struct MobyRunHolder {
    std::vector<uint64_t> flagged;  // the flag-0x1000 list of the last run
    std::vector<uint64_t> order;    // the update order of the last run
};

// One moby's update step (animation, update routine, bounds and grid).
using MobyUpdateStep = std::function<void(ServicesContext& ctx, uint64_t slot)>;

// Recounts the free slots, runs the update step for every live moby before
// the first free slot (state below 128, flag 0x0002 clear) in slot order,
// then the particles' moby step; keeps that list as the update order and
// returns its length.
uint64_t moby_initial_pass(MobyRunHolder& holder, ServicesContext& ctx, const MobyUpdateStep& update_step);

}  // namespace qz::game
