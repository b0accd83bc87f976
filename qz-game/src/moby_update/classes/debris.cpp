/*
 * Moves four kinds of short-lived debris mobys, one tick per call, and removes them when their
 * life, fade or fall is over. Velocity, spin and timers live in the moby's private variables, read
 * and written through the dbr_ helpers at per-class offsets, while position, rotation and alpha
 * sit in the moby record. Velocities and spins are amounts per tick. The debris chunk and the
 * tumbling piece also probe for collisions and rebound. A despawn ends the update: nothing touches
 * the slot after it.
 */
#include "qz-game/src/moby_update/classes/debris.hpp"

#include <bit>
#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/effect_mobys.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using DebrisV4 = std::array<float, 4>;

float dbr_f(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset).to_host(); }
void dbr_set_f(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}
// Stored as unsigned 16 bits and reinterpreted, so 0xFFFF reads back as -1.
int16_t dbr_i16(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, offset));
}
// Takes 32 bits so callers can pass plain arithmetic such as count - 1; the low 16 bits are
// stored.
void dbr_set_i16(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u16(t, slot, offset, wrapping_cast<uint16_t>(v));
}
int32_t dbr_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void dbr_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
DebrisV4 dbr_vec(const MobyArray& t, uint64_t slot, uint64_t offset) {
    const Ps2Vec v = pvar_read_vec4(t, slot, offset);
    return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
}
Ps2Vec dbr_words(const DebrisV4& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]),
            Ps2Float::from_host(v[3])};
}
DebrisV4 dbr_host(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
Ps2Float dbr_turned(Ps2Float angle, float step) { return Ps2Float::from_host(effect_wrap_once(angle.to_host() + step)); }

// ---- Blast chunk ----------------------------------------------------------

void blast_debris_smoke(ServicesContext& ctx, uint64_t slot) {
    // A random direction with a fixed speed: the three draws are divided by their length and
    // scaled to 0.016666668. Draws of (0.6, 0, 0.8) have length 1 and give (0.01, 0, 0.0133). A
    // zero length leaves the puff still and avoids dividing by zero.
    const float x = rand_float_host(ctx.seed, -1.0f, 1.0f);
    const float y = rand_float_host(ctx.seed, -1.0f, 1.0f);
    const float z = rand_float_host(ctx.seed, -1.0f, 1.0f);
    const float len = host::sqrt_f32(x * x + y * y + z * z);
    DebrisV4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (len != 0.0f) v = {x * 0.016666668f / len, y * 0.016666668f / len, z * 0.016666668f / len, 0.0f};
    const uint32_t s = rand_next(ctx.seed);
    // scene_state serves twice: bit 0 switches the smoke on in blast_debris_update, and bits 1 to
    // 3 choose the channel order in blast_debris_colour.
    const uint8_t style = ctx.table[slot].scene_state;
    Type04Params p;
    p.position = ctx.table[slot].position;
    p.velocity = dbr_words(v);
    p.colour_a = blast_debris_colour(at(kSmokeColours, (s >> 16) & 3u), style);
    p.colour_b = blast_debris_colour(0x00004FFFu, style);
    p.frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, 45);
    p.start_size = 0x32;
    p.growth = 0x78;
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

// ---- Debris chunk -----------------------------------------------------------

void debris_chunk_bounce(ServicesContext& ctx, uint64_t slot) {
    namespace dp = debris_chunk_pvar;
    MobyArray& t = ctx.table;
    // Holds off collision tests after launch. A delay of 3 skips two ticks and probes on the
    // third, since a value of 1 or less falls through at once.
    const int16_t delay = dbr_i16(t, slot, dp::kDelay);
    if (delay > 1) {
        dbr_set_i16(t, slot, dp::kDelay, delay - 1);
        return;
    }
    dbr_set_i16(t, slot, dp::kDelay, 0);
    const int16_t bounces = dbr_i16(t, slot, dp::kBounces);
    // With its bounces used up the chunk is no longer probed, so it drops through surfaces until
    // debris_chunk_update sees it below its floor.
    if (bounces == 0) return;
    const CollisionResult hit =
        collision_probe_ctx(ctx, t[slot].position, pvar_read_word(t, slot, dp::kProbe), 2, 0, 0);
    if (hit.kind == kHitNone) return;
    const std::array<float, 3> n{hit.normal.x.to_host(), hit.normal.y.to_host(), hit.normal.z.to_host()};
    const DebrisV4 v = dbr_vec(t, slot, dp::kVelocity);
    // A chunk already leaving the surface, or sliding along it, is left alone; otherwise one
    // contact lasting several ticks would use up several bounces. Only the sign counts here, so
    // the normal need not have unit length.
    if (!(v[0] * n[0] + v[1] * n[1] + v[2] * n[2] < 0.0f)) return;
    // A fall of (0, 0, -0.4) onto normal (0, 0, 1) reflects to 0.4 and keeps three quarters, 0.3.
    DebrisV4 r = reflect_velocity(v, n);
    for (float& c : r) c = c * 0.75f;
    // Bit 0 says the hit point may be used as the new position. The lanes are copied singly so
    // that the position's w is kept.
    if ((hit.has_push_out & 1u) != 0) {
        MobyRecord& m = t[slot];
        m.position.x = hit.point.x, m.position.y = hit.point.y, m.position.z = hit.point.z;
    }
    dbr_set_i16(t, slot, dp::kBounces, bounces - 1);
    pvar_write_vec4(t, slot, dp::kVelocity, dbr_words(r));
    // New spin about y and z; x stops. The draws are in degrees and are converted to radians and
    // divided by 60, so 180 becomes about 0.0524 per tick. They happen only on a real bounce, so a
    // missed probe takes neither of them from the seed.
    const float u1 = ps2_rand_signed(ctx.seed, ps2::kZero, Ps2Float::from_host(360.0f)).to_host();
    const float u2 = ps2_rand_signed(ctx.seed, ps2::kZero, Ps2Float::from_host(360.0f)).to_host();
    pvar_write_vec4(t, slot, dp::kSpin,
                    dbr_words({0.0f, u1 * 0.017453292f * 0.016666668f, u2 * 0.017453292f * 0.016666668f, 0.0f}));
}

// ---- Tumbling piece --------------------------------------------------------

using TumbleRows = std::array<DebrisV4, 3>;

TumbleRows tumble_rows(const MobyRecord& m) {
    TumbleRows r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k) at(at(r, i), k) = at(m.matrix, 4 * i + k).to_host();
    return r;
}
// p turned by the rows: x row0 + y row1 + z row2, all four lanes.
DebrisV4 tumble_turn(const std::array<float, 3>& p, const TumbleRows& r) {
    DebrisV4 out{};
    for (size_t k = 0; k < 4; ++k) out[k] = (p[0] * r[0][k] + p[1] * r[1][k]) + p[2] * r[2][k];
    return out;
}
std::array<float, 3> tumble_pivot(const MobyArray& t, uint64_t slot) {
    return {dbr_f(t, slot, tumble_pvar::kPivot), dbr_f(t, slot, tumble_pvar::kPivot + 4),
            dbr_f(t, slot, tumble_pvar::kPivot + 8)};
}
std::array<float, 3> tumble_unit(const std::array<float, 3>& v) {
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of dividing by zero. For a zero normal, tumble_flight then
    // gets c = 0 and treats the contact as no bounce.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / len, v[1] / len, v[2] / len};
}
// Half of x by the console's exponent step; 0 where that leaves the normal range.
float tumble_half(float x) {
    // Subtracting 0x00800000 lowers the exponent field by one: 3.0 is 0x40400000 and becomes
    // 0x3FC00000, 1.5. With a field of 0 or 1 the result would not be a normal number, so it is 0.
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if (((bits >> 23) & 0xFFu) <= 1u) return 0.0f;
    return std::bit_cast<float>(bits - 0x00800000u);
}

