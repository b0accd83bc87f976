/*
 * Runs a bolt pickup as a state machine: bolt_update sets the tick's flags and calls one handler,
 * so a state change takes effect on the next tick. Setup puts a new bolt straight into rest; a
 * flying bolt that lands goes through settling to rest, and a resting bolt whose platform is lost
 * flies again. Settling and resting share bolt_pose, which advances the turn and rebuilds matrix
 * and position from the stored rest point and angles. Collecting homes in on the hero and ends in
 * bolt_credit and the despawn. What lasts between ticks sits in the moby row and its private
 * block, and random draws take the context's seed, so their order matters.
 */
#include "qz-game/src/moby_update/classes/bolt.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_update/services/numeric_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

Ps2Float bolt_f(float v) { return Ps2Float::from_host(v); }

// Byte offsets in the bolt's private block. Rest point, rest angles, velocity and spin are four
// floats each. The rest point and angles are in world space until bolt_attach rewrites them into a
// platform's frame.
constexpr uint64_t kBoltRestPoint = 0, kBoltRestAngles = 16, kBoltVelocity = 32, kBoltSpin = 48, kBoltCounted = 64;
constexpr uint64_t kBoltCurvePitch = 72, kBoltCurveYaw = 76, kBoltAngleA = 80, kBoltKeepPlacement = 84,
                   kBoltDirection = 85;
// Length and count are single bytes, used first for the settling time and then again for the small
// hop at rest. Platform and collector hold a row plus one, so 0 means none.
constexpr uint64_t kBoltSettleLength = 86, kBoltSettleCount = 87, kBoltAngleB = 88, kBoltPlatform = 92,
                   kBoltCollector = 96;
// The glint slot is an index into the game's shared glints, negative while the bolt owns none; the
// countdown runs only in that case.
constexpr uint64_t kBoltHomingStep = 100, kBoltStartHeight = 104, kBoltGlintSlot = 108, kBoltGlintCountdown = 110;
constexpr uint64_t kBoltBlock = 128;
constexpr uint32_t kBoltQueryFlags = 34;
constexpr uint32_t kBoltQuarterPiBits = 0x3F490FDB;
constexpr uint32_t kBoltWrapLimit = 0x40490FDB;  // pi: the wrap starts here

uint8_t bolt_byte(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(t[slot].pvars, offset); }
void bolt_set_byte(MobyArray& t, uint64_t slot, uint64_t offset, uint8_t v) { pvar_write_u8(t, slot, offset, v); }
int16_t bolt_i16(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, offset));
}
void bolt_set_i16(MobyArray& t, uint64_t slot, uint64_t offset, int16_t v) {
    pvar_write_u16(t, slot, offset, wrapping_cast<uint16_t>(v));
}
int32_t bolt_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

Ps2Mat34 bolt_rows(const MobyRecord& m) {
    Ps2Mat34 r;
    for (size_t i = 0; i < 3; ++i)
        r[i] = {m.matrix[4 * i], m.matrix[4 * i + 1], m.matrix[4 * i + 2], m.matrix[4 * i + 3]};
    return r;
}
void bolt_set_rows(MobyRecord& m, const Ps2Mat34& r) {
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k) m.matrix[4 * i + k] = r[i][static_cast<int>(k)];
}
// Adds the row (0, 0, 0, 1), so the three rows can go to helpers that want a full 4 x 4 matrix.
Ps2Mat4 bolt_mat4(const Ps2Mat34& r) { return {r[0], r[1], r[2], Ps2Vec{{}, {}, {}, ps2::kOne}}; }

// v times the rows: ((v.x R0 + v.y R1) + v.z R2), every lane.
Ps2Vec bolt_row_times(const Ps2Vec& v, const Ps2Mat34& m) {
    Ps2Vec out;
    for (int i = 0; i < 4; ++i) out[i] = v.x * m[0][i] + v.y * m[1][i] + v.z * m[2][i];
    return out;
}

// The console multiply by an entry known to be +0 gives the zero of the
// other factor's sign; by 1.0 it gives the other factor with a zero
// exponent reduced to its sign. The sums below keep every console add.
Ps2Float bolt_times_zero(Ps2Float a) { return Ps2Float::from_bits(a.bits & ps2::kSign); }
Ps2Float bolt_times_one(Ps2Float a) { return formats::ps2_flush_zero(a); }
// Adds strictly left to right. Float addition is not associative, so regrouping the terms could
// change the last bits.
Ps2Float bolt_sum3(Ps2Float p, Ps2Float q, Ps2Float r) { return p + q + r; }

// The rest rows with each entry marked +0, 1.0 or any other word: a
// resting bolt's rest frame turns about one or two axes, so most of its
// entries are +0 or 1.0 (on flat ground only a tilt of a few ulps is left).
enum class BoltEntry : uint8_t { Zero, One, Word };
// The kinds are indexed as 4 * row + column, in step with the twelve matrix entries.
struct BoltRestRows {
    Ps2Mat34 rows{};
    std::array<BoltEntry, 12> kinds{};
    bool tilt_only = false;  // a turn about y alone: (c 0 -s / 0 1 0 / s 0 c), w lanes +0
};
BoltRestRows bolt_rest_rows_of(const Ps2Mat34& rows) {
    constexpr BoltEntry Z = BoltEntry::Zero, O = BoltEntry::One, W = BoltEntry::Word;
    BoltRestRows r{rows, {}, false};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k) {
            // Compares bit patterns, not values: a -0 entry counts as Word and goes through the
            // real multiply, because the Zero shortcut holds only for +0.
            const uint32_t bits = rows[i][static_cast<int>(k)].bits;
            at(r.kinds, 4 * i + k) = bits == 0 ? Z : (bits == ps2::kOne.bits ? O : W);
        }
    // The four corner entries (cosines and sines) may hold any word.
    constexpr std::array<size_t, 8> kFixed = {1, 3, 4, 5, 6, 7, 9, 11};
    // The eight fixed places are all but the corners 0, 2, 8 and 10. Place 5, the middle of the
    // second row, must be 1.0 and the other seven +0; a single entry off by one bit turns the
    // short path off.
    r.tilt_only = true;
    for (const size_t k : kFixed) r.tilt_only = r.tilt_only && at(r.kinds, k) == (k == 5 ? O : Z);
    return r;
}
Ps2Float bolt_times_entry(Ps2Float v, Ps2Float entry, BoltEntry kind) {
    switch (kind) {
        case BoltEntry::Zero: return bolt_times_zero(v);
        case BoltEntry::One: return bolt_times_one(v);
        case BoltEntry::Word: break;
    }
    return v * entry;
}
// The spun rows times the rest rows, each row as bolt_row_times gives it.
[[gnu::flatten, gnu::noinline]] Ps2Mat34 bolt_rows_times_rest(const Ps2Mat34& rows, const BoltRestRows& rest) {
    Ps2Mat34 out;
    // Saves multiplies only: the sums with signed zeros stay, since they decide the sign of a zero
    // result and flush tiny values just as the general loop below does.
    if (rest.tilt_only) {
        // The rest frame of flat or evenly tilted ground without a heading.
        const Ps2Float c0 = rest.rows[0].x, s0 = rest.rows[0].z, s2 = rest.rows[2].x, c2 = rest.rows[2].z;
        for (size_t r = 0; r < 3; ++r) {
            const Ps2Vec& v = at(rows, r);
            at(out, r) = {bolt_sum3(v.x * c0, bolt_times_zero(v.y), v.z * s2),
                          bolt_sum3(bolt_times_zero(v.x), bolt_times_one(v.y), bolt_times_zero(v.z)),
                          bolt_sum3(v.x * s0, bolt_times_zero(v.y), v.z * c2),
                          bolt_sum3(bolt_times_zero(v.x), bolt_times_zero(v.y), bolt_times_zero(v.z))};
        }
        return out;
    }
    for (size_t r = 0; r < 3; ++r) {
        const Ps2Vec& v = at(rows, r);
        for (int k = 0; k < 4; ++k) {
            const size_t col = static_cast<size_t>(k);
            at(out, r)[k] = bolt_sum3(bolt_times_entry(v.x, rest.rows[0][k], at(rest.kinds, col)),
                                      bolt_times_entry(v.y, rest.rows[1][k], at(rest.kinds, 4 + col)),
                                      bolt_times_entry(v.z, rest.rows[2][k], at(rest.kinds, 8 + col)));
        }
    }
    return out;
}

