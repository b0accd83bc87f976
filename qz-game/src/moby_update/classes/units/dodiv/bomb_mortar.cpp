// The level-10 bomb mortar and its bomb (see bomb_mortar.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/bomb_mortar.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace dmortar_pv = dodiv_mortar_pvar;
namespace dbomb_pv = dodiv_bomb_pvar;
namespace dbomb_st = dodiv_bomb_state;
namespace dbomb_h = creature_host;

using DodivBombV4 = std::array<float, 4>;

constexpr float kDodivBombPi = 3.1415927f;
constexpr float kDodivBombDegree = 0.017453292f;
constexpr float kDodivBombTurnStep = 0.05235988f;
constexpr float kDodivBombGravity = 0.0027222226f;
// The update lowers the bomb by this much before moving and testing it, and raises it again
// afterwards; the spawn position includes it too.
constexpr float kDodivBombLift = 0.1f;
// Distance a bounced bomb is set off the surface along the normal, so it does not sit exactly on
// the hit point.
constexpr float kDodivBombSurfaceGap = 0.0026944447f;
// A bounce off a floor that leaves less speed than this, per tick, brings the bomb to rest.
constexpr float kDodivBombRestSpeed = 0.016666668f;
// Class id used as the attacker when a hit names no source moby but has its marker bit set.
constexpr int16_t kDodivBombAttackerHero = 71;

// pi taken off twice from pi on (NaN too), added twice below -pi.
float dodiv_bomb_wrap(float a) {
    // One full turn is corrected at most: 4.0 becomes about -2.283, but 10.0 only comes down to
    // about 3.717. Callers must keep their sums within three pi of zero.
    if (!(a < kDodivBombPi)) return (a - kDodivBombPi) - kDodivBombPi;
    if (a < -kDodivBombPi) return (a + kDodivBombPi) + kDodivBombPi;
    return a;
}

// A NaN fails both comparisons and is returned unchanged.
float dodiv_bomb_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One step of at most 3 degrees toward the remaining angle k.
float dodiv_bomb_turn(float angle, float k) {
    // The step is limited by the angle left, so it lands on the target instead of swinging past
    // it: 1.0 left turns by 0.0524, 0.02 left turns by exactly 0.02.
    const float step = k > 0.0f ? kDodivBombTurnStep : -kDodivBombTurnStep;
    const float reach = dbomb_h::abs_f(k);
    return dodiv_bomb_wrap(angle + dodiv_bomb_clamp(step, -reach, reach));
}

// Both limits are inclusive, and the negated test makes a NaN coordinate count as outside.
bool dodiv_bomb_outside(const Ps2Vec& p) {
    for (const float v : {p.x.to_host(), p.y.to_host(), p.z.to_host()})
        if (!(v >= 1.0f && v <= 511.0f)) return true;
    return false;
}

// A non-negative draw gives 240 to 600 frames before scaling; a draw of 400 gives 240 + 39 = 279.
int32_t dodiv_mortar_next_timer(ServicesContext& ctx) {
    const int32_t r = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)));
    return dbomb_h::scaled_frames(ctx, 240 + r % 361);
}

// The timer is a signed 16-bit field and the setter wraps, so values must stay within 32767.
int16_t dodiv_bomb_timer(const MobyArray& t, uint64_t row) { return dbomb_h::pvar_i16(t, row, dbomb_pv::kTimer); }
void dodiv_bomb_set_timer(MobyArray& t, uint64_t row, int32_t v) {
    pvar_write_u16(t, row, dbomb_pv::kTimer, wrapping_cast<uint16_t>(v));
}

