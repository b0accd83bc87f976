// The thrower of level 11 ("U373 1231", class 1231) and its glowing orb
// ("U373 1297", class 1297).
//
// The thrower stands where the level puts it (or parked at the start of a
// path), turns toward the hero and, with a target in sight (within 24.0
// across the ground and 3.0 in height), winds up, conjures an orb two units
// ahead and one up at frame 15, holds it there and throws it straight along
// its facing at 0.5 a tick at frame 33 of the throw. Hits knock it back (a
// held orb vanishes at once); a knock-back that ends outside its territory,
// or the end of its health, destroys it with an explosion.
//
// The orb glows every tick (four glows on the side away from the camera),
// grows while held, flies straight shedding sparks, and explodes when it
// meets the level, a moby other than its thrower, or the end of its 60-tick
// flight. A held orb that its thrower stops refreshing vanishes five ticks
// later without exploding.
//
// Plain single precision with the host maths; the orb's rotation rows are
// the console's Euler matrix. Tick counts through the frame-time factor,
// except the orb's keep-alive count of 5.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDadurudeThrowerClass = 1231;
inline constexpr uint16_t kDadurudeThrowerOrbClass = 1297;

// The thrower's block: nothing under 480 bytes; its joint manipulator's
// record at 480 grows it to 544.
namespace dadurude_thrower_pvar {
inline constexpr uint64_t kHealth = 32;        // f32; the hit record's base
inline constexpr uint64_t kFlash = 96;         // colour-flash record (103 its red byte)
inline constexpr uint64_t kKnock = 112;        // knock-back flight record
inline constexpr uint64_t kTarget = 208;       // 64 bytes: the target search's record
inline constexpr uint64_t kTargetIndex = 272;  // i32: moby index + 1, 0 none
inline constexpr uint64_t kTargetCode = 276;   // i32: 2 no usable target
inline constexpr uint64_t kParked = 304;       // u32: non-zero starts parked on the path
inline constexpr uint64_t kStartPath = 308;    // i32
inline constexpr uint64_t kTerritory = 316;    // i32 region, negative none
inline constexpr uint64_t kRange = 320;        // f32 sight range
inline constexpr uint64_t kTurnSpeed = 332;    // f32
inline constexpr uint64_t kCountdown = 344;    // u32
inline constexpr uint64_t kHeldOrb = 352;      // i32: orb index + 1, 0 none
inline constexpr uint64_t kJoint = 480;        // joint manipulator record (64 bytes)
inline constexpr uint64_t kBlock = 480;
}  // namespace dadurude_thrower_pvar

// The orb's block: 128 bytes from its spawn; nothing under 44.
namespace dadurude_thrower_orb_pvar {
inline constexpr uint64_t kVelocity = 0;    // vec4 per tick
inline constexpr uint64_t kGlowSpin = 16;   // 4 bytes: rotation of each glow
inline constexpr uint64_t kGlowStep = 20;   // 4 bytes: 1, 255, 1, 255
inline constexpr uint64_t kGlowSize = 24;   // 4 bytes: 10, 20, 30, 40
inline constexpr uint64_t kGlowFactor = 28; // f32, grows to 2.0 while held
inline constexpr uint64_t kTimer = 32;      // i32: held, the growth delay; flying, the flight time
inline constexpr uint64_t kThrower = 36;    // i32: thrower index + 1
inline constexpr uint64_t kKeepAlive = 40;  // i32
inline constexpr uint64_t kMinimum = 44;
inline constexpr uint64_t kBlock = 128;
}  // namespace dadurude_thrower_orb_pvar

// The orb's blast (hits within 1.5 with the value of f32 2.0).
inline constexpr ExplosionRecord kDadurudeThrowerOrbBlast{1.5f, 2.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f,
                                                           10,   3,    16,   1,    -1,   1};

// The level-13 missile carrier ("U456 101", class 101): it hovers on its
// exhaust flames around its home, bobbing, tilting and swaying, holds two
// missiles (class 1233) at joints 0 and 1 and, with a target in sight
// (40.0 across the ground, 50.0 while attacking, 8.0 in height), turns to it
// and fires them in turn, one every 60 ticks, each reaching 5.0 farther than
// the last (from 15.0) up to the target's distance. Placed with a rally
// cuboid it waits for a target, then flies to the cuboid's centre first.
// Four points of damage blow it up; its own missiles never hurt it. Plain
// single precision with the host maths.
inline constexpr uint16_t kDadurudeCarrierClass = 101;
inline constexpr uint16_t kDadurudeCarrierMissileClass = 1233;

