// The ravazi mine layer (class 578, unit "L03 578"). It stands guard until
// its target comes within reach, rears up, then patrols back and forth along
// a level spline, turning back when its next waypoint lies nearer to the
// target than to itself, and every 300 frames lays five mines (class 627) in
// a row across its body. It is knocked back by hits, falls onto the ground
// below it and explodes when it dies or falls below height 5. Plain single
// precision with the host maths; the mines' draws through the console's
// random floats.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;
struct Type16Request;

inline constexpr uint16_t kRavaziLayerClass = 578;
inline constexpr uint16_t kRavaziLayerMineClass = 627;

// The layer's private block (grown to 480 bytes every tick).
namespace ravazi_layer_field {
inline constexpr uint64_t kHealth = 32;       // f32; the defence block starts here
inline constexpr uint64_t kAlertNotice = 56;  // u32, set by others
inline constexpr uint64_t kWalkMade = 64;     // f32 x4, the walk's last step
inline constexpr uint64_t kFlash = 96;        // the hit-flash record
inline constexpr uint64_t kFlashStrength = 103;
inline constexpr uint64_t kKnock = 112;       // the knock-down record
inline constexpr uint64_t kWalker = 208;      // the walker record
inline constexpr uint64_t kFallSpeed = 232;   // f32
inline constexpr uint64_t kWaypoint = 288;    // i32
inline constexpr uint64_t kDirection = 292;   // i8, +1 or -1
inline constexpr uint64_t kPatrol = 308;      // i32 spline
inline constexpr uint64_t kTurnSpeed = 336;   // f32
inline constexpr uint64_t kLayTimer = 340;    // u16
inline constexpr uint64_t kTurnLock = 342;    // u16
inline constexpr uint64_t kAlertTimer = 348;  // i32
inline constexpr uint64_t kHeadManip = 352;
inline constexpr uint64_t kSize = 480;
}  // namespace ravazi_layer_field

namespace ravazi_layer_state {
inline constexpr uint8_t kSetUp = 0, kGuard = 1, kRearing = 2, kPatrol = 3, kKnocked = 4, kDying = 5;
}

// ---- The layer's mine (class 627, unit "L03 627") ---------------------------------------
//
// It flies out, lands and rests; it bursts when the hero steps on it, when
// anything but another mine shoots it, or when a moby with flag 0x1000
// touches it. A resting mine whose layer comes back within 3 after its
// pick-up lock flies back into the layer; one never collected shrinks away
// after 3600 frames (5400 while its layer lives).

// The mine's private block (grown to 112 bytes every tick); 0 to 95 is its
// flight record.
namespace ravazi_layer_mine_field {
inline constexpr uint64_t kCleared = 96;  // u32, 0 every tick
inline constexpr uint64_t kLock = 100;    // i32 pick-up lock in ticks
inline constexpr uint64_t kLayer = 104;   // i32 layer + 1
inline constexpr uint64_t kAge = 108;     // i32 ticks
inline constexpr uint64_t kSize = 112;
}  // namespace ravazi_layer_mine_field

namespace ravazi_layer_mine_state {
inline constexpr uint8_t kFlying = 1, kReturning = 2, kResting = 3, kBurst = 4, kShrinking = 5;
}

// The most particles a burst throws: the count for a camera as far away as
// the level box's diagonal. Without it a camera far off (its sanitised lane
// near the float limit) would ask for 2^31 particles and never end the tick.
inline constexpr int32_t kLayerMineMostParticles = 21616;

// Sets up a knock-back along `direction` in the knock-down record.
void layer_knock(ServicesContext& ctx, uint64_t layer, const std::array<float, 4>& direction, float g,
                 float distance, float height, uint8_t mode, float a, float b);
// The layer's death: a harmless blast, the spawn marked destroyed, removed.
void layer_explode(ServicesContext& ctx, uint64_t layer);
// One mine at the position with the velocity; false without a free slot.
bool layer_lay_mine(ServicesContext& ctx, uint64_t layer, const std::array<float, 4>& position,
                    const std::array<float, 4>& velocity);
// The laying sound and five mines across the body (fifteen draws).
void layer_lay_mines(ServicesContext& ctx, uint64_t layer);

// The layer's update ("L03 578").
void ravazi_layer_update(ServicesContext& ctx, uint64_t layer);

// One particle of a mine's burst (its draws in order).
Type16Request layer_mine_particle(ServicesContext& ctx, uint64_t mine);
// The mine's update ("L03 627").
void layer_mine_update(ServicesContext& ctx, uint64_t mine);

}  // namespace qz::game
