// The ririz help unit ("U232 help", class 1348): an invisible unit that
// watches the level each tick, posts the level's help messages 6001 to 6008
// to the help system and sets progress byte 37 once its watched moby E is
// signalled.
//
// Block (level data; a word past the block's end reads as 0): 0x00..0x14
// the watched mobys W0..W5 (-1: none); 0x18 the watched group G; 0x20 and
// 0x24 the level cuboids C1 and C2 (-1: none); 0x28 the watched moby D and
// 0x2c the watched moby E (negative: none).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRirizHelpClass = 1348;

namespace ririz_help_pvar {
inline constexpr uint64_t kWatched = 0x00, kGroup = 0x18, kBoxGroup = 0x20, kBoxLook = 0x24, kItemWatch = 0x28,
                          kSignalWatch = 0x2c;
inline constexpr uint64_t kWatchedCount = 6;
}  // namespace ririz_help_pvar

// The progress byte the unit sets.
inline constexpr uint64_t kRirizHelpProgressByte = 37;

// "U232 help".
void ririz_help_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
