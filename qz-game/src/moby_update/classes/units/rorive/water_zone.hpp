// The water zone controller of level 5 ("U198 841", class 841): placed over
// a region of water, it works with three level cuboids. While the hero is
// inside KA his water surface in this tick's hero snapshot is forced to
// 500.0; entering KB switches the level fog to a murky green fog (B), and
// entering KA again switches back to the fog in force when the controller
// started (A); inside KT the underwater tint is blended across the cuboid's
// local x axis, from its start-up value at x = -1 to 0x40408070 at x = +1.
//
// Block (grown to 60 bytes, zero-filled, every tick): 0x00 fog A's floats
// (near, intensity at near, far, intensity at far); 0x10 fog B's; 0x20 fog
// A's colour (red, green, blue); 0x23 fog B's colour; 0x28 KA, 0x2c KB (i32
// cuboids, -1: none); 0x30 the tint at start-up and 0x34 the tint at KT's
// far face (packed RGBA); 0x38 KT. States: 0 start-up, 1 fog A in force,
// 2 fog B in force. Plain single precision; the tint blend is the console's.
#pragma once

#include <cstdint>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace water_zone_pvar {
inline constexpr uint64_t kFogA = 0x00;
inline constexpr uint64_t kFogB = 0x10;
inline constexpr uint64_t kColourA = 0x20;
inline constexpr uint64_t kColourB = 0x23;
inline constexpr uint64_t kSurfaceBox = 0x28;  // KA
inline constexpr uint64_t kFogBox = 0x2c;      // KB
inline constexpr uint64_t kTintStart = 0x30;
inline constexpr uint64_t kTintFar = 0x34;
inline constexpr uint64_t kTintBox = 0x38;  // KT
inline constexpr uint64_t kBlock = 60;
}  // namespace water_zone_pvar

inline constexpr uint16_t kWaterZoneClass = 841;
inline constexpr float kWaterZoneSurface = 500.0f;
inline constexpr uint32_t kWaterZoneFarTint = 0x40408070u;

// The underwater tint as one word: red in the low byte, alpha in the high.
uint32_t water_zone_tint_word(const UnderwaterLook& look);

// Stores the fog record (near, far, intensity at near, intensity at far)
// as the block keeps it: near at `word`, intensity at near at word + 4, far
// at word + 8, intensity at far at word + 12, and its colour at `byte`,
// byte + 1, byte + 2. A write past the block stops the program.
void water_zone_store_fog(MobyArray& table, uint64_t row, uint64_t word, uint64_t byte, const FogRecord& fog);

// "U198 841".
void rorive_water_zone_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
