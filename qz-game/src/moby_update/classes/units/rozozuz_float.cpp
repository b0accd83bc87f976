// The level-1 floating object (see rozozuz_float.hpp).
#include "qz-game/src/moby_update/classes/units/rozozuz_float.hpp"

#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace rozozuz_float_pv = rozozuz_float_pvar;

// One axis of the spring home: the new velocity.
float spring(float pos, float home, float v) {
    const float d = pos - home;
    // The pull grows with the square of the distance up to 3 units, where the 9 caps it: from
    // there on it is 0.0027777778 a tick, and at 1.5 units a quarter of that (2.25 / 9). Keeping
    // nine tenths of the old velocity damps the swing, so a steady full pull levels off near 0.028
    // a tick.
    const float d2 = d * d;
    const float a = (d2 < 9.0f ? d2 : 9.0f) * 0.0027777778f / 9.0f;
    return (home < pos ? -a : a) + 0.9f * v;
}

// The height the float eases toward.
float float_surface(const ServicesContext& ctx, float x, float y, float z) {
    const GameState& g = ctx.game;
    if (g.water_state.water_bodies) {
        const WaterHeight w = water_height_at(*g.water_state.water_bodies, f(x), f(y), f(z));
        if (w.found) return h(w.height);
    }
    // Reached when there are no water bodies or they report no height here; the pool counts while
    // the float is within 0.5 of its level and inside its radius.
    const UnitPool& pool = g.small_units.pool;
    if (pool.enabled != 0 && std::fabs(z - h(pool.level)) < 0.5f) {
        const float dx = x - h(pool.centre[0]), dy = y - h(pool.centre[1]);
        if (host::sqrt_f32(dx * dx + dy * dy) < h(pool.radius)) return h(pool.level);
    }
    // With no surface found the float's own height goes back, so the caller's rise comes out 0.
    return z;
}

}  // namespace

void rozozuz_float_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < rozozuz_float_pv::kBlock) return;
    // The first tick records the placed position as home and moves nothing; the springs start on
    // the next one.
    if (t[row].state == 0) {
        pvar_write_vec4(t, row, rozozuz_float_pv::kHome, t[row].position);
        t[row].state = 1;
        return;
    }
    if (t[row].state != 1) return;
    const Ps2Vec p0 = t[row].position;
    const Ps2Vec home = pvar_read_vec4(t, row, rozozuz_float_pv::kHome);
    float x = h(p0.x), y = h(p0.y);
    const float vx = spring(x, h(home.x), h(pvar_read_word(t, row, rozozuz_float_pv::kVelocityX)));
    x = x + vx;
    const float vy = spring(y, h(home.y), h(pvar_read_word(t, row, rozozuz_float_pv::kVelocityY)));
    y = y + vy;
    // Stored before the push and the ground step, so the springs carry on from their own velocity,
    // not from the corrected movement.
    pvar_write_f32(t, row, rozozuz_float_pv::kVelocityX, f(vx));
    pvar_write_f32(t, row, rozozuz_float_pv::kVelocityY, f(vy));

    const Ps2Vec& hp = ctx.hero.position;
    const float hx = h(hp.x), hy = h(hp.y);
    const float z = h(p0.z);
    {
        const float dx = x - hx, dy = y - hy;
        // A float this close is set on the circle of radius 1 round the hero, on the side it is
        // already on: 0.6 away in x alone becomes 1.0 away in x.
        if (host::sqrt_f32(dx * dx + dy * dy) < 1.0f && std::fabs(z - h(hp.z)) < 0.7f) {
            const float angle = host::angle_of(y - hy, x - hx);
            x = hx + host::cos_f32(angle);
            y = hy + host::sin_f32(angle);
        }
    }

    HostPoint4 from{h(p0.x), h(p0.y), z, h(p0.w)};
    HostPoint4 to{x, y, z, h(p0.w)};
    creature_ground_step(ctx, row, {0.1f, 2.0f, 600.0f, 1.5707964f}, from, &to, 3);
    x = to[0];
    y = to[1];
    const float mx = x - h(p0.x), my = y - h(p0.y);
    const float moved = host::sqrt_f32(mx * mx + my * my);
    // Measured from the tick's start after the ground step, so the cap covers spring, push and
    // step correction together and keeps their direction.
    if (moved > kFloatMaxStep) {
        x = h(p0.x) + mx / moved * kFloatMaxStep;
        y = h(p0.y) + my / moved * kFloatMaxStep;
    }

    const float surface = float_surface(ctx, x, y, z);
    float rise = surface - z;
    if (rise < -kFloatRise) rise = -kFloatRise;
    if (rise > kFloatRise) rise = kFloatRise;
    MobyRecord& m = t[row];
    m.position.x = f(x);
    m.position.y = f(y);
    m.position.z = f(z + rise);
}

}  // namespace qz::game