// The new spin after a bounce: the old spin's angle about the axis w x n.
void tumble_new_spin(MobyArray& t, uint64_t slot, const std::array<float, 3>& w, const std::array<float, 3>& n) {
    namespace tp = tumble_pvar;
    // The axis lies in the surface, at right angles to the rebound w, so the piece appears to roll
    // along its new path. A rebound straight along n has no such axis, and the quaternion's vector
    // part is then zero.
    const std::array<float, 3> cross{w[1] * n[2] - w[2] * n[1], w[2] * n[0] - w[0] * n[2], w[0] * n[1] - w[1] * n[0]};
    const std::array<float, 3> axis = tumble_unit(cross);
    const DebrisV4 spin = dbr_vec(t, slot, tp::kSpin);
    // The length of the three stored spin angles is taken as one total angle. A quaternion needs
    // the sine and cosine of half of it: a spin of (0, 0, 0.2) gives 0.1.
    const float angle = tumble_half(host::sqrt_f32(spin[0] * spin[0] + spin[1] * spin[1] + spin[2] * spin[2]));
    const formats::Ps2SinCos sc = formats::ps2_sincos(Ps2Float::from_host(angle));
    const Ps2Vec q{Ps2Float::from_host(axis[0]) * sc.sin, Ps2Float::from_host(axis[1]) * sc.sin,
                   Ps2Float::from_host(axis[2]) * sc.sin, sc.cos};
    const Ps2Mat34 rows = matrix_from_quat_ps2(q);
    const Ps2Mat4 m{rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    // Back to three angles, because tumble_flight rebuilds its spin matrix from them every tick.
    // The stored w is carried over unchanged.
    const Ps2Vec e = matrix_to_euler(m);
    const Ps2Vec old = pvar_read_vec4(t, slot, tp::kSpin);
    pvar_write_vec4(t, slot, tp::kSpin, {e.x, e.y, e.z, old.w});
}

// One tick of flight: turn the matrix by the spin, move so that the pivot follows the velocity,
// apply gravity, then probe at the pivot and rebound. The old rows are kept until the move is done
// because the pivot correction needs both orientations.
void tumble_flight(ServicesContext& ctx, uint64_t slot) {
    namespace tp = tumble_pvar;
    MobyArray& t = ctx.table;
    const Ps2Vec spin = pvar_read_vec4(t, slot, tp::kSpin);
    const Ps2Mat34 r = formats::euler_to_matrix(spin.x, spin.y, spin.z);
    TumbleRows spin_rows{};
    for (size_t i = 0; i < 3; ++i) spin_rows[i] = dbr_host(r[i]);
    const TumbleRows old_rows = tumble_rows(t[slot]);
    TumbleRows new_rows = old_rows;
    // Each old row is turned by the spin rows, so the spin acts about world axes. The fourth lane
    // is not part of the rotation and keeps its old value.
    for (size_t i = 0; i < 3; ++i) {
        const DebrisV4 turned = tumble_turn({old_rows[i][0], old_rows[i][1], old_rows[i][2]}, spin_rows);
        for (size_t k = 0; k < 3; ++k) new_rows[i][k] = turned[k];
    }
    MobyRecord& m = t[slot];
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) at(m.matrix, 4 * i + k) = Ps2Float::from_host(new_rows[i][k]);

    const std::array<float, 3> pivot = tumble_pivot(t, slot);
    const DebrisV4 before = tumble_turn(pivot, old_rows), after = tumble_turn(pivot, new_rows);
    DebrisV4 v = dbr_vec(t, slot, tp::kVelocity);
    DebrisV4 p = dbr_host(t[slot].position);
    // The piece turns about its pivot, not its origin. Taking off after - before makes position
    // plus turned pivot advance by exactly v. With v = 0 and the pivot going from (1, 0, 0) to (0,
    // 1, 0), the position shifts by (1, -1, 0) and the pivot's world point stays put.
    for (size_t k = 0; k < 4; ++k) p[k] = p[k] + (v[k] - (after[k] - before[k]));
    t[slot].position = dbr_words(p);
    // Gravity comes after the move, so this tick used the old speed, while the rebound below works
    // with the new one. It is stored now because the early returns below skip the later write.
    v[2] = v[2] - dbr_f(t, slot, tp::kGravity);
    dbr_set_f(t, slot, tp::kVelocity + 8, v[2]);

    const DebrisV4 centre{p[0] + after[0], p[1] + after[1], p[2] + after[2], p[3] + after[3]};
    const CollisionResult hit =
        collision_probe_ctx(ctx, dbr_words(centre), pvar_read_word(t, slot, tp::kSize), 0, 1, slot);
    if (hit.kind == kHitNone) return;
    const std::array<float, 3> n =
        tumble_unit({hit.normal.x.to_host(), hit.normal.y.to_host(), hit.normal.z.to_host()});
    const float c = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    // Heading away from the surface or along it is no impact. This keeps a piece that still
    // overlaps after a rebound from being turned back into the surface.
    if (!(c < 0.0f)) return;
    // Speed is measured before the reflection so that the rebound can be scaled back to it: the
    // bounce changes direction but loses no speed.
    const float speed = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const Ps2Vec reflected =
        reflect_off_plane_ps2(dbr_words(v), {Ps2Float::from_host(n[0]), Ps2Float::from_host(n[1]),
                                             Ps2Float::from_host(n[2]), ps2::kZero});
    std::array<float, 3> w{reflected.x.to_host(), reflected.y.to_host(), reflected.z.to_host()};
    // c is negative, so this takes away half of the speed along the normal and flattens the
    // rebound. With n = (0, 0, 1), (3, 0, -4) mirrors to (3, 0, 4) and becomes (3, 0, 2); rescaled
    // to speed 5 that is about (4.16, 0, 2.77).
    for (size_t k = 0; k < 3; ++k) w[k] = w[k] + n[k] * c * 0.5f;
    const float wl = host::sqrt_f32(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (wl != 0.0f)
        for (float& x : w) x = x * (speed / wl);
    for (size_t k = 0; k < 3; ++k) dbr_set_f(t, slot, tp::kVelocity + 4 * k, w[k]);
    tumble_new_spin(t, slot, w, n);
}

// The explosion at the end of the flight, at the pivot's world point.
void tumble_explode(ServicesContext& ctx, uint64_t slot) {
    namespace tp = tumble_pvar;
    MobyArray& t = ctx.table;
    // The origin may lie well away from the visible centre, so the blast uses the same pivot point
    // that the collision probe uses.
    const DebrisV4 turned = tumble_turn(tumble_pivot(t, slot), tumble_rows(t[slot]));
    const DebrisV4 p = dbr_host(t[slot].position);
    const Ps2Vec point = dbr_words({p[0] + turned[0], p[1] + turned[1], p[2] + turned[2], p[3] + turned[3]});
    const float size = dbr_f(t, slot, tp::kSize);
    // Bit 1 picks the ready-made effect at half size; otherwise a record is built from the piece's
    // size, with blast radius and damage at zero. A size of 2 gives a shell of 2 and a flash of 1.
    if ((pvar_read_u32(t, slot, tp::kEndFlags) & 2u) != 0) {
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, size * 0.5f, 0.0f, slot, point, -1);
    } else {
        ExplosionRecord r;
        r.blast_radius = 0.0f;
        r.blast_damage = 0.0f;
        r.shell_size = size;
        r.flash_size = size * 0.5f;
        r.far_distance = 9.0f;
        r.effect_scale = size * 0.5f;
        r.glow_size = 0.0f;
        r.spark_count = 5;
        r.fire_count = 3;
        r.ember_count = 5;
        r.debris_count = 0;
        r.blast_sound = -1;
        r.shake = 0;
        explode_at(ctx, r, slot, point, 0);
    }
    // Last, because both explosion calls are given this slot.
    despawn_moby(ctx, slot);
}

}  // namespace

