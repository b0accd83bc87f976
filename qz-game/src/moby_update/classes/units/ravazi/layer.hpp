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

// The mine's private block as the layer writes it (112 bytes).
namespace ravazi_layer_mine_field {
inline constexpr uint64_t kLayer = 104;  // i32 layer + 1
inline constexpr uint64_t kSize = 112;
}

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

}  // namespace qz::game