// The sine and cosine of one axis turn as the Euler matrix takes them: a
// zero of either made +0, and the negated sine (+0 for +0).
struct BoltTurn {
    Ps2Float s, c, neg_s;
};
BoltTurn bolt_turn(Ps2Float angle) {
    const formats::Ps2SinCos sc = formats::ps2_sincos(angle);
    const Ps2Float s = sc.sin.is_zero() ? ps2::kZero : sc.sin;
    const Ps2Float c = sc.cos.is_zero() ? ps2::kZero : sc.cos;
    // The zero was made +0 above, so a bit test is enough here; negating it would give -0 and
    // change signs in later products.
    return {s, c, s.bits == 0 ? s : -s};
}

// The class's fixed middle turn (bolts of a class share it).
const BoltTurn& bolt_middle_turn(uint16_t class_id) {
    // Built once, on first use. Entries 0 to 3 belong to classes 13 to 16. Entry 4 is made from
    // class 17 and serves all other classes, whose fallback row has the same middle angle whatever
    // the class.
    static const std::array<BoltTurn, 5> turns = [] {
        std::array<BoltTurn, 5> t{};
        for (uint16_t k = 0; k < 5; ++k) at(t, k) = bolt_turn(bolt_class_row(uint16_t(13 + k)).middle_angle);
        return t;
    }();
    return at(turns, class_id >= 13 && class_id <= 16 ? class_id - 13u : 4u);
}

// euler_to_matrix(a, the class's middle angle, b): the same console
// operations on the same words, the products with the rotations' fixed
// entries (+0 and 1.0) written as what the multiply gives for them.
[[gnu::flatten, gnu::noinline]] Ps2Mat34 bolt_spun_rows(Ps2Float a, uint16_t class_id, Ps2Float b) {
    const Ps2Float middle = bolt_class_row(class_id).middle_angle;
    // The expansion below is written for three non-zero turns, so a zero in any of them takes the
    // general routine.
    if (a.is_zero() || middle.is_zero() || b.is_zero()) return formats::euler_to_matrix(a, middle, b);
    const BoltTurn x = bolt_turn(a), z = bolt_turn(b);
    const BoltTurn& y = bolt_middle_turn(class_id);
    const auto z0 = bolt_times_zero;
    const auto one = bolt_times_one;
    // M = Rx(a) Ry: rows (1 0 0), (0 c s), (0 -s c) times
    // (cy 0 -sy), (0 1 0), (sy 0 cy), every w lane +0.
    const Ps2Float o = ps2::kZero;
    const Ps2Mat34 m{
        Ps2Vec{bolt_sum3(one(y.c), o, z0(y.s)), o, bolt_sum3(one(y.neg_s), o, z0(y.c)), o},
        Ps2Vec{bolt_sum3(z0(y.c), z0(x.c), x.s * y.s), bolt_sum3(o, one(x.c), z0(x.s)),
               bolt_sum3(z0(y.neg_s), z0(x.c), x.s * y.c), bolt_sum3(o, z0(x.c), z0(x.s))},
        Ps2Vec{bolt_sum3(z0(y.c), z0(x.neg_s), x.c * y.s), bolt_sum3(o, one(x.neg_s), z0(x.c)),
               bolt_sum3(z0(y.neg_s), z0(x.neg_s), x.c * y.c), bolt_sum3(o, z0(x.neg_s), z0(x.c))}};
    // M Rz(b): rows (cz sz 0), (-sz cz 0), (0 0 1).
    Ps2Mat34 out;
    for (size_t r = 0; r < 3; ++r) {
        const Ps2Vec& v = at(m, r);
        at(out, r) = {bolt_sum3(v.x * z.c, v.y * z.neg_s, z0(v.z)), bolt_sum3(v.x * z.s, v.y * z.c, z0(v.z)),
                  bolt_sum3(z0(v.x), z0(v.y), one(v.z)), bolt_sum3(z0(v.x), z0(v.y), z0(v.z))};
    }
    return out;
}

Ps2Vec bolt_xyz_plus(const Ps2Vec& a, const Ps2Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }

// The orientation of the rows as one quaternion: the Euler angles of the
// matrix, one quaternion per axis, multiplied in x, y, z order.
Ps2Vec bolt_orientation_quat(const Ps2Mat34& rows) {
    const Ps2Vec e = matrix_to_euler(bolt_mat4(rows));
    const Ps2Vec qx = quat_from_axis_angle_ps2(e.x, 0);
    const Ps2Vec qy = quat_from_axis_angle_ps2(e.y, 1);
    const Ps2Vec qz = quat_from_axis_angle_ps2(e.z, 2);
    return quat_mul_ps2(quat_mul_ps2(qx, qy), qz);
}

// Rest angles of a surface normal: (0, tilt from vertical, heading).
Ps2Vec bolt_rest_angles(const Ps2Vec& n) {
    // The part along the reference axis comes first. A normal of (0, 0, 1) gives tilt 0 and (1, 0,
    // 0) a tilt of a quarter turn.
    return {ps2::kZero, ps2_atan2(n.z, formats::vec2_length(n.x, n.y)), ps2_atan2(n.x, n.y), ps2::kZero};
}

