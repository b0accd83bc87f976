// The gold bolt (class 1134, kind 52): one of a level's four gold bolts. It
// floats, bobs, spins and glows where the level placed it; when the hero
// comes close it is collected, at once or through a short pick-up scene in
// which the hero stands in front of it, the bolt drives the camera and plays
// its pick-up sequence, then vanishes. A collection is recorded per level in
// the game state, so a collected gold bolt never comes back.
//
// The private block (grown to 128 bytes on every update):
//    0 bolt index (i32; 0..3, -1 removes itself)
//    4 camera cuboid A, 8 camera cuboid B (i32, -1 none)
//   12 quick collect (i16)
//   16, 20, 24 home x, y, z; 28 home heading
//   32..95 pulse record; 96, 100, 104 spin rates z, y, x
//  108 end countdown (i32)
//
// All of its arithmetic is plain single precision with the host maths.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace gold_bolt_pvar {
inline constexpr uint64_t kIndex = 0, kCameraA = 4, kCameraB = 8, kQuick = 12, kHome = 16, kHomeHeading = 28,
                          kPulse = 32, kSpinZ = 96, kSpinY = 100, kSpinX = 104, kCountdown = 108, kBlock = 128;
}  // namespace gold_bolt_pvar

inline constexpr uint16_t kGoldBoltClass = 1134;
inline constexpr uint32_t kGoldBoltText = 21427;

// Kind 52.
void gold_bolt_pickup_update(ServicesContext& ctx, uint64_t slot);

// Records the collection of the bolt in `slot`: raises the timed text, marks
// the bolt's index collected on the current level (counted once) and logs the
// progress event (also for an index above 3; nothing more for a negative
// one). `text_frames` is the text's duration, already scaled.
void gold_bolt_collect(MobyArray& table, GameState& game, uint64_t slot, uint32_t text_frames);

// Four type-60 sparkle particles at p.
void gold_bolt_sparkle(ServicesContext& ctx, const std::array<float, 3>& p);

// The gold bolt's angle wrap into [-pi, pi): pi or more, or NaN, gets -pi
// added twice; below -pi, pi added twice.
float gold_bolt_wrap(float a);

}  // namespace qz::game
