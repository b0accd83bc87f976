/*
 * Spawns a moby, then overwrites its placement, scale and private words before refreshing its grid
 * entry. A failed spawn returns before either of the two draws made here. On success the heading
 * is drawn before the spin, and that order fixes what later users of the shared seed receive.
 */
#include "qz-game/src/water/ripple_drip.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

bool spawn_drip(ServicesContext& ctx, float scale, const Ps2Vec& point) {
    const SlotSpawn s = spawn_moby(ctx, kDripClass);
    if (!s.taken) return false;
    if (ctx.hero_found) ctx.table[s.slot].render_word = ctx.table[ctx.hero_slot].render_word;
    const Ps2Float heading = ps2_rand_angle(ctx.seed);
    MobyRecord& m = ctx.table[s.slot];
    m.rotation.x = ps2::kZero;
    m.spawn_mark = 64;
    m.activation_distance = 255;
    // The factor multiplies the scale the spawn left in the record, so a `scale` of 1 keeps it.
    m.scale = Ps2Float::from_host(scale * m.scale.to_host());
    m.rotation.z = heading;
    m.position = point;
    pvar_write_u32(ctx.table, s.slot, 0, 0);
    pvar_write_u32(ctx.table, s.slot, 4, 0);
    pvar_write_u32(ctx.table, s.slot, 8, 0xbc888889u);   // -1/60
    pvar_write_u32(ctx.table, s.slot, 12, 0);
    pvar_write_u32(ctx.table, s.slot, 16, 0x3b88888au);  // 1/240, one step above the console's quotient
    pvar_write_u32(ctx.table, s.slot, 20, 120);
    const Ps2Float spin = ps2_rand_float(ctx.seed, Ps2Float{0x3b4de32fu}, Ps2Float{0x3d80adfdu});
    pvar_write_f32(ctx.table, s.slot, 28, spin);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return true;
}

}  // namespace qz::game
