// The game's full-screen tints of a frame: the level-12 tint unit's flashes
// queued as deferred calls, the red pulse of a console global, and the
// console's own fade colour with its blend setting.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

// Ordinary alpha blending in the console's selector layout (A source
// colour, B destination colour, C source alpha, D destination colour).
inline constexpr uint8_t kTintBlendAlpha = 0x44;

inline constexpr uint32_t kPulseGlobal = 0x161ABC;
inline constexpr uint32_t kFadeFirstGlobal = 0x15F320;
inline constexpr uint32_t kFadeEnableGlobal = 0x15F330;
inline constexpr uint32_t kFadeColourGlobal = 0x15F334;
inline constexpr uint32_t kFadeBlendLowGlobal = 0x15F338;
inline constexpr uint32_t kFadeBlendHighGlobal = 0x15F33C;

// A colour (red in the low byte, alpha 128 opaque) and its blend byte.
struct ScreenTintEntry {
    uint32_t colour = 0;
    uint8_t blend = 0;
    friend bool operator==(const ScreenTintEntry&, const ScreenTintEntry&) = default;
};

// The red pulse: with v the float of the pulse global (absent or 0.0: no
// pulse) and p = 40 ticks scaled (1 below 2), alpha max(v + sin((frame mod
// p) / p 6.28318) 0.1, 0) 32 truncated, its low byte over red 0xFF.
std::optional<uint32_t> pulse_tint(const GameState& game, uint64_t frame);

// The console's fade globals (each 0 when absent).
struct ConsoleFadeState {
    uint32_t first = 0;
    uint32_t enable = 0;
    uint32_t colour = 0;
    uint64_t blend = 0;  // the low word at 0x15F338, the high at 0x15F33C
    friend bool operator==(const ConsoleFadeState&, const ConsoleFadeState&) = default;
};
ConsoleFadeState console_fade_state(const GameState& game);

// In order: the tint unit's colour for each kind-9 call of "U405 1267 tint"
// in the deferred-call queue, the pulse, and the fade colour when enabled
// with a non-zero alpha (its blend the register's low byte, 0x44 when the
// whole register is 0); every other tint blends 0x44.
std::vector<ScreenTintEntry> collect_screen_tints(const MobyArray& mobys, const GameState& game, uint64_t frame);

}  // namespace qz::game
