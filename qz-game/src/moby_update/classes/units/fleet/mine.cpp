// The fleet's floating mine (see mine.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/mine.hpp"

#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fmp = fleet_mine_pvar;
namespace fms = fleet_mine_state;
using host_words::f;
using host_words::h;

constexpr uint32_t kFleetMineLiveHits = 0x230000u;
constexpr float kFleetMineBobAmplitude = 0.25f;
// This is 3 degrees in radians, so one bob cycle takes 120 ticks.
constexpr float kFleetMineBobStep = 0.052359883f;
constexpr int kFleetMineSparks = 150;
constexpr float kFleetMineSparkSize = 209920.0f;

// The hero's moby contact (kind 1) or his wall contact names the mine.
bool fleet_mine_hero_touches(const ServicesContext& ctx, uint64_t row) {
    // The contact kind is tested along with the row, so a matching row number counts only while
    // the kind reports a contact.
    const HeroRecord& hero = ctx.hero;
    return (hero.collision_hit_kind == kHitMoby && hero.collision_hit_moby == row) ||
           (hero.wall_hit_kind != 0 && hero.wall_hit_moby == row);
}

// A moby touches the mine: a sphere of 1 around the point 0.75 above it
// carries a plain hit to whatever it meets; true when the first moby met is
// not another mine.
bool fleet_mine_moby_touches(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.hit_kind = 65537;
    hit.strength = f(1.0f);
    const Ps2Vec p = t[row].position;
    // For a mine at z 10 the centre is at 10.75, and the sphere spans 9.75 to 11.75.
    const Ps2Vec centre{p.x, p.y, f(h(p.z) + 0.75f), p.w};
    const std::vector<uint64_t> met =
        collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, f(1.0f), centre, 16, 1, row, hit);
    // The empty test has to come first, because front() on an empty vector is undefined.
    return !met.empty() && t[met.front()].class_id != kFleetMineClass;
}

// The sparks' floor: 0 over a water body, else 1 above the mine, or the
// extra water plane's height when that point lies on the plane.
float fleet_mine_spark_floor(const ServicesContext& ctx, const Ps2Vec& p) {
    const float x = h(p.x), y = h(p.y), z = h(p.z) + 1.0f;
    const WaterState& water = ctx.game.water_state;
    if (water.water_bodies && water_height_at(*water.water_bodies, p.x, p.y, f(z)).found) return 0.0f;
    return water_surface_height(ctx, x, y, z);
}

// Each spark takes five draws from the shared seed, 750 in all. Their order decides which value
// feeds which quantity, and their number shifts every later draw from that seed, so neither can
// change without altering the results.
void fleet_mine_sparks(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    const Ps2Float floor = f(fleet_mine_spark_floor(ctx, p));
    for (int i = 0; i < kFleetMineSparks; ++i) {
        const float dx = h(ps2_rand_float(ctx.seed, f(-1.0f), f(1.0f)));
        const float dy = h(ps2_rand_float(ctx.seed, f(-1.0f), f(1.0f)));
        // The range leans upward, from -0.5 to 2, so most sparks rise.
        const float dz = h(ps2_rand_float(ctx.seed, f(-0.5f), f(2.0f)));
        const float s = h(ps2_rand_float(ctx.seed, f(0.0666667f), f(0.1333333f)));
        const float size = h(ps2_rand_float(ctx.seed, f(0.05f), f(0.1f)));
        const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // The drawn vector gives only the direction, and s becomes the speed: (0.6, 0, 0.8) has
        // length 1, so s 0.1 gives (0.06, 0, 0.08). A zero vector gets zero velocity instead of a
        // division by zero.
        const float k = len != 0.0f ? s / len : 0.0f;
        const Ps2Vec v{f(dx * k), f(dy * k), f(dz * k), f(0.0f)};
        spawn_particle_type34(ctx, f(size * kFleetMineSparkSize), floor, p, v);
    }
}

}  // namespace

// The hit is handled before the state, so a mine can blow up on its first tick, before it has
// floated at all. Both blast paths read the row's position first and despawn last.
void fleet_mine_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The block must be in place before anything else, since the hit response and both bob fields
    // live in it.
    pvar_extend(t, row, fmp::kBlock);
    const DamageRecord hit = creature_hit_record(ctx, row, kFleetMineLiveHits);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, fmp::kResponse, 0, 4);
    // The response is compared as a signed number, so a word of 0xFFFFFFFF counts as -1 and does
    // not pass.
    if (hit.source_kind != kNoHitKind && wrapping_cast<int32_t>(r.response) > 1) {
        // The bounds check guards the table read. A source row outside the table is not taken for
        // a mine, so such a hit still sets this one off.
        const bool from_mine =
            (hit.source_kind & 1u) != 0 && hit.source < t.size() && t[hit.source].class_id == kFleetMineClass;
        if (!from_mine) {
            explode_at(ctx, kFleetMineBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            return;
        }
    }
    switch (t[row].state) {
        case fms::kStart:
            // A random phase keeps mines that start on the same tick from bobbing in step.
            pvar_write_f32(t, row, fmp::kPhase, ps2_rand_angle(ctx.seed));
            pvar_write_f32(t, row, fmp::kOffset, f(0.0f));
            t[row].state = fms::kFloating;
            break;
        case fms::kFloating:
            moby_bob_z(ctx, row, kFleetMineBobAmplitude, kFleetMineBobStep, fmp::kPhase, fmp::kOffset);
            // The order matters: the moby query also delivers a hit to what it meets, and it is
            // skipped when the hero's contact has already settled the matter.
            if (!fleet_mine_hero_touches(ctx, row) && !fleet_mine_moby_touches(ctx, row)) return;
            explode_at(ctx, kFleetMineBlast, row, t[row].position, 0);
            fleet_mine_sparks(ctx, row);
            despawn_moby(ctx, row);
            break;
        default: break;
    }
}

}  // namespace qz::game
