// The fleet's sky ("U617 1772", class 1772): a still moby that animates the
// game state's sky block every tick and asks for its two hooks ("U617 1772
// sky"): the frame hook, which widens the level's draw distance, pins the
// far point's height and takes the viewer's position, and the effect hook,
// which draws two beams from the moby to the far point and five turning,
// pulsing backdrop squares beyond it. While the hero is inside the level
// matrix named at offset 76 (and not flying the ship) the hero snapshot's
// level value reads 150, elsewhere 10.
//
// Block (grown to 80 bytes): 0 point A (the moby's start position, x y z w);
// 16 point B (the far point); 40 the beams' width at B; 68 the side angle
// that places B; 76 the level matrix (-1: the snapshot is left alone).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct ServicesContext;
struct GameState;

inline constexpr uint16_t kFleetSkyClass = 1772;

namespace fleet_sky_pvar {
inline constexpr uint64_t kPointA = 0;
inline constexpr uint64_t kPointB = 16;
inline constexpr uint64_t kWidthB = 40;
inline constexpr uint64_t kSideAngle = 68;
inline constexpr uint64_t kMatrix = 76;
inline constexpr uint64_t kBlock = 80;
}  // namespace fleet_sky_pvar

// The far draw distance the frame hook sets.
inline constexpr float kFleetSkyRange = 8192000.0f;

// "U617 1772".
void fleet_sky_update(ServicesContext& ctx, uint64_t row);
// "U617 1772 sky": its frame hook; nothing for a block under 80 bytes.
void fleet_sky_frame_hook(ServicesContext& ctx, uint64_t row);
// Its effect hook: the beams (texture 14), then the squares (texture 47);
// empty for a row past the table or a block under 80 bytes.
FxBatches fleet_sky_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