// An angle of at least pi loses pi twice; a negative one whose magnitude,
// two lowest fraction bits cleared, is above pi gains pi twice.
Ps2Float bolt_wrap(Ps2Float a) {
    // Positive floats sort like their bit patterns, so the integer compare works. Pi comes off in
    // two steps, each rounded on its own, which can differ from taking off 2 pi at once. 3.2
    // becomes about -3.083; exactly pi becomes -pi, which the next line leaves alone. One turn at
    // most is removed, enough for the small steps bolt_pose adds.
    if (!a.negative() && a.bits >= kBoltWrapLimit) return a - ps2::kPi - ps2::kPi;
    if (a.negative() && ((a.bits & ps2::kMagnitude) & ~uint32_t{3}) > kBoltWrapLimit) return a + ps2::kPi + ps2::kPi;
    return a;
}

// The hero's position as the context was built with it (the context's view
// position is the camera's in a game, not the hero's).
Ps2Vec bolt_hero_point(const ServicesContext& ctx) { return console_form(ctx.hero.position); }

// The hero as collector: his moby when there is one.
void bolt_fly_to_hero(ServicesContext& ctx, uint64_t slot, Ps2Float yaw) {
    moby_apply_hit(ctx, slot, yaw, ps2::kZero, ctx.hero_found ? 1 : 0, ctx.hero_slot);
}

// Probes a sphere of the class's radius at the row's present position, so callers must move the
// bolt before they ask.
CollisionResult bolt_probe(ServicesContext& ctx, uint64_t slot) {
    const Ps2Float radius = bolt_class_row(ctx.table[slot].class_id).probe_radius;
    return collision_probe_ctx(ctx, ctx.table[slot].position, radius, kBoltQueryFlags, 1, slot);
}

// Turns the present matrix by the spin quaternion, treated here as the rotation of one tick; the
// identity (0, 0, 0, 1) keeps the bolt's orientation. While settling the same field holds an
// absolute orientation instead, so this must not be called in state 2.
void bolt_spin_matrix(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const Ps2Mat34 q = matrix_from_quat_ps2(pvar_read_vec4(ctx.table, slot, kBoltSpin));
    const Ps2Mat34 rows = bolt_rows(m);
    const std::array<Ps2Vec, 3> list{rows[0], rows[1], rows[2]};
    Mat3RowsApplyIter it = mat3_rows_apply_iter(list, bolt_mat4(q));
    Ps2Mat34 out;
    for (size_t i = 0; i < 3; ++i) at(out, i) = *it.next();
    bolt_set_rows(m, out);
}

// Runs once, in state 0, and leaves the bolt resting. The draws come in a fixed order: direction,
// the two angles, the glint countdown. The direction is drawn even if its bit is already set.
void bolt_setup(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    m.state = 3;
    m.reserved_byte = 20;
    m.flags |= moby_flag::kStoredMatrix;
    m.activation_distance = 32;
    m.spawn_mark = 32;
    if (!rand_bit16(rand_next(ctx.seed)))
        bolt_set_byte(ctx.table, slot, kBoltDirection, bolt_byte(ctx.table, slot, kBoltDirection) | 1);

    // The ground is sought along the bolt's own up row, not the world's. An upright bolt at height
    // 10 is tested from 10.2 down to 7.0; the start above the bolt finds a floor that it touches
    // or slightly sinks into.
    const Ps2Vec pos = m.position;
    const Ps2Vec up = bolt_rows(m)[2];
    const Ps2Vec from = bolt_xyz_plus(pos, formats::vec3_set_length(up, bolt_f(0.2f)));
    const Ps2Vec to = bolt_xyz_plus(pos, formats::vec3_set_length(up, bolt_f(-3.0f)));
    const CollisionResult hit = collision_segment_query(ctx, from, to, kBoltQueryFlags, 0, 0);
    // A bolt told to keep its placement, or one with no ground in range, rests where it stands
    // with zero angles and is not tied to a platform.
    if (bolt_byte(ctx.table, slot, kBoltKeepPlacement) != 0 || hit.kind == kHitNone) {
        pvar_write_vec4(ctx.table, slot, kBoltRestPoint, ctx.table[slot].position);
        pvar_write_vec4(ctx.table, slot, kBoltRestAngles, Ps2Vec{});
    } else {
        pvar_write_vec4(ctx.table, slot, kBoltRestPoint, {hit.point.x, hit.point.y, hit.point.z, ps2::kZero});
        pvar_write_vec4(ctx.table, slot, kBoltRestAngles, bolt_rest_angles(hit.normal));
        // Must follow the two writes above: bolt_attach reads the rest point and angles as world
        // values and replaces them with platform-local ones.
        bolt_attach(ctx, slot, hit.kind, hit.moby_index);
    }
    pvar_write_f32(ctx.table, slot, kBoltAngleA, ps2_rand_angle(ctx.seed));
    pvar_write_f32(ctx.table, slot, kBoltAngleB, ps2_rand_angle(ctx.seed));
    // The first glint comes after a random wait of up to 600 frames, scaled by the frame time, so
    // bolts placed together do not all glint on one tick.
    const int32_t span = formats::ps2_scale_frames(ctx.game.frame_time_factor, 600);
    bolt_set_i16(ctx.table, slot, kBoltGlintCountdown, wrapping_cast<int16_t>(ps2_rand_range(ctx.seed, 0, span)));
    pvar_write_f32(ctx.table, slot, kBoltStartHeight, ctx.table[slot].position.z);
    bolt_set_i16(ctx.table, slot, kBoltGlintSlot, -1);
    const uint16_t cls = ctx.table[slot].class_id;
    // Only classes 13 to 16 have a scale factor; the fallback row holds none, so this range check
    // must stay in front of the dereference. Without a spawn template the scale becomes 0.
    if (cls >= 13 && cls <= 16) {
        const auto tpl = ctx.classes.class_spawn_template(cls);
        const Ps2Float base = tpl ? tpl->scale : ps2::kZero;
        ctx.table[slot].scale = base * *bolt_class_row(cls).scale_factor;
    }
}

