// The cut-scene effects object (class 1546): it draws nothing itself. While a
// scene plays it adds the scene's effects at the joints of the scene's
// actors, chosen by the scene number and the scene's frame: the motion glow
// of a class-750 actor, timed sparks with a puff and debris drops (scene 1),
// glowing particles at six joints (scene 4), two explosions and a trail
// (scene 5). Frame windows are scaled frames, inclusive at both ends. Plain
// single precision; the draws come in a fixed order, with or without a
// particle system.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kCutsceneFxClass = 1546;

// The second blast of scene 5, one unit below the first (kCutScene).
inline constexpr ExplosionRecord kCutSceneLowBlast{0.0f, 0.0f, 1.0f, 0.5f, 9.0f, 1.0f, 60.0f, 300, 2, 2, 0, -1, 0};

// Kind 48.
void cutscene_fx_update(ServicesContext& ctx, uint64_t slot);

// A counted type-46 spark at the point (no water surface) that lives
// `frames` frames; without a particle system the spawn's two draws in its
// place. False when the pool refused it (counted as failed).
bool spawn_type46_timed(ServicesContext& ctx, Ps2Float size, Ps2Float spin, const Ps2Vec& point, int32_t frames);

}  // namespace qz::game
