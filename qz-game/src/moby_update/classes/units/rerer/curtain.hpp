// The level-12 curtain ("U441 1345", class 1345): a barrier drawn as five
// horizontal bands of six flickering quads that hums while it stands. When
// its linked moby reaches state 7 it asks the level flow to mark its respawn
// group done (kind 2), plays its switch-off event and stops; a curtain whose
// group is already done at level start removes itself. While it is in view
// it queues its frame hook (kind 12) and its draw (kind 9) through
// "U441 1345 curtain"; the frame hook redraws the bands' offsets and edge
// jitters.
//
// Block (grown with zeros to 156 bytes): 0 the linked moby's row (negative
// none), 4 the hum's voice (-1 none), 16 + 28k band k's texture offset,
// 20 + 28k + 4e band k's edge jitter e (k = 0..4, e = 0..5).
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRererCurtainClass = 1345;

namespace rerer_curtain_pvar {
inline constexpr uint64_t kLink = 0;
inline constexpr uint64_t kVoice = 4;
inline constexpr uint64_t kBands = 16;
inline constexpr uint64_t kBandStride = 28;
inline constexpr uint64_t kBlock = 156;
}  // namespace rerer_curtain_pvar

namespace rerer_curtain_state {
inline constexpr uint8_t kStart = 0, kStanding = 1, kOff = 2;
}

// "U441 1345".
void rerer_curtain_update(ServicesContext& ctx, uint64_t slot);

// Redraws each band's texture offset in [-0.5, 0.5) and then its six edge
// jitters in [-0.2, 0.2), band by band; nothing for a block shorter than 156
// bytes.
void rerer_curtain_frame_hook(ServicesContext& ctx, uint64_t slot);

// The 30 quads (texture 14, kind 1); none for a slot outside the table or a
// block of 155 bytes or less.
std::optional<FxPrimBatch> rerer_curtain_draw(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
