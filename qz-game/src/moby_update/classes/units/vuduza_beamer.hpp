// The vuduza beamer "U36 1440": the per-frame end step of every state (the
// eye point at joint 1, four sparkles there, the eye glow queued) and the
// eye glow's effect hook "U36 1440 eye". Its beam lives in one of the beam
// slots of the game state (vuduza_beams.hpp). Host single precision; random
// draws step the context's seed.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBeamerClass = 1440;
inline constexpr uint32_t kBeamerEyeAddress = 0x2E1C78;  // "U36 1440 eye", level 0

namespace beamer_pvar {
inline constexpr uint64_t kBlock = 480;
inline constexpr uint64_t kEye = 448;  // the eye point: joint 1, z lowered by 0.333
}  // namespace beamer_pvar

// The end step of every state that does not despawn: the eye point, one
// flying and three still type-69 sparkles at it (stuck to the beamer's
// private point 2), and the eye hook queued (kind 8) while the call list has
// room.
void vuduza_beamer_tail(ServicesContext& ctx, uint64_t row);

// "U36 1440 eye": one glow of size 0.2 at the eye point, colour 0x80FFFFFF;
// none for a row outside the table or a block of fewer than 480 bytes.
FxBillboards vuduza_beamer_eye_hook(const MobyArray& table, uint64_t row);

}  // namespace qz::game
