/*
 * Walks the mobys around a strike point in their update order, hits the creatures and collects the
 * pickups in reach, then takes the hero snapshot that this frame left in the cache. The view
 * position goes into the services context first, because the update order is computed from it. The
 * walk may end early, so a candidate's place in the order decides whether it is reached at all.
 */
#include "qz-game/src/hero/comet/comet_sweep.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kCometReach = 2.7f;
constexpr uint32_t kCometCreatureKind = 19;
constexpr Ps2Float kCometDegree = Ps2Float::from_bits(0x3C8EFA35u);  // 0.017453292

// A denormal as a zero of its sign.
Ps2Float cs_flush(Ps2Float v) { return v.exponent() == 0 ? Ps2Float::from_bits(v.bits & ps2::kSign) : v; }

float cs_host(Ps2Float v) { return ps2_to_ieee(v).to_host(); }

// A class without a spawn template is no creature, and only the low byte of the kind word is
// compared, so its upper bits do not matter.
bool cs_creature(const ServicesContext& ctx, const MobyRecord& m) {
    if (m.hero_candidate != 1) return false;
    const auto t = ctx.classes.class_spawn_template(m.class_id);
    return t && (t->kind_word & 0xFFu) == kCometCreatureKind;
}

bool cs_pickup(const MobyRecord& m) {
    return std::find(kCometPickupClasses.begin(), kCometPickupClasses.end(), m.class_id) != kCometPickupClasses.end();
}

}  // namespace

std::optional<HeroSnapshot> comet_sweep(ServicesContext& ctx, const std::array<Ps2Float, 3>& view_point,
                                        const std::array<Ps2Float, 3>& strike_point) {
    // 1.
    ctx.view_position = {cs_flush(view_point[0]), cs_flush(view_point[1]), cs_flush(view_point[2]), ps2::kOne};
    // 2.
    const std::vector<uint64_t> candidates = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
    // 3.
    const float sx = cs_host(strike_point[0]), sy = cs_host(strike_point[1]), sz = cs_host(strike_point[2]);
    for (const uint64_t row : candidates) {
        const MobyRecord& m = ctx.table[row];
        // A removed moby ends the whole walk instead of being skipped; nothing after it in the
        // order is tried.
        if (moby_state::is_removed(m.state)) break;
        const bool creature = cs_creature(ctx, m);
        if (!creature && !cs_pickup(m)) continue;
        const float dx = cs_host(m.position.x) - sx, dy = cs_host(m.position.y) - sy, dz = cs_host(m.position.z) - sz;
        if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kCometReach)) continue;
        bool stop = false;
        if (creature) {
            // The draw is made only for a creature in reach, so moving it above the tests would
            // shift the generator's later values. A draw of 30 gives about 0.52 radians.
            const Ps2Float draw =
                ps2_rand_float(ctx.seed, Ps2Float::from_host(-30.0f), Ps2Float::from_host(30.0f));
            const Ps2Float angle = cs_flush(ps2_mul(draw, kCometDegree));
            stop = moby_apply_hit(ctx, row, angle, ps2::kZero, 0, ctx.hero_slot);
        } else {
            stop = ammo_pickup_update(ctx, row) != 0;
        }
        if (stop) break;
    }
    // 4.
    auto& cache = ctx.game.hero_snapshot_cache;
    // The frame stamp keeps an older snapshot from being handed out, and the reset keeps the same
    // one from being taken twice.
    if (cache && cache->first == ctx.frame) {
        std::optional<HeroSnapshot> taken = std::move(cache->second);
        cache.reset();
        return taken;
    }
    return std::nullopt;
}

}  // namespace qz::game
