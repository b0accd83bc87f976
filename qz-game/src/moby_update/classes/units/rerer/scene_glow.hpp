// The scene engine glows of levels 12 and 13 ("U445 1557", class 1557, and
// its level-13 twin "U481 1558", class 1558): while a kind-0 level-flow
// request is pending (flow mode 2) and a scene is active, the unit emits the
// engine glow of one actor of that scene, chosen by the scene's number.
// Level 12: scene 1 takes actor 2, scene 7 actor 0; level 13: scene 2 takes
// actor 2. A missing actor emits nothing. States: 0 start, 1 running.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererSceneGlowClass = 1557;
inline constexpr uint16_t kZidediSceneGlowClass = 1558;

void rerer_scene_glow_update(ServicesContext& ctx, uint64_t row);
void zidedi_scene_glow_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
