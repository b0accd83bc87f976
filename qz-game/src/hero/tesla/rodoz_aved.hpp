// The Rodoz Aved (item 19): a continuous beam while the fire button is held.
// Each firing tick it keeps or finds up to two targets (the second only for
// the gold weapon), lays out a chain of 20 points that bends toward the
// target and stops at the level or a blocking moby, hurts its targets at the
// ammunition clock's pace, throws four side arcs and three glow sprites,
// lights the scene and spends ammunition every 10 ticks. Geometry is host
// single precision; the draws come from the tick's seed in a fixed order.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"

namespace qz::game {

inline constexpr uint32_t kRodozAvedItem = 19;
inline constexpr int16_t kRodozAvedClass = 177;

// The item's handler.
void tesla_claw_update(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed);

// While another item (or none) is held: the point light is freed, the beam
// is no longer drawn or firing, and a running loop in slot 3 is stopped.
void tesla_claw_stop(HeroRecord& hero, GameServices& game);

// Lays the points out again along the beam when `rebuild` is set.
void tesla_beam_reset(TeslaBeam& beam);

// One firing tick of the beam's simulation.
void tesla_beam_step(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     uint32_t& seed);

}  // namespace qz::game
