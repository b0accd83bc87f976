/*
 * Counts and spawns one smoke puff, then gives it a random angle and the optional mode and
 * texture, which need the slot the spawn returned.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/ship_missile.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

bool ship_missile_puff(ServicesContext& ctx, const Type44Params& params, bool set_mode, uint8_t mode,
                       bool set_texture) {
    particle_type_count(ctx.game, 44);
    if (ctx.particles == nullptr) {
        // Uses up the one draw a made puff takes here, so the seed advances alike with or without
        // particles.
        rand_next(ctx.seed);
        return true;
    }
    ParticleSystem& ps = *ctx.particles;
    const auto [spawned, slot] = particle_type44_spawn(ps, params, 0);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return false;
    }
    Particle& p = qz::at(ps.particles, slot);
    // The remainder gives angles 0 to 254.
    p.set_angle(narrow<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255));
    if (set_mode) p.set_blend(mode);
    if (set_texture) p.set_u8(2, particle_texture_slot(ps, kShipMissileSmokeTexture));
    return true;
}

}  // namespace qz::game
