// The level-18 boss's shots and blasts: the aura ("628 aura", class 628), a
// damaging glow that lives a few frames where its owner puts it and draws
// four rising bands ("628 aura bands"), and the flash ("1898 flash", class
// 1898), a screen-facing sprite that grows, changes colour and fades, kept
// in the game state's flash-sprite list for the frame it was made in.
//
// Plain single precision; sizes and colour channels truncate with
// saturation (NaN 0). No draws.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace vuduza_aura_pvar {
constexpr uint64_t kRadius = 0;
constexpr uint64_t kPhase = 4;
constexpr uint64_t kFramesLeft = 8;  // i32
constexpr uint64_t kOwner = 12;      // row + 1, 0 none
constexpr uint64_t kBlock = 16;
}  // namespace vuduza_aura_pvar

namespace vuduza_flash_pvar {
constexpr uint64_t kProgress = 0;  // 0 at spawn, 2 at the end
constexpr uint64_t kRate = 4;
constexpr uint64_t kColourA = 8;
constexpr uint64_t kColourB = 12;
constexpr uint64_t kBlock = 16;
}  // namespace vuduza_flash_pvar

inline constexpr uint16_t kVuduzaAuraClass = 628, kVuduzaFlashClass = 1898;
inline constexpr uint32_t kVuduzaAuraBandsAddress = 0x2dc4b8;
inline constexpr uint32_t kVuduzaFlashTexture = 11;

// One frame of the aura: counted down (removed once 1 or less is left), the
// hero hit within half a unit of its radius, the bands' phase on by 1/30,
// on frames with bit 2 of the counter clear an area hit on its owner's
// behalf, and its bands' effect request.
void vuduza_shots_aura_update(ServicesContext& ctx, uint64_t row);
// The bands: four rings of 12 segments about the aura, fading with the
// frames left over 20 (scaled).
std::optional<FxPrimBatch> vuduza_shots_aura_bands_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row);

// One frame of the flash: state 1 grows it and appends this frame's sprite
// (the list first rid of other frames' sprites), removed past progress 2;
// state 0 removes it; other states nothing.
void vuduza_shots_flash_update(ServicesContext& ctx, uint64_t row);
// The sprite of the flash now: size int(min(progress, 1) x 12800) / 16,
// colour A to B by clamp(progress - 1, 0, 1).
FlashSprite vuduza_shots_flash_record(const ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
