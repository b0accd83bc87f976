// The timed jet of level 10 ("U349 702", class 702): it pauses for its
// countdown, then blows three grey type-40 particles a tick along its own
// axis (the third row of its rotation) for its blowing ticks with its sound
// playing, then pauses for its pause ticks, and so on for ever. Its tick
// counts come from the level as they are (not frame-scaled).
//
// Block (grown to 20 bytes every tick): 0 jet speed, 4 i32 blowing ticks,
// 8 i32 pause ticks, 12 i32 phase countdown (at placement the delay before
// the first blow), 16 i32 the voice of the running blow (-1 none). Console
// floats.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_jet_pvar {
inline constexpr uint64_t kSpeed = 0;
inline constexpr uint64_t kBlowTicks = 4;
inline constexpr uint64_t kPauseTicks = 8;
inline constexpr uint64_t kCountdown = 12;
inline constexpr uint64_t kVoice = 16;
inline constexpr uint64_t kBlock = 20;
}  // namespace dodiv_jet_pvar

inline constexpr uint16_t kDodivJetSound = 1305;

void dodiv_jet_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