// One tick of free flight: gravity of 0.003 goes into the velocity first, then the bolt moves and
// turns, and only then are the drop limit and the contact tested at the new place.
void bolt_flying(ServicesContext& ctx, uint64_t slot) {
    Ps2Vec v = pvar_read_vec4(ctx.table, slot, kBoltVelocity);
    v.z = v.z - bolt_f(0.003f);
    pvar_write_vec4(ctx.table, slot, kBoltVelocity, v);
    MobyRecord& m = ctx.table[slot];
    m.position = bolt_xyz_plus(m.position, v);
    bolt_spin_matrix(ctx, slot);

    const Ps2Vec hero = bolt_hero_point(ctx);
    const Ps2Float z = ctx.table[slot].position.z;
    // The bolt must be more than 2 units below both its start height and the hero. With a start at
    // 10 and the hero at 12 it is sent to him once it is below 8. The yaw is a random angle within
    // 15 degrees either way, turned into radians.
    if (z < pvar_read_word(ctx.table, slot, kBoltStartHeight) - ps2::kTwo && z < hero.z - ps2::kTwo) {
        const Ps2Float yaw = ps2_rand_float(ctx.seed, bolt_f(-15.0f), bolt_f(15.0f)) * bolt_f(0.017453292f);
        bolt_fly_to_hero(ctx, slot, yaw);
        return;
    }
    const CollisionResult hit = bolt_probe(ctx, slot);
    if (hit.kind == kHitNone) return;
    const Ps2Vec p = hit.point;
    // Stored at each contact, before it is known whether the bolt stays there. A later contact
    // overwrites it, and settling reads what the last one left.
    pvar_write_vec4(ctx.table, slot, kBoltRestPoint, {p.x, p.y, p.z, ps2::kZero});
    pvar_write_vec4(ctx.table, slot, kBoltRestAngles, bolt_rest_angles(hit.normal));
    const Ps2Vec pos = ctx.table[slot].position;
    // Points from the contact to the bolt's centre. The bounce uses this direction and not the
    // surface normal, so a hit on an edge throws the bolt away from the edge.
    const Ps2Vec d{pos.x - p.x, pos.y - p.y, pos.z - p.z, ps2::kZero};
    v = reflect_off_plane_ps2(v, d);
    pvar_write_vec4(ctx.table, slot, kBoltVelocity, v);

    // Reached only on a tick with a contact. With the hero's health at 0 the bolt just keeps its
    // bounced velocity and flies on. Otherwise the velocity keeps its direction but gets a random
    // length of 3 to 7 units a second, 0.05 to about 0.117 a tick.
    if (bolt_in_reach(ctx, slot)) {
        if (ctx.hero.health == 0) return;
        const Ps2Float len = ps2_rand_float(ctx.seed, bolt_f(3.0f), bolt_f(7.0f)) / bolt_f(60.0f);
        pvar_write_vec4(ctx.table, slot, kBoltVelocity, formats::vec3_set_length(v, len));
        bolt_fly_to_hero(ctx, slot, ps2::kZero);
        return;
    }
    const Ps2Vec n = hit.normal;
    // Both angles must be under 45 degrees: the centre must lie above the contact, and the surface
    // must be nearly level. An offset of (0.1, 0, 0.14) leans about 35.5 degrees and passes, while
    // a wall's normal leans 90 and fails. A bolt that fails either test stays in flight with the
    // reflected velocity.
    const bool from_above = ps2_atan2(d.z, formats::vec2_length(d.x, d.y)) < Ps2Float::from_bits(kBoltQuarterPiBits);
    const bool flat = ps2_atan2(n.z, formats::vec2_length(n.x, n.y)) < Ps2Float::from_bits(kBoltQuarterPiBits);
    if (!from_above || !flat) return;

    ctx.table[slot].state = 2;
    // Settling takes 30 to 40 ticks times the frame time factor. Length and count start equal, so
    // the blend in bolt_settling begins at its full ratio of 1.
    const uint8_t len =
        bolt_counter_byte(ps2_rand_float(ctx.seed, bolt_f(30.0f), bolt_f(40.0f)) * ctx.game.frame_time_factor);
    bolt_set_byte(ctx.table, slot, kBoltSettleLength, len);
    bolt_set_byte(ctx.table, slot, kBoltSettleCount, len);
    bolt_attach(ctx, slot, hit.kind, hit.moby_index);
    // From here until the bolt rests the spin field holds the present orientation, the starting
    // point of the slerp, and no longer a turn per tick.
    pvar_write_vec4(ctx.table, slot, kBoltSpin, bolt_orientation_quat(bolt_rows(ctx.table[slot])));
}

// Blends from the landing to the resting pose. bolt_pose has to run first: it writes the matrix
// and position the bolt is heading for, and this function then reads both and overwrites them with
// the blended ones.
void bolt_settling(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec rp = bolt_pose(ctx, slot);
    const Ps2Vec target{rp.x, rp.y, rp.z + ps2::kQuarter, rp.w};
    const Ps2Vec q = bolt_orientation_quat(bolt_rows(ctx.table[slot]));
    const uint8_t count = bolt_byte(ctx.table, slot, kBoltSettleCount);
    const Ps2Float n = ps2_int_to_float(count);
    const Ps2Float d = ps2_int_to_float(bolt_byte(ctx.table, slot, kBoltSettleLength));
    // The share is one over the ticks left: with 4 left it closes a quarter of the gap, then a
    // third, a half and finally all of it. The orientation thus meets the resting one on the last
    // tick, although that one keeps turning.
    const Ps2Vec spin = quat_slerp_ps2(ps2::kOne / n, pvar_read_vec4(ctx.table, slot, kBoltSpin), q);
    pvar_write_vec4(ctx.table, slot, kBoltSpin, spin);
    MobyRecord& m = ctx.table[slot];
    // The ratio falls from 1 to 1/d, so the bolt starts a quarter unit above the rest point and
    // sinks toward the resting position.
    const Ps2Float t = n / d;
    m.position = vec3_lerp_ps2(m.position, target, t);
    const Ps2Float c = t - ps2::kHalf;
    // Adds a hop shaped as a parabola, zero at a ratio of 1 and highest at one half. For a length
    // of 32 the top is 32 * 0.025 * 0.25 = 0.2 units.
    m.position.z = m.position.z + d * bolt_f(0.025f) * (ps2::kQuarter - c * c);
    bolt_set_rows(m, matrix_from_quat_ps2(spin));
    const uint8_t left = wrapping_cast<uint8_t>(count - 1);
    bolt_set_byte(ctx.table, slot, kBoltSettleCount, left);
    if (left != 0) return;
    ctx.table[slot].state = 3;
    // The same two bytes are loaded again, now with 10 to 20 scaled ticks, for the smaller hop in
    // bolt_resting.
    const uint8_t len =
        bolt_counter_byte(ps2_rand_float(ctx.seed, bolt_f(10.0f), bolt_f(20.0f)) * ctx.game.frame_time_factor);
    bolt_set_byte(ctx.table, slot, kBoltSettleLength, len);
    bolt_set_byte(ctx.table, slot, kBoltSettleCount, len);
}

