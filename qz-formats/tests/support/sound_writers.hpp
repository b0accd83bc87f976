// Fixture writers for the sound formats: PS-ADPCM blocks, VAGp files and
// sound banks built from plain descriptions of their sounds and grains.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-formats/src/level/sound_defs.hpp"

namespace qz::formats::testing {

// One 16-byte PS-ADPCM block: header byte (filter << 4 | shift), flags, and
// the 28 nibbles, low nibble first.
std::array<uint8_t, 16> adpcm_block(uint8_t shift, uint8_t filter, uint8_t flags,
                                    const std::array<uint8_t, 28>& nibbles);
// A sample of `blocks` blocks with the given flags per block (counting nibbles).
std::vector<uint8_t> adpcm_sample(const std::vector<uint8_t>& flags_per_block);

// A VAGp file: the 48-byte big-endian header, then the body. `size` is the
// header's data size (the body's length when negative).
std::vector<uint8_t> vagp_bytes(const std::string& name, uint32_t sample_rate, const std::vector<uint8_t>& body,
                                int64_t size = -1);

struct GrainSpec {
    uint32_t kind = 0;
    uint32_t delay = 0;
    std::array<uint8_t, 32> params{};
};
// A tone grain (kind 1 or 9) naming a sample.
GrainSpec tone_grain(uint32_t kind, uint32_t sample_offset, int8_t center_note = 60, uint8_t center_fine = 0);

struct SoundSpec {
    int8_t vol = 100;
    int8_t vol_group = 0;
    int16_t pan = 0;
    int8_t instance_limit = 4;
    uint16_t flags = 0;
    std::vector<GrainSpec> grains;
};

// A whole bank file: the 24-byte file header, the SBlk block with its 52-byte
// header, the sound table and the grains, then the sample chunk.
std::vector<uint8_t> sound_bank_bytes(const std::vector<SoundSpec>& sounds, const std::vector<uint8_t>& sample_data);

// Where the pieces of sound_bank_bytes lie, for tests that damage them.
inline constexpr uint32_t kBankSfxOffset = 24;
inline constexpr uint32_t kBankSoundTable = 52;  // in the SFX block

// The fixture bank: every grain kind 0..12 among its sounds, tones of kinds 1
// and 9 on three samples (one with a loop start and repeat, one named twice),
// a looped sound and a sound without grains.
std::vector<uint8_t> fixture_sound_bank();
std::vector<uint8_t> fixture_sample_data();

}  // namespace qz::formats::testing

// ---- Level sound definitions and instances ---------------------------------

namespace qz::formats::testing {

// A definition whose fields show which one it is.
SoundDef numbered_sound_def(int16_t bank_sound, int32_t mark);

struct LevelSoundBlockSpec {
    std::vector<SoundDef> level_defs;
    std::vector<uint16_t> level_remap;
    // One per class table entry: the class's remap table (count = its size).
    std::vector<std::vector<uint16_t>> class_remaps;
};
// The level sound block: its 8-byte head, the class entries, then the remap
// tables and the level definitions.
std::vector<uint8_t> level_sound_block(const LevelSoundBlockSpec& spec);
// Where the block's head puts the level remap table (for damaged blocks).
inline constexpr uint64_t kSoundBlockHead = 8;

// A moby class header of 48 bytes plus its definitions: byte 13 the count,
// i32 at 40 their offset (48, or `offset` when given).
std::vector<uint8_t> class_header_with_sound_defs(const std::vector<SoundDef>& defs, int32_t offset = 48);

struct SoundInstanceSpec {
    int16_t o_class = 0;
    int16_t m_class = 0;
    int32_t pvar_index = -1;
    float range = 10.0f;
    std::array<float, 3> position{};
    std::array<float, 12> inverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // The matrix's rows 0 to 2 (a box's axes, each as long as its half side).
    std::array<float, 12> rows{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};
std::vector<uint8_t> sound_instances_section(const std::vector<SoundInstanceSpec>& instances);
std::vector<uint8_t> env_sample_points_section(const std::vector<EnvSamplePoint>& points);

}  // namespace qz::formats::testing

namespace qz::formats::testing {

// A level header (as level_header_with_scene writes it) with the 15 music
// track words at 328.
std::vector<uint8_t> level_header_with_music(const std::array<uint32_t, 15>& words);

}  // namespace qz::formats::testing
