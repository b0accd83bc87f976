// The game state's moby command list, run once per moby frame: the
// hoverboard ride's commands post their game events (the ride events, the
// race timer's event and the named routines' events).
#pragma once

namespace qz::game {

struct GameState;

// Takes the list (commands queued while it runs wait for the next frame)
// and runs it in order up to a kind 255: kind 9 posts events 12 and 13,
// kind 10 the race timer's event 14 (bit 0 of its byte picks the form),
// kind 11 the event of its named routine ("0x264298": 6,
// "update_resource_counter": 7; any other name is counted by name). The
// other kinds are the track and race commands, not run here yet.
void moby_command_drain(GameState& game);

}  // namespace qz::game
