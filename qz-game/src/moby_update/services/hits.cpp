/*
 * Turns a hit into the private words that drive a moby's tumble, and answers whether a moby's
 * spawn was destroyed. The hit code works in order: event or random angles, velocity, source,
 * spin, and the new state last. Each step reads what earlier ones left in the target's block, and
 * the random draws depend on the path taken.
 */
#include "qz-game/src/moby_update/services/hits.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

constexpr Ps2Float kDegree = Ps2Float::from_bits(0x3C8EFA35);    // pi / 180
constexpr Ps2Float kThird = Ps2Float::from_bits(0x3EAA7EFA);     // 0.333

// A word of the exponent 255 as the largest console magnitude of its sign.
Ps2Float console_saturated(Ps2Float v) {
    return v.exponent() == 255 ? Ps2Float::from_bits(v.bits | ps2::kMagnitude) : v;
}

}  // namespace

bool moby_apply_hit(ServicesContext& ctx, uint64_t target, Ps2Float b, Ps2Float c, uint64_t source_kind,
                    uint64_t source) {
    if (ctx.table[target].state == 4) return false;
    const int32_t window = formats::ps2_scale_frames(ctx.game.frame_time_factor, 3);
    const int32_t frame = wrapping_cast<int32_t>(ctx.frame);
    const int32_t last = ctx.game.last_hit_frame;
    // With a window of 3 and a last event at frame 100, frames 100 to 103 fall inside and 104
    // pushes a new event. A frame below the stamp also counts as outside. The stamp belongs to the
    // game, so hits on different targets share it, and hits inside the window do not extend it.
    if (frame < last || wrapping_add(last, window) < frame) {
        ctx.game.last_hit_frame = frame;
        push_moby_event(ctx, 0, 32, target);
    } else {
        // Only an angle of zero is replaced, so an angle given by the caller survives and costs no
        // draw. Outside the window zero angles stay zero.
        if (b.is_zero()) b = ps2_mul(ps2_rand_float(ctx.seed, Ps2Float::from_host(-30.0f), Ps2Float::from_host(30.0f)), kDegree);
        if (c.is_zero()) c = ps2_mul(ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(30.0f)), kDegree);
    }
    if (ctx.table[target].state == 3) {
        const Ps2Vec r = pvar_read_vec4(ctx.table, target, 16);
        const formats::Ps2Mat34 m =
            formats::euler_to_matrix(console_saturated(r.x), console_saturated(r.y), console_saturated(r.z));
        const Ps2Float v = ps2_mul(ps2_rand_float(ctx.seed, Ps2Float::from_host(3.0f), Ps2Float::from_host(7.0f)), kSixtiethWord);
        // This has to precede the read of the velocity at 32 below, since the spin axis is
        // computed from it. Targets in other states use the velocity already in their block.
        pvar_write_vec4(ctx.table, target, 32, formats::vec3_set_length(m[2], v));
    }
    // The source slot is used as an index only for kind 1; otherwise the hero's position stands
    // in.
    const Ps2Vec from = source_kind == 1 ? ctx.table[source].position : ctx.hero.position;
    pvar_write_f32(ctx.table, target, 76, b);
    pvar_write_f32(ctx.table, target, 72, c);
    pvar_write_u32(ctx.table, target, 100, 0);
    // Adding one keeps 0 free to mean no moby: slot 0 is stored as 1.
    pvar_write_u32(ctx.table, target, 96,
                   source_kind == 1 ? wrapping_cast<uint32_t>(wrapping_add(source, uint64_t{1})) : 0u);

    const Ps2Vec at = ctx.table[target].position;
    const Ps2Vec d{ps2_sub(from.x, at.x), ps2_sub(from.y, at.y), ps2_sub(from.z, at.z), ps2_sub(from.w, at.w)};
    const Ps2Vec velocity = pvar_read_vec4(ctx.table, target, 32);
    const Ps2Vec cross = formats::ps2_cross(d, velocity);
    // The cross product is perpendicular to both the line to the source and the velocity, so the
    // target turns about an axis across its path.
    const Ps2Vec axis = formats::vec3_set_length({cross.x, cross.y, cross.z, velocity.w}, ps2::kOne);
    pvar_write_vec4(ctx.table, target, 48, axis);

    const Ps2Float t = ctx.game.hit_scale;
    // A hit scale of 90 draws r between about 29.97 and 90, in degrees.
    const Ps2Float r = ps2_rand_float(ctx.seed, ps2_mul(t, kThird), t);
    const Ps2Float h = ps2_scale_down<1>(ps2_mul(ps2_mul(r, kDegree), kSixtiethWord));
    const formats::Ps2SinCos sc = formats::ps2_sincos(h);
    // The unit axis times sin(h), together with cos(h), forms a quaternion that turns by twice h;
    // it replaces the axis at 48.
    const Ps2Vec spin = formats::ps2_vec_scale(axis, sc.sin);
    pvar_write_f32(ctx.table, target, 48, spin.x);
    pvar_write_f32(ctx.table, target, 52, spin.y);
    pvar_write_f32(ctx.table, target, 56, spin.z);
    pvar_write_f32(ctx.table, target, 60, sc.cos);
    ctx.table[target].state = 4;
    return true;
}

bool moby_spawn_destroyed(const MobyArray& table, const GameState& game, uint64_t slot) {
    const int16_t id = table[slot].spawn_id;
    const auto it = game.pending_respawn_ids.find(id);
    // An entry holding zero does not count as destroyed by itself, so the lookup goes on to the
    // record kept per level and spawn id.
    if (it != game.pending_respawn_ids.end() && it->second != 0) return true;
    return game.destroyed_ids.contains({wrapping_cast<int32_t>(game.current_level), id});
}

}  // namespace qz::game
