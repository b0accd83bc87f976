// The aiming reticles drawn: every reticle the weapons wrote in the latest
// game tick becomes two prims, its two spinning squares, drawn through the
// reticle draw resource under the name "reticle".
#pragma once

#include <span>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-game/src/effects/reticle_quads.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

// The scene mode word while a cut-scene runs: no weapon effect is drawn.
inline constexpr uint32_t kFxSceneModeCutScene = 2;

// Whether a weapon effect's state record counts for this frame: a play
// state outside a cut-scene whose latest tick wrote the record (its stamp
// + 1 is the tick counter).
bool fx_effect_written(const gameplay::Play& play, uint64_t stamp);

// Two prims per reticle, square A then square B, each with its square's
// texture and the style's mode; the four corners with uvs (0, 1) (1, 1)
// (0, 0) (1, 0), the style's colour and triangles 0 1 2, 2 1 3 when the
// colour's alpha is not 0, else the prim is left empty (so every prim keeps
// its place and depth bias).
std::vector<FxPrimGroup> reticle_prims(std::span<const game::WorldReticle> reticles, uint64_t tick);

// PostUpdate: through the change gate, the reticles of the play state when
// its latest tick wrote them, else an empty list.
void draw_reticle(platform::World& world);

inline constexpr platform::SystemLabel kDrawReticleSystem{"draw_reticle"};

}  // namespace qz::engine
