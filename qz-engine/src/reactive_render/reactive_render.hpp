// The reactive weapon effects drawn in one system: the held item chooses at
// most one of the Dora Dezeri's vortex (item 9), the Zazaroz's rings (14)
// and the Vazor-e-Vid's beam (21); the three lists are always drawn, in
// that order, so switching items hides the previous weapon's prims.
#pragma once

#include <array>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

inline constexpr uint32_t kSuckVortexItem = 9;
inline constexpr uint32_t kZazarozItem = 14;
inline constexpr uint32_t kMorphBeamItem = 21;
inline constexpr uint64_t kSuckVortexTexture = 21;
inline constexpr uint64_t kZazarozRingsTexture = 8;

// The three lists of a frame: the vortex, the rings and the morph beam.
// The vortex is one prim (texture 21, mode 1) of every quad of its mesh,
// made even when no segment faces the eye, when it is held, valid and was
// updated in the latest tick. The rings are likewise one prim (texture 8,
// mode 1) of a square per live ring, made even with no ring alive, when the
// whistle is held and its ring block was written in the latest tick. The
// beam is its mesh's quads, one prim per run of one texture key, when it is
// held, burning and was filled in the latest tick.
std::array<std::vector<FxPrimGroup>, 3> reactive_prims(const gameplay::Play& play);

// PostUpdate, through the change gate: three calls, "suck vortex",
// "zazaroz rings" and "morph beam".
void draw_reactive(platform::World& world);

inline constexpr platform::SystemLabel kDrawReactiveSystem{"draw_reactive"};

}  // namespace qz::engine
