// The level-15 spark spout (see sparks.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// With the size draw between 0.06 and 0.12 this gives particle sizes from 12600 to 25200.
constexpr float kRsparkSizeScale = 210000.0f;
constexpr float kRsparkRiseScale = 6.0f;

}  // namespace

void rarovi_sparks_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rarovi_sparks_pvar::kBlock) return;
    if (rand_bit16(rand_next(ctx.seed))) return;
    // The rise is drawn before the size, and both come after the decision draw; swapping them
    // would give a different spark from the same seed.
    const float d = h(ps2_rand_float(ctx.seed, f(0.75f), f(1.5f)));
    const float e = h(ps2_rand_float(ctx.seed, f(0.06f), f(0.12f)));
    const Ps2Float height = pvar_read_word(t, slot, rarovi_sparks_pvar::kHeight);
    // Per tick the rise is d * 6 / 60, so a draw of 1.0 moves the spark up 0.1 units.
    const Ps2Vec velocity{f(0.0f), f(0.0f), f(d * kRsparkRiseScale * host_words::kSixtieth), f(0.0f)};
    spawn_particle_type34(ctx, f(e * kRsparkSizeScale), height, t[slot].position, velocity);
}

}  // namespace qz::game
