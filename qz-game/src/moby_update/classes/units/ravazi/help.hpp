// The ravazi help unit ("U145 help", class 1342): an invisible unit that
// watches the hero and the level every tick and, trigger by trigger in a
// fixed order, asks for the level's tutorial texts (each limited by its
// help slot), marks tutorial events and raises level event flags 24 and 26
// and story flag 3. Its triggers are mostly level cuboids named by its
// block (-1: none); "calm" is a hero state kind of 0, 1 or 9.
//
// Block (grown to 92 zero bytes): cuboids at 0, 12, 24, 36, 40, 44, 48, 52,
// 56, 60, 64, 68, 112, 116, 120 and 124; 80 the cuboid-36 counter (it rises
// once per 60 ticks while the hero is restless in cuboid 36); 84 the
// help-3006 counter; 88 the cuboid-36 countdown.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRavaziHelpClass = 1342;

namespace ravazi_help_pvar {
inline constexpr uint64_t kBoxFirst = 0, kBoxSecond = 12, kBoxThird = 24, kBoxRestless = 36, kBoxLongRun = 40,
                          kBoxItem = 44, kBoxEventThree = 48, kBoxEventFifteen = 52, kBoxHeld = 56, kBoxAmmo = 60,
                          kBoxTwelve = 64, kBoxFifteen = 68, kBoxFlag24 = 112, kBoxStory = 116, kBoxFlag26 = 120,
                          kBoxOwned = 124;
inline constexpr uint64_t kRestlessCount = 80, kGateCount = 84, kRestlessWait = 88;
inline constexpr uint64_t kBlock = 92;
}  // namespace ravazi_help_pvar

// "U145 help".
void ravazi_help_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
