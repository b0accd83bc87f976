// The ricochet shot of level 12 ("184 shot", class 184): flies its velocity,
// whizzes once as it passes the hero, strikes what its path meets with a hit
// record, throws five sparks off the surface and vanishes. After its live
// phase it turns harmless (the group-control byte 1) for a quarter of that
// time and then vanishes. A shot whose owner is of class 255 or 1201 hits
// three times as hard. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rerer_shot_pvar {
inline constexpr uint64_t kVelocity = 0;   // vec4, per tick
inline constexpr uint64_t kOwner = 24;     // u32 row + 1, 0 none
inline constexpr uint64_t kCount = 28;     // i16 ticks left in the phase
inline constexpr uint64_t kLive = 30;      // i16 length of the live phase
inline constexpr uint64_t kHeroGap = 32;   // f32 distance to the hero last tick
inline constexpr uint64_t kApproached = 36;
inline constexpr uint64_t kWhizzed = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace rerer_shot_pvar

inline constexpr uint16_t kRererShotClass = 184;

void rerer_shot_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
