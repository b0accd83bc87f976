/*
 * Takes a moby slot for each new shot or unit and fills its record and private block, returning a
 * zero result at once when no slot was taken. The turret shell and the laser are turned by
 * shot_aim; the shell and the small shot add particles through the ShotParticles interface. Rows
 * kept in private words are stored plus one, so that 0 can mean none. Random values come from the
 * seed in the context, and each draw moves it on, so the order of draws is part of the result.
 * moby_launch_setup takes no slot and arms an existing moby.
 */
#include "qz-game/src/moby_update/creature/shots.hpp"

#include <bit>
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using namespace creature_host;

constexpr uint16_t kShellClass = 458, kShotClass = 184, kLaserClass = 1009, kClass848 = 848, kClass1898 = 1898;

// Red goes into the low byte and alpha into the high one: (240, 144, 0, 79) gives 0x4F0090F0.
uint32_t shot_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}
// With both arguments zero, of either sign, the angle is a plain 0; a standard arctangent answers
// pi or -pi when x is a negative zero.
float shot_atan2_or_zero(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }
// Rotation about y and the heading that point the moby along the direction.
void shot_aim(MobyRecord& m, const Ps2Vec& direction) {
    const float x = f(direction.x), y = f(direction.y), z = f(direction.z);
    const float flat = x * x + y * y;
    // A climbing direction gives a negative y rotation. For (3, 4, 5) the flat length is 5, so y
    // is -atan2(5, 5), about -0.785, and z is atan2(4, 3), about 0.927. The direction need not
    // have unit length, and a zero one gives zero angles. The x rotation is left to the caller.
    m.rotation.y = w(z == 0.0f && flat == 0.0f ? 0.0f : -host::atan2_f32(z, host::sqrt_f32(flat)));
    m.rotation.z = w(shot_atan2_or_zero(y, x));
}
// 0 stands for a class without a spawn template, so a caller that divides by the result has to
// test it first.
float shot_template_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? f(t->scale) : 0.0f;
}
int32_t shot_factor_ticks(const GameState& game, Ps2Float frames) {
    return saturating_cast<int32_t>(formats::ps2_mul(game.frame_time_factor, frames).to_host());
}

}  // namespace

void random_timers3(ShellTimers& out, uint32_t& seed, const GameState& game) {
    // The draws advance the caller's seed in the order a, b, c; swapping them would hand the
    // timers different values. The bound 0x41066667 is 8.4 as a single, so with a factor of 1 the
    // ranges are 7 to 8.4, 8 to 9.6 and 15 to 22.5.
    const Ps2Float a = ps2_rand_float(seed, w(7.0f), Ps2Float{0x41066667u});
    const Ps2Float b = ps2_rand_float(seed, w(8.0f), w(9.6f));
    const Ps2Float c = ps2_rand_float(seed, w(15.0f), w(22.5f));
    out.ticks = {shot_factor_ticks(game, a), shot_factor_ticks(game, b), shot_factor_ticks(game, c)};
}

void ServicesShotParticles::bound26(ServicesContext& ctx, const BoundParticle& particle) {
    spawn_particle_type26(ctx, particle.size, particle.moby, particle.colour, particle.ticks);
}

void ServicesShotParticles::spark21(ServicesContext& ctx, const ShotSpark& spark) {
    const Ps2Vec velocity{Ps2Float::from_host(spark.velocity[0]), Ps2Float::from_host(spark.velocity[1]),
                          Ps2Float::from_host(spark.velocity[2]), Ps2Float::from_host(spark.velocity[3])};
    spawn_particle_type21(ctx, Ps2Float::from_host(spark.size), spark.position, velocity, spark.colour_a,
                          spark.colour_b, spark.life, spark.word);
}

