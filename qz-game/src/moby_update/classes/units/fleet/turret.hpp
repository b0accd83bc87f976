// The fleet's gun turrets ("U563 347", class 347). A turret takes damage
// only from the hero's ship weapons (15 health) and breaks into two pieces
// with an explosion. While the hero is in the level's alternate mode it
// shells its target cuboid, swaying its barrel over random points of it and
// firing at the centre once each scaled 90 frames at its stored frame phase;
// while he flies the ship within 254 of it in the plane it fights him,
// firing along its barrel every half scaled 90 frames and now and then
// launching a fighter of its group. At setup it spreads its escort group
// along a level path. The dadurude combat ship launches fighters the same
// way.
//
// Block (grown to 272 bytes): 32 health and the hit record (32..95), 96 the
// hit-flash record, 112 target cuboid (negative none), 116 fire phase
// (ambient) or countdown (combat), 120 heading turn rate, 124 fighter group
// (0 none), 128 escort group (i16, used when 0..127), 132 escort path, 144
// the barrel manipulator (pitch target at 244, current pitch at 212).
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ServicesContext;
struct DamageRecord;

inline constexpr uint16_t kFleetTurretClass = 347;

namespace fleet_turret_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kHitGuard = 36;  // u16
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashValue = 103;
inline constexpr uint64_t kCuboid = 112;
inline constexpr uint64_t kFireTiming = 116;
inline constexpr uint64_t kTurnRate = 120;
inline constexpr uint64_t kFighterGroup = 124;
inline constexpr uint64_t kEscortGroup = 128;  // i16
inline constexpr uint64_t kEscortPath = 132;
inline constexpr uint64_t kBarrel = 144;
inline constexpr uint64_t kBarrelPitch = 212;
inline constexpr uint64_t kBarrelTarget = 244;
inline constexpr uint64_t kBlock = 272;
}  // namespace fleet_turret_pvar

namespace fleet_turret_state {
inline constexpr uint8_t kSetup = 0, kWatch = 1, kAmbient = 2, kCombat = 3, kDestroyed = 4;
}

// "U563 347".
void fleet_turret_update(ServicesContext& ctx, uint64_t row);

// The pending hit as the turret takes it: a hit of a source kind other than
// 0 and 2 only from the ship's laser (1009) or missile (295), or from a
// source outside the table; a kind-0 hit unless it counts as the wrench's
// (bit 0 of its marker). Anything else becomes no hit (kind 2).
DamageRecord fleet_turret_hit_filter(const ServicesContext& ctx, DamageRecord record);

// Turns the heading and the barrel toward the direction; the pitch error
// still to turn.
float fleet_turret_aim(ServicesContext& ctx, uint64_t row, const formats::Ps2Vec& direction);

// A three-frame flash at the point (one draw without a particle system).
void fleet_turret_muzzle_flash(ServicesContext& ctx, const formats::Ps2Vec& point);

// A shot (class 1368) from the muzzle toward the target; nothing when no
// slot is free.
void fleet_turret_fire(ServicesContext& ctx, uint64_t row, const formats::Ps2Vec& muzzle,
                       const formats::Ps2Vec& target);

// The hero's aim the launch places a fighter by (pitch, yaw in radians).
struct FighterLaunchAim {
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// Walks the members of moby group `group` in order; each member of class
// `cls` parked in state 4 costs one draw, and a draw of 0 mod 10 launches it:
// placed ahead of the view at the aim (pitch clamped to 10 degrees), its
// block grown to 720 bytes with the hero's position at +176, hold byte 1,
// state 5, +108 = 1/3, +148 = 5.0 (+152 = 0 unless the class is 1843), its
// kept-in-grid byte from its class template and flag 0x01 cleared. True
// when one was launched; false for a group that does not fit a signed byte.
bool fleet_turret_launch_fighter(ServicesContext& ctx, int32_t group, uint16_t cls, const FighterLaunchAim& aim);

}  // namespace qz::game
