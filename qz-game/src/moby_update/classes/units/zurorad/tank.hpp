// The level-8 tank: one moby of class 253 (turret and gun) with a 400-byte
// private block that spawns its two class-331 parts, carries them along a
// looping patrol path, turns its turret toward the target every tick, and
// may wait hidden for a trigger moby or for a target before it breaks
// through a barrier. Plain single precision for the geometry; the turret's
// rotation in console floats.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTankClass = 253;
inline constexpr uint16_t kTankPartClass = 331;
inline constexpr uint64_t kTankBlock = 400;

// The tank's states (its state byte).
namespace tank_state {
inline constexpr uint8_t kStart = 0, kFiring = 3, kPatrol = 6, kHidden = 11, kBarrier = 14, kWreck = 99;
}

// Private offsets of the tank's block.
namespace tank_pv {
inline constexpr uint64_t kHealth = 32, kRemove = 46, kMovement = 64, kMotion = 96, kFlash = 160;
inline constexpr uint64_t kTargetPosition = 176, kTargetMoby = 240, kTargetKind = 244, kTurretManip = 256;
inline constexpr uint64_t kTrigger = 320, kBarrier = 324, kRubbleCuboid = 328, kTriggerPath = 332;
inline constexpr uint64_t kPatrolPath = 336, kRegion = 340, kTurnSpeed = 344, kVoice = 348;
inline constexpr uint64_t kPartA = 352, kPartB = 356, kPatrolPoint = 360, kCruise = 364;
inline constexpr uint64_t kYaw = 368, kYawSpeed = 372, kPitch = 376, kPitchSpeed = 380, kSpeed = 384;
inline constexpr uint64_t kVolume = 392;
}  // namespace tank_pv

// What the tank's hits, its wreck's smoke and its shells do; the tank's own
// routine calls them at their places in the tick.
class TankCombat {
public:
    virtual ~TankCombat() = default;
    // The hits of the tick; true when the final destruction ended it.
    virtual bool take_hits(ServicesContext& ctx, uint64_t moby) = 0;
    // The firing state's shells, after its driving.
    virtual void fire(ServicesContext& ctx, uint64_t moby) = 0;
    // The wreck's smoke, after its driving.
    virtual void smoke(ServicesContext& ctx, uint64_t moby) = 0;
};

// The update routine of "U292 253", with the combat of TankCombatOwn.
void zurorad_tank_update(ServicesContext& ctx, uint64_t moby);
// The same tick with the given combat.
void zurorad_tank_tick(ServicesContext& ctx, uint64_t moby, TankCombat& combat);

// The first point of the level path whose index is stored at the offset.
std::optional<Ps2Vec> tank_path_first_point(const ServicesContext& ctx, uint64_t moby, uint64_t offset);
// A part slot's moby (the stored index + 1 less one) when it is a moby of
// the table.
std::optional<uint64_t> tank_part(const ServicesContext& ctx, uint64_t moby, uint64_t offset);

// One tick of driving along the patrol path: the turn, the speed ramp, the
// step, the ground, the next point, the parts and the engine sound.
void zurorad_tank_drive(ServicesContext& ctx, uint64_t moby);
// The target search and the turret's aim of every tick.
void zurorad_tank_aim(ServicesContext& ctx, uint64_t moby);
// The turret's yaw and pitch targets for a target at (dx, dy, dz) from the
// tank facing `heading`; both 0 without a target.
struct TankAim {
    float yaw = 0, pitch = 0;
};
TankAim tank_aim_targets(float dx, float dy, float dz, float heading);
// The turret's rotation: the pitch about axis 1, then the yaw about axis 2.
Ps2Vec tank_turret_rotation(float pitch, float yaw);

// The level's help hints ("U292 help", class 1349): an invisible moby that
// watches four level cuboids. In area A the hero is reminded of message 8000
// without item 29, or of 8001 with it (first only marked; silent once level
// byte 47 is set); in area B, once cinematic 10 was seen, of 8002 without
// item 28 or of 8005 with it (first only marked). Entering area C while
// grinding (state kind 15) arms the watch of area D, where story flag 11 is
// raised, until the hero is hurt on a rail (state 66). The hero's hint-off
// reading above -0.1 switches hint 8005 off; grinding sets level byte 47.
namespace zurorad_help_pvar {
inline constexpr uint64_t kCuboidA = 0, kCuboidB = 4, kCuboidC = 8, kCuboidD = 12;  // i32, -1: none
inline constexpr uint64_t kMode = 16;   // i32: 0 waiting for area C, 1 watching area D
inline constexpr uint64_t kBlock = 20;  // the block's size once the mode is 1
}  // namespace zurorad_help_pvar

inline constexpr uint16_t kZuroradHelpClass = 1349;

void zurorad_help_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
