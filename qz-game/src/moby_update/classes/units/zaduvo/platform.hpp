// The hanging platform of level 9: a hub piece (class 1184) and seven pieces
// of the classes 1182..1189 that ride on it, each keeping its joint 0 on the
// hub's joint 0 with the hub's rotation. The hub bobs and wobbles. Released
// (its alert byte 1, which the chain above it sets), the pieces wait a short
// random time, break off one by one, are flung away from the hero, tumble,
// trail fire, splash below height 25 and sink out of the level; the break
// sets progress bytes so a later visit finds the platform gone.
//
// Plain single precision with the host maths; the draws are the console
// generator's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kZaduvoPlatformFirstClass = 1182;
inline constexpr uint16_t kZaduvoPlatformHubClass = 1184;
inline constexpr uint16_t kZaduvoPlatformLastClass = 1189;
// The console word every platform moby raises once a tick.
inline constexpr uint32_t kZaduvoPlatformTickWord = 0x1613c8;
// The progress byte a break sets; a piece's own byte is its removal index + 57.
inline constexpr uint64_t kZaduvoPlatformBrokenByte = 56;
inline constexpr uint64_t kZaduvoPlatformRemovalBase = 57;
inline constexpr std::string_view kZaduvoPlatformNoHub =
    "1182..1189 platform piece: no 1184 within 20 (the game's debug print)";

namespace zaduvo_platform_pvar {
inline constexpr uint64_t kVelocity = 0;    // vec4 while falling
inline constexpr uint64_t kSpawnJoint = 16; // vec4: the hub's joint 0 when it spawned the piece
inline constexpr uint64_t kSpinX = 32;      // f32
inline constexpr uint64_t kSpinY = 36;      // f32
inline constexpr uint64_t kSpawnsPieces = 40;  // byte (hub)
inline constexpr uint64_t kCountdown = 42;  // i16: delay, then flight timer
inline constexpr uint64_t kHub = 44;        // u32 hub index + 1, 0 none
inline constexpr uint64_t kJointOffset = 48;  // vec4 of the class's joint 0
inline constexpr uint64_t kBobPhase = 64;
inline constexpr uint64_t kBobHeight = 68;
inline constexpr uint64_t kBobAmplitude = 72;
inline constexpr uint64_t kBobSpeed = 76;      // degrees a second
inline constexpr uint64_t kWobblePhase = 80;
inline constexpr uint64_t kWobbleHeading = 84;
inline constexpr uint64_t kWobbleAmplitude = 88;  // degrees
inline constexpr uint64_t kWobbleSpeed = 92;      // degrees a second
inline constexpr uint64_t kWobbleTurn = 96;       // degrees a second
inline constexpr uint64_t kFall = 100;      // f32 fall acceleration a tick
inline constexpr uint64_t kRemoval = 104;   // i32, -1 none
inline constexpr uint64_t kPieces = 108;    // 9 x u32 (hub): piece of class 1182 + k at 108 + 4k
inline constexpr uint64_t kMinBlock = 108;
inline constexpr uint64_t kSpawnedBlock = 128;
}  // namespace zaduvo_platform_pvar

// position += velocity; rotation x and y turn by the two spin rates, wrapped.
void zaduvo_platform_step(MobyArray& table, uint64_t row, const std::array<float, 4>& velocity);
void zaduvo_platform_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
