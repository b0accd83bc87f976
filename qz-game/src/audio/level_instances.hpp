// The level's placed ambient sounds: points that play while the listener is
// near, boxes that play at their nearest point or at random points inside,
// and an under-water ambience. Each instance plays at most one sound at a
// time, in the voice slot it remembers, and stops only its own.
#pragma once

#include <cstdint>

#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/voice_players.hpp"

namespace qz::game {

// Every sound instance of the audio state, in order, with its heads
// (definition, delays, countdown, slot); `seed` is the game's seed.
void level_instances_step(AudioState& audio, const VoiceListener& listener, uint32_t& seed);

}  // namespace qz::game
