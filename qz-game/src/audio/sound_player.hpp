// The sound driver's record: the claims on the 48 voices, the group volumes
// and voice ranges, the pan table, the playing sounds with their grain
// programs, and the driver's counters and random seed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qz-formats/src/sound/sound_bank.hpp"

namespace qz::game {

inline constexpr size_t kVoiceGroups = 32;
inline constexpr size_t kPanEntries = 181;

inline constexpr int32_t kClaimFree = 0;
inline constexpr int32_t kClaimSound = 1;  // a playing sound's tone
inline constexpr int32_t kClaimHeld = 2;   // a music handle or the scene audio

// Who started a voice.
struct VoiceClaim {
    int32_t state = kClaimFree;
    int32_t owner = 0;  // handle of the playing sound or music handle
    uint64_t start_tick = 0;
    int16_t left = 0;  // the linear volumes before the group law
    int16_t right = 0;
    uint32_t voice_id = 0;  // the voice's key-on count right after the key-on
    int8_t priority = 0;
    uint8_t group = 0;
    friend bool operator==(const VoiceClaim&, const VoiceClaim&) = default;
};

// Inclusive voice numbers a group's tones may use.
struct VoiceRange {
    uint64_t first = 0;
    uint64_t last = 0;
    friend bool operator==(const VoiceRange&, const VoiceRange&) = default;
};

struct PanEntry {
    int16_t cos = 0;
    int16_t sin = 0;
    friend bool operator==(const PanEntry&, const PanEntry&) = default;
};

struct SoundVoiceEntry {
    uint64_t voice = 0;
    formats::Tone tone;
    int32_t tone_volume = 0;  // 0..127
    int32_t tone_pan = 0;     // 0..359
};

struct Lfo {
    int32_t depth = 0;
    int32_t phase = 0;
    int32_t rate = 0;
    int32_t value = 0;
    int32_t noise_state = 0;
    int32_t scaled_depth = 0;
    uint32_t updates = 0;
    uint8_t waveform = 0;  // 1 cosine, 2 square, 3 triangle, 4 sawtooth, 5 random
    uint8_t target = 0;    // 0 off, 1 volume, 2 pan, 3 note, 4 bend
    uint8_t flags = 0;     // bit 0 invert, bit 1 random start phase
};

// A bank sound whose grain program runs.
struct PlayingSound {
    std::vector<SoundVoiceEntry> voices;
    uint64_t sound = 0;
    std::array<Lfo, 4> lfos{};
    int32_t pc = 0;
    int32_t wait = 0;
    int32_t block_left = 0;
    int32_t block_skip = 0;
    int32_t volume = 0;
    int32_t eff_volume = 0;
    int32_t eff_pan = 0;
    int32_t eff_note = 0;
    int32_t eff_bend = 0;
    int32_t volume_scale = 1024;
    int32_t pan = 0;
    int32_t note = 0;
    int32_t bend = 0;
    int32_t lfo_volume = 0;
    int32_t lfo_pan = 0;
    int32_t lfo_note = 0;
    int32_t lfo_bend = 0;
    std::array<int8_t, 4> registers{};
    uint8_t finished = 0;
    uint8_t paused = 0;
    uint8_t block_active = 0;
    uint8_t group = 0;
};

// Playing sounds by handle, iterated as unsigned values ascending.
struct UnsignedHandleOrder {
    bool operator()(int32_t a, int32_t b) const;
};

struct SoundPlayer {
    std::array<VoiceClaim, 48> claims{};
    std::array<int32_t, kVoiceGroups> group_volumes{};
    std::array<int32_t, kVoiceGroups> group_scales{};
    std::array<VoiceRange, kVoiceGroups> voice_ranges{};
    std::array<PanEntry, kPanEntries> pan_table{};
    uint32_t voice_failures = 0;
    uint8_t mono = 0;
    std::map<int32_t, PlayingSound, UnsignedHandleOrder> playing;
    uint64_t tick_count = 0;
    std::array<int8_t, 32> global_registers{};
    std::map<std::string, uint32_t> grain_warnings;
    uint64_t tones_started = 0;
    std::map<std::pair<uint64_t, int32_t>, int32_t> choice_memory;  // (sound, grain) -> last block chosen
    int32_t next_handle = 1;
    uint32_t grain_seed = 1;
};

// Quarter-wave pan table of 181 half-degree steps, in double precision.
std::array<PanEntry, kPanEntries> build_pan_table();

SoundPlayer sound_player_new();

}  // namespace qz::game
