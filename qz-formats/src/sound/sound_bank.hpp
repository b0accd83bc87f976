// A sound bank: the table of sounds, each a short program of 40-byte grains,
// and one chunk of PS-ADPCM sample data located through the tones' sample
// offsets. Only the "SBlk" block of version 1 is read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace qz::formats {

struct Grain {
    std::array<uint8_t, 32> params{};
    uint32_t kind = 0;
    uint32_t delay = 0;
    friend bool operator==(const Grain&, const Grain&) = default;
};

struct BankSound {
    uint64_t grain_start = 0;  // index of its first grain in the bank's grains
    uint64_t grain_end = 0;    // one past its last
    uint32_t first_grain = 0;  // the grain offset as stored
    int16_t pan = 0;
    uint16_t flags = 0;  // bit 0: looped
    int8_t vol = 0;
    int8_t vol_group = 0;
    int8_t instance_limit = 0;
    friend bool operator==(const BankSound&, const BankSound&) = default;
};

// The parameters of a tone grain (kinds 1 and 9).
struct Tone {
    uint32_t sample_offset = 0;  // byte offset of its sample in the sample chunk
    uint32_t sample_extra = 0;   // the word after it, carried along
    int16_t pan = 0;
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
    uint16_t flags = 0;
    int8_t priority = 0;
    int8_t vol = 0;
    int8_t center_note = 0;  // negative: recorded at 48000 Hz
    int8_t center_fine = 0;
    int8_t map_low = 0;
    int8_t map_high = 0;
    int8_t pb_low = 0;
    int8_t pb_high = 0;
    friend bool operator==(const Tone&, const Tone&) = default;
};

struct SoundBank {
    std::vector<BankSound> sounds;
    std::vector<Grain> grains;        // every sound's grains, in sound order
    std::vector<SampleInfo> samples;  // one per distinct tone sample offset, ascending
    std::vector<uint8_t> sample_data;
    uint32_t sfx_offset = 0;
    uint32_t sfx_size = 0;
    uint32_t sample_offset = 0;
    uint32_t sample_size = 0;
    uint32_t file_type = 0;
    // The SBlk header.
    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t bank_id = 0;
    uint32_t first_sound = 0;
    uint32_t first_grain = 0;
    uint32_t vags_in_sr = 0;
    uint32_t vag_data_size = 0;
    uint32_t sram_alloc_size = 0;
    uint32_t next_block = 0;
    int16_t n_sounds = 0;
    int16_t n_grains = 0;
    int16_t n_vags = 0;
    int8_t bank_num = 0;
};

FResult<SoundBank> parse_sound_bank(Bytes bytes);

// The grains of sound `index` (an index the caller took from the bank; one
// past the table stops the program).
std::span<const Grain> sound_grains(const SoundBank& bank, uint64_t index);
// Parameter words 0..3 (16-bit each) as one value, word 0 lowest.
uint64_t grain_words(const Grain& grain);
// Parameter words 0..3 (32-bit each) with the first and the last exchanged.
std::array<uint32_t, 4> grain_words_swapped(const Grain& grain);
Tone tone_params(const Grain& grain);
// Kinds 1 and 9 play a tone.
inline bool is_tone_grain(uint32_t kind) { return (kind & ~uint32_t{8}) == 1; }

}  // namespace qz::formats