int32_t spawn_turret_shell(ServicesContext& ctx, ShotParticles& particles, bool owner_present, uint64_t owner,
                           const Ps2Vec& position, const Ps2Vec& direction, bool second_present, uint64_t second) {
    const SlotSpawn s = spawn_moby(ctx, kShellClass);
    if (!s.taken) return 0;
    const uint64_t row = s.slot;
    // Layout of the 32 bytes: direction at 0, second row at 16, owner row at 20, lifetime at 24
    // and a sign at 28. The length is ensured before the first write.
    pvar_ensure_len(ctx, row, 32);
    MobyArray& t = ctx.table;
    // Stored plus one, so that owner row 0 is kept as 1 and cannot be taken for an absent owner,
    // which is kept as 0.
    pvar_write_u32(t, row, 20, owner_present ? wrapping_cast<uint32_t>(strict_add(owner, uint64_t{1})) : 0);
    pvar_write_u32(t, row, 16, second_present ? wrapping_cast<uint32_t>(strict_add(second, uint64_t{1})) : 0);
    {
        MobyRecord& m = t[row];
        m.colour[0] = m.colour[1] = m.colour[2] = 160;
        m.rotation.x = w(0.0f);
        m.spawn_mark = 255;
        m.activation_distance = 255;
        m.always_active = 1;
        shot_aim(m, direction);
        m.position = position;
    }
    pvar_write_vec4(t, row, 0, direction);
    // A shell spawned on an odd frame gets 1, one spawned on an even frame gets -1 (all bits set).
    pvar_write_u32(t, row, 28, (ctx.frame & 1) != 0 ? 1u : 0xFFFFFFFFu);

    // Two axes across the line of flight from the shell's rotation.
    const MobyRecord& m = t[row];
    const float rx = f(m.rotation.x), ry = f(m.rotation.y), rz = f(m.rotation.z);
    const float sx = host::sin_f32(rx), cx = host::cos_f32(rx), sy = host::sin_f32(ry), cy = host::cos_f32(ry);
    const float sz = host::sin_f32(rz), cz = host::cos_f32(rz);
    // A and B are the z and y axes turned by the x, y and z rotations in that order, so both stand
    // at right angles to the direction shot_aim has just set. For a shell flying along +x the
    // angles are 0, A is (0, 0, 1) and B is (0, 1, 0).
    const std::array<float, 3> A{sx * sz + cx * sy * cz, cx * sy * sz - sx * cz, cx * cy};
    const std::array<float, 3> B{sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy};
    const float a2 = dot3(A, A), b2 = dot3(B, B);
    const float la = host::sqrt_f32(a2), lb = host::sqrt_f32(b2);
    for (int k = 0; k < 10; ++k) {
        const float angle = f(ps2_rand_angle(ctx.seed));
        // q is the speed away from the line of flight, about 0.033 to 0.067. Its cosine part goes
        // along A and its sine part along B, which spreads the ten rounds over a ring: for flight
        // along +x, angle 0 gives (0, 0, q).
        const float q = f(ps2_rand_float(ctx.seed, w(2.0f), w(4.0f))) * 0.016666668f;
        std::array<float, 3> v{};
        // v starts at zero and an axis of no length is passed over, which avoids the division by
        // zero and leaves that axis's share out.
        if (a2 != 0.0f) {
            const float ka = (host::cos_f32(angle) * q) / la;
            for (int i = 0; i < 3; ++i) v[size_t(i)] = A[size_t(i)] * ka;
        }
        if (b2 != 0.0f) {
            const float kb = (host::sin_f32(angle) * q) / lb;
            for (int i = 0; i < 3; ++i) v[size_t(i)] = v[size_t(i)] + B[size_t(i)] * kb;
        }
        // Within a round the seed serves the angle, the speed, this life and then the three
        // timers.
        const int32_t life = ps2_rand_range(ctx.seed, scaled_frames(ctx, 10), scaled_frames(ctx, 20));
        particles.spark21(ctx, {20000.0f, position, {v[0], v[1], v[2], 2.0f}, shot_rgba(240, 144, 0, 79),
                                shot_rgba(240, 0, 0, 79), life, 1});
        ShellTimers timers;
        random_timers3(timers, ctx.seed, ctx.game);
        Type02Params p;
        p.position = position;
        p.velocity = {w(v[0]), w(v[1]), w(v[2])};
        p.start_size = w(2.0f);
        // The second particle has the spark's sideways velocity at both its start and its end,
        // while its size goes from 2 to 3 and its alpha from 16 to 8.
        p.end_velocity = p.velocity;
        p.end_size = w(3.0f);
        p.start_colour = shot_rgba(192, 192, 176, 16);
        p.end_colour = shot_rgba(128, 128, 112, 8);
        p.time_a = timers.ticks[0], p.time_b = timers.ticks[1], p.time_c = timers.ticks[2];
        p.options = -1;
        spawn_particle_type02(ctx, p);
    }
    // Level 12 takes 120 frames through scaled_frames; elsewhere it is 240 times the frame-time
    // factor.
    const int32_t lifetime =
        ctx.game.current_level == 12 ? scaled_frames(ctx, 120) : shot_factor_ticks(ctx.game, w(240.0f));
    pvar_write_u32(t, row, 24, wrapping_cast<uint32_t>(lifetime));
    // The grid cell depends on the position, so the refresh comes after the position is set.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    return 1;
}

