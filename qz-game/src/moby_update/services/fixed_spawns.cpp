/*
 * Creates mobys of fixed classes and fills in their records and private variables. Each routine
 * spawns first, gives up if no slot was taken, then writes motion, orientation and lifetime at
 * fixed offsets and refreshes the moby's grid entry once its position is final. Random numbers
 * come from the one sequence in the context, so the order of the draws is part of the result:
 * moving one changes the values after it. spawn_burst_random picks a start and a velocity and
 * leaves the rest to spawn_burst_piece.
 */
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using host_words::f;
using host_words::h;

using host::kPi180;
using host_words::kSixtieth;

// The console's conversion of a saturated-or-not value into a byte's worth.
uint8_t low_byte_of(Ps2Float v) {
    // From exponent 158 on the magnitude is at least 2^31 and no longer fits an int32. The results
    // are the low bytes of the saturated integers: 0x80000000 gives 0 and 0x7FFFFFFF gives 255.
    if (v.exponent() > 157) return v.negative() ? 0 : 255;
    return wrapping_cast<uint8_t>(formats::ps2_float_to_int(v));
}

// The zero test also catches negative zeros, for which atan2 could return plus or minus pi instead
// of 0.
float atan2_or_zero(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }

}  // namespace

// The class draw is spent even when no slot is free. The private block holds the velocity at 0 to
// 15 and three spin rates at 16, 20 and 24, which makes up the 28 bytes asked for.
bool spawn_debris_chunk(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity, float size) {
    // The cast drops the fraction, so a draw of 1087.6 gives class 1087.
    const uint16_t class_id = saturating_cast<uint16_t>(rand_float_host(ctx.seed, 1085, 1089));
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return false;
    pvar_extend(ctx.table, s.slot, 28);
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    // Without a spawn template the scale becomes 0. With a template scale of 0.5 and a size of 2
    // the chunk gets 0.1.
    const float class_scale = t ? h(t->scale) * 0.1f : 0.0f;
    MobyRecord& m = ctx.table[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 126;
    m.scale = f(size * class_scale);
    m.position = position;
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    for (uint64_t k = 0; k < 3; ++k) {
        // Degrees per second become radians per tick: a draw of 180 gives about 0.052.
        pvar_write_f32(ctx.table, s.slot, 16 + 4 * k, f(rand_float_host(ctx.seed, -360, 360) * kPi180 * kSixtieth));
    }
    const Ps2Float life = ps2_mul(ps2_rand_float(ctx.seed, f(60), f(120)), ctx.game.frame_time_factor);
    ctx.table[s.slot].scene_state = low_byte_of(life);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return true;
}

SpreadSpawn spawn_moby_class_1017(ServicesContext& ctx, float range, float speed, float value, uint64_t source,
                                  const Ps2Vec& direction, const Ps2Vec& position) {
    const SlotSpawn s = spawn_moby(ctx, 1017);
    if (!s.taken) return {false, 0};
    pvar_extend(ctx.table, s.slot, 36);
    {
        MobyRecord& m = ctx.table[s.slot];
        m.kept_in_grid = 0;
        m.activation_distance = 255;
        m.always_active = 1;
        // The range loses its fraction and is held at 32767 before it is stored as the mark.
        m.spawn_mark = wrapping_cast<uint16_t>(saturating_cast<int16_t>(range));
    }
    // Stored one higher, so source 0 is kept as 1, while a source of all ones wraps to 0.
    pvar_write_u32(ctx.table, s.slot, 28, wrapping_cast<uint32_t>(wrapping_add(source, uint64_t{1})));
    const float dx = h(direction.x), dy = h(direction.y), dz = h(direction.z);
    MobyRecord& m = ctx.table[s.slot];
    m.rotation.x = ps2::kZero;
    // The pitch is negated, so a shot going up has a negative y angle. For a vertical direction
    // both horizontal parts are 0 and the heading falls back to 0.
    m.rotation.y = f(-atan2_or_zero(dz, host::sqrt_f32(dx * dx + dy * dy)));
    m.rotation.z = f(atan2_or_zero(dy, dx));
    pvar_write_f32(ctx.table, s.slot, 16, ps2::kOne);
    const float t = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    Ps2Vec velocity = direction;
    // Direction (3, 4, 0) with speed 10 gives k = 2 and velocity (6, 8, 0). With speed 0 the
    // velocity stays (3, 4, 0) and speed becomes 5, which the flight time below relies on. A zero
    // direction gives a zero velocity.
    if (speed > 0.0f) {
        const float k = t != 0.0f ? speed / t : 0.0f;
        velocity = {f(dx * k), f(dy * k), f(dz * k), direction.w};
    } else {
        speed = t;
    }
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    ctx.table[s.slot].position = position;
    // A range of 100 at speed 5 gives 20 ticks here and 7 in the word at offset 24.
    const int32_t n = saturating_cast<int32_t>(range / speed);
    pvar_write_u32(ctx.table, s.slot, 20, wrapping_cast<uint32_t>(n));
    pvar_write_f32(ctx.table, s.slot, 32, f(value));
    // A saturated flight time wraps.
    pvar_write_u32(ctx.table, s.slot, 24, wrapping_cast<uint32_t>(wrapping_sub(n, 13)));
    ctx.table[s.slot].flags = 0x0200;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return {true, s.slot};
}

// The scale multiplies what the spawn left in the record. Without a hero the spawned render word
// stays as it is.
SpreadSpawn spawn_moby_class_775(ServicesContext& ctx, float size, const Ps2Vec& position) {
    const SlotSpawn s = spawn_moby(ctx, 775);
    if (!s.taken) return {false, s.slot};
    const uint32_t render_word = ctx.hero_found ? ctx.table[ctx.hero_slot].render_word : 0;
    const Ps2Float angle = ps2_rand_angle(ctx.seed);
    MobyRecord& m = ctx.table[s.slot];
    if (ctx.hero_found) m.render_word = render_word;
    m.colour[0] = 40;
    m.colour[1] = 40;
    m.colour[2] = 70;
    m.activation_distance = 255;
    m.spawn_mark = 64;
    m.scale = f(size * h(m.scale));
    m.position = position;
    m.rotation.z = angle;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return {true, s.slot};
}

// Makes six draws before the piece is spawned, so they are spent even if the spawn fails.
bool spawn_burst_random(ServicesContext& ctx, const Ps2Vec& centre, float radius) {
    const float a = rand_float_host(ctx.seed, 0, 0.35f);
    const float az = h(ps2_rand_angle(ctx.seed));
    const float el = h(ps2_rand_angle(ctx.seed));
    const float l = a * radius;
    // The offset is at most 0.35 of the radius and the centre is raised by a quarter of it. For
    // radius 4 the height lies between 0.4 below and 2.4 above the given centre.
    const Ps2Vec position{f(h(centre.x) + (host::cos_f32(az) * l) * host::cos_f32(el)),
                          f(h(centre.y) + (host::sin_f32(az) * l) * host::cos_f32(el)),
                          f(h(centre.z) + (radius * 0.25f + host::sin_f32(el) * l)), f(h(centre.w) + 0.0f)};
    const float m = rand_float_host(ctx.seed, 0.083333336f, 0.15f);
    const float a3 = h(ps2_rand_angle(ctx.seed));
    const float u = rand_float_host(ctx.seed, 3.5f, 5.5f);
    // The sideways speed is about 0.028 to 0.051 and the upward speed 0.058 to 0.092, so a piece
    // rises faster than it drifts.
    const Ps2Vec velocity{f((host::cos_f32(a3) * m) * 0.34202015f), f((host::sin_f32(a3) * m) * 0.34202015f),
                          f(u * kSixtieth), ps2::kZero};
    return spawn_burst_piece(ctx, position, velocity);
}

bool spawn_burst_piece(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity) {
    const SlotSpawn s = spawn_moby(ctx, 428);
    if (!s.taken) return false;
    {
        MobyRecord& m = ctx.table[s.slot];
        m.activation_distance = 64;
        m.always_active = 1;
        m.flags |= 0x1000;
        m.spawn_mark = 32;
        m.state = 0;
        m.scene_state = 0;
        m.position = position;
    }
    // The last field written below starts at 44 and ends at 48, so a block of at least 48 bytes is
    // kept as it is.
    if (ctx.table[s.slot].pvars.size() < 48) pvar_extend(ctx.table, s.slot, 128);
    const float p = rand_float_host(ctx.seed, 0.2f, 0.7f);
    {
        MobyRecord& m = ctx.table[s.slot];
        m.position.z = f(h(m.position.z) + p);
        // The piece starts three steps of its horizontal velocity ahead and 0.2 to 0.7 higher than
        // the given point.
        m.position.x = f(h(m.position.x) + 3.0f * h(velocity.x));
        m.position.y = f(h(m.position.y) + 3.0f * h(velocity.y));
    }
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    ctx.table[s.slot].rotation.y = ps2_rand_signed(ctx.seed, f(0.17453292f), f(0.5235988f));
    ctx.table[s.slot].rotation.x = ps2_rand_float(ctx.seed, f(0.17453292f), f(0.7853982f));
    pvar_write_f32(ctx.table, s.slot, 44, f(rand_float_host(ctx.seed, 200, 370) * kPi180 * kSixtieth));
    // The word at 36 is a turning sign, -1 by default. An odd draw makes it 1 and mirrors the y
    // tilt with it; the two must change together.
    pvar_write_u32(ctx.table, s.slot, 36, wrapping_cast<uint32_t>(int32_t{-1}));
    if ((rand_next(ctx.seed) & 1) != 0) {
        pvar_write_u32(ctx.table, s.slot, 36, 1);
        ctx.table[s.slot].rotation.y = ps2_neg(ctx.table[s.slot].rotation.y);
    }
    ctx.table[s.slot].rotation.z = ps2_rand_angle(ctx.seed);
    pvar_write_f32(ctx.table, s.slot, 40, f(rand_float_host(ctx.seed, 200, 550) * kPi180 * (-kSixtieth)));
    pvar_write_f32(ctx.table, s.slot, 16, ps2_rand_angle(ctx.seed));
    pvar_write_f32(ctx.table, s.slot, 20, ps2_rand_angle(ctx.seed));
    const uint32_t step = rand_next(ctx.seed);
    // The remainder is 0 to 120, so the life is 168 to 288 frames before the frame-time scaling.
    const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, int32_t(168 + rand_field15(step) % 121));
    pvar_write_u32(ctx.table, s.slot, 28, wrapping_cast<uint32_t>(life));
    {
        MobyRecord& m = ctx.table[s.slot];
        float scale = h(m.scale) * 9.0f;
        if (ctx.game.chicken_ring.morph_mode != 0) scale = scale * 2.0f;
        m.scale = f(scale);
    }
    pvar_write_f32(ctx.table, s.slot, 32, f(rand_float_host(ctx.seed, -1.2f, -0.4f) * kSixtieth));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    if (ctx.hero_found) {
        const MobyRecord& hero = ctx.table[ctx.hero_slot];
        const uint32_t render_word = hero.render_word;
        const std::array<uint8_t, 4> colour = hero.colour;
        ctx.table[s.slot].render_word = render_word;
        ctx.table[s.slot].colour = colour;
    }
    return true;
}

}  // namespace qz::game
