// The level-18 platform ("U563", class 1584): moved by others, it stores
// its motion of the tick at 32 for what stands on it, spawns its class-1892
// child once when the level asks for one (and its template flag byte is
// set; a tick without a free slot tries again the next), and keeps the
// child at its own position and rotation.
//
// Block (136 bytes; a shorter one is left alone): 32 motion of the tick;
// 96 position at the end of the previous tick; 112 rotation then; 128 child
// wanted (level); 132 child row + 1 (0 none). States: 0 fresh, 1 recording.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaPlatformClass = 1584;
inline constexpr uint16_t kVuduzaPlatformChildClass = 1892;

namespace vuduza_platform_pvar {
inline constexpr uint64_t kMotion = 32, kLastPosition = 96, kLastRotation = 112, kWanted = 128, kChild = 132;
inline constexpr uint64_t kBlock = 136;
}  // namespace vuduza_platform_pvar

namespace vuduza_platform_state {
inline constexpr uint8_t kFresh = 0, kRecording = 1;
}  // namespace vuduza_platform_state

// "U563".
void vuduza_platform_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
