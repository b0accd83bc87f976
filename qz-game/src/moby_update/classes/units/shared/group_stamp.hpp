// The frame stamp by which the units of a group queue one draw request per
// group and tick: a word of the game state's marker buffer at an offset the
// level data gives each member.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;

// Whether the group's word at `offset` already holds `stamp` (another member
// queued this tick); otherwise the stamp is written. An offset that is
// negative or whose word passes the buffer's end keeps nothing and answers
// false, so such a member queues every tick.
bool group_stamped_this_tick(GameState& game, int32_t offset, uint32_t stamp);

}  // namespace qz::game