uint32_t blast_debris_colour(uint32_t colour, uint8_t style) {
    // Style 0 has no swap and style 1 is just the smoke bit, so neither changes the colour.
    if (style < 2) return colour;
    const uint32_t r = colour & 0xFFu, g = (colour >> 8) & 0xFFu, b = (colour >> 16) & 0xFFu;
    const uint32_t a = colour & 0xFF000000u;
    uint32_t nr = r, ng = g, nb = b;
    // Red is the low byte, then green and blue; the top byte is never moved. Style 3 selects case
    // 1, red and green swapped, which turns 0x00004FFF into 0x0000FF4F. Bits above 3 are ignored,
    // so style 16 selects case 0.
    switch ((style >> 1) & 7u) {
        case 0: break;
        case 1: nr = g, ng = r, nb = b; break;
        case 2: nr = r, ng = b, nb = g; break;
        case 3: nr = g, ng = b, nb = r; break;
        case 4: nr = b, ng = g, nb = r; break;
        case 5: nr = b, ng = r, nb = g; break;
        case 6: nr = g, ng = b, nb = r; break;
        default: nr = r, ng = b, nb = g; break;
    }
    return a | nb << 16 | ng << 8 | nr;
}

std::array<float, 4> reflect_velocity(const std::array<float, 4>& v, const std::array<float, 3>& n) {
    const float len = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len == 0.0f) return v;
    const std::array<float, 3> u{n[0] / len, n[1] / len, n[2] / len};
    const float d = (v[0] * u[0] + v[1] * u[1]) + v[2] * u[2];
    // Only a velocity going into the surface is mirrored. Because of this test and the one for a
    // zero normal, callers can get v back unchanged. The fourth lane passes through in every case.
    if (!(d < 0.0f)) return v;
    return {v[0] - 2.0f * d * u[0], v[1] - 2.0f * d * u[1], v[2] - 2.0f * d * u[2], v[3]};
}

