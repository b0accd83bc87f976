// The rerer electric arc (class 1259): four flickering bolts stretched from
// the arc toward a target moby. The arc may slide between the first two
// points of a path; while the hero is near and the camera outside its
// exclusion cuboid it keeps its bolts alive, asks for their draw and hurts
// whatever crosses the straight beam to the target.
//
// Each bolt is a line of up to 70 points in the arc's local frame (x toward
// the target), rebuilt every 45 ticks with fresh random drifts for its inner
// points; the four bolts start staggered. The draw hook lays a ribbon quad
// along every segment twice: once from the arc, once mirrored from the
// target. Tick counts are plain ticks; the arithmetic is plain single
// precision, the random directions, the Euler matrix and the colour blend
// the console's operations.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace rerer_arc_pvar {
inline constexpr uint64_t kBolts = 4;
inline constexpr uint64_t kMaxPoints = 70;
inline constexpr uint64_t kBoltStride = 1120;
inline constexpr uint64_t kDrifts = 4496;      // drift of point i at kDrifts + 1120 b + 16 i
inline constexpr uint64_t kTimers = 8960;      // i32 per bolt
inline constexpr uint64_t kPath = 8976;        // i32, negative none
inline constexpr uint64_t kTarget = 8980;      // i32 moby index, -1 disables the arc
inline constexpr uint64_t kPhase = 8984;       // f32 slide phase
inline constexpr uint64_t kMarker = 8988;      // i32, -1 once armed
inline constexpr uint64_t kEnabled = 8992;     // i32, 0 no bolts
inline constexpr uint64_t kDistance = 8996;    // f32 to the target
inline constexpr uint64_t kSpeed = 9000;       // f32 degrees a second
inline constexpr uint64_t kPoints = 9004;      // i32 points a bolt, used within 0..70
inline constexpr uint64_t kExclusion = 9008;   // i32 level cuboid, -1 none
inline constexpr uint64_t kBlock = 9024;
constexpr uint64_t point(uint64_t b, uint64_t i) { return kBoltStride * b + 16 * i; }
constexpr uint64_t drift(uint64_t b, uint64_t i) { return kDrifts + kBoltStride * b + 16 * i; }
constexpr uint64_t timer(uint64_t b) { return kTimers + 4 * b; }
}  // namespace rerer_arc_pvar

inline constexpr uint16_t kRererArcClass = 1259;
// The bolts' draw record "U436 1259 bolts" by level and console address.
inline constexpr uint32_t kRererArcLevel = 12;
inline constexpr uint32_t kRererArcBoltsAddress = 0x3028c8;
// The console word that holds the texture scroll phase all arcs share.
inline constexpr uint32_t kRererArcScrollWord = 0x161df8;
inline constexpr uint64_t kRererArcTexture = 14;
inline constexpr int32_t kRererArcBoltLife = 45;

void rerer_arc_update(ServicesContext& ctx, uint64_t slot);

// The draw hook: two ribbon quads a segment of every bolt, bolt by bolt; none
// for a row outside the table or a block under 9,024 bytes.
std::optional<FxPrimBatch> rerer_arc_bolts(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
