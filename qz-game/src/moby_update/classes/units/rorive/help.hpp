// The rorive help unit ("U204 help", class 1347): an invisible unit that
// watches the hero, the level's cuboids and groups and the help record every
// tick, posts the level's help messages to the help system, counts hint
// slots, and once presses a watched floor switch when both its groups are
// gone.
//
// Block (level words read as 0 past the block's end; words written grow it,
// zero-filled): 0x00 the hero's position of the last tick; 0x10 the hero's
// position of the last tick he was not just placed (cleared by the swim
// count); 0x20 group G1; cuboids 0x24 K1, 0x2c K2, 0x34 KA, 0x38 KB, 0x40 K3,
// 0x48 K4, 0x50 K5 (-1: none); 0x54 the watched switch row W (-1 once
// pressed); 0x58 group G2; 0x60 the water entries inside KA or KB; 0x68 the
// ticks spent surface-swimming inside K5.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRoriveHelpClass = 1347;

namespace rorive_help_pvar {
inline constexpr uint64_t kHeroLast = 0x00, kHeroSettled = 0x10, kGroupOne = 0x20, kBoxItem = 0x24,
                          kBoxGroup = 0x2c, kBoxPackA = 0x34, kBoxPackB = 0x38, kBoxAbsence = 0x40,
                          kBoxAmmo = 0x48, kBoxSwim = 0x50, kSwitch = 0x54, kGroupTwo = 0x58, kWaterEntries = 0x60,
                          kSwimTicks = 0x68;
}  // namespace rorive_help_pvar

// "U204 help".
void rorive_help_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