void blast_debris_update(ServicesContext& ctx, uint64_t slot) {
    namespace bp = blast_debris_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, bp::kSize);
    // Smoke comes before the move, so the puff is left where the chunk was and forms a trail
    // behind it.
    if ((t[slot].scene_state & 1u) != 0) blast_debris_smoke(ctx, slot);
    MobyRecord& m = t[slot];
    m.rotation.x = dbr_turned(m.rotation.x, dbr_f(t, slot, bp::kPitchSpin));
    m.rotation.y = dbr_turned(m.rotation.y, dbr_f(t, slot, bp::kRollSpin));
    const DebrisV4 v = dbr_vec(t, slot, bp::kVelocity);
    m.position.x = Ps2Float::from_host(m.position.x.to_host() + v[0]);
    m.position.y = Ps2Float::from_host(m.position.y.to_host() + v[1]);
    m.position.z = Ps2Float::from_host(m.position.z.to_host() + v[2]);
    dbr_set_f(t, slot, bp::kVelocity + 8, v[2] - 0.004055556f);
    // World coordinates below zero on any axis end the chunk at once, whatever life is left.
    if (m.position.x.to_host() < 0.0f || m.position.y.to_host() < 0.0f || m.position.z.to_host() < 0.0f) {
        despawn_moby(ctx, slot);
        return;
    }
    const int16_t life = dbr_i16(t, slot, bp::kLife);
    // The last quarter of life shrinks the chunk. A start of 40 gives q = 10: at life 10 it has
    // full size, at 9 nine tenths, at 1 one tenth. The stored scale is used, not the current one,
    // so the shrinking does not compound. A start below 4 gives q = 0 and skips the division.
    const int32_t q = dbr_i16(t, slot, bp::kLifeStart) / 4;
    if (q != 0 && life < q)
        t[slot].scale = Ps2Float::from_host(static_cast<float>(life) * dbr_f(t, slot, bp::kScale) /
                                            static_cast<float>(q));
    if (life > 1) {
        dbr_set_i16(t, slot, bp::kLife, life - 1);
        return;
    }
    dbr_set_i16(t, slot, bp::kLife, 0);
    despawn_moby(ctx, slot);
}