// Checks in order of priority: collection by a near hero, removal of far bolts, the short path for
// plain bolts, then the full pose with hop and glint.
void bolt_resting(ServicesContext& ctx, uint64_t slot) {
    if (bolt_in_reach(ctx, slot)) {
        bolt_fly_to_hero(ctx, slot, ps2::kZero);
        return;
    }
    const Ps2Vec hero = bolt_hero_point(ctx);
    // True just in flow mode 2, since bolt_update sets always_active from that mode before it
    // calls a handler.
    const bool scene = ctx.table[slot].always_active == 0;
    // Far bolts in dynamic rows are given up only when fewer than 200 rows are free. If the bolt
    // is far and rows are short but the flow mode is another, it skips the branch below and is
    // posed as usual.
    if (slot > ctx.table.first_dynamic && formats::vec_distance_xy(ctx.table[slot].position, hero) > bolt_f(48.0f) &&
        ctx.table.free_count < 200) {
        if (scene) {
            despawn_moby(ctx, slot);
            return;
        }
    } else if (scene && bolt_i32(ctx.table, slot, kBoltPlatform) == 0) {
        // Without a platform such a bolt keeps its last matrix and position; only the hop count
        // runs on, so that it has expired if the full path is taken later.
        const uint8_t n = bolt_byte(ctx.table, slot, kBoltSettleCount);
        if (n != 0) bolt_set_byte(ctx.table, slot, kBoltSettleCount, wrapping_cast<uint8_t>(n - 1));
        return;
    }
    bolt_pose(ctx, slot);
    if (ctx.table[slot].state != 3) return;  // fell off its platform

    const uint8_t count = bolt_byte(ctx.table, slot, kBoltSettleCount);
    if (count != 0) {
        const uint8_t len = bolt_byte(ctx.table, slot, kBoltSettleLength);
        if (len != 0) {
            // bolt_pose has just rewritten the position, so the hop is added afresh each tick and
            // does not pile up. At a length of 16 its top is 16 * 0.0125 * 0.25 = 0.05 units. A
            // length of 0 is kept out because it is the divisor.
            const Ps2Float d = ps2_int_to_float(len);
            const Ps2Float c = ps2_int_to_float(count) / d - ps2::kHalf;
            MobyRecord& m = ctx.table[slot];
            m.position.z = m.position.z + d * bolt_f(0.0125f) * (ps2::kQuarter - c * c);
        }
        bolt_set_byte(ctx.table, slot, kBoltSettleCount, wrapping_cast<uint8_t>(count - 1));
    }

    const MobyRecord& m = ctx.table[slot];
    const Ps2Mat34 rows = bolt_rows(m);
    const Ps2Vec o = bolt_class_row(m.class_id).glint_offset;
    // Takes the class's offset from the bolt's own axes to the world. It uses the position after
    // the hop, so the glint follows the bolt up and down.
    const Ps2Vec glint{m.position.x + (o.x * rows[0].x + o.y * rows[1].x + o.z * rows[2].x),
                       m.position.y + (o.x * rows[0].y + o.y * rows[1].y + o.z * rows[2].y),
                       m.position.z + (o.x * rows[0].z + o.y * rows[1].z + o.z * rows[2].z), m.position.w};
    const int16_t owned = bolt_i16(ctx.table, slot, kBoltGlintSlot);
    if (owned < 0) {
        const int16_t left = wrapping_cast<int16_t>(bolt_i16(ctx.table, slot, kBoltGlintCountdown) - 1);
        bolt_set_i16(ctx.table, slot, kBoltGlintCountdown, left);
        if (left >= 1) return;
        // Takes the first glint whose ticks have run out. If all are busy the slot stays -1 and
        // the bolt simply waits again. The angle is drawn only when a glint is taken, so the draws
        // used here depend on that.
        int16_t taken = -1;
        for (size_t i = 0; i < ctx.game.bolt_glints.size(); ++i) {
            BoltGlint& g = ctx.game.bolt_glints[i];
            if (g.ticks >= 1) continue;
            g.position = glint;
            g.scale = bolt_f(1.4f);
            g.ticks = 24;
            g.owner = wrapping_cast<int16_t>(slot);
            g.angle = ps2_rand_angle(ctx.seed);
            taken = narrow<int16_t>(i);
            break;
        }
        bolt_set_i16(ctx.table, slot, kBoltGlintSlot, taken);
        const Ps2Float k = ctx.game.frame_time_factor;
        // Drawn now, whether or not a glint was found; the wait of 300 to 600 scaled frames starts
        // to run once the bolt owns no glint.
        bolt_set_i16(ctx.table, slot, kBoltGlintCountdown,
                     wrapping_cast<int16_t>(ps2_rand_range(ctx.seed, formats::ps2_scale_frames(k, 300),
                                                           formats::ps2_scale_frames(k, 600))));
        return;
    }
    // The mask keeps the stored index within 0 to 15.
    BoltGlint& g = at(ctx.game.bolt_glints, static_cast<size_t>(static_cast<uint16_t>(owned) & 0xf));
    g.position = glint;
    // When the glint carries another owner the bolt lets go of it, and its countdown resumes on
    // the next tick.
    if (g.owner != wrapping_cast<int16_t>(slot)) bolt_set_i16(ctx.table, slot, kBoltGlintSlot, -1);
}

// One tick of the way to the hero. The velocity is either steered or slowed, then added to the
// position, and after that a homing step goes toward the head point. Both moves happen on the same
// tick, so the bolt can drift while it homes.
void bolt_collecting(ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    const Ps2Mat34 hero_rows{hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]};
    Ps2Vec v = pvar_read_vec4(ctx.table, slot, kBoltVelocity);
    const int32_t collector = bolt_i32(ctx.table, slot, kBoltCollector);
    bool steered = false;
    // Steering needs a collector row within the table whose class is 0; otherwise the bolt takes
    // the slowing branch.
    if (collector >= 1 && static_cast<uint64_t>(collector - 1) < ctx.table.size() &&
        ctx.table[static_cast<uint64_t>(collector - 1)].class_id == 0) {
        const Ps2Vec pos = ctx.table[slot].position;
        const Ps2Vec ref = console_form(hero.position);
        const Ps2Vec off{pos.x - ref.x, pos.y - ref.y, pos.z - ref.z, ps2::kZero};
        const Ps2Vec local = formats::mat4_mul_vec4(mat3_transpose_ps2(hero_rows), off);
        // Negative means that the bolt is below the hero along his own up axis, whichever way he
        // is tilted. It is then pushed along that axis until it is level with him.
        if (local.z < ps2::kZero) {
            const Ps2Vec wanted = formats::vec3_set_length(hero_rows[2], bolt_f(0.11666667f));
            Ps2Vec change{wanted.x - v.x, wanted.y - v.y, wanted.z - v.z, ps2::kZero};
            // The velocity may change by at most 0.0139 a tick. From rest the wanted 0.1167 is
            // reached on the ninth tick, since 0.1167 / 0.0139 is 8.4.
            if (formats::vec3_length(change) > bolt_f(0.013888889f))
                change = formats::vec3_set_length(change, bolt_f(0.013888889f));
            v = {v.x + change.x, v.y + change.y, v.z + change.z, v.w};
            steered = true;
        }
    }
    if (!steered) {
        const Ps2Float speed = formats::vec3_length(v);
        // Takes 1/360 off the speed each tick. A speed at or under that amount is left as it is,
        // which keeps the new length positive.
        if (speed > bolt_f(0.0027777778f)) v = formats::vec3_set_length(v, speed - bolt_f(0.0027777778f));
        Ps2Float step = pvar_read_word(ctx.table, slot, kBoltHomingStep);
        // The homing step moves toward 0.8 by at most 1/225 a tick, in either direction; from 0
        // that takes about 180 ticks. It grows only on ticks without steering.
        Ps2Float change = bolt_f(0.8f) - step;
        if (change > bolt_f(0.0044444446f)) change = bolt_f(0.0044444446f);
        if (change < bolt_f(-0.0044444446f)) change = bolt_f(-0.0044444446f);
        pvar_write_f32(ctx.table, slot, kBoltHomingStep, step + change);
        const Ps2Float hs = console_form(hero.frame_speed);
        // When the hero moves faster than 0.1333 units a tick, the bolt is carried along his
        // displacement by part of the excess, so that he does not outrun it.
        if (hs > bolt_f(0.13333334f)) {
            const Ps2Vec mv = formats::vec3_set_length(console_form(hero.frame_displacement),
                                                       ps2_scale_down<1>(hs - bolt_f(0.13333334f)));
            MobyRecord& m = ctx.table[slot];
            m.position = bolt_xyz_plus(m.position, mv);
        }
    }
    pvar_write_vec4(ctx.table, slot, kBoltVelocity, v);
    bolt_spin_matrix(ctx, slot);
    MobyRecord& m = ctx.table[slot];
    m.position = bolt_xyz_plus(m.position, v);

    const Ps2Vec target = console_form(hero.head_point);
    Ps2Vec d{target.x - m.position.x, target.y - m.position.y, target.z - m.position.z, ps2::kZero};
    const Ps2Float step = pvar_read_word(ctx.table, slot, kBoltHomingStep);
    // A bolt farther away than one step moves on and returns; one within a step is collected on
    // this tick, without being moved onto the head point.
    if (formats::vec3_length(d) > step) {
        const Ps2Float pitch = pvar_read_word(ctx.table, slot, kBoltCurvePitch);
        const Ps2Float yaw = pvar_read_word(ctx.table, slot, kBoltCurveYaw);
        if (!pitch.is_zero() || !yaw.is_zero()) {
            // Bends the path in the hero's frame: the offset goes into his axes, is turned by the
            // two curve angles and comes back to the world. Only the direction counts, as the
            // length is then set to the step.
            const Ps2Vec local = formats::mat4_mul_vec4(mat3_transpose_ps2(hero_rows), d);
            const Ps2Vec bent = bolt_row_times(local, formats::euler_to_matrix(ps2::kZero, pitch, yaw));
            d = bolt_row_times(bent, hero_rows);
        }
        m.position = bolt_xyz_plus(m.position, formats::vec3_set_length(d, step));
        return;
    }
    // Credit comes first because it reads the row's class, position and private block, and the
    // spawn id is marked while the row is still the bolt's; the despawn must stay last.
    bolt_credit(ctx, slot);
    if (slot < ctx.table.first_dynamic) moby_mark_spawn_id(ctx, slot);
    despawn_moby(ctx, slot);
}

}  // namespace

