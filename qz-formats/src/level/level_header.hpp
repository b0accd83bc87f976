// A level's fixed-size header record (levels/NN/level_header.bin).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

inline constexpr uint64_t kLevelHeaderSize = 0x2434;
inline constexpr uint64_t kLevelSoundDescriptorOffset = 328;
inline constexpr uint64_t kLevelSoundDescriptorSize = 60;

using LevelSoundDescriptor = std::array<uint8_t, kLevelSoundDescriptorSize>;
using LevelHeaderBytes = std::array<uint8_t, kLevelHeaderSize>;

// The sound descriptor handed to the level's sound loading.
FResult<LevelSoundDescriptor> parse_level_header(Bytes buf);
// The whole record, for the scene playback.
FResult<std::unique_ptr<LevelHeaderBytes>> read_full_level_header(Bytes buf);

}  // namespace qz::formats
