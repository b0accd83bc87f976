// Fixtures of the second game's hero tests.
#pragma once

#include "qz-game/src/hero_state/hero_anim_state.hpp"

namespace qz::game2::test {

// The hero class's sequences: 60 slots, each of 24 frames one frame apart
// (time values 16 k) at rate 1.0, sound 255, trigger byte = the sequence,
// except: slot 7 is empty, sequence 2 has sound 9 and its frame 5 the rate
// 0.5, and sequence 50 has 6 frames.
game::HeroSequenceSet kep2_hero_sequence_set();

}  // namespace qz::game2::test
