// The level-0 cut-scene effects unit (class 1545): while a scene plays it
// adds the motion glow of an actor to scenes 2 (from frame 1560 on) and 3,
// and through frames 150 to 220 of scene 4 a splash and a burst of ten
// smoke particles at joint 0 of actor 3, every tick. Frames are scaled,
// windows inclusive. Without a particle system the burst still takes its
// draws and counts its requests.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaSceneFxClass = 1545;

// The unit's update ("U38 1545").
void vuduza_scene_fx_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
