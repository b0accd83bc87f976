// The end of a conversation, as every talking unit meets it at the start of
// its tick: while the game state's pending-dialog record names the unit
// (flag byte 1, kind 1), the record is cleared, the unit shown again (flag
// bit 0x0001 cleared) and its dialog moved on to the next entry.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

// Whether the pending-dialog record still holds a conversation with the moby
// (kind 1, whatever the flag byte).
bool conversation_held_by(const GameState& game, uint64_t moby);

// True on the tick it closed the moby's conversation; `block` is the offset
// of the moby's interaction block.
bool conversation_end(ServicesContext& ctx, uint64_t moby, uint64_t block = 0);

}  // namespace qz::game
