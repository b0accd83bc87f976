// The four ways game code asks for a sound, all ending in start_voice: the
// sound of a moby class, one of the level's first two sound entries, any
// later level sound entry, and a footstep chosen by surface.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/voice_players.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

// The class whose requests always count as the hero's.
inline constexpr uint16_t kHeroSoundClass = 1138;

// (The hero's own list of class sounds to play holds ClassSoundRequest.)
struct ClassSoundPlayRequest {
    uint64_t owner = 0;  // the requesting moby's slot
    uint64_t tick = 0;   // for the trace
    int32_t sound = 0;   // index in the class's definition list; negative: nothing
    uint32_t flags = 0;
    SlotPoint position{};
    uint16_t class_id = 0;     // the requesting moby's class
    int16_t sound_class = 0;   // the class whose sound table is used
};

// Who the hero is: its moby slot while it is present.
struct SoundHero {
    bool present = false;
    uint64_t id = 0;
};

// The footstep entry base of surfaces 0..18.
inline constexpr std::array<uint8_t, 19> kFootstepBase{0, 2, 6, 1, 0, 2, 2, 0, 2, 2, 1, 7, 0, 0, 4, 0, 0, 0, 0};

int32_t play_class_sound(AudioState& audio, const ClassSoundPlayRequest& request, const SoundHero& hero,
                         const SlotPoint& listener, uint32_t& seed);
// Entry 0 or 1 of the level's list.
int32_t play_indexed_sound(AudioState& audio, int32_t index, uint32_t flags, const SoundSource& source,
                           const SoundHero& hero, const SlotPoint& listener, uint32_t& seed, uint64_t tick);
// Entry index + 2 of the level's list.
int32_t play_level_def_sound(AudioState& audio, int32_t index, uint32_t flags, const SoundSource& source,
                             const SoundHero& hero, const SlotPoint& listener, uint32_t& seed, uint64_t tick);
int32_t play_footstep_sound(AudioState& audio, uint32_t surface, uint8_t s1, uint8_t s2, uint8_t s3, uint32_t flags,
                            uint32_t owner, const SlotPoint& position, const SlotPoint& listener, uint32_t& seed,
                            uint64_t tick);

}  // namespace qz::game
