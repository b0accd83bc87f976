// The breakable pile (class 778) and its remains (class 779): a pile that
// takes a hit of positive strength plays its sound, throws 150 dust
// particles and leaves its remains in its place; the remains keep their
// looping sound going and give off two smoke particles a tick.
//
// Pile block (at least 8 bytes): 0 low bound, 4 high bound of a random range
// that is drawn at the burst and not used. Remains block (at least 4 bytes,
// else they do nothing): 0 the looping sound's voice (-1 none).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kPileClass = 778, kRemainsClass = 779;
inline constexpr uint32_t kPileDustColour = 127 | 127 << 8 | 127 << 16 | 32u << 24;
inline constexpr uint32_t kPileDustFade = 39 | 39 << 8 | 39 << 16;

// Kind 42.
void pile_update(ServicesContext& ctx, uint64_t slot);
// Kind 43.
void remains_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
