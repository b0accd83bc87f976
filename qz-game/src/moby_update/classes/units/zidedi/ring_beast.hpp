// The ring beast of level 13 (class 1262): a ground creature that turns
// toward its target, walks up to it, rears up and casts a ring of fire that
// spreads over the ground in front of it, bites when the target is close,
// chases and bites during its cooldown, walks home, staggers and is thrown
// back by hits, and explodes when its health runs out or when it touches
// deadly ground.
//
// The ring: sixteen points on an arc in front of the jaw that move outward
// 0.1 a tick, follow the ground, burn what crosses a stretch of two burning
// neighbours, throw flame particles and fade; its flicker values are
// refreshed by a frame hook and it is drawn as 30 quads by an effect hook,
// both queued by the beast every tick the ring burns.
//
// Plain single precision with the host maths, except the console products
// and draws named in the code; frame counts through the frame-time factor.
//
// States: 0 first run, 1 deciding, 2 rearing up, 3 watching the ring,
// 4 waiting near the target, 5 biting, 6 recovering, 7 approaching,
// 11 chasing during the cooldown, 12 biting during the cooldown, 13 going
// home, 15 staggered, 16 dying.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRingBeastClass = 1262;
// The ring's hook record: level 13, its console address.
inline constexpr uint32_t kRingBeastRingLevel = 13, kRingBeastRingAddress = 0x3098d0;

namespace ring_beast_pvar {
// The update grows the block to this length every tick; the hooks need it.
inline constexpr uint64_t kBlock = 1088;
inline constexpr uint64_t kHealth = 32, kStagger = 38, kCooldownRequest = 56, kMotion = 96, kFallSpeed = 104;
inline constexpr uint64_t kWalk = 192, kWalkSpeed = 228, kFlash = 272, kFlashByte = 279, kTarget = 288;
inline constexpr uint64_t kTargetLink = 352, kTargetStatus = 356, kHome = 368, kSenseRegion = 384;
inline constexpr uint64_t kCooldown = 388, kTurnSpeed = 392, kRange = 400, kWatch = 404, kMoveRegion = 408;
inline constexpr uint64_t kRangeCalm = 412, kRangeCooldown = 416, kVolume = 420, kApproach = 424;
inline constexpr uint64_t kLastJaw = 480;
inline constexpr uint64_t kRingCentre = 496, kRingCountdown = 508, kRingNormal = 512, kRingPoints = 528;
inline constexpr uint64_t kRingFlicker = 784, kJointScale = 1024;
inline constexpr int kRingPointCount = 16, kRingSegments = 15;
}  // namespace ring_beast_pvar

// The registry update ("U475 1262").
void zidedi_ring_beast_update(ServicesContext& ctx, uint64_t moby);

// Casts a new ring in front of the jaw (over any ring still burning).
void ring_beast_start_ring(ServicesContext& ctx, uint64_t moby);
// One tick of the ring: its countdown, points, burning stretches, hook
// requests and flames. Nothing while no ring burns.
void ring_beast_ring_step(ServicesContext& ctx, uint64_t moby);

// The ring's frame hook: fifteen flicker pairs, each starting where the last
// ended (the first where any ring's hook ended last).
void ring_beast_ring_frame_hook(ServicesContext& ctx, uint64_t moby);
// The ring's effect hook: 30 quads (two per stretch), texture 11; nothing
// for a row outside the table or a short block.
std::optional<FxPrimBatch> ring_beast_ring_fx(const MobyArray& table, const GameState& game, uint64_t moby);

}  // namespace qz::game