void falling_flake_update(ServicesContext& ctx, uint64_t slot) {
    namespace fp = flake_pvar;
    MobyArray& t = ctx.table;
    // A block that is too short means no update at all, so not even the life counter runs.
    if (t[slot].pvars.size() < fp::kSize) return;
    DebrisV4 v = dbr_vec(t, slot, fp::kVelocity);
    DebrisV4 p = dbr_host(t[slot].position);
    for (size_t k = 0; k < 4; ++k) p[k] = p[k] + v[k];
    t[slot].position = dbr_words(p);
    // Sideways speed loses 3 percent per tick after the move; the fall is limited instead of
    // damped.
    v[0] = v[0] * 0.97f;
    v[1] = v[1] * 0.97f;
    const float fall = dbr_f(t, slot, fp::kFallLimit), z = v[2] - 0.0041666673f;
    // The limit is a negative speed, so the larger value is the slower fall: with a limit of
    // -0.05, a speed of -0.0532 is held at -0.05.
    v[2] = fall > z ? fall : z;
    pvar_write_vec4(t, slot, fp::kVelocity, dbr_words(v));

    MobyRecord& m = t[slot];
    m.rotation.z = dbr_turned(m.rotation.z, dbr_f(t, slot, fp::kSpin));
    const int32_t dir = dbr_i32(t, slot, fp::kRockDir);
    m.rotation.x = dbr_turned(m.rotation.x, static_cast<float>(dir) * dbr_f(t, slot, fp::kRockSpeed));
    const float rx = m.rotation.x.to_host();
    // Rocking reverses past a quarter of pi. The test follows the step, so the angle overshoots
    // slightly: at 0.1 per tick it goes from 0.7 to 0.8, flips, and is back at 0.7 on the next
    // tick.
    if ((rx < 0.0f ? -rx : rx) > 0.7853982f) dbr_set_i32(t, slot, fp::kRockDir, wrapping_neg(dir));

    const int32_t life = dbr_i32(t, slot, fp::kLife);
    if (life == 0 || life == 1) {
        dbr_set_i32(t, slot, fp::kLife, 0);
        despawn_moby(ctx, slot);
        return;
    }
    dbr_set_i32(t, slot, fp::kLife, wrapping_sub(life, 1));
    if (t[slot].always_active == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    // The fade starts once life is within 30 scaled frames of its end and takes one alpha step per
    // tick. Whichever runs out first removes the flake: with a bound of 30 and alpha 20 it is gone
    // at life 11.
    if (formats::ps2_scale_frames(ctx.game.frame_time_factor, 30) < life) return;
    MobyRecord& f = t[slot];
    if (f.alpha <= 1) {
        f.alpha = 0;
        despawn_moby(ctx, slot);
        return;
    }
    --f.alpha;
}

void debris_chunk_update(ServicesContext& ctx, uint64_t slot) {
    namespace dp = debris_chunk_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dp::kSize);
    // Gravity is applied before the move, unlike in blast_debris_update, so a chunk at rest
    // already sinks on its first tick.
    const float vz = dbr_f(t, slot, dp::kVelocity + 8) - 0.0055555557f;
    dbr_set_f(t, slot, dp::kVelocity + 8, vz);
    const DebrisV4 v = dbr_vec(t, slot, dp::kVelocity);
    const DebrisV4 spin = dbr_vec(t, slot, dp::kSpin);
    MobyRecord& m = t[slot];
    m.position.x = Ps2Float::from_host(m.position.x.to_host() + v[0]);
    m.position.y = Ps2Float::from_host(m.position.y.to_host() + v[1]);
    m.position.z = Ps2Float::from_host(m.position.z.to_host() + vz);
    m.rotation.x = dbr_turned(m.rotation.x, spin[0]);
    m.rotation.y = dbr_turned(m.rotation.y, spin[1]);
    m.rotation.z = dbr_turned(m.rotation.z, spin[2]);
    if (m.state == 0) {
        // Three units below its floor the chunk starts to fade; with a floor of 10 that is below
        // 7. Movement above goes on in both states, so it keeps falling while it shrinks.
        if (m.position.z.to_host() < dbr_f(t, slot, dp::kFloor) - 3.0f) {
            t[slot].state = 1;
            return;
        }
        debris_chunk_bounce(ctx, slot);
    } else if (m.state == 1) {
        m.scale = Ps2Float::from_host(m.scale.to_host() * 0.9f);
        // Tested before the subtraction so that the unsigned alpha cannot wrap round to a high
        // value. From 128 it takes 32 steps to reach 0, and the next tick removes the chunk.
        if (m.alpha < 4) {
            despawn_moby(ctx, slot);
            return;
        }
        m.alpha = static_cast<uint8_t>(m.alpha - 4);
    }
}

