// The sea beast of level 5 ("U183 35", class 35). It lives under the sea
// surface and comes in two kinds, chosen by the level data. A swimmer
// cruises just below the surface from point to point of its level path,
// trailing sprays, and dives deeper while the hero swims close to it. A
// lurker stays hidden at its place; when the hero swims on the surface of
// its water for longer than its patience, it rises under him, breaches,
// seizes him (the hero is held and placed out of view, the camera holds) and
// sinks back, and the hero is given the mark that ends his life in the water.
//
// Block (grown to 136 bytes every tick): 0x60 swimmer: path index, lurker:
// the region that sets its patience (i32); 0x64 kind (0 swimmer); 0x68 the
// path point it heads for (i32); 0x6c frames left for that point; 0x70 turn
// rate; 0x74 lurker: its lurking height; 0x78 vertical speed; 0x7c lurker:
// patience (frames); 0x80 swimmer: start depth; 0x84 spray countdown.
// States: 0 start-up, 1 swimming, 2 lurking, 3 seizing (no exit).
// Plain single precision; the generator, the frame scaling and the
// splash lifetimes' product with the frame-time factor are the console's.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace sea_beast_pvar {
inline constexpr uint64_t kArea = 0x60;
inline constexpr uint64_t kKind = 0x64;
inline constexpr uint64_t kPoint = 0x68;
inline constexpr uint64_t kPointFrames = 0x6c;
inline constexpr uint64_t kTurnRate = 0x70;
inline constexpr uint64_t kLurkHeight = 0x74;
inline constexpr uint64_t kRise = 0x78;
inline constexpr uint64_t kPatience = 0x7c;
inline constexpr uint64_t kStartDepth = 0x80;
inline constexpr uint64_t kSprayFrames = 0x84;
inline constexpr uint64_t kBlock = 136;
}  // namespace sea_beast_pvar

namespace sea_beast_state {
inline constexpr uint8_t kStartUp = 0, kSwimming = 1, kLurking = 2, kSeizing = 3;
}  // namespace sea_beast_state

// "U183 35".
void rorive_sea_beast_update(ServicesContext& ctx, uint64_t slot);

// The lunge (sequence 2, blend 5 frames scaled) unless it already plays.
void sea_beast_lunge_anim(ServicesContext& ctx, uint64_t slot);
// Two sprays at the surface beside the beast every 3 to 4 frames.
void sea_beast_bubbles(ServicesContext& ctx, uint64_t slot);
// One counted spray puff (type 46) riding on the sea level: whether it
// spawned and its pool slot. Without a particle system nothing is drawn.
std::pair<bool, uint32_t> sea_beast_spray_particle(ServicesContext& ctx, const Ps2Vec& point, float drift);
// A splash of size 3 at the point and sixteen sprays around it.
void sea_beast_splash(ServicesContext& ctx, const Ps2Vec& point);

}  // namespace qz::game
