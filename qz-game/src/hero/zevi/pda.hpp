// The PDA (item 32): it has no handler, only an input function. A press of
// the fire button in the newest eight pad-history entries opens it: the hero
// goes into the cut-scene hold (state 100), no item may be fired, and the
// next item dispatch closes the help text that may be open and asks the
// flow for the PDA's page.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

class GameServices;
struct GameState;

inline constexpr uint32_t kPdaItem = 32;
inline constexpr uint32_t kPdaState = 100;  // cut-scene control
inline constexpr int32_t kPdaHistoryTicks = 8;

// The input function of the PDA's row: only in state kinds 0, 1, 2, 4 and
// 5; it raises the cinematic byte (moby_flag_request), the fire lock
// (attack_block) and the pending notice after the state change, which
// clears the first two.
void pda_input(HeroRecord& hero, const HeroFrameArgs& args);

// The notice on the game state: an open help text is closed (its voice
// asked to stop first when it is the open entry's own and not ending
// already), and in every case an all-zero flow request is queued.
void pda_notice(GameState& game);

// The item dispatch's share: with the notice pending (cleared when read) the
// notice runs once with a services context.
void pda_notice_call(HeroRecord& hero, GameServices& game);

}  // namespace qz::game
