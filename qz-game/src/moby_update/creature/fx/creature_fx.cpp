/*
 * Spawns creature effects of two kinds: type-23 particles, whose fields are adjusted after the
 * spawn, and effect mobys, whose private variables are filled from the arguments. The splash is
 * built from the single-particle routine. Both moby routines claim a slot first, extend its
 * private variables before writing them and refresh the grid cell at the end, once the position is
 * set.
 */
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using creature_host::scaled_frames;

using host_words::f;
using host_words::h;
using host::angle_of;

}  // namespace

// The size comes from the first step and the sign from the second, which is taken even for 0. The
// result is -15 to 15, with 0 twice as likely as any other value.
int32_t creature_spread_draw(uint32_t& seed) {
    const uint32_t s1 = rand_step(seed);
    const uint32_t s2 = rand_step(s1);
    seed = s2;
    const int32_t r = static_cast<int32_t>((s1 >> 16) & 15u);
    return rand_bit16(s2) ? -r : r;
}

bool creature_fx_emit(ServicesContext& ctx, const FxShape& shape, const Ps2Vec& position, int32_t spin,
                      const Ps2Vec& velocity, uint32_t colour, int32_t lifetime, bool random_phase,
                      uint8_t final_byte) {
    // Without a particle system the type is still counted and the call reports success, but there
    // is no particle to adjust.
    if (ctx.particles == nullptr) {
        particle_type_count(ctx.game, kCreatureFxParticleType);
        return true;
    }
    const Type23Words words{shape.jitter, shape.low, shape.high, shape.size};
    const auto [spawned, index] = spawn_particle_type23(ctx, words, position, spin, velocity, colour);
    if (!spawned) return false;
    Particle& p = at(ctx.particles->particles, index);
    p.set_frames_u16(wrapping_cast<uint16_t>(lifetime));
    p.set_depth_window(68);
    // Drawn only after a successful spawn and only on request, so the number of generator steps
    // depends on both. The remainder gives 0 to 254.
    if (random_phase) p.set_angle(static_cast<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255u));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(final_byte);
    // Only the low 8 bits of the lifetime fit here, so it matches the frame count above for
    // lifetimes below 256.
    p.set_puff_fade_frames(static_cast<uint8_t>(lifetime));
    return true;
}

void creature_splash_fx(ServicesContext& ctx, Ps2Float size_a, Ps2Float size_b, const Ps2Vec& a, const Ps2Vec& b,
                        const Ps2Vec& velocity) {
    // Two drops at the first point with a random spin and 30 frames of life, then three short
    // sparks of 6 frames at the second point with fixed spins.
    const FxShape drop{f(0.1f), f(1.0f), f(0.9f), size_a};
    for (int i = 0; i < 2; ++i) {
        // Drawn before each emit, since the spawn may use the same seed.
        const int32_t r = creature_spread_draw(ctx.seed);
        creature_fx_emit(ctx, drop, a, r, velocity, 0x7f204080u, scaled_frames(ctx, 30), false, 127);
    }
    const FxShape spark{f(0.05f), f(1.0f), f(0.97f), size_b};
    for (int32_t spin : {16, -16, 16})
        creature_fx_emit(ctx, spark, b, spin, velocity, 0x7fffffffu, scaled_frames(ctx, 6), true, 127);
}

bool spawn_creature_fx_moby(ServicesContext& ctx, const CreatureFxTemplate& effect, const Ps2Vec& position) {
    const SlotSpawn s = spawn_moby(ctx, kCreatureFxMobyClass);
    // Leaves before any write or count, so a failed spawn has no effect on the effect counter.
    if (!s.taken) return false;
    MobyRecord& m = ctx.table[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.flags |= 0x0001;
    m.state = 0;
    m.scene_state = 0;
    m.position = position;
    m.spawn_mark = effect.class_byte;
    // The writes below reach up to byte 116, so the space must be there first.
    pvar_extend(ctx.table, s.slot, 128);
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u32(ctx.table, s.slot, 4 * i, at(effect.head, i));
    pvar_write_u32(ctx.table, s.slot, 32, 0);
    // Fills bytes 36 to 51, right up to the seven words that start at 52.
    for (uint64_t i = 0; i < 16; ++i) pvar_write_u8(ctx.table, s.slot, 36 + i, at(effect.block, i));
    for (uint64_t i = 0; i < 7; ++i) pvar_write_u32(ctx.table, s.slot, 52 + 4 * i, at(effect.words, i));
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u8(ctx.table, s.slot, 104 + i, at(effect.bytes, i));
    for (uint64_t i = 0; i < 4; ++i) pvar_write_u16(ctx.table, s.slot, 108 + 2 * i, at(effect.halves, i));
    pvar_write_u32(ctx.table, s.slot, 100, 0xffffffffu);
    pvar_write_u8(ctx.table, s.slot, 28, effect.last);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    // Counts successful spawns only.
    ctx.game.fx_moby_count = wrapping_add(ctx.game.fx_moby_count, uint64_t{1});
    return true;
}

// Returns nothing, so a caller cannot tell when no slot was free.
void spawn_class819(ServicesContext& ctx, Ps2Float scale_factor, const Ps2Vec& velocity, const Ps2Vec& position,
                    uint64_t owner, bool has_target, uint64_t target, int32_t lifetime_frames) {
    const SlotSpawn s = spawn_moby(ctx, kClass819);
    if (!s.taken) return;
    pvar_extend(ctx.table, s.slot, 64);
    MobyRecord& m = ctx.table[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 126;
    m.state = 1;
    // Multiplies the scale the spawn left in the record, so a factor of 1 keeps it.
    m.scale = f(h(m.scale) * h(scale_factor));
    m.position = position;
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    // Stored as index + 1: owner 7 is written as 8. That leaves 0 free to mean no moby, as the
    // target word below uses it.
    pvar_write_u32(ctx.table, s.slot, 16, wrapping_cast<uint32_t>(wrapping_add(owner, uint64_t{1})));
    pvar_write_u32(ctx.table, s.slot, 20, has_target ? wrapping_cast<uint32_t>(wrapping_add(target, uint64_t{1})) : 0);
    pvar_write_f32(ctx.table, s.slot, 40, ps2::kZero);
    pvar_write_u32(ctx.table, s.slot, 24, wrapping_cast<uint32_t>(scaled_frames(ctx, lifetime_frames)));
    pvar_write_f32(ctx.table, s.slot, 48, ps2::kZero);
    pvar_write_f32(ctx.table, s.slot, 52, ps2::kZero);
    // The distance to the hero is measured once, at the spawn, and kept in the private variables.
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = h(position.x) - h(hero.x), dy = h(position.y) - h(hero.y), dz = h(position.z) - h(hero.z);
    pvar_write_f32(ctx.table, s.slot, 56, f(host::sqrt_f32(dx * dx + dy * dy + dz * dz)));
    const float vx = h(velocity.x), vy = h(velocity.y), vz = h(velocity.z);
    MobyRecord& n = ctx.table[s.slot];
    // The rotation follows the velocity: z from its flat part, y from its rise against the flat
    // length, negated.
    n.rotation.z = f(angle_of(vy, vx));
    n.rotation.y = f(-angle_of(vz, host::sqrt_f32(vx * vx + vy * vy)));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
}

}  // namespace qz::game
