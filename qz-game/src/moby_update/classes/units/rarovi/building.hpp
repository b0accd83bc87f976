// The buildings of level 15 that the Giant Zinko body destroys ("U539 148
// 255" for classes 148 and 255, "U540 154" for class 154). A building is
// placed on its first tick (updated at any distance, drawn within 128; the
// first kind at twice its size) and removed at once when it was destroyed
// before and progress byte 16 is set. While the hero is in the giant body a
// hit whose flag byte has bit 0x08 bursts it: 25 spinning debris pieces
// (and a class-201 wreck for class 148) flung from around its foot toward
// the hit, an explosion at the hit point (6 units up when the hit carries
// none), 20 smoke puffs, its reward, and it is gone for good.
//
// No private block. Plain single precision; the console's generator.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviBuildingWide = 148, kRaroviBuildingPlain = 255, kRaroviBuildingLong = 154;

// "U539 148 255": debris about the foot within 1.5 units (4.5 for class
// 148).
void rarovi_building_update(ServicesContext& ctx, uint64_t slot);
// "U540 154": debris within 3 units along both axes.
void rarovi_building_154_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
