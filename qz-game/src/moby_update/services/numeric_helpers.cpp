/*
 * Blends two vectors lane by lane, starting from a copy of the first.
 */
#include "qz-game/src/moby_update/services/numeric_helpers.hpp"

namespace qz::game {

Ps2Vec vec3_lerp_ps2(const Ps2Vec& a, const Ps2Vec& b, Ps2Float t) {
    Ps2Vec out = a;
    for (int i = 0; i < 3; ++i) out[i] = ps2_add(a[i], ps2_mul(ps2_sub(b[i], a[i]), t));
    return out;
}

}  // namespace qz::game
