// Class-sound requests of class code: an event for a moby appended to the
// game state's event list and handed to the sound provider, and the
// question which moby a voice plays for.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Appends {moby, frame, sound, option, the moby's position, its class id
// twice} to the game state's moby events and, with a sound provider, hands
// it and the seed to the provider's first operation: its voice, or -1
// without a provider.
int32_t push_moby_event(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby);
// The same with the sound taken from another class's sound table: the
// event's second class id is `sound_class`.
int32_t push_moby_event_ex(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby, uint16_t sound_class);

struct VoiceOwner {
    bool found = false;
    uint32_t owner = 0;  // the moby slot the voice plays for; meaningful when found
    friend bool operator==(const VoiceOwner&, const VoiceOwner&) = default;
};
// Whether voice v plays, and for which moby; not found for a negative voice
// or without a sound provider.
VoiceOwner sound_voice_query(ServicesContext& ctx, int32_t voice);

// The voice a moby keeps as the u32 at byte 4 of its block (all ones: none).
inline constexpr uint64_t kKeptVoiceOffset = 4;
inline constexpr uint32_t kNoKeptVoice = 0xFFFFFFFFu;
// Stops the kept voice: with a sound provider, a voice still playing for the
// moby is stopped and forgotten (one that has ended stays as it is); without
// one, the word becomes "none". A block too short for the word is left alone.
void release_pvar_handle(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
