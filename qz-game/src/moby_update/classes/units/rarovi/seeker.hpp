// The seeker orb of level 15 ("U470 77", class 77): it lies dormant until
// another unit puts it into its rise; it then rises, flies at the hero and
// explodes on contact or when its flight time runs out. While the level's
// seeker switch is on (console word 0x161AB8, which the alarm stations set
// while any of them runs), every awake orb sheds a spark a tick and the orbs
// of its group are drawn with a four-layer glow that faces the view
// position the update leaves in the words 0x1673C0 to 0x1673C8 (the words
// the beam mover writes too).
//
// Block (never grown; fewer than 112 bytes and the unit does nothing): 100
// heading offset added to the bearing to the hero while homing (radians);
// 104 countdown (ticks) of the rise and of the flight; 108 byte offset of
// the orb's frame stamp in the game state's marker buffer (negative none):
// orbs sharing a stamp queue the glow once a frame.
// States: 0 start, 1 dormant, 2 rising, 3 homing, 4 exploding. Plain single
// precision with the host maths; the console's generator.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRaroviSeekerClass = 77;
inline constexpr uint32_t kRaroviSeekerLevel = 15;
inline constexpr uint32_t kRaroviSeekerGlowAddress = 0x2a2488;
inline constexpr uint64_t kRaroviSeekerTexture = 8;

namespace rarovi_seeker_pvar {
inline constexpr uint64_t kHeadingOffset = 100;
inline constexpr uint64_t kCountdown = 104;
inline constexpr uint64_t kStamp = 108;
inline constexpr uint64_t kBlock = 112;
}  // namespace rarovi_seeker_pvar

namespace rarovi_seeker_state {
inline constexpr uint8_t kStart = 0, kDormant = 1, kRising = 2, kHoming = 3, kExploding = 4;
}  // namespace rarovi_seeker_state

// "U470 77".
void rarovi_seeker_update(ServicesContext& ctx, uint64_t slot);
// The effect hook: four quads facing the glow target for every awake member
// of the moby's group; none for a slot past the table or a group that is
// missing or empty.
FxBatch rarovi_seeker_glow(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
