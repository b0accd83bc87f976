// The help trigger of level 13 ("U419 help", class 558): an invisible
// region that shows help message 13000 (help index 111) when the hero walks
// into it, unless the player already owns item 11 or 13 (then the help is
// only marked as met) or a linked class-170 moby is still there, which shows
// it anyway. Every tick it also refreshes this frame's hero snapshot and
// sets its two flag bytes: 1, and whether the hero is outside a second
// region.
//
// Block (level data): 0 help region (i32 level cuboid, -1 none), 4 linked
// row (i32, negative none; row 0 for a block shorter than 8 bytes), 8 the
// outside-test region (i32 level cuboid).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zidedi_help_pvar {
inline constexpr uint64_t kHelpRegion = 0;
inline constexpr uint64_t kLink = 4;
inline constexpr uint64_t kOutsideRegion = 8;
}  // namespace zidedi_help_pvar

inline constexpr uint16_t kZidediHelpClass = 558;
// The linked moby that shows the help whatever the player owns.
inline constexpr uint16_t kZidediHelpLinkClass = 170;
inline constexpr int32_t kZidediHelpMessage = 13000;
inline constexpr uint32_t kZidediHelpIndex = 111;
// Owning either item marks the help as met.
inline constexpr uint32_t kZidediHelpItemA = 11, kZidediHelpItemB = 13;

// "U419 help".
void zidedi_help_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
