/*
 * Queues one deferred effect call per request for a body moby and hands over the data that goes
 * with it: a hologram through the shared game state record, a glow anchor as the return value.
 */
#include "qz-game/src/hero/bodies/hologram.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

void hologram_publish(ServicesContext& ctx, uint64_t body_moby, uint32_t colour,
                      const std::array<std::array<Ps2Float, 3>, 3>& points) {
    deferred_push(ctx.game.deferred, DeferredCall{deferred_kind::kHologram, 0, 0, 0, body_moby});
    // The game state holds a single record, so a second publish replaces the points and colour of
    // the first.
    HologramRecord& record = ctx.game.hologram;
    record.flag = 1;
    record.points = points;
    record.colour = colour;
}

BodyGlowAnchor body_glow_anchor(ServicesContext& ctx, uint64_t body_moby, uint32_t joint) {
    const HostVec4 p = moby_joint_world(ctx, body_moby, joint);
    deferred_push(ctx.game.deferred, DeferredCall{deferred_kind::kBodyGlow, 0, 0, 0, body_moby});
    return {1, {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2])}};
}

}  // namespace qz::game
