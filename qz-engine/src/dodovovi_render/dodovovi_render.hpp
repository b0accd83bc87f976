// The electric fist's effect drawn: while the hero holds the Dodovovi
// (item 18) and its latest tick drew the fist, the weapon's builder's keyed
// quads (the lightning arcs, then the glow square) grouped into prims and
// drawn through the Dodovovi draw resource under the name "dodovovi".
#pragma once

#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

// The fist's prims for this frame: empty unless its block was drawn in the
// latest tick (drawing flag set, its tick + 1 the tick counter), the fist
// held, outside a cut-scene. Built for the follow camera's eye and the
// hero's down vector (both through the console clamp), the glow dimmed
// when the game's flicker byte is set.
std::vector<FxPrimGroup> dodovovi_prims(const gameplay::Play& play);

// PostUpdate, through the change gate.
void draw_dodovovi(platform::World& world);

inline constexpr platform::SystemLabel kDrawDodovoviSystem{"draw_dodovovi"};

}  // namespace qz::engine
