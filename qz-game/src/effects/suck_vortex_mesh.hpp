// The Dora Dezeri's vortex as drawn: nine strips between its ten rings,
// twenty segments each, only the segments whose faces point at the eye,
// the texture u stepping on over the hidden ones so that it never slides.
// Plain single precision.
#pragma once

#include <array>
#include <vector>

#include "qz-game/src/hero_state/vortex_block.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

// The texture u step of a segment and the v length of a strip.
inline constexpr float kVortexSegmentU = 0.05f;
inline constexpr float kVortexStripV = 0.3f;

// The vortex's quads in emission order for the eye `eye`: for strip j (ring
// j - 1 to ring j) and segment k, corners A B (ring j, points k - 1 and k)
// and C D (ring j - 1), kept when (B - E) . ((A - B) x (C - B)) > 0; uvs
// (v, u) (v, u + 0.05) (v - 0.3, u) (v - 0.3, u + 0.05) with v = 0.3 j +
// the scroll and u from the ring's start; colours 0x404040 with the ring's
// light held to 0..64 as alpha, none at the last ring's edge and 0x20 at
// the mouth's.
std::vector<FxPrim> build_suck_vortex_mesh(const SuckVortex& vortex, const VortexVec& eye);

}  // namespace qz::game
