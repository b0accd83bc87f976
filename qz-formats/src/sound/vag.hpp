// PS-ADPCM samples as the console's sound processor plays them: one 16-byte
// block decoded into 28 samples, a sample's blocks walked to its loop and end,
// the VAGp header of music tracks and streams, and the conversions of notes
// and sample rates into 14-bit pitch words (4096 = a sample's own rate at the
// 48000 Hz output).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

inline constexpr uint64_t kAdpcmBlockSize = 16;
inline constexpr size_t kAdpcmBlockSamples = 28;

// Block flag bits.
inline constexpr uint8_t kAdpcmEnd = 0x01;
inline constexpr uint8_t kAdpcmRepeat = 0x02;
inline constexpr uint8_t kAdpcmLoopStart = 0x04;

// The decoder's memory, carried from block to block: s1 the newest sample.
struct AdpcmHistory {
    int32_t s1 = 0;
    int32_t s2 = 0;
    friend bool operator==(const AdpcmHistory&, const AdpcmHistory&) = default;
};

using AdpcmSamples = std::array<int16_t, kAdpcmBlockSamples>;

// One whole 16-byte block; the flags byte does not change the decoding.
AdpcmSamples decode_adpcm_block(const std::array<uint8_t, kAdpcmBlockSize>& block, AdpcmHistory& history);
// The same from a view of at least 16 bytes (a shorter one stops the program).
AdpcmSamples decode_adpcm_block(Bytes block, AdpcmHistory& history);

struct SampleInfo {
    std::optional<uint64_t> loop_block;  // the last block up to the end whose loop-start flag is set
    uint64_t offset = 0;                 // byte offset of the first block
    uint64_t blocks = 0;                 // up to and including the end block
    std::optional<uint8_t> next_flags;   // flags of the block after the end block, when wholly inside
    bool end_repeat = false;             // repeat bit of the end block
    friend bool operator==(const SampleInfo&, const SampleInfo&) = default;
};

FResult<SampleInfo> scan_sample(Bytes data, uint64_t offset);

struct VagFile {
    std::string name;
    uint32_t version = 0;
    uint32_t size = 0;
    uint32_t sample_rate = 0;
    Bytes body;  // from byte 48, at most `size` bytes, cut at the end of the file
};

inline constexpr uint64_t kVagHeaderSize = 48;
FResult<VagFile> parse_vagp(Bytes bytes);

// The console sound library's note-to-pitch conversion.
int32_t note_to_pitch(uint16_t center_note, uint16_t center_fine, uint16_t note, int16_t fine);
// A bank tone's pitch: a tone with a non-negative centre note was recorded at
// 44100 Hz, one with a negative centre note at the output's 48000 Hz.
int32_t tone_pitch(int8_t center_note, uint8_t center_fine, uint16_t note, int16_t fine);
// The pitch word of a stream recorded at `hz`, at most 0x3fff.
uint32_t rate_to_pitch(uint32_t hz);

// The 140 steps of note_to_pitch: 12 semitones, then 128 steps of 1/128 semitone.
extern const std::array<uint16_t, 140> kNotePitchTable;

}  // namespace qz::formats
