// The shots of the level-9 gun turret and of the gun of level 10: class-1258
// mobys that the shot's own unit flies along the vector they are given.
//
// Plain single precision with the host maths.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZaduvoShot1258Class = 1258;

// The shot's block as the spawner writes it (48 bytes, zero-filled first).
namespace zaduvo_shot1258_pvar {
inline constexpr uint64_t kDirection = 0;  // vec4, as given
inline constexpr uint64_t kWobble = 16;    // f32 random, within +-0.026179941
inline constexpr uint64_t kWord20 = 20;    // u32 5
inline constexpr uint64_t kShooter = 24;   // u32: shooter index + 1
inline constexpr uint64_t kLife = 28;      // u16
inline constexpr uint64_t kLifeCopy = 30;  // u16
inline constexpr uint64_t kHeroGap = 32;   // f32: the hero's distance from the launch point
inline constexpr uint64_t kWord36 = 36;    // u32 9
inline constexpr uint64_t kWord40 = 40;    // u32 10
inline constexpr uint64_t kBlock = 48;
}  // namespace zaduvo_shot1258_pvar

// One class-1258 shot of the shooter at the point along the vector (stored
// as given), facing along it, four times its class's scale, with two glows
// for five quarters of its life. Nothing at all without a free slot.
void spawn_shot1258(ServicesContext& ctx, uint64_t shooter, const formats::Ps2Vec& point,
                    const formats::Ps2Vec& direction, uint16_t life);

}  // namespace qz::game
