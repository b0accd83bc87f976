/*
 * Moves a falling drop by one tick: gravity changes its velocity, and the path from the old to the
 * new position is tested for a hit. A hit either removes the drop or rewrites its private block,
 * so that the same movement code then makes it sink slowly. The lifetime is counted down last and
 * removes the drop when it runs out.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz_units.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/water/ripple.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr uint32_t kDripRemovingSurfaces = 0x8000001Fu;
constexpr int32_t kDripLandedLife = 120;

}  // namespace

void drip_update(ServicesContext& ctx, uint64_t slot) {
    namespace dp = drip_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < dp::kBlock) return;
    Ps2Vec v = pvar_read_vec4(t, slot, dp::kVelocity);
    v.z = f(h(v.z) - h(pvar_read_word(t, slot, dp::kGravity)));
    // Gravity changes just the third lane, so that float alone is written back, 8 bytes into the
    // vector.
    pvar_write_f32(t, slot, dp::kVelocity + 8, v.z);
    t[slot].rotation.x = f(h(t[slot].rotation.x) + h(pvar_read_word(t, slot, dp::kSpin)));

    const Ps2Vec old = t[slot].position;
    const Ps2Vec next{f(h(old.x) + h(v.x)), f(h(old.y) + h(v.y)), f(h(old.z) + h(v.z)), f(h(old.w) + h(v.w))};
    const CollisionResult hit = collision_segment_query(ctx, old, next, 2, 0, 0);
    if (hit.kind != kHitNone) {
        if ((hit.surface_word & kDripRemovingSurfaces) != 0) {
            despawn_moby(ctx, slot);
            return;
        }
        // Read before the flag is set below, so a later hit makes no second landing sound.
        if (pvar_read_u32(t, slot, dp::kLanded) == 0) push_moby_event(ctx, 0, 0, slot);
        if (ctx.game.water_state.water_bodies) {
            WaterBodies& bodies = *ctx.game.water_state.water_bodies;
            water_bodies_hit(bodies, f(creature_host::flushed(h(old.x))), f(creature_host::flushed(h(old.y))), f(0.5f),
                             f(-0.35f), 0, bodies.bodies.size(), true);
        }
        // Each hit starts the 120 ticks again, in place of what was left of the lifetime.
        pvar_write_u32(t, slot, dp::kLifetime, static_cast<uint32_t>(kDripLandedLife));
        pvar_write_u32(t, slot, dp::kLanded, 1);
        pvar_write_f32(t, slot, dp::kSpin, f(0.0f));
        // These values count from the next tick: `next` is already worked out, so the landing tick
        // still moves at falling speed.
        pvar_write_vec4(t, slot, dp::kVelocity, Ps2Vec{v.x, v.y, f(-0.025000002f), v.w});
        pvar_write_f32(t, slot, dp::kGravity, f(0.00022222225f));
        water_splash_fx(ctx, 2.0f, Ps2Vec{old.x, old.y, hit.point.z, old.w});
    }
    MobyRecord& m = t[slot];
    m.position = next;
    if (pvar_read_u32(t, slot, dp::kLanded) != 0) m.shadow_size = f(h(m.shadow_size) * 0.99f);
    const int32_t life = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dp::kLifetime));
    // A lifetime of 120 set on landing reads 120 on that same tick and 1 on the 120th, which
    // removes the drop; by then the shadow is at about 0.3 of its size. A block that starts with 0
    // or 1 lasts a single tick.
    if (life >= 2) {
        pvar_write_u32(t, slot, dp::kLifetime, wrapping_cast<uint32_t>(life - 1));
        return;
    }
    pvar_write_u32(t, slot, dp::kLifetime, 0);
    despawn_moby(ctx, slot);
}

}  // namespace qz::game
