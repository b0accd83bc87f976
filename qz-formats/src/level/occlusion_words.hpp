// One 16-bit occlusion word per tfrag, tie instance and moby instance, made
// from the gameplay file's occlusion mappings, so that a visibility test is a
// single byte lookup and mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::formats {

// The mapping pairs (OcclusionMappings, read with the gameplay file): i32 bit
// index in the visibility mask at 0, i32 key at 4.
inline int32_t occlusion_pair_bit(const Record8& pair) { return pair.i32(0); }
inline int32_t occlusion_pair_key(const Record8& pair) { return pair.i32(4); }

// Byte 127, bit 7: an object without a usable mapping.
inline constexpr uint16_t kUnmappedOcclusionWord = 0x7f80;

// High byte the mask byte (bit >> 3), low byte the bit within it.
inline uint16_t occlusion_word(int32_t bit) {
    const uint32_t g = static_cast<uint32_t>(bit);
    return static_cast<uint16_t>(((g << 5) & 0xff00u) | (1u << (g & 7)));
}

struct OcclusionWords {
    std::vector<uint16_t> tfrags;
    std::vector<uint16_t> ties;
    std::vector<uint16_t> mobys;
    uint64_t unmapped_ties = 0;
    uint64_t unmapped_mobys = 0;
    bool tfrag_fallback = false;  // the tfrags did not match and fell back to 0x7f80
    bool ties_in_order = false;   // the tie mapping matched in order
};

using MobyInstanceBytes = std::array<uint8_t, 120>;

// tie_keys: one 32-bit entry per tie instance, whose low 16 bits are its key.
OcclusionWords occlusion_words(const std::optional<OcclusionMappings>& mappings, std::span<const Tfrag> tfrags,
                               std::span<const uint32_t> tie_keys, std::span<const MobyInstanceBytes> mobys);

}  // namespace qz::formats
