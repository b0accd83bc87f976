// Small swamp-level props: a swing that a linked moby releases, a class
// switch that shows another class's effect, and the invisible ammo supply
// that scatters pickups along a level path when the hero walks into its
// cuboid short of ammunition. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace swing_1133_pvar {
inline constexpr uint64_t kLink = 0;        // signed 32-bit moby index
inline constexpr uint64_t kRelease = 4;     // signed 32-bit link state that starts the swinging
inline constexpr uint64_t kEnd = 8;         // signed 32-bit link state that ends it
inline constexpr uint64_t kStrength = 12;   // float, radians per second
inline constexpr uint64_t kDamping = 16;    // float factor per tick
inline constexpr uint64_t kReturn = 20;     // float angle per tick on the way back
inline constexpr uint64_t kSpeed = 24;      // float angular speed per tick
inline constexpr uint64_t kBlock = 28;
}  // namespace swing_1133_pvar

namespace ammo_supply_pvar {
inline constexpr uint64_t kCuboid = 0;   // signed 32-bit level cuboid, -1 none
inline constexpr uint64_t kPath = 4;     // signed 32-bit path, -1 none
inline constexpr uint64_t kLow = 8;      // four signed 32-bit percentages at 8, 12, 16, 20
inline constexpr uint64_t kHigh = 12;
inline constexpr uint64_t kWant = 16;
inline constexpr uint64_t kCap = 20;
inline constexpr uint64_t kLarger = 24;  // non-zero: the larger top-up
inline constexpr uint64_t kCount = 28;   // signed 32-bit number of pickups
inline constexpr uint64_t kLength = 32;  // float path length
inline constexpr uint64_t kAvoid = 36;   // signed 32-bit moby index pickups keep away from
inline constexpr uint64_t kBlock = 40;
}  // namespace ammo_supply_pvar

namespace sinking_float_pvar {
inline constexpr uint64_t kRide = 96;       // the rider record
inline constexpr uint64_t kTimer = 160;     // 16-bit wobble timer
inline constexpr uint64_t kEvent = 162;     // signed 16-bit event kind when stepped on, -1 none
inline constexpr uint64_t kSink = 164;      // float sinking speed
inline constexpr uint64_t kTiltX = 168;     // float rotation x when stepped on
inline constexpr uint64_t kTiltY = 172;     // float rotation y when stepped on
inline constexpr uint64_t kBlock = 176;
}  // namespace sinking_float_pvar

// "U256 1080" (z is height): 0 set-up, 1 floating, 2 wobbling under the
// hero, 3 sinking, removed below height 2. Riders move with it.
void sinking_float_update(ServicesContext& ctx, uint64_t slot);

namespace breakable_1113_pvar {
inline constexpr uint64_t kShards = 0;  // 32-bit number of shards
inline constexpr uint64_t kHalf = 4;    // three floats: half extents along the moby's axes
inline constexpr uint64_t kBlock = 16;
}  // namespace breakable_1113_pvar

// The one attack that breaks "U274 1113": kind 1 with a flag bit of
// 0x30000 from class 1045 in state 8 or class 1106 in state 9, of strength
// 1.000123 exactly.
inline constexpr float kBreakableBeamStrength = 1.000123f;

// "U274 1113": whole until that hit, then shards, a blast and gone.
void breakable_1113_update(ServicesContext& ctx, uint64_t slot);

// "U284 1789": while a scene plays, splashes from three joint pairs of the
// scene's chosen actor (choice 1: actor 3, 2: actor 4).
void scene_sparks_1789_update(ServicesContext& ctx, uint64_t slot);
// "U280 1552": while a scene plays, the motion glow of actor 2 (choices 3
// and 4), or on two scaled frames of choice 2 puffs from the first four
// joints of actor 6 or 7.
void scene_sparks_1552_update(ServicesContext& ctx, uint64_t slot);

// "U278 1133" (the angle is rotation y): 0 set-up, 1 waiting for the
// release state, 3 swinging, 4 returning, 2 stopped for good.
void swing_1133_update(ServicesContext& ctx, uint64_t slot);

// "U258 529": every tick it turns into class 533 and queues one call of
// code 2 so the effect drawing shows that class's effect.
void class_switch_529_update(ServicesContext& ctx, uint64_t slot);
inline constexpr uint16_t kClassSwitchShownClass = 533;

// "U279 1142": 0 measuring its path, 1 waiting for the hero in its cuboid,
// 2 spent. The supply runs once over the weapons 10, 15 and 20.
void ammo_supply_update(ServicesContext& ctx, uint64_t slot);

// The four signed words at the offsets, each divided by 100.
struct AmmoPercent4 {
    float p[4];
};
AmmoPercent4 pvar_percent4(const ServicesContext& ctx, const uint64_t (&offsets)[4], uint64_t slot);

}  // namespace qz::game