Ps2Float console_form(Ps2Float x) {
    // An exponent of 255 means infinity or NaN on the host, which the PS2's floats do not have. It
    // becomes the largest finite value of the same sign; other values only have a zero exponent
    // reduced to a signed zero.
    if (x.exponent() == 255) return Ps2Float::from_bits(x.negative() ? 0xFF7FFFFFu : 0x7F7FFFFFu);
    return formats::ps2_flush_zero(x);
}
Ps2Vec console_form(const Ps2Vec& v) {
    return {console_form(v.x), console_form(v.y), console_form(v.z), console_form(v.w)};
}

// Classes 13 to 16 are worth 1, 5, 20 and 50 bolts. Any other class gets a fallback worth 1
// without a scale factor, whose glint offset comes from the first row below class 13 and from the
// last above 16.
BoltClassRow bolt_class_row(uint16_t class_id) {
    static const std::array<BoltClassRow, 4> rows{{
        {1,
         bolt_f(0.15f),
         bolt_f(0.04f),
         bolt_f(-0.25f),
         bolt_f(0.04875f),
         bolt_f(0.325f),
         bolt_f(0.65f),
         {bolt_f(0.14f), bolt_f(0.0f), bolt_f(-0.15f), {}}},
        {5,
         bolt_f(0.23f),
         bolt_f(0.03f),
         bolt_f(-0.5f),
         bolt_f(0.0245f),
         bolt_f(0.35f),
         bolt_f(0.7f),
         {bolt_f(0.07f), bolt_f(0.09f), bolt_f(0.17f), {}}},
        {20,
         bolt_f(0.23f),
         bolt_f(0.025f),
         bolt_f(-0.4f),
         bolt_f(0.05625f),
         bolt_f(0.375f),
         bolt_f(0.75f),
         {bolt_f(0.07f), bolt_f(0.10f), bolt_f(0.18f), {}}},
        {50,
         bolt_f(0.25f),
         bolt_f(0.0175f),
         bolt_f(-0.35f),
         bolt_f(0.135f),
         bolt_f(0.3f),
         bolt_f(0.6f),
         {bolt_f(0.07f), bolt_f(0.11f), bolt_f(0.22f), {}}},
    }};
    if (class_id >= 13 && class_id <= 16) return rows[class_id - 13u];
    BoltClassRow other{1, bolt_f(0.25f), bolt_f(0.0175f), bolt_f(-0.35f), bolt_f(0.135f), bolt_f(0.3f), std::nullopt,
                       {}};
    other.glint_offset = (class_id < 13 ? rows[0] : rows[3]).glint_offset;
    return other;
}

// Picks how near the hero must be from the body he has. On frame 0 the default pair is returned
// before the body is looked at. Wide reach counts only for bodies other than 1 and 2: body 2 has
// its own larger reach, and body 1 keeps the default.
BoltReach bolt_reach(const ServicesContext& ctx) {
    BoltReach r{bolt_f(2.125f), bolt_f(1.25f)};
    if (ctx.frame == 0) return r;
    uint8_t body = ctx.hero.active_body;
    const auto& cache = ctx.game.hero_snapshot_cache;
    // The cached snapshot counts only when it was taken for this very frame. Its overrides are
    // applied in order, so the last one of kind 5 or 6 decides the body.
    if (cache && cache->second.state_word != 2 && cache->first == ctx.frame) {
        for (const HeroOverride& o : cache->second.overrides) {
            if (o.kind == 6)
                body = 0;
            else if (o.kind == 5)
                body = o.byte_arg;
        }
    }
    if (body == 1) return r;
    if (body == 2) return {bolt_f(15.0f), bolt_f(3.0f)};
    if (ctx.game.wide_reach != 0) return {bolt_f(12.0f), bolt_f(4.5f)};
    return {bolt_f(3.0f), bolt_f(1.75f)};
}

bool bolt_in_reach(const ServicesContext& ctx, uint64_t slot) {
    const BoltReach r = bolt_reach(ctx);
    const Ps2Vec hero = bolt_hero_point(ctx);
    const Ps2Vec p = ctx.table[slot].position;
    // The reach is an upright cylinder about the hero, borders excluded. With 3 and 1.75, a bolt
    // 2.9 away and 1.8 higher is out of reach.
    return formats::vec_distance_xy(p, hero) < r.horizontal && formats::ps2_abs(p.z - hero.z) < r.vertical;
}

