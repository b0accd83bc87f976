// The Rodoz Aved's beam drawn: while the hero holds it (item 19) and its
// latest tick fired it, the beam builder's keyed quads grouped into prims
// and drawn through the tesla draw resource under the name "tesla".
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

inline constexpr uint32_t kTeslaItem = 19;

// Keyed quads into prims in their order: a new prim (mode 1) whenever the
// texture differs from the last prim's, so quads of one texture that are
// not adjacent make separate prims.
std::vector<FxPrimGroup> fx_group_keyed_quads(std::span<const game::FxKeyedQuad> quads);

// The follow camera's eye and the hero's down vector, each lane through the
// console clamp (an infinity or NaN becomes the largest float of its sign).
std::array<float, 3> fx_effect_eye(const gameplay::Play& play);
std::array<float, 3> fx_effect_down(const gameplay::Play& play);

// The beam's prims for this frame (empty unless it was fired in the latest
// tick, with the Rodoz Aved held, outside a cut-scene).
std::vector<FxPrimGroup> tesla_prims(const gameplay::Play& play);

// PostUpdate, through the change gate.
void draw_tesla(platform::World& world);

inline constexpr platform::SystemLabel kDrawTeslaSystem{"draw_tesla"};

}  // namespace qz::engine
