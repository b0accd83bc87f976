// The glow a level unit starts on a moby that marks a map place.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// For a moby whose private variables hold at least 208 bytes: state 2,
// flag bits 0x41 cleared and a four-lane pulse at offset 16. The slot must
// be in the moby table.
void moby_start_map_pulse(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