// Draws heading, elevation and speed, then two spins if a bomb was spawned, then the next wait.
// All come from the shared seed, so reordering them changes every later result.
void dodiv_mortar_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Within 10 degrees either side of the mortar's own heading, wrapped since the sum can pass
    // pi.
    const float h = dodiv_bomb_wrap(rand_float_host(ctx.seed, -10.0f, 10.0f) * kDodivBombDegree +
                                    t[row].rotation.z.to_host());
    const float e = rand_float_host(ctx.seed, 50.0f, 60.0f) * kDodivBombDegree;
    // The factor is one sixtieth, so the speed comes to about 0.117 to 0.15 a tick.
    const float v = rand_float_host(ctx.seed, 7.0f, 9.0f) * 0.016666668f;
    const float ce = host::cos_f32(e);
    const DodivBombV4 d{ce * host::cos_f32(h) * v, ce * host::sin_f32(h) * v, host::sin_f32(e) * v, 0.0f};
    const SlotSpawn s = spawn_moby(ctx, kDodivBombClass);
    // If no slot is taken there is no bomb, but the event and the new wait below still happen, so
    // the mortar does not try again on the next tick.
    if (s.taken && s.slot < t.size()) {
        const uint64_t b = s.slot;
        pvar_extend(t, b, dbomb_pv::kBlock);
        const DodivBombV4 from = dbomb_h::vec(t[row].position);
        MobyRecord& m = t[b];
        m.spawn_mark = 127;
        m.activation_distance = 255;
        m.always_active = 1;
        m.state = dbomb_st::kFlight;
        // Starts one velocity step out from the mortar, raised by the lift that the bomb's update
        // takes off again.
        m.position = dbomb_h::point((from[0] + d[0]) + 0.0f, (from[1] + d[1]) + 0.0f, (from[2] + d[2]) + kDodivBombLift,
                                (from[3] + d[3]) + 0.0f);
        // Stored one higher than the row, so row 0 is written as 1; a reader must take one off.
        pvar_write_u32(t, b, dbomb_pv::kMortar, wrapping_cast<uint32_t>(row + 1));
        pvar_write_u16(t, b, dbomb_pv::kSpare, 0);
        dbomb_h::set_pvar_vec(t, b, dbomb_pv::kVelocity, d);
        dbomb_h::set_pvar_f32(t, b, dbomb_pv::kSpinA, rand_float_host(ctx.seed, 0.017453294f, 0.05235988f));
        dbomb_h::set_pvar_f32(t, b, dbomb_pv::kSpinB, rand_float_host(ctx.seed, 0.017453294f, 0.05235988f));
        // While this runs the bounce test is not made, which gives the bomb time to get clear of
        // the mortar.
        dodiv_bomb_set_timer(t, b, dbomb_h::scaled_frames(ctx, 60));
        // Done after the position is set, so the grid is refreshed with the bomb's real place.
        moby_refresh_grid(ctx.game, t, ctx.classes, b);
    }
    push_moby_event(ctx, 0, 0, row);
    pvar_write_u32(t, row, dmortar_pv::kTimer, wrapping_cast<uint32_t>(dodiv_mortar_next_timer(ctx)));
}

// The flight step: the move by the velocity and gravity on it.
void dodiv_bomb_fly(MobyArray& t, uint64_t row) {
    // The move uses the old velocity and gravity acts afterwards: a rise of 0.1 moves the bomb by
    // 0.1 and leaves about 0.0973 for the next tick.
    const DodivBombV4 v = dbomb_h::pvar_vec(t, row, dbomb_pv::kVelocity);
    const DodivBombV4 p = dbomb_h::vec(t[row].position);
    t[row].position = dbomb_h::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    dbomb_h::set_pvar_vec(t, row, dbomb_pv::kVelocity, {v[0], v[1], v[2] - kDodivBombGravity, v[3]});
}

// Counts the timer down; true once it has run out (it is then 0).
bool dodiv_bomb_timer_out(MobyArray& t, uint64_t row) {
    // A timer of 3 gives false, false, then true on the third call, and it stays true at 0 until
    // it is set again.
    const int16_t left = dodiv_bomb_timer(t, row);
    if (left >= 2) {
        dodiv_bomb_set_timer(t, row, left - 1);
        return false;
    }
    dodiv_bomb_set_timer(t, row, 0);
    return true;
}

// The blast and the effect both name this row as their source, so the bomb is removed last.
void dodiv_bomb_explode(ServicesContext& ctx, uint64_t row, const Ps2Vec& centre) {
    AreaHit hit;
    hit.source = row;
    hit.strength = dbomb_h::w(1.0f);
    hit.push_size = 1.0f;
    hit.push_height = 1.0f;
    hit.flags = 0x810001;
    hit.reaction_class = 2;
    hit.severity = 1;
    area_hit(ctx, dbomb_h::w(1.5f), centre, hit);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, row, centre, 0);
    despawn_moby(ctx, row);
}

}  // namespace

