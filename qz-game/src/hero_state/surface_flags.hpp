// The hero's eight surface flags (HeroRecord::surface_flags), in order: set
// by the hero's surface check, read by the hero's handlers and the cameras.
#pragma once

#include <cstddef>

namespace qz::game::surface_flag {
inline constexpr size_t kSink = 0, kBurn = 1, kLiquid = 2, kSurface5 = 3, kSurface6 = 4, kSurface11 = 5,
                        kDeadlyLiquid = 6, kSurface9 = 7;
}  // namespace qz::game::surface_flag
