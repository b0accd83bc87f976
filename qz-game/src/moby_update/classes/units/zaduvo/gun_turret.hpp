// The shots of the level-9 gun turret and of the gun of level 10: class-1258
// mobys that the shot's own unit flies along the vector they are given.
//
// Plain single precision with the host maths.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZaduvoShot1258Class = 1258;
inline constexpr uint16_t kZaduvoGunTurretClass = 1201;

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

namespace qz::game {

// The turret's block (112 bytes, zero-filled when shorter).
namespace zaduvo_gun_turret_pvar {
inline constexpr uint64_t kBarrelManip = 0;  // joint manipulator record of the barrel
inline constexpr uint64_t kCleared64 = 64;   // u16
inline constexpr uint64_t kCooldown = 66;    // u16 re-mount cooldown
inline constexpr uint64_t kPitch = 68;       // f32 within +-0.5235988
inline constexpr uint64_t kCleared72 = 72;   // u32
inline constexpr uint64_t kCleared76 = 76;   // f32
inline constexpr uint64_t kCameraDelay = 82; // i16
inline constexpr uint64_t kMuzzle = 84;      // u16: 1 the last shot left joint 2
inline constexpr uint64_t kRestHeight = 92;  // f32
inline constexpr uint64_t kYawRate = 96;     // f32
inline constexpr uint64_t kPitchRate = 100;  // f32
inline constexpr uint64_t kLight = 104;      // i32 light slot held, -1 none
inline constexpr uint64_t kFlicker = 108;    // u32 lamp counter
inline constexpr uint64_t kBlock = 112;
}  // namespace zaduvo_gun_turret_pvar

// The seat state in the turret's alert byte.
namespace zaduvo_gun_turret_seat {
inline constexpr uint8_t kFree = 0;
inline constexpr uint8_t kManned = 1;
inline constexpr uint8_t kReleased = 2;
}  // namespace zaduvo_gun_turret_seat

// The hero moby's position, or zero when there is no hero moby.
formats::Ps2Vec zaduvo_gun_turret_hero_position(const ServicesContext& ctx);
// One shot from joint 1 or 2 along the barrel, its sound, shakes and sprays.
void zaduvo_gun_turret_fire(ServicesContext& ctx, uint64_t row, uint32_t joint);
// Holds the hero behind the seat; a release press lets him go.
void zaduvo_gun_turret_mount(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& seat);
void zaduvo_gun_turret_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