int32_t spawn_shot184(ServicesContext& ctx, ShotParticles& particles, uint64_t parent, const Ps2Vec& position,
                      const Ps2Vec& direction, int32_t time) {
    const SlotSpawn s = spawn_moby(ctx, kShotClass);
    if (!s.taken) return 0;
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    // Layout of the 44 bytes: direction at 0, drift at 16, parent row plus one at 24, the time
    // twice at 28 and 30, the starting distance to the hero at 32, and zeros at 20, 36 and 40.
    pvar_ensure_len(ctx, row, 44);
    pvar_write_u32(t, row, 24, wrapping_cast<uint32_t>(strict_add(parent, uint64_t{1})));
    const bool plain_parent = t[parent].class_id == 255;
    MobyRecord& m = t[row];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    uint32_t c1 = shot_rgba(79, 79, 127, 47), c2 = shot_rgba(127, 127, 127, 79);
    // A parent of any class but 255 fires a shot of half the spawned scale, with the yellowish
    // colour pair in place of the bluish one.
    if (!plain_parent) {
        m.scale = w(f(m.scale) * 0.5f);
        c1 = shot_rgba(127, 127, 79, 47), c2 = shot_rgba(127, 127, 111, 79);
    }
    m.rotation.x = w(0.0f);
    m.rotation.y = w(0.0f);
    // Only the heading follows the direction; a climb or fall stays in the direction kept at 0 and
    // does not pitch the moby.
    m.rotation.z = w(shot_atan2_or_zero(f(direction.y), f(direction.x)));
    m.position = position;
    pvar_write_vec4(t, row, 0, direction);
    // A random angle of up to 1.5 degrees to either side.
    const Ps2Float drift = ps2_rand_float(ctx.seed, w(-0.026179941f), w(0.026179941f));
    pvar_write_f32(t, row, 20, w(0.0f));
    // Only the low 16 bits of the time are kept here, while the particle ticks below use the full
    // value.
    pvar_write_u16(t, row, 28, wrapping_cast<uint16_t>(time));
    pvar_write_u16(t, row, 30, wrapping_cast<uint16_t>(time));
    pvar_write_f32(t, row, 16, drift);
    const Ps2Vec& hero = ctx.hero.position;
    const std::array<float, 3> d{f(position.x) - f(hero.x), f(position.y) - f(hero.y), f(position.z) - f(hero.z)};
    set_pvar_f32(t, row, 32, host::sqrt_f32(dot3(d, d)));
    pvar_write_f32(t, row, 40, w(0.0f));
    pvar_write_f32(t, row, 36, w(0.0f));
    // The two glows get a quarter more ticks than the shot's time, rounded toward zero: 60 gives
    // 75 and 30 gives 37.
    const int32_t ticks = strict_mul(time, 5) / 4;
    particles.bound26(ctx, {row, 100000.0f, c1, ticks});
    particles.bound26(ctx, {row, 40000.0f, c2, ticks});
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    return 1;
}

int32_t spawn_laser_1009(ServicesContext& ctx, float range, float speed, uint64_t parent, const Ps2Vec& direction,
                         const Ps2Vec& position) {
    const SlotSpawn s = spawn_moby(ctx, kLaserClass);
    if (!s.taken) return 0;
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, row, 48);
    pvar_write_u32(t, row, 28, wrapping_cast<uint32_t>(strict_add(parent, uint64_t{1})));
    {
        MobyRecord& m = t[row];
        m.activation_distance = 255;
        m.always_active = 1;
        // The range is narrowed to a signed 16-bit value first, so the mark tops out at 32767.
        m.spawn_mark = wrapping_cast<uint16_t>(saturating_cast<int16_t>(range));
        m.rotation.x = w(0.0f);
        shot_aim(m, direction);
    }
    set_pvar_f32(t, row, 16, 1.0f);
    const std::array<float, 3> dir{f(direction.x), f(direction.y), f(direction.z)};
    const float l2 = dot3(dir, dir);
    const float length = host::sqrt_f32(l2);
    // For range 120 and direction (0, 3, 4), a speed of 2 gives k = 0.4, velocity (0, 1.2, 1.6)
    // and a lifetime of 60. A speed of 0 keeps (0, 3, 4), takes 5 as the speed and gives a
    // lifetime of 24.
    if (speed > 0.0f) {
        const float k = l2 == 0.0f ? 0.0f : speed / length;
        pvar_write_vec4(t, row, 0, point(dir[0] * k, dir[1] * k, dir[2] * k, 0.0f));
        // The scaled vector was written with 0 in its fourth word, so the direction's own is put
        // back.
        pvar_write_f32(t, row, 12, direction.w);
    } else {
        pvar_write_vec4(t, row, 0, direction);
        speed = length;
    }
    const int32_t lifetime = saturating_cast<int32_t>(range / speed);
    pvar_write_u32(t, row, 24, wrapping_cast<uint32_t>(lifetime));
    pvar_write_u32(t, row, 20, wrapping_cast<uint32_t>(lifetime));
    MobyRecord& m = t[row];
    m.position = position;
    // A parent class without a scale leaves the laser at its own class's
    // scale (the quotient would be infinite or NaN).
    const float parent_class_scale = shot_template_scale(ctx, t[parent].class_id);
    // The laser takes over the parent's size relative to its class: a parent at twice its template
    // scale gives a laser at twice the laser's template scale.
    if (parent_class_scale != 0.0f)
        m.scale = w(f(t[parent].scale) / parent_class_scale * shot_template_scale(ctx, kLaserClass));
    m.flags = 0x200;
    // The word at 16 was set to 1.0 above, so the alpha starts at 24.
    m.alpha = saturating_cast<uint8_t>(pvar_f32(t, row, 16) * 24.0f);
    m.colour = {255, 255, 255, 0};
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    return 1;
}

