// The level-0 help unit (class 1413): an invisible object that offers the
// level's help messages: the first one at once, others when the hero enters
// one of four views (level cuboids named by the private block) while their
// hint slot is unseen, and a hint about the hero's health when one of four
// watched objects has just been destroyed. A message is offered only while
// the help system is free; each step reads the help state afresh, so one
// message a tick at most is taken.
//
// Private block: 0, 4, 8 and 16 the cuboids of views A, B, C and D (i32);
// 20, 24, 28 and 32 the watched moby rows (i32; negative: none; a word past
// the block's end reads as row 0).
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace vuduza_help_pvar {
inline constexpr uint64_t kViewA = 0, kViewB = 4, kViewC = 8, kViewD = 16, kWatched = 20;
}  // namespace vuduza_help_pvar

inline constexpr uint16_t kVuduzaHelpClass = 1413;

// The seen word of help table entry k (0: unseen, 0xFFFF: switched off); 0
// for an entry the level's table does not hold. Entries 148 and 149 follow
// the hint slots.
uint16_t help_seen_word(const GameState& game, uint64_t k);

// The unit's update ("U32 help").
void vuduza_help_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
