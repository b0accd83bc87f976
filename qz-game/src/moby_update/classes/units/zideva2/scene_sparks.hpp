// The level-18 scene sparks ("U602 1799", class 1799): while a cut-scene
// numbered 3 or less plays (negative numbers too), every tick throws a pair
// of sparks from joint point 8 of one actor (actor 4 in scene 1, else actor
// 3), away from its joint point 9. States: 0 fresh, 1 working.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_scene_sparks_state {
inline constexpr uint8_t kFresh = 0, kWorking = 1;
}  // namespace vuduza_scene_sparks_state

// "U602 1799".
void vuduza_scene_sparks_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
