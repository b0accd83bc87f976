// The homing rocket of the player's combat ships ("295 missile" on zidedi,
// "1034 missile" on dadurude): straight at its locked target every tick
// without a turn limit, smoking and sparking, exploding on its first contact
// and gone without a blast when its fuel runs out. Also the rockets' smoke
// the boss ship's missiles share: the exhaust's drift, the puffs and the
// sparks' turn.
#pragma once

#include <cstdint>

#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game {

struct MobyRecord;
struct ServicesContext;
struct Type44Params;

inline constexpr uint16_t kDadurudeShipMissileClass = 1034;

// The effect texture of the rockets' smoke, and the trail puffs' mode.
inline constexpr uint64_t kShipMissileSmokeTexture = 23;
inline constexpr uint8_t kShipMissileTrailMode = 68;

namespace ship_missile_pvar {
inline constexpr uint64_t kVelocity = 0;     // 4 x f32
inline constexpr uint64_t kSeen = 16;        // 4 x f32, where the target was last seen
inline constexpr uint64_t kLauncher = 32;    // link
inline constexpr uint64_t kTarget = 36;      // link
inline constexpr uint64_t kFuel = 40;        // i32, ticks
inline constexpr uint64_t kSpeed = 44;       // f32
inline constexpr uint64_t kYawTurn = 48;     // f32, while braking
inline constexpr uint64_t kPitchTurn = 52;   // f32
inline constexpr uint64_t kTargetClass = 60; // u32 (class 295)
inline constexpr uint64_t kBlock = 64;
}  // namespace ship_missile_pvar

void ship_missile_update(ServicesContext& ctx, uint64_t row);

// Whether the puff was made (true without a particle system, as the
// services' spawn).
bool ship_missile_puff(ServicesContext& ctx, const Type44Params& params, bool set_mode, uint8_t mode,
                       bool set_texture);

// The drift of a tick's smoke: a small random push (four draws) and a blast
// back along the velocity (one draw).
hv::Vec3 ship_missile_exhaust(ServicesContext& ctx, const hv::Vec3& velocity);

// A smoke puff of the size at the point with the drift, fading, living the
// frames, of the colour (mode 3, alpha 127).
Type44Params ship_missile_smoke(float size, const hv::Vec3& at, const hv::Vec3& drift, float fade, int32_t frames,
                                uint32_t colour);

// The spark's velocity turned about the moby's first matrix row by a drawn
// angle (kept when the angle is below 1e-5 in size).
hv::Vec3 ship_missile_spark_turn(ServicesContext& ctx, const hv::Vec3& v, const MobyRecord& m);

}  // namespace qz::game