void tumbling_debris_update(ServicesContext& ctx, uint64_t slot) {
    namespace tp = tumble_pvar;
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case 0: despawn_moby(ctx, slot); return;
        case 1: {
            const int32_t timer = dbr_i32(t, slot, tp::kTimer);
            if (timer > 1) {
                dbr_set_i32(t, slot, tp::kTimer, timer - 1);
                tumble_flight(ctx, slot);
                return;
            }
            // Bit 0 of the end flags chooses the ending: clear gives state 2, which explodes on
            // the next update; set gives state 3, the fade. The timer is reloaded for the fade,
            // and state 2 does not read it.
            t[slot].state = static_cast<uint8_t>(2 + (pvar_read_u32(t, slot, tp::kEndFlags) & 1u));
            const Ps2Float fade = ctx.game.frame_time_factor * Ps2Float::from_host(10.0f);
            dbr_set_i32(t, slot, tp::kTimer, formats::ps2_float_to_int(fade));
            return;
        }
        case 2: tumble_explode(ctx, slot); return;
        case 3: {
            const int32_t timer = dbr_i32(t, slot, tp::kTimer);
            if (timer == 0 || timer == 1) {
                dbr_set_i32(t, slot, tp::kTimer, 0);
                despawn_moby(ctx, slot);
                return;
            }
            const int32_t left = wrapping_sub(timer, 1);
            dbr_set_i32(t, slot, tp::kTimer, left);
            const float whole = (ctx.game.frame_time_factor * Ps2Float::from_host(10.0f)).to_host();
            // The same product that loaded the timer, here without rounding to an integer. At a
            // factor of 1 the first fade tick has 9 of 10 left and gives alpha 115; the last has 1
            // left and gives 12.
            const float a = static_cast<float>(left) / whole * 128.0f;
            uint8_t alpha = 0;
            // Converting NaN or a value outside the int32 range is undefined in C++, so both get a
            // fixed result first: NaN becomes 0 and out of range becomes 255.
            if (std::isnan(a)) alpha = 0;
            else if (a >= 2147483648.0f || a < -2147483648.0f) alpha = 255;
            else alpha = wrapping_cast<uint8_t>(saturating_cast<int32_t>(a));
            t[slot].alpha = alpha;
            tumble_flight(ctx, slot);
            return;
        }
        // Other states keep flying without a timer, so nothing here ends them.
        default: tumble_flight(ctx, slot); return;
    }
}

}  // namespace qz::game
