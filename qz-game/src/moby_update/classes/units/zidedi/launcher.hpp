// The launcher rocket of level 13 ("— 1233", class 1233). Its owner, a
// class-101 carrier, holds it on one of its joints (state 1) and fires it by
// writing the launch point, the velocity and the target and setting another
// state. Held, it rides its owner's joint and is removed with its owner. In
// flight it moves straight, leaves four smoke puffs a tick and, while it has
// flown no farther (across the ground) than its target lay and than its
// range, rays ahead: on a hit it sparks off the struck surface and explodes
// there; past its range or its target it puffs out and explodes where it is.
// A class-479 moby's hit sets it off with a lighter blast.
//
// Block (grown to 48 bytes): 0 velocity per tick (4 x f32); 16 launch point
// (4 x f32; while held, this tick's joint position); 32 owner row + 1 (u32);
// 36 ray mode (u16: 0 collision flags 1, else 0); 38 the holding joint
// (byte); 40 range (f32); 44 target row + 1 (u32). Plain single precision
// but for the draws and the reflected spark direction.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace zidedi_launcher_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kLaunch = 16;
inline constexpr uint64_t kOwner = 32;
inline constexpr uint64_t kRayMode = 36;
inline constexpr uint64_t kJoint = 38;
inline constexpr uint64_t kRange = 40;
inline constexpr uint64_t kTarget = 44;
inline constexpr uint64_t kBlock = 48;
}  // namespace zidedi_launcher_pvar

inline constexpr uint16_t kZidediLauncherClass = 1233;
inline constexpr uint16_t kZidediLauncherOwnerClass = 101;
// The moby class whose hits set a rocket off.
inline constexpr uint16_t kZidediLauncherTriggerClass = 479;
inline constexpr uint8_t kZidediLauncherHeld = 1;

// The rocket's blast, and the lighter one when a class-479 moby sets it off
// or is struck.
inline constexpr ExplosionRecord kZidediLauncherBlast{2.0f, 1.0f, 4.0f, 3.0f, 1.0f, 2.0f, 20.0f,
                                                      12,   4,    18,   1,    0,    1};
inline constexpr ExplosionRecord kZidediLauncherTriggerBlast{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                             5,    1,    5,    1,    0,    0};

// Whether each of x, y and z lies in 2..1021.
bool zidedi_inside_world(const Ps2Vec& p);

// One smoke puff of a spent projectile at the point: a random direction
// stretched by a tenth, drifting at 0.033..0.067 a tick, as a type-51
// particle (the draws are made whether or not a slot is free or a particle
// system is there). Four draws.
void zidedi_spent_puff(ServicesContext& ctx, const Ps2Vec& at_point);

// "— 1233".
void zidedi_launcher_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