// Turns pitch and roll toward the direction by at most 3 degrees a call and leaves the heading
// alone. As bounces are what call it, the bomb rights itself a little at each contact.
void dodiv_bomb_align(MobyArray& table, uint64_t slot, const std::array<float, 3>& direction) {
    MobyRecord& m = table[slot];
    const float heading = m.rotation.z.to_host();
    const float c = host::cos_f32(heading), s = host::sin_f32(heading);
    const float dx = direction[0], dy = direction[1], dz = direction[2];
    // Splits the direction along and across the heading; at heading 0, side is dy and fwd is dx.
    const float side = c * dy - dx * s;
    const float fwd = s * dy + dx * c;
    const float reach = dbomb_h::abs_f(dz * dz + fwd * fwd);
    // With both inputs zero the angle is set to 0 outright, so a zero direction levels the bomb.
    const float pitch = side == 0.0f && reach == 0.0f ? 0.0f : host::atan2_f32(side, host::sqrt_f32(reach));
    const float rx = m.rotation.x.to_host();
    // The difference is wrapped before the step, so the bomb turns the shorter way round.
    m.rotation.x = dbomb_h::w(dodiv_bomb_turn(rx, dodiv_bomb_wrap(-pitch - rx)));
    const float roll = fwd == 0.0f && dz == 0.0f ? 0.0f : host::atan2_f32(fwd, dz);
    const float ry = m.rotation.y.to_host();
    m.rotation.y = dbomb_h::w(dodiv_bomb_turn(ry, dodiv_bomb_wrap(roll - ry)));
}

// Reads the bomb's current damage record and either sets it to explode or knocks it away. Hits
// that fail the filters below change nothing but the damage slot.
void dodiv_bomb_take_hit(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot);
    if (entry) {
        const DamageRecord r = at(ctx.game.damage_table.records, *entry);
        // Bits 16 to 23 of the hit word, of which bits 0, 1 and 7 count: 0x810001 gives 0x81 and
        // passes.
        const uint32_t flag_byte = (wrapping_cast<uint32_t>(r.hit_kind) >> 16) & 0xFFu;
        int32_t attacker = -1;
        if ((flag_byte & 0x83u) != 0 && r.source_kind != 2) {
            // An odd source kind names a moby, whose class becomes the attacker. A row beyond the
            // table leaves -1, which is ignored below.
            if ((r.source_kind & 1u) != 0) {
                if (r.source < t.size()) attacker = t[r.source].class_id;
            } else if ((r.marker & 1u) != 0) {
                attacker = kDodivBombAttackerHero;
            }
        }
        // A hit whose source has the bomb's own class is ignored, so one bomb's blast does not set
        // off another.
        if (attacker >= 0 && attacker != int32_t{t[slot].class_id}) {
            if (r.byte_a != 0) {
                t[slot].state = dbomb_st::kExploding;
            } else {
                const float px = r.direction.x.to_host(), py = r.direction.y.to_host();
                // The direction gives the heading of the push. Without the marker in w, the flat
                // and upward speeds are both one sixth; with it they come from the vector, so a
                // flat part of (3, 4) gives 5 / 6, about 0.833.
                const float a = px == 0.0f && py == 0.0f ? 0.0f : host::atan2_f32(py, px);
                float l = 0.16666667f, f = 0.16666667f;
                if (r.direction.w.bits == kPlanarPushMarker) {
                    l = host::sqrt_f32(px * px + py * py) / 6.0f;
                    f = r.direction.z.to_host() / 6.0f;
                }
                dbomb_h::set_pvar_vec(t, slot, dbomb_pv::kVelocity, {host::cos_f32(a) * l, host::sin_f32(a) * l, f, 0.0f});
                // For these 15 scaled frames the bounce test is held off, so the push can lift the
                // bomb away before a contact explodes it.
                dodiv_bomb_set_timer(t, slot, dbomb_h::scaled_frames(ctx, 15));
                t[slot].state = dbomb_st::kKnocked;
            }
        }
    }
    // Cleared on every path, ignored hits included, so the same record is not handled again next
    // tick.
    t[slot].damage_slot = 255;
}

