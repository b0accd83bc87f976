// The decoy the hero throws with the vivid orevi (class 203, or 1900 once
// its glove is upgraded): the set-up of a freshly spawned one and the cap of
// six in play, the lists of the other decoys, the landing prediction of a
// thrown object, the tilt and the pop of the update (decoy_update, kind 69,
// in class_updates.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/hero/gloves/decoy_tilt.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"

namespace qz::game {

inline constexpr uint16_t kDecoyPlainClass = 203, kDecoyUpgradedClass = 1900;
// More live decoys than this and the oldest landed one shrinks away.
inline constexpr uint64_t kDecoyCap = 6;

// The decoy's private block (grown to 112 bytes).
namespace decoy_field {
inline constexpr uint64_t kTimerStart = 0;   // u16 of the creature timer record
inline constexpr uint64_t kFlash = 7;        // u8
inline constexpr uint64_t kTimerA = 8, kTimerB = 9;  // u8
inline constexpr uint64_t kTimerLength = 12;  // u16
inline constexpr uint64_t kCooldownLength = 14;  // u16
inline constexpr uint64_t kVelocity = 16;    // 4 x f32
inline constexpr uint64_t kThrown = 64;      // i32 1 at the throw
inline constexpr uint64_t kCounter = 68;     // i16 landing counter, then life
inline constexpr uint64_t kHealth = 72;      // f32
inline constexpr uint64_t kAge = 84;         // i32
inline constexpr uint64_t kLastHit = 88;     // i32
inline constexpr uint64_t kHitCooldown = 92; // i32
inline constexpr uint64_t kBlock = 112;
}  // namespace decoy_field

inline constexpr uint8_t kDecoyShrinking = 6;

// The other decoys in table order: in flight, landed or timed (states 2, 3,
// 4 and 7 to 252); and every live one but the deflating and shrinking.
std::vector<uint64_t> decoy_others(const MobyArray& mobys, uint64_t skip);
std::vector<uint64_t> decoy_live_others(const MobyArray& mobys, uint64_t skip);

// Prepares the decoy spawned at `row` at the launch point: drawn and updated
// everywhere, health 4 (8 upgraded), half size, a drawn heading, the hero
// moby's colours, hidden with `hide`.
void decoy_throw_init(MobyArray& mobys, uint64_t row, uint32_t& seed, const std::array<float, 3>& launch,
                      uint32_t level, bool hide);
// While six or more other decoys live, the oldest of those not yet
// deflating shrinks away.
void decoy_limit(MobyArray& mobys, uint64_t row);

struct ServicesContext;

// Where the object at `row` thrown with `velocity` comes down within
// `frames` ticks (from the hero's hand when `from_hand`), drawn a little
// toward the camera, with an aim marker queued for it: the landing point and
// the surface normal there. Nothing while the hero throws (state 114) or a
// level change is pending. Standing on a moby with a trigger block, a landing
// on such a moby is looked for first.
// On a soft surface (ids 0, 1, 3, 8, 11, 12 and 13) the decoy bursts into
// ten puffs and is gone: true. Any other id (-1 included) leaves it.
bool decoy_pop(ServicesContext& ctx, uint64_t row, int32_t surface);

LobLanding decoy_predict(ServicesContext& ctx, uint64_t row, bool from_hand, const std::array<float, 3>& velocity,
                         int32_t frames);

}  // namespace qz::game
