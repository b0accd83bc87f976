// The queue of the help messages the current level has asked for: help
// indices into the level's help table, the most recent last.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

// The index of the first table entry with the id moves to the end of the
// queue (or is appended while fewer than 150 are queued); an id the table
// does not hold changes nothing.
void queue_help_message(GameState& game, int16_t help_id);
void queue_help_message(ServicesContext& ctx, int16_t help_id);

}  // namespace qz::game
