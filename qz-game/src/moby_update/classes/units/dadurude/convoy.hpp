// The convoy of level 11: a head ("U387 1264") that leads up to eight cars
// ("U387 1265 car") along a level path, the cars dripping sludge drops
// ("U387 1524 sludge") on the marked stretches of the path. The head runs
// an idle lap until the hero is mounted, then switches to its attack path
// and takes the hits of its cars: every tenth of its health lost takes one
// car off the train (it bursts where the hit car was), the last loss wrecks
// the head. At start the head spreads the path fighters of a moby group
// evenly over the attack path. The drops fall with a trail, splash into the
// liquid, float there shrinking and are removed when gone. Plain single
// precision; the random draws, the colour blends and the frame scaling by
// the console's routines.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kConvoyHeadClass = 1264;
inline constexpr uint16_t kConvoyCarClass = 1265;
inline constexpr uint16_t kConvoySludgeClass = 1524;
inline constexpr int32_t kConvoyCars = 8;
inline constexpr float kConvoyHealth = 80.0f;
inline constexpr float kConvoyDripMarker = 42.0f;

namespace convoy_pvar {
inline constexpr uint64_t kAttackPath = 96;    // i32
inline constexpr uint64_t kCarCount = 100;     // i32
inline constexpr uint64_t kPoint = 104;        // i32
inline constexpr uint64_t kFraction = 108;     // f32
inline constexpr uint64_t kCarLinks = 112;     // 8 x i32, row + 1
inline constexpr uint64_t kSegments = 144;     // 8 x i16
inline constexpr uint64_t kCarFractions = 160; // 8 x f32
inline constexpr uint64_t kGaps = 192;         // 8 x f32
inline constexpr uint64_t kHealth = 224;       // f32
inline constexpr uint64_t kFighterGroup = 228; // i16
inline constexpr uint64_t kIdlePath = 236;     // i32
inline constexpr uint64_t kPathInUse = 240;    // i32
inline constexpr uint64_t kVoice = 244;        // i32, -1 none
inline constexpr uint64_t kBlock = 248;
}  // namespace convoy_pvar

namespace convoy_car_pvar {
inline constexpr uint64_t kPrevious = 0;   // 4 x f32
inline constexpr uint64_t kVelocity = 16;  // 4 x f32, written at the detach
inline constexpr uint64_t kSpinA = 32, kSpinB = 36;
inline constexpr uint64_t kDripTimer = 40;  // i32
inline constexpr uint64_t kBlock = 44;
}  // namespace convoy_car_pvar

namespace convoy_sludge_pvar {
inline constexpr uint64_t kVelocity = 0;   // 4 x f32
inline constexpr uint64_t kOffScreen = 34; // i16
inline constexpr uint64_t kBlock = 40;
}  // namespace convoy_sludge_pvar

namespace convoy_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kAttack = 2;
}
namespace convoy_car_state {
inline constexpr uint8_t kInTrain = 0, kDetached = 1, kExploded = 2;
}
namespace convoy_sludge_state {
inline constexpr uint8_t kFalling = 1, kFloating = 2;
}

void dadurude_convoy_update(ServicesContext& ctx, uint64_t row);
void convoy_car_update(ServicesContext& ctx, uint64_t row);
void convoy_sludge_update(ServicesContext& ctx, uint64_t row);

// Every car slot's segment start := the path in use's point count - 100
// (16 bits), every gap := 0.
void convoy_reset_cars(ServicesContext& ctx, uint64_t head);

// One sludge drop of size factor x at the point with the velocity; nothing
// (and no draws) when no moby could be had.
void spawn_convoy_sludge(ServicesContext& ctx, float x, const Ps2Vec& point, const Ps2Vec& velocity);

// position + x row0 + y row1 + z row2 of the matrix (row by row, four words
// a row); the fourth lane 0.
Ps2Vec local_offset_to_world(const std::array<Ps2Float, 16>& matrix, float x, float y, float z, const Ps2Vec& position);

// The splash of a drop at its position on the liquid at height h: n
// droplets, then m rings (the first spinning one way, the others the other).
void sludge_splash(ServicesContext& ctx, uint64_t row, float h, int32_t droplets, int32_t rings);

}  // namespace qz::game
