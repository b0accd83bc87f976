// The dodiv shimmer panel "U369 1378": while the hero is near it tells the
// hero snapshot on which side of the panel he stands, and every tick it asks
// for its film's draw ("U369 1378 shimmer", drawn in the effect pass from the
// panel's matrix, position and the two scales of its block). Console-float
// arithmetic throughout.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_shimmer_pvar {
inline constexpr uint64_t kWidth = 0;   // f32 width scale of the film (read by its draw)
inline constexpr uint64_t kHeight = 4;  // f32 height scale of the film
inline constexpr uint64_t kBlock = 8;
}  // namespace dodiv_shimmer_pvar

inline constexpr uint32_t kDodivShimmerDrawAddress = 0x2e91b8;

void dodiv_shimmer_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