Ps2Mat4 mat3_transpose_ps2(const Ps2Mat34& r) {
    Ps2Mat4 m{};
    // For a rotation the transpose is the inverse, which is how bolt_collecting takes world
    // offsets into the hero's frame. Adding each entry to +0 turns a -0 into +0.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m[static_cast<size_t>(i)][k] = ps2::kZero + r[static_cast<size_t>(k)][i];
    m[3][3] = ps2::kOne;
    return m;
}

// Cuts the fraction off and keeps the low byte: 35.9 gives 35, 300.7 gives 44, and -3.5 gives 253.
// From 2^31 on the integer conversion is avoided and the result is 255, or 0 for a negative value.
uint8_t bolt_counter_byte(Ps2Float x) {
    const Ps2Float m = formats::ps2_abs(x);
    if (m < ps2::kOne) return 0;
    if (m.bits >= 0x4F000000u) return x.negative() ? 0 : 255;
    const uint32_t whole = static_cast<uint32_t>(formats::ps2_float_to_int(m));
    const uint8_t low = static_cast<uint8_t>(whole & 0xffu);
    return x.negative() ? static_cast<uint8_t>(0u - low) : low;
}

// Ties a bolt to the moby it rests on. The rest point and angles must already be stored in world
// space. If the hit is no moby, or the moby has no trigger frame, nothing is written and they stay
// world values.
void bolt_attach(ServicesContext& ctx, uint64_t slot, uint64_t hit_kind, uint64_t hit_slot) {
    if (hit_kind != kHitMoby || hit_slot >= ctx.table.size()) return;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(ctx.table[hit_slot]);
    if (!frame) return;
    const Ps2Vec rp = pvar_read_vec4(ctx.table, slot, kBoltRestPoint);
    const Ps2Vec ra = pvar_read_vec4(ctx.table, slot, kBoltRestAngles);
    const Pose world{{rp.x.to_host(), rp.y.to_host(), rp.z.to_host()},
                     {ra.x.to_host(), ra.y.to_host(), ra.z.to_host()}};
    const Pose local = trigger_frame_to_local(*frame, world);
    pvar_write_vec4(ctx.table, slot, kBoltRestPoint,
                    {bolt_f(local.position[0]), bolt_f(local.position[1]), bolt_f(local.position[2]), rp.w});
    pvar_write_vec4(ctx.table, slot, kBoltRestAngles,
                    {bolt_f(local.angles[0]), bolt_f(local.angles[1]), bolt_f(local.angles[2]), ra.w});
    // Written together with the local pose: bolt_pose reads this word to decide whether the rest
    // values need converting back to the world.
    pvar_write_u32(ctx.table, slot, kBoltPlatform, wrapping_cast<uint32_t>(hit_slot + 1));
}

namespace {

// The rest frame's matrix: resting bolts keep their rest angles tick after
// tick and bolts on one floor share them, so the last angles asked for keep
// their matrix (the same function of the same three words: the same bits).
struct BoltRestFrame {
    // Needed because three zero words are a real key, that of flat ground, and would otherwise
    // match the empty cache.
    bool valid = false;
    uint32_t x = 0, y = 0, z = 0;
    BoltRestRows rest{};
};
// Keeps one matrix per thread and compares the angles by their bits, so +0 and -0 are different
// keys. The returned reference is overwritten by the next call with other angles on the same
// thread; do not hold it across one.
const BoltRestFrame& bolt_rest_matrix(const Ps2Vec& angles) {
    thread_local BoltRestFrame kept;
    if (!kept.valid || kept.x != angles.x.bits || kept.y != angles.y.bits || kept.z != angles.z.bits) {
        kept.rest = bolt_rest_rows_of(formats::euler_to_matrix(angles.x, angles.y, angles.z));
        kept.x = angles.x.bits, kept.y = angles.y.bits, kept.z = angles.z.bits;
        kept.valid = true;
    }
    return kept;
}

}  // namespace

// Advances the bolt's turn by one tick, writes its resting matrix and position and returns the
// rest point in world space. Each call turns the bolt further, so a handler must call it once a
// tick. In state 3 it may also switch the bolt back to flight, which the caller has to check.
Ps2Vec bolt_pose(ServicesContext& ctx, uint64_t slot) {
    Ps2Vec rp = pvar_read_vec4(ctx.table, slot, kBoltRestPoint);
    Ps2Vec ra = pvar_read_vec4(ctx.table, slot, kBoltRestAngles);
    const int32_t platform = bolt_i32(ctx.table, slot, kBoltPlatform);
    const bool on_platform = platform > 0 && static_cast<uint64_t>(platform - 1) < ctx.table.size();
    std::optional<TriggerFrame> frame;
    if (on_platform) frame = moby_trigger_frame(ctx.table[static_cast<uint64_t>(platform - 1)]);
    if (frame) {
        Pose local{{rp.x.to_host(), rp.y.to_host(), rp.z.to_host()}, {ra.x.to_host(), ra.y.to_host(), ra.z.to_host()}};
        // The local pose is stored back after the conversion, while rp and ra continue as world
        // values for this call only. Storing the world values would convert them a second time on
        // the next tick.
        const Pose world = trigger_frame_to_world(*frame, ctx.table[slot].priority, local);
        pvar_write_vec4(ctx.table, slot, kBoltRestPoint,
                        {bolt_f(local.position[0]), bolt_f(local.position[1]), bolt_f(local.position[2]), rp.w});
        pvar_write_vec4(ctx.table, slot, kBoltRestAngles,
                        {bolt_f(local.angles[0]), bolt_f(local.angles[1]), bolt_f(local.angles[2]), ra.w});
        rp = {bolt_f(world.position[0]), bolt_f(world.position[1]), bolt_f(world.position[2]), rp.w};
        ra = {bolt_f(world.angles[0]), bolt_f(world.angles[1]), bolt_f(world.angles[2]), ra.w};
    }

    const BoltClassRow row = bolt_class_row(ctx.table[slot].class_id);
    Ps2Float a = pvar_read_word(ctx.table, slot, kBoltAngleA);
    Ps2Float b = pvar_read_word(ctx.table, slot, kBoltAngleB);
    // The two angles run in opposite directions, and bit 0 swaps which one grows. At 0.0125 a tick
    // the second angle takes about 503 ticks for a full turn.
    if ((bolt_byte(ctx.table, slot, kBoltDirection) & 1) == 0) {
        a = a - row.spin_step;
        b = b + bolt_f(0.0125f);
    } else {
        a = a + row.spin_step;
        b = b - bolt_f(0.0125f);
    }
    a = bolt_wrap(a);
    b = bolt_wrap(b);
    pvar_write_f32(ctx.table, slot, kBoltAngleA, a);
    pvar_write_f32(ctx.table, slot, kBoltAngleB, b);

    const BoltRestRows& rest_rows = bolt_rest_matrix(ra).rest;
    const Ps2Mat34& rest = rest_rows.rows;
    // The bolt's own spin is applied first and the tilt of the ground second, so the bolt turns
    // about the surface's axis and not the world's.
    const Ps2Mat34 rows = bolt_rows_times_rest(bolt_spun_rows(a, ctx.table[slot].class_id, b), rest_rows);
    MobyRecord& m = ctx.table[slot];
    bolt_set_rows(m, rows);
    // The position is the rest point, raised along the surface's up row and shifted along the
    // bolt's own turned x row. That second shift turns with the bolt, so its centre circles a
    // little.
    const Ps2Vec n = formats::ps2_vec_scale(rest[2], row.normal_offset);
    const Ps2Vec x = formats::ps2_vec_scale(rows[0], row.axis_offset);
    m.position = {rp.x + n.x + x.x, rp.y + n.y + x.y, rp.z + n.z + x.z, rp.w};

    // Support is tested only at rest with the hop finished, because during settling or the hop the
    // bolt is meant to be off the surface.
    if (platform > 0 && m.state == 3 && bolt_byte(ctx.table, slot, kBoltSettleCount) == 0) {
        const bool alive = on_platform && ctx.table[static_cast<uint64_t>(platform - 1)].state < 253;
        // The platform must have a state below 253 and the probe must still touch something at the
        // position just written; if either fails, the bolt is let go below.
        if (alive && bolt_probe(ctx, slot).kind != kHitNone) return rp;
        MobyRecord& b2 = ctx.table[slot];
        b2.state = 1;
        // The identity quaternion: the bolt flies off with the orientation it has now, without
        // turning in the air.
        pvar_write_vec4(ctx.table, slot, kBoltSpin, {ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne});
        const Ps2Vec up = formats::vec3_set_length(rest[2], bolt_f(1.0f / 60.0f));
        const Ps2Vec side = formats::vec3_set_length(rows[0], bolt_f(1.0f / 60.0f));
        Ps2Vec shift{};
        if (frame) shift = {bolt_f(frame->shift[0]), bolt_f(frame->shift[1]), bolt_f(frame->shift[2]), ps2::kZero};
        // Leaves with 1/60 unit a tick along the surface's up row, as much along its own x row,
        // and the platform's shift if it has a frame, so it carries on with the platform's motion.
        const Ps2Vec v{up.x + side.x + shift.x, up.y + side.y + shift.y, up.z + side.z + shift.z, ps2::kZero};
        pvar_write_vec4(ctx.table, slot, kBoltVelocity, v);
        b2.position = bolt_xyz_plus(b2.position, v);
        // Ends the tie. The rest values are still local at this point, but the next contact in
        // bolt_flying stores new world ones before they are read.
        pvar_write_u32(ctx.table, slot, kBoltPlatform, 0);
    }
    return rp;
}

