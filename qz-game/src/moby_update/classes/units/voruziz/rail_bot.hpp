// Level 14's rail bot ("U493 211", class 211) and its glow record
// ("U493 211 glows"). The glows: a bright white one at the bot's eye, pulled
// half a unit toward the viewer, and a small faint red one at joint 6. The
// bot stores both centres in its block while it ticks; the frame hook stores
// the viewpoint beside them and the effect hook builds the two quads.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRailBotClass = 211;
inline constexpr uint32_t kRailBotGlowsAddress = 0x2D71F0;  // "U493 211 glows", level 14
inline constexpr uint64_t kRailBotBlockBytes = 544;

namespace rail_bot_pvar {
inline constexpr uint64_t kGlowEye = 224;   // x, y, z: the eye glow's centre
inline constexpr uint64_t kGlowSix = 512;   // x, y, z: joint 6's glow centre
inline constexpr uint64_t kViewPoint = 528;  // x, y, z, w = 1: the viewpoint the glows face
}  // namespace rail_bot_pvar

// The frame hook: stores the context's viewpoint (lanes with all exponent
// bits set made the largest finite value of their sign) and w = 1. A block
// under 544 bytes is left alone.
void voruziz_rail_bot_glows_hook(ServicesContext& ctx, uint64_t row);

// The effect hook: one list (texture 11, mode 1) of the eye glow (half-size
// 0.4, white at twice full intensity) and joint 6's glow (0.2, faint red),
// both facing the stored viewpoint. A row past the table or a block under
// 544 bytes gives none.
std::vector<FxPrimBatch> voruziz_rail_bot_glows_fx(const MobyArray& table, uint64_t row);

}  // namespace qz::game
