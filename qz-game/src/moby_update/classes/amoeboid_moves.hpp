// The amoeboid's fallback moves: when its update found no move of its own, a
// point or a segment kept inside its region gives one.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_update/creature/region/regions.hpp"

namespace qz::game {

struct ServicesContext;

// The amoeboid's private words read here: the region its moves are clipped
// against and the waypoint region of the clip (each used as 0 when
// negative). A shorter block stops the program.
namespace amoeboid_pvar {
inline constexpr uint64_t kRegion = 576;
inline constexpr uint64_t kClipLimit = 580;
}  // namespace amoeboid_pvar

using AmoeboidMove = std::optional<RegionPoint>;

// The given move when there is one; otherwise the point clipped into the
// amoeboid's region (the point as both ends of the move).
AmoeboidMove amoeboid_clip_point(const AmoeboidMove& given, const ServicesContext& ctx, uint64_t row,
                                 const RegionPoint& point);
// The same with the segment from `first` to `second`.
AmoeboidMove amoeboid_clip_segment(const AmoeboidMove& given, const ServicesContext& ctx, uint64_t row,
                                   const RegionPoint& first, const RegionPoint& second);

}  // namespace qz::game