// Tests the path just moved, puts the bomb at the hit and reflects its velocity. The result tells
// the caller whether it touched nothing, a moby or the level, or came to rest. A timer still
// running skips the test.
DodivBombContact dodiv_bomb_bounce(ServicesContext& ctx, uint64_t slot, const Ps2Vec& before) {
    MobyArray& t = ctx.table;
    if (dodiv_bomb_timer(t, slot) != 0) return DodivBombContact::None;
    // The whole segment from the earlier position is tested, so a surface crossed within one tick
    // is still found.
    const CollisionResult q = collision_segment_query(ctx, before, t[slot].position, 16, 1, slot);
    if (q.kind == kHitNone) return DodivBombContact::None;
    const DodivBombV4 v = dbomb_h::pvar_vec(t, slot, dbomb_pv::kVelocity);
    const DodivBombV4 hp = dbomb_h::vec(q.point);
    // For a moby hit, the line from its position to the bomb stands in for the surface normal.
    if ((q.kind & 1u) != 0) {
        const DodivBombV4 here = dbomb_h::vec(t[slot].position);
        const DodivBombV4 other = dbomb_h::vec(t[q.moby_index].position);
        const std::array<float, 3> d{here[0] - other[0], here[1] - other[1], here[2] - other[2]};
        const float n = host::sqrt_f32((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
        std::array<float, 3> u{};
        if (n != 0.0f)
            for (size_t i = 0; i < 3; ++i) u[i] = d[i] / n;
        MobyRecord& m = t[slot];
        // When the two positions coincide there is no direction to push along, so the bomb is put
        // right at the hit point.
        for (int i = 0; i < 3; ++i)
            m.position[i] = dbomb_h::w(n != 0.0f ? hp[size_t(i)] + d[size_t(i)] * kDodivBombSurfaceGap / n : hp[size_t(i)]);
        const DodivBombV4 r =
            dbomb_h::vec(reflect_off_plane_ps2(dbomb_h::words(v), dbomb_h::point(d[0], d[1], d[2])));
        // About a third of the speed survives a bounce off a moby, against half off the level.
        dbomb_h::set_pvar_vec(t, slot, dbomb_pv::kVelocity, {r[0] * 0.35f, r[1] * 0.35f, r[2] * 0.35f, r[3] * 0.35f});
        dodiv_bomb_align(t, slot, u);
        push_moby_event(ctx, 1, 0, slot);
        return DodivBombContact::Moby;
    }
    // A surface word of zero or below, read as signed, counts as no contact, and the bomb flies
    // on.
    if (wrapping_cast<int32_t>(q.surface_word) < 1) return DodivBombContact::None;
    const std::array<float, 3> nv{q.normal.x.to_host(), q.normal.y.to_host(), q.normal.z.to_host()};
    const float n = host::sqrt_f32((nv[0] * nv[0] + nv[1] * nv[1]) + nv[2] * nv[2]);
    const Ps2Float old_w = t[slot].position.w;
    for (int i = 0; i < 3; ++i)
        t[slot].position[i] =
            dbomb_h::w(n != 0.0f ? hp[size_t(i)] + nv[size_t(i)] * kDodivBombSurfaceGap / n : hp[size_t(i)]);
    t[slot].position.w = old_w;
    const DodivBombV4 r = dbomb_h::vec(reflect_off_plane_ps2(dbomb_h::words(v), dbomb_h::point(nv[0], nv[1], nv[2])));
    std::array<float, 3> h{r[0] * 0.5f, r[1] * 0.5f, r[2] * 0.5f};
    std::array<float, 3> u{};
    if (n != 0.0f) {
        for (size_t i = 0; i < 3; ++i) u[i] = nv[i] / n;
        // Facing up within about 45 degrees makes it a floor, and only a floor can bring the bomb
        // to rest.
        if (u[2] > 0.707f) {
            const Ps2Float g = Ps2Float::from_bits(probe_ground_height(ctx, dbomb_h::w(0.5f), t[slot].position, 0));
            // The probed ground can raise the bomb but not pull it down.
            if (g.to_host() > t[slot].position.z.to_host()) t[slot].position.z = g;
            // A velocity still pointing down is turned up at 40 percent: -0.1 becomes 0.04.
            if (h[2] < 0.0f) h[2] = -0.4f * h[2];
            // Returns before the alignment and the event, so the last contact raises no bounce
            // event.
            if (host::sqrt_f32((h[0] * h[0] + h[1] * h[1]) + h[2] * h[2]) < kDodivBombRestSpeed) {
                dbomb_h::set_pvar_vec(t, slot, dbomb_pv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
                return DodivBombContact::Rest;
            }
        }
    }
    dbomb_h::set_pvar_vec(t, slot, dbomb_pv::kVelocity, {h[0], h[1], h[2], r[3] * 0.5f});
    dodiv_bomb_align(t, slot, u);
    push_moby_event(ctx, 1, 0, slot);
    return DodivBombContact::Level;
}

void dodiv_mortar_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dmortar_pv::kBlock);
    // The first wait is drawn here and counted from the same tick, as the code goes straight on to
    // the countdown.
    if (t[slot].state == 0) {
        pvar_write_u32(t, slot, dmortar_pv::kTimer, wrapping_cast<uint32_t>(dodiv_mortar_next_timer(ctx)));
        t[slot].state = 1;
    }
    const int32_t left = dbomb_h::pvar_i32(t, slot, dmortar_pv::kTimer);
    // A timer of 1 or less fires now; dodiv_mortar_fire then writes the next wait over the zero
    // set below.
    if (left >= 2) {
        pvar_write_u32(t, slot, dmortar_pv::kTimer, wrapping_cast<uint32_t>(left - 1));
        return;
    }
    pvar_write_u32(t, slot, dmortar_pv::kTimer, 0);
    dodiv_mortar_fire(ctx, slot);
}

void dodiv_bomb_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dbomb_pv::kBlock);
    // Tested before anything else and again after the move, so a bomb that leaves the bounds is
    // removed in the same tick.
    if (dodiv_bomb_outside(t[slot].position)) {
        despawn_moby(ctx, slot);
        return;
    }
    t[slot].position.z = dbomb_h::w(t[slot].position.z.to_host() - kDodivBombLift);
    // Taken after the lowering, so both ends of the bounce segment are at the same level. It is
    // also the centre of the explosion.
    const Ps2Vec before = t[slot].position;
    switch (t[slot].state) {
        case dbomb_st::kFlight: {
            dodiv_bomb_fly(t, slot);
            dodiv_bomb_take_hit(ctx, slot);
            // The order matters: running out sets the timer to 0, which the bounce test requires.
            // Contacts other than rest leave the bomb in flight with its new velocity.
            if (dodiv_bomb_timer_out(t, slot) && dodiv_bomb_bounce(ctx, slot, before) == DodivBombContact::Rest) {
                dodiv_bomb_set_timer(t, slot, dbomb_h::scaled_frames(ctx, 240));
                t[slot].state = dbomb_st::kResting;
                break;
            }
            // Falling below height 2.0 ends the flight; the explosion itself comes on the next
            // tick.
            if (t[slot].position.z.to_host() < 2.0f) t[slot].state = dbomb_st::kExploding;
            break;
        }
        case dbomb_st::kResting: {
            const int32_t m = dbomb_h::scaled_frames(ctx, 240);
            const int64_t left = dodiv_bomb_timer(t, slot);
            // The glow climbs toward 127 as the fuse burns: with m at 240 and 120 left, 120 * 127
            // / 240 gives 63. The divisor falls back to 1 for a tiny m, which avoids dividing by
            // zero.
            const int64_t glow = (int64_t{m} - left) * 127 / (m >= 2 ? int64_t{m} : 1);
            t[slot].colour[0] = wrapping_cast<uint8_t>(glow);
            if (left >= 2) {
                dodiv_bomb_set_timer(t, slot, static_cast<int32_t>(left - 1));
                // A resting bomb can still be knocked or set off early, but not on the tick its
                // fuse ends.
                dodiv_bomb_take_hit(ctx, slot);
            } else {
                dodiv_bomb_set_timer(t, slot, 0);
                t[slot].state = dbomb_st::kExploding;
            }
            break;
        }
        case dbomb_st::kKnocked: {
            // Full strength, above the resting glow, marks the knocked state.
            t[slot].colour[0] = 255;
            dodiv_bomb_fly(t, slot);
            // Here any contact, moby or level, leads to the explosion instead of another bounce.
            if (dodiv_bomb_timer_out(t, slot) && dodiv_bomb_bounce(ctx, slot, before) != DodivBombContact::None)
                t[slot].state = dbomb_st::kExploding;
            if (t[slot].state != dbomb_st::kExploding && t[slot].position.z.to_host() < 2.0f)
                t[slot].state = dbomb_st::kExploding;
            break;
        }
        // Returns at once because the bomb has been despawned; the lift and bounds test below must
        // not touch its row.
        case dbomb_st::kExploding: dodiv_bomb_explode(ctx, slot, before); return;
        default: break;
    }
    t[slot].position.z = dbomb_h::w(t[slot].position.z.to_host() + kDodivBombLift);
    if (dodiv_bomb_outside(t[slot].position)) despawn_moby(ctx, slot);
}

}  // namespace qz::game
