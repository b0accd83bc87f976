// Voice claims, voice ranges, group volumes and the pan law of the sound
// driver: which of the 48 voices a new tone takes (a free one in its group's
// range, else the least important playing tone's), how a linear left and
// right volume becomes a voice's volume register through its group's volume
// and a square law, and how a volume and a pan angle become left and right.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/audio/sound_player.hpp"
#include "qz-game/src/audio/spu.hpp"

namespace qz::game {

struct VoicePick {
    bool found = false;
    uint64_t voice = 0;
    friend bool operator==(const VoicePick&, const VoicePick&) = default;
};

// A voice of the group's range with its claim cleared; the caller keys it on
// and fills the claim (and counts voice_failures when none was found).
VoicePick voice_allocate(SoundPlayer& player, SpuState& spu, uint8_t group, int8_t priority);

// A group's effective factor: volume x scale / 0x10000, in 64 bits.
int64_t group_factor(const SoundPlayer& player, uint8_t group);

// The volume register of a linear pair: the square law through the group's
// factor for groups 0..14, plainly halved for the others.
uint32_t voice_volume_register(const SoundPlayer& player, int16_t left, int16_t right, uint8_t group);

// Sound command kind 0: stores the volume and rewrites the registers of the
// voices the group's claims still own.
void set_group_volume(SoundPlayer& player, uint8_t group, int32_t volume, SpuState& spu);

struct PanPair {
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const PanPair&, const PanPair&) = default;
};

// The pan law for a tone of a playing sound: volumes 0..127, pans in degrees
// (0 centre, 90 full right, 270 full left).
PanPair pan_volume(const SoundPlayer& player, int32_t sound_volume, int32_t sound_pan, int32_t tone_volume,
                   int32_t tone_pan);

}  // namespace qz::game
