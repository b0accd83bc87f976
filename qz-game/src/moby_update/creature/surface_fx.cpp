/*
 * Finds the water surface at a moby and places splashes and ripples on it. moby_water_height is
 * the common test: the landing splash and the burst do nothing when it finds no water, and the
 * ripple is left out. Ripples also change the shared water bodies and draw from the context's
 * seed.
 */
#include "qz-game/src/moby_update/creature/surface_fx.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

namespace {

Ps2Float sfx_f(float v) { return Ps2Float::from_host(v); }

constexpr float kRippleRadius = 0.25f;
constexpr float kRippleImpulse = -0.1f;

}  // namespace

std::optional<float> moby_water_height(const ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    const float x = p.x.to_host(), y = p.y.to_host(), z = p.z.to_host();
    const WaterState& water = ctx.game.water_state;
    // Water bodies take precedence; the single plane is tried when there are none or none is found
    // at the point.
    if (water.water_bodies) {
        const WaterHeight h = water_height_at(*water.water_bodies, sfx_f(x), sfx_f(y), sfx_f(z));
        if (h.found) return h.height.to_host();
    }
    const WaterPlane& plane = water.water_plane;
    // The plane counts only within half a unit of its height and inside its radius, both limits
    // excluded: at height 10 a moby at 10.4 passes and one at 10.5 does not.
    if (plane.active != 0 && creature_host::abs_f(z - plane.height) < 0.5f) {
        const float dx = x - plane.x, dy = y - plane.y;
        if (host::sqrt_f32(dx * dx + dy * dy) < plane.radius) return plane.height;
    }
    return std::nullopt;
}

void moby_landing_fx(ServicesContext& ctx, uint64_t row) {
    const std::optional<float> h = moby_water_height(ctx, row);
    if (h) water_entry_splash(ctx, row, *h);
}

bool moby_ripple_try(ServicesContext& ctx, uint64_t row) {
    const int32_t range = strict_sub(creature_host::scaled_frames(ctx, 6), 1);
    // If six frames scale to 6, the range is 5 and about one call in five goes on. A range below 1
    // goes on without drawing, which leaves the seed alone.
    if (range >= 1 && ps2_randi(ctx.seed, range) != 0) return false;
    if (ctx.game.water_state.water_bodies && moby_water_height(ctx, row)) {
        const Ps2Vec p = ctx.table[row].position;
        WaterBodies& bodies = *ctx.game.water_state.water_bodies;
        water_bodies_hit(bodies, sfx_f(creature_host::flushed(p.x.to_host())),
                         sfx_f(creature_host::flushed(p.y.to_host())), sfx_f(kRippleRadius), sfx_f(kRippleImpulse), 0,
                         bodies.bodies.size(), true);
    }
    // True means that the random test let the call through, even where no water was found and no
    // ripple made.
    return true;
}

void moby_surface_burst(ServicesContext& ctx, uint64_t row, float size) {
    const std::optional<float> h = moby_water_height(ctx, row);
    if (!h) return;
    const Ps2Vec p = ctx.table[row].position;
    // The splash sits at the moby's x and y but at the water's height.
    water_splash_fx(ctx, size, Ps2Vec{p.x, p.y, sfx_f(*h), p.w});
}

}  // namespace qz::game
