// Class-sound requests of class code: an event for a moby appended to the
// game state's event list and handed to the sound provider.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Appends {moby, frame, sound, option, the moby's position, its class id
// twice} to the game state's moby events and, with a sound provider, hands
// it and the seed to the provider's first operation: its voice, or -1
// without a provider.
int32_t push_moby_event(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby);

}  // namespace qz::game
