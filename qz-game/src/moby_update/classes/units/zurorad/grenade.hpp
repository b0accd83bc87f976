// The grenadier's grenades (class 248): thrown from the hand on an arc that
// comes down at the grenadier's foot height on the aim point, a grenade
// trails smoke until its first bounce, bounces off the level losing speed,
// rests, blinks three times and bursts; it bursts at once on a moby (not its
// thrower before the first bounce) or when its life runs out in the air. The
// burst hits every damageable moby within 1.0. Plain single precision but
// the throw speed's console multiply.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;
struct GrenadierSense;

inline constexpr uint16_t kGrenadeClass = 248;
inline constexpr uint64_t kGrenadeBlock = 64;

namespace grenade_pv {
// 0: the colour-flash record (7 the flash value, 12 and 14 its frames).
inline constexpr uint64_t kFlash = 0, kFlashValue = 7, kFlashRise = 12, kFlashFall = 14;
inline constexpr uint64_t kVelocity = 16, kLife = 32, kBounces = 36, kFadeStep = 40, kScale = 44, kOwner = 48;
}  // namespace grenade_pv

namespace grenade_state {
inline constexpr uint8_t kFlying = 1, kResting = 2, kExempt = 55, kBurstRecord = 98, kBurstSmall = 99;
}

// The grenade's unit byte (`spawn_mark`): bit 0 it bounces, bit 1 it bursts
// with the small visual.
namespace grenade_bits {
inline constexpr uint8_t kBounces = 1, kSmallBurst = 2;
}

// The gravity per tick.
inline constexpr float kGrenadeGravity = 0.0041666673f;

// A moby or level contact: its kind (1 a moby), the moby, the point and the
// surface normal.
struct GrenadeContact {
    uint64_t kind = 0;
    uint64_t moby = 0;
    Ps2Vec point{};
    Ps2Vec normal{};
};

// The throw's launch from the grenadier at (x, y, z) toward the target
// (tx, ty, tw) from the hand h: the velocity per tick (four lanes).
struct GrenadeLaunch {
    float vx = 0, vy = 0, vz = 0, vw = 0;
    float aim_x = 0, aim_y = 0;  // the aim point
    float flight_ticks = 0;      // 0 when not finite
};
GrenadeLaunch grenade_launch(Ps2Float frame_time_factor, float x, float y, float z, float tx, float ty, float tw,
                             const Ps2Vec& hand);

// The grenadier's throw state: it faces its target and throws on frame 19
// of the throw sequence; at the sequence's end it goes back to cover.
void grenadier_throw(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense);

// The update routine of "U294 248".
void zurorad_grenade_update(ServicesContext& ctx, uint64_t grenade);

// A moby contact: the burst, but for the thrower before the first bounce
// (and a non-moby contact of a grenade without a thrower).
void grenade_contact(ServicesContext& ctx, uint64_t grenade, const GrenadeContact& contact);

}  // namespace qz::game