// Books the bolt's value in the game's counters and spawns two particles. It leaves the row alive,
// so the caller has to despawn it; a second call would pay again.
void bolt_credit(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const int32_t v = bolt_class_row(m.class_id).value;
    GameState& g = ctx.game;
    // A bolt that names a source moby also adds its value to the count kept for the current level
    // and that source's reward slot. A negative reward slot means there is nothing to count.
    if (m.reserved_pair[0] == 1 && m.reserved_pair[1] < ctx.table.size()) {
        const MobyRecord& source = ctx.table[m.reserved_pair[1]];
        if (source.reward_slot >= 0) {
            int16_t& n = g.destroyed_by_level[{wrapping_cast<int32_t>(g.current_level),
                                               static_cast<uint64_t>(static_cast<uint8_t>(source.reward_slot))}];
            // This counter is 16 bits wide and wraps: 32767 plus 1 becomes -32768.
            n = wrapping_cast<int16_t>(wrapping_add(static_cast<uint16_t>(n), static_cast<uint16_t>(v)));
        }
    }
    g.bolts = strict_add(g.bolts, v);
    // The length is checked because a direct caller may pass a row whose block was not extended by
    // bolt_update; a missing byte counts as 0.
    const bool counted = m.pvars.size() >= 65 && m.pvars[kBoltCounted] != 0;
    if (counted || (g.group_unlisted != 0 && slot < ctx.table.first_dynamic))
        g.rate_bolts = strict_add(g.rate_bolts, v);
    // Levels from 19 up share the last entry.
    int32_t& level = at(g.level_bolts, std::min<uint32_t>(g.current_level, 19));
    level = strict_add(level, v);
    g.bolts_picked_up = strict_add(g.bolts_picked_up, 1);
    EventLogEntry e;
    e.kind = 0;
    e.value = 2;
    e.payload = {0, 0, 9999999, 161102, 0};
    event_log_append(g.event_log, e);

    Ps2Vec offset{};
    ps2_rand_direction(ctx.seed, bolt_f(0.011666667f), bolt_f(0.016666668f), offset);
    offset.w = ps2::kZero;
    // The drawn length of 0.0117 to 0.0167 becomes 0.117 to 0.167. The result serves both as the
    // distance from the bolt and as the motion, so the particles move on outward.
    offset = formats::ps2_vec_scale(offset, bolt_f(10.0f));
    const Ps2Vec pos = ctx.table[slot].position;
    const Ps2Vec point{pos.x + offset.x, pos.y + offset.y, pos.z + offset.z, pos.w};
    const bool plus = rand_bit16(rand_next(ctx.seed));
    const Ps2Float c = ps2_rand_float(ctx.seed, bolt_f(0.4f), bolt_f(0.5f));
    const Ps2Float life = ps2_int_to_float(formats::ps2_scale_frames(g.frame_time_factor, 25));
    const std::array<Ps2Float, 3> motion{offset.x, offset.y, offset.z};
    spawn_particle_type53(ctx, c * bolt_f(0.2f), c, ps2::kZero, point, life, 0x7F207F7Fu, 0, plus ? 1 : 255, motion);
    // The second particle is the first at 0.7 times the size, since 0.2 * 0.7 = 0.14, at the same
    // place with the same life and motion; the coin flip gives the two swapped values of 1 and
    // 255.
    spawn_particle_type53(ctx, c * bolt_f(0.14f), c * bolt_f(0.7f), ps2::kZero, point, life, 0x7F7F7F7Fu, 1,
                          plus ? 255 : 1, motion);
}

void bolt_update(ServicesContext& ctx, uint64_t slot) {
    // Has to come first: the handlers read and write fixed offsets up to 111, which a shorter
    // block would not hold.
    pvar_extend(ctx.table, slot, kBoltBlock);
    MobyRecord& m = ctx.table[slot];
    // Set anew each tick before the switch, because bolt_resting reads always_active to choose
    // between its short and its full path.
    if (ctx.game.flow_mode == 2) {
        m.always_active = 0;
        m.flags |= moby_flag::kSimple;
    } else {
        m.always_active = 1;
        m.flags &= static_cast<uint16_t>(~moby_flag::kSimple);
    }
    switch (m.state) {
        case 0: bolt_setup(ctx, slot); break;
        case 1: bolt_flying(ctx, slot); break;
        case 2: bolt_settling(ctx, slot); break;
        case 3: bolt_resting(ctx, slot); break;
        case 4: bolt_collecting(ctx, slot); break;
        // A row in any other state is left alone apart from the flags above.
        default: break;
    }
}

}  // namespace qz::game
