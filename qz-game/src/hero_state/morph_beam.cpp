/*
 * Resets a beam's chain of points to a straight, motionless line once the beam is flagged as
 * ended, working in place on the caller's MorphBeam.
 */
#include "qz-game/src/hero_state/morph_beam.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

// Does nothing unless ended is exactly 1, and clears it, so repeated calls leave a running chain
// alone until the flag is set again.
void morph_beam_chain_restart(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1) {
    if (beam.ended != 1) return;
    beam.ended = 0;
    // Dividing by the point count, not by the gaps between points, leaves the last point one step
    // short of the full length.
    const float step = beam.length / static_cast<float>(kMorphChainPoints);
    for (size_t i = 0; i < kMorphChainPoints; ++i) {
        const float back = step * static_cast<float>(i);
        MorphVec& p = qz::at(beam.chain, i);
        // Point 0 lands on origin and later ones trail against row1; spacing equals step only if
        // row1 has unit length.
        for (size_t k = 0; k < 3; ++k) qz::at(p, k) = qz::at(origin, k) - qz::at(row1, k) * back;
        // Old velocities are cleared so the new line starts at rest.
        qz::at(beam.chain_velocity, i) = MorphVec{};
    }
}

}  // namespace qz::game
