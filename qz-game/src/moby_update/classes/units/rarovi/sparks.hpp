// The level-15 spark spout ("U484", class 1425): every tick one draw of the
// generator decides whether it sheds a spark (bit 0x10000 of the new seed
// clear); a spark takes two more draws, its rise speed d in [0.75, 1.5) and
// its size e in [0.06, 0.12), and is thrown as a type-34 particle at the
// moby's position, of size e x 210000, rising at d x 6 units a second (the
// particle's own spawn draws its six spark parameters after them).
//
// Block (level data, never grown; under 4 bytes the spout does nothing): 0
// the particle's height parameter (f32).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviSparksClass = 1425;

namespace rarovi_sparks_pvar {
inline constexpr uint64_t kHeight = 0;
inline constexpr uint64_t kBlock = 4;
}  // namespace rarovi_sparks_pvar

// "U484".
void rarovi_sparks_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