std::pair<int32_t, uint64_t> spawn_class848(ServicesContext& ctx, float value, const std::array<float, 3>& at,
                                            const Ps2Vec& position, int32_t index, int32_t value2) {
    const SlotSpawn s = spawn_moby(ctx, kClass848);
    if (!s.taken) return {0, 0};
    MobyArray& t = ctx.table;
    MobyRecord& m = t[s.slot];
    m.spawn_mark = 126;
    m.activation_distance = 255;
    m.always_active = 1;
    m.state = 1;
    m.position = position;
    // The block is not lengthened here. With fewer than 28 bytes the private words are skipped,
    // yet the moby stays spawned and its row is still returned.
    if (m.pvars.size() >= 28) {
        for (size_t i = 0; i < 3; ++i) set_pvar_f32(t, s.slot, 4 * i, at[i]);
        set_pvar_f32(t, s.slot, 12, value);
        pvar_write_u32(t, s.slot, 20, wrapping_cast<uint32_t>(value2));
        // Stored plus one, so an index of -1 becomes 0.
        pvar_write_u32(t, s.slot, 16, wrapping_cast<uint32_t>(strict_add(index, 1)));
        set_pvar_f32(t, s.slot, 24, 0.0f);
    }
    return {1, s.slot};
}

int32_t spawn_class1898(ServicesContext& ctx, const Ps2Vec& position, int32_t n, int32_t value, int32_t value2) {
    const SlotSpawn s = spawn_moby(ctx, kClass1898);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, s.slot, 16);
    t[s.slot].position = position;
    pvar_write_u32(t, s.slot, 12, wrapping_cast<uint32_t>(value2));
    pvar_write_u32(t, s.slot, 8, wrapping_cast<uint32_t>(value));
    // A step that adds up to 2 over n additions: n = 40 gives 0.05.
    set_pvar_f32(t, s.slot, 4, 2.0f / float(n));
    t[s.slot].state = 1;
    t[s.slot].activation_distance = 255;
    return 1;
}

void moby_launch_setup(ServicesContext& ctx, uint64_t row, const std::array<Ps2Vec, 5>& vectors, int32_t duration,
                       int32_t second_ticks, int32_t value) {
    MobyArray& t = ctx.table;
    // A block too short for the last word, at 120 to 123, leaves both the moby and the hero
    // snapshot untouched.
    if (t[row].pvars.size() < 124) return;
    set_pvar_f32(t, row, 96, 0.0f);
    set_pvar_f32(t, row, 100, 0.0f);
    for (size_t i = 0; i < vectors.size(); ++i) pvar_write_vec4(t, row, 16 * i, vectors[i]);
    t[row].state = 2;
    set_pvar_f32(t, row, 104, 9.250001e-5f);
    const int32_t ticks = scaled_frames(ctx, duration);
    // The share of the move that one tick covers: 50 ticks give 0.02.
    set_pvar_f32(t, row, 112, 1.0f / float(ticks));
    pvar_write_u32(t, row, 120, wrapping_cast<uint32_t>(value));
    pvar_write_u32(t, row, 116, wrapping_cast<uint32_t>(scaled_frames(ctx, second_ticks)));
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // Both marks are raw integers in float-typed words: the bit pattern 1, not 1.0, and then the
    // tick count. They are written after the refresh, into the snapshot it returned.
    s.copied_vectors[0].x = Ps2Float{1u};
    s.copied_vectors[0].y = Ps2Float{wrapping_cast<uint32_t>(ticks)};
}

}  // namespace qz::game
