// The sound driver's playing sounds: starting a bank sound as a grain
// program, updating its volume, pan, note and bend, stopping it, the driver
// tick that advances every playing sound (240 times a second) with its four
// LFOs, and the refresh of its voices through the pan and group laws and the
// bank's note-to-pitch conversion.
#pragma once

#include <cstdint>

#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-game/src/audio/sound_player.hpp"
#include "qz-game/src/audio/spu.hpp"

namespace qz::game {

// Runs one grain of a playing sound (the one at `pc`): the grain interpreter.
class GrainRunner {
public:
    virtual ~GrainRunner() = default;
    virtual void run_grain(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, int32_t handle,
                           PlayingSound& sound) = 0;
};

// Grains one sound may run in one call without a wait: a loop or jump over
// grains of delay 0 then waits a tick ("grain loop without delay").
inline constexpr uint32_t kGrainsPerCall = 65536;

inline constexpr int32_t kKeepVolume = 0x7fffffff;
inline constexpr int32_t kOwnPan = -1;
inline constexpr int32_t kKeepPan = -2;

// The driver's random draw: the seed advanced, its bits 16..30.
int32_t driver_draw(uint32_t& seed);

// Sound command kind 1; 0 when nothing was started.
int32_t sound_start(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, GrainRunner& grains,
                    uint16_t sound, int32_t volume_scale, int32_t pan, int32_t note, int32_t bend);
// Kind 2: flags bit 0 volume, bit 1 or 2 pan, bit 3 note, bit 4 bend; 0 when not playing.
int32_t sound_update(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, int32_t handle,
                     int32_t flags, int32_t volume, int32_t pan, int32_t note, int32_t bend);
// Kind 3: ends the program and releases the voices the sound still owns.
void sound_stop(SoundPlayer& player, SpuState& spu, int32_t handle);
// Kind 4: the handle while it plays, else 0.
int32_t sound_is_playing(const SoundPlayer& player, int32_t handle);
void sound_driver_tick(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, GrainRunner& grains);
// Pauses or resumes the sounds of the groups in the mask (bit g mod 32).
void set_groups_paused(SoundPlayer& player, uint32_t mask, uint8_t paused);

void sound_apply_volume_pan(SoundPlayer& player, PlayingSound& sound, int32_t handle, int32_t volume, int32_t pan,
                            const formats::SoundBank& bank, SpuState& spu);
// The pitch word of a tone at the sound's note and bend: the bend scaled by
// the tone's range below or above, added to the note, through tone_pitch.
int32_t tone_voice_pitch(int32_t eff_note, int32_t eff_bend, const formats::Tone& tone);
void sound_apply_pitch(SoundPlayer& player, PlayingSound& sound, int32_t handle, SpuState& spu);
// One LFO slot's step (every second call changes anything).
void lfo_step(SoundPlayer& player, PlayingSound& sound, int32_t handle, size_t slot, const formats::SoundBank& bank,
              SpuState& spu);
// The LFO's wave value at a phase step h (0..2047); advances the seed for
// the random wave.
int32_t lfo_wave(Lfo& lfo, int32_t h, uint32_t& seed);

}  // namespace qz::game
