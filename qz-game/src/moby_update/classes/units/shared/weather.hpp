// The falling weather (class 1400, levels 8, 12 and 14): drops spawned above
// and ahead of the camera fall with a wind onto the ground of the particle
// system's height grid and, except on level 12, throw splashes. Levels 8
// and 14 have fast rain of type-0 streaks; level 12 a slow fall of type-73
// drops. The wind, its timer and the drops per tick are emulated console
// globals, so the weather keeps its state where the console game does. The
// geometry in plain single precision; the timer range's product with the
// frame-time factor through the console multiply.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace weather_fall_pvar {
inline constexpr uint64_t kLastCamera = 48;  // vec4: the camera position of the last tick
inline constexpr uint64_t kBlock = 64;       // the block is grown to it every tick
}  // namespace weather_fall_pvar

// The console globals the weather keeps (absent: 0).
namespace weather_fall_global {
inline constexpr uint32_t kWindX = 0x162360;  // float, per tick
inline constexpr uint32_t kWindY = 0x162364;  // float, per tick
inline constexpr uint32_t kTimer = 0x162370;  // float: seconds to the next wind change
inline constexpr uint32_t kCount = 0x162374;  // i32: far drops per tick
}  // namespace weather_fall_global

inline constexpr uint16_t kWeatherFallClass = 1400;
inline constexpr uint32_t kWeatherSlowLevel = 12;  // the level of the slow fall

// A new wind (x, then y), its timer and the drops per tick.
void weather_fall_reset(uint32_t& seed, GameState& game, bool slow);
// Counts the drop's type (73 slow, else 0) and, with a particle system,
// spawns it; a refusal is counted as a failed spawn. True when a particle
// was made.
bool weather_fall_spawn(ServicesContext& ctx, bool slow, Ps2Float ground, const Ps2Vec& position, int32_t mode,
                        const std::array<Ps2Float, 3>& velocity);

// "U317 1400", "U433 1400".
void weather_fall_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
