// The moby bounds update: a moby's world matrix and bounding sphere brought
// up to date from its rotation, scale, position and current animation. The
// update step runs it for every moby with the automatic refresh, and the
// spawn and move services after class code placed a moby. The sphere feeds
// the spatial grid; the renderers watch the change counter.
#pragma once

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

// The bounding sphere a class's sequence carries (centre x, y, z and radius
// in world units x 1024), or none for a sequence past the list or empty.
std::optional<Ps2Vec> sequence_sphere(const formats::MobyBindPose& cls, uint8_t sequence);

// Updates the record in place (console arithmetic throughout):
// - nothing at all for a moby in state 128 or more;
// - the rotation rows rebuilt from the Euler rotation, or kept as they stand
//   with flag 0x0100; flag 0x8000 negates x, y and z of the middle row;
// - the sphere: while both sequence bytes agree, the applied sequence's
//   sphere cached in the fourth matrix row (fetched once per sequence);
//   while blending, the two spheres blended by the phase, uncached, and no
//   bounds at all without class data or a target sphere;
// - bounds = rows applied to the sphere centre scaled by the moby's scale,
//   plus the position x 1024, and the scaled radius;
// - the change counter advances by one (wrapping), bounds or not.
void moby_update_bounds(MobyRecord& moby, const formats::MobyBindPose* cls);

}  // namespace qz::game
