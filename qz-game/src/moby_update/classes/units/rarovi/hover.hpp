// The hover gunship of level 15 ("U543 233", class 233): it carries a rider,
// waits hidden until it is woken (its wake group gone, or the hero inside its
// wake view and in sight), flies to its post along its approach path or
// straight at its target, rings the target at a spacing that keeps several
// gunships apart, fires slow class-848 shots from its turret, recoils from
// hits, explodes and throws its rider off, and comes back once the hero
// leaves the giant body.
//
// Flight: the speed rises by 1/360 a tick up to 1/6 and brakes so as to stop
// on the destination; each tick keeps 90 % of the last real motion; walls
// push the hull out (floors and gentle slopes do not); the hull banks into
// its motion and the turret and gun follow the aim point. Plain single
// precision; the bob's frame-time product is console-exact.
//
// Block (436 bytes): 32..63 hit block (32 hit points); 46 alive flag; 88
// shown byte; 96 flash record (103 the flash colour); 208 and 272 the
// turret and gun manipulators; 336 last displacement; 352 rider link and 356
// shot link (index + 1); 360 fire and 362 recoil countdowns (u16); 364 bob
// phase; 368 speed; 372, 376, 380 roll, pitch and turn rates; 384..396
// turret yaw, its rate, gun pitch, its rate; the level's 400 wake group, 404
// post, 408 hidden sight range, 420 giant-only flag, 428 approach path, 432
// wake view; 412 sight range, 416 the range of this tick, 424 cruise height.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace rarovi_hover_pvar {
inline constexpr uint64_t kHitPoints = 32;
inline constexpr uint64_t kHitShort = 36;
inline constexpr uint64_t kHitByte = 40;
inline constexpr uint64_t kAlive = 46;
inline constexpr uint64_t kHitFloat = 48;
inline constexpr uint64_t kShown = 88;
inline constexpr uint64_t kHitByteB = 89;
inline constexpr uint64_t kHitByteC = 90;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashColour = 103;
inline constexpr uint64_t kTurretManip = 208;
inline constexpr uint64_t kGunManip = 272;
inline constexpr uint64_t kLastMove = 336;
inline constexpr uint64_t kRider = 352;
inline constexpr uint64_t kShot = 356;
inline constexpr uint64_t kFireCountdown = 360;
inline constexpr uint64_t kRecoilCountdown = 362;
inline constexpr uint64_t kBob = 364;
inline constexpr uint64_t kSpeed = 368;
inline constexpr uint64_t kRollRate = 372;
inline constexpr uint64_t kPitchRate = 376;
inline constexpr uint64_t kTurnRate = 380;
inline constexpr uint64_t kTurretYaw = 384;
inline constexpr uint64_t kTurretYawRate = 388;
inline constexpr uint64_t kGunPitch = 392;
inline constexpr uint64_t kGunPitchRate = 396;
inline constexpr uint64_t kWakeGroup = 400;
inline constexpr uint64_t kPost = 404;
inline constexpr uint64_t kHiddenSight = 408;
inline constexpr uint64_t kSight = 412;
inline constexpr uint64_t kSightNow = 416;
inline constexpr uint64_t kGiantOnly = 420;
inline constexpr uint64_t kCruise = 424;
inline constexpr uint64_t kApproach = 428;
inline constexpr uint64_t kWakeView = 432;
inline constexpr uint64_t kBlock = 436;
}  // namespace rarovi_hover_pvar

namespace rarovi_hover_state {
inline constexpr uint8_t kSetup = 0;
inline constexpr uint8_t kHidden = 1;
inline constexpr uint8_t kPathFlight = 2;
inline constexpr uint8_t kApproach = 3;
inline constexpr uint8_t kHold = 4;
inline constexpr uint8_t kAttack = 5;
inline constexpr uint8_t kRecoil = 6;
inline constexpr uint8_t kDeath = 7;
inline constexpr uint8_t kGone = 64;
}  // namespace rarovi_hover_state

// The gunship's explosion: no area damage; 20 sparks, 3 fire pairs, 4
// embers, 1 debris, the class's sound 2, a shake.
inline constexpr ExplosionRecord kRaroviHoverBlast{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 2, 1};

inline constexpr uint16_t kRaroviHoverClass = 233;
inline constexpr uint16_t kRaroviHoverShotClass = 848;

using RaroviHoverVec = std::array<float, 4>;

// ---- Flight, turret and steering ------------------------------------------------

// The step that ends the tick: ground band near the view, the height kept
// within 1/6 of z0 (not while hidden), the bob, the rider carried, the
// turret and gun aimed at the live shot or at P.
void rarovi_hover_frame_step(ServicesContext& ctx, uint64_t slot, float z0, const RaroviHoverVec& target);
// Flies toward D (braking to stop on it) with wall push-out at the cruise
// height, turning toward (fx, fy) and banking into the motion.
void rarovi_hover_fly_toward(ServicesContext& ctx, uint64_t slot, const RaroviHoverVec& destination, float fx,
                             float fy);
// Speeds up, or brakes when the remaining distance is within the braking
// distance.
void rarovi_hover_speed_control(ServicesContext& ctx, uint64_t slot, float remaining);
void rarovi_hover_turn_toward(ServicesContext& ctx, uint64_t slot, float x, float y);
// Pitch and roll toward the tilt of a horizontal displacement at the speed.
void rarovi_hover_bank(ServicesContext& ctx, uint64_t slot, float dx, float dy);
// Moves by the displacement, then up to six sphere probes (radius r, centre
// raised by h) push the hull out of walls; the displacement made.
RaroviHoverVec rarovi_hover_move_pushout(ServicesContext& ctx, uint64_t slot, float lift, float radius,
                                         const RaroviHoverVec& displacement, uint32_t flags);
// A point near T on the ring of 10 (the hover nearest T) or 15 units, pushed
// away from same-class hovers within 10; the hover's own position when that
// point lies within 1 of it.
RaroviHoverVec rarovi_hover_formation_point(ServicesContext& ctx, uint64_t slot, const RaroviHoverVec& target);

// ---- States and combat ----------------------------------------------------------

// "U543 233". The level's view-matrix list is not in the level data yet: the
// routine takes none, so a wake view names no view (the hover stays hidden
// until its wake group is gone).
void rarovi_hover_update(ServicesContext& ctx, uint64_t slot);
// The tick with the level's view matrices (128-byte records tested as the
// level cuboids are).
void rarovi_hover_tick(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views);
void rarovi_hover_take_damage(ServicesContext& ctx, uint64_t slot);
void rarovi_hover_hide(ServicesContext& ctx, uint64_t slot);
bool rarovi_hover_in_region(ServicesContext& ctx, uint64_t slot, float x, float y);

// Whether the point lies in entry n of the view-matrix list (local |x|, |y|,
// |z| at most 1); false for a negative n and one past the list.
bool point_in_view_matrix(std::span<const formats::ShapeRecord> views, int32_t n, const std::array<float, 3>& point);

// Sets a carried rider loose: its block grown to 128 bytes, one draw (one in
// three queues the rider's cry), always updated and back in the update
// order, turned round, falling, sequence 1.
void rider_release(ServicesContext& ctx, uint64_t mount, uint64_t rider);

}  // namespace qz::game