namespace dadurude_carrier_pvar {
inline constexpr uint64_t kHealth = 32;        // f32; the hit record's base
inline constexpr uint64_t kFlash = 96;         // colour-flash record (103 its red byte)
inline constexpr uint64_t kTarget = 112;       // vec4 target position
inline constexpr uint64_t kTargetIndex = 176;  // i32: moby index + 1, 0 none
inline constexpr uint64_t kTargetCode = 180;   // i32: 2 no usable target
inline constexpr uint64_t kHome = 192;         // vec4
inline constexpr uint64_t kRegion = 208;       // i32, negative none
inline constexpr uint64_t kRally = 212;        // i32 level cuboid, -1 none
inline constexpr uint64_t kRange = 216;        // f32 sight range
inline constexpr uint64_t kTurnSpeed = 220;    // f32
inline constexpr uint64_t kFireCountdown = 232;  // u32
inline constexpr uint64_t kReach = 236;        // f32 missile reach
inline constexpr uint64_t kFlySpeed = 240;     // f32 toward the rally cuboid
inline constexpr uint64_t kSide = 244;         // u32: 0 joint 0 next, else joint 1
inline constexpr uint64_t kMissile1 = 248;     // i32: missile at joint 1, index + 1
inline constexpr uint64_t kMissile0 = 252;     // i32: missile at joint 0, index + 1
inline constexpr uint64_t kBobPhase = 256;     // f32
inline constexpr uint64_t kBobOffset = 260;    // f32
inline constexpr uint64_t kWobbleA = 264;      // f32
inline constexpr uint64_t kWobbleB = 268;      // f32
inline constexpr uint64_t kHum = 272;          // i32 voice, -1 none
inline constexpr uint64_t kBlock = 276;
}  // namespace dadurude_carrier_pvar

// The missile's block as the carrier writes it.
namespace dadurude_carrier_missile_pvar {
inline constexpr uint64_t kVelocity = 0;     // vec4 per tick
inline constexpr uint64_t kLaunch = 16;      // vec4 launch point
inline constexpr uint64_t kCarrier = 32;     // i32: carrier index + 1
inline constexpr uint64_t kCollision = 36;   // u16 collision switch
inline constexpr uint64_t kJoint = 38;       // u16 carrier joint
inline constexpr uint64_t kReach = 40;       // f32
inline constexpr uint64_t kTarget = 44;      // i32: target index + 1
inline constexpr uint64_t kBlock = 48;
}  // namespace dadurude_carrier_missile_pvar

// The carrier's end: no blast, the class's sound 2 and a shake.
inline constexpr ExplosionRecord kDadurudeCarrierBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f,
                                                       10,   3,    16,   1,    2,    1};

// "U456 101".
void dadurude_thrower_carrier_update(ServicesContext& ctx, uint64_t row);
// A held missile at the carrier's joint n: its index + 1, or 0 when no slot
// was free.
uint32_t dadurude_thrower_spawn_missile(ServicesContext& ctx, uint64_t carrier, uint32_t joint);

// "U373 1231".
void dadurude_thrower_creature_update(ServicesContext& ctx, uint64_t row);
// "U373 1297".
void dadurude_thrower_orb_update(ServicesContext& ctx, uint64_t row);

// Unless the current sequence is already `sequence`: it with a 10-tick blend.
void dadurude_thrower_play(ServicesContext& ctx, uint64_t row, uint8_t sequence);
// The held orb removed (when the slot names a moby) and the slot cleared.
void dadurude_thrower_drop_orb(ServicesContext& ctx, uint64_t row);

// A held orb of the thrower at the point, growing after `delay` frames:
// (spawned, orb row); (false, 0) and nothing else without a free slot. Its
// glow bytes take four generator steps, its ring of fifty converging sparks
// three each.
std::pair<bool, uint64_t> dadurude_thrower_spawn_orb(ServicesContext& ctx, uint64_t thrower, const Ps2Vec& point,
                                                     int32_t delay);
// The orb flying at the velocity for 60 ticks.
void dadurude_thrower_launch_orb(ServicesContext& ctx, uint64_t orb, const Ps2Vec& velocity);

}  // namespace qz::game
