/*
 * Drives a bomb from the hero's hand to its blast, with state 0 for held, 1 for thrown and 2 for
 * blasting. Each tick bomb_update_with refreshes the aim preview through bomb_aim and
 * bomb_arc_trace, then runs the step for the state it read at the start. bomb_thrown moves the
 * bomb, tests the path it covered and calls bomb_explode on a hit or at the end of the fuse.
 * bomb_explode makes the hit, the scatter and the shake, then despawns the bomb or starts its
 * blast. The random draws here share the seed in the services context, so their order affects
 * later results.
 */
#include "qz-game/src/moby_update/classes/bomb.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bomb_blast.hpp"
#include "qz-game/src/moby_update/classes/breakables.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/surface_fx.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace bf = bomb_field;
using creature_host::scaled_frames;

constexpr Ps2Float bomb_w(float v) { return Ps2Float::from_host(v); }

// Per tick; 0.003055556 is 11 units per second squared at 60 ticks a second, and a bomb that has
// landed gets a tenth of it.
const Ps2Float kBombGravityFlight = bomb_w(-0.003055556f);
const Ps2Float kBombGravityLanded = bomb_w(-0.00030555559f);
// Two degrees a tick about x and seven and a half about y.
const Ps2Float kBombSpinX = bomb_w(0.03490659f);
const Ps2Float kBombSpinY = bomb_w(0.1308997f);
const Ps2Float kBombSixty = bomb_w(60.0f);
constexpr uint32_t kBombHitKind = 0x830000u;

int16_t bomb_i16(const MobyArray& t, uint64_t row, uint64_t o) {
    return static_cast<int16_t>(pvar_read_u16(t, row, o));
}
void bomb_set_i16(MobyArray& t, uint64_t row, uint64_t o, int32_t v) {
    pvar_write_u16(t, row, o, static_cast<uint16_t>(narrow<int16_t>(v)));
}
Ps2Vec bomb_v3(Ps2Float x, Ps2Float y, Ps2Float z) { return {x, y, z, ps2::kZero}; }

// v scaled to the length (zero when v is zero), console operations.
Ps2Vec bomb_to_length(const Ps2Vec& v, Ps2Float length) {
    const Ps2Float l = vec3_length(v);
    // Zero of either sign is caught here, ahead of the division by the length.
    if (l.bits == 0 || ps2_abs(l).bits == 0) return bomb_v3(ps2::kZero, ps2::kZero, ps2::kZero);
    const Ps2Float k = length / l;
    return bomb_v3(v.x * k, v.y * k, v.z * k);
}

// The hero's position from the services context: the hero moby's, else
// the view position.
Ps2Vec bomb_hero_position(const ServicesContext& ctx) {
    if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) return ctx.table[ctx.hero_slot].position;
    return ctx.view_position;
}

// The value lo + (a generator value mod (hi - lo + 1)).
int32_t bomb_life_draw(uint32_t& seed, int32_t lo, int32_t hi) {
    // Both ends are included: 60 to 120 gives a span of 61, and a generator value of 130 leaves 8,
    // so the result is 68. With hi below lo the answer is lo and the seed is not advanced.
    const int32_t span = strict_add(strict_sub(hi, lo), 1);
    if (span <= 0) return lo;
    return strict_add(lo, static_cast<int32_t>(rand_next(seed) % static_cast<uint32_t>(span)));
}

void bomb_despawn(ServicesContext& ctx, uint64_t row) { despawn_moby(ctx, row); }

// ---- Update steps --------------------------------------------------------------

// 2. The held bomb goes when the hero holds another item or wears another body.
bool bomb_held_gone(ServicesContext& ctx, uint64_t row) {
    const HeroRecord& h = ctx.hero;
    // The held item is tested before it is read through. A true result tells the caller that the
    // row has been despawned and that it must stop there.
    if (!h.held_item || h.held_item->held_item_class != kBombHeldItemClass || hero_body_override(ctx) != 0) {
        bomb_despawn(ctx, row);
        return true;
    }
    return false;
}

// 5. The thrown bomb's glow fades from hot to grey over 30 ticks.
void bomb_glow_down(ServicesContext& ctx, uint64_t row) {
    const int16_t was = bomb_i16(ctx.table, row, bf::kGlow);
    // The counter stops at 0 and sets the mix: 30 gives 128, 128, 128, then 15 gives 191, 96, 96,
    // and 0 gives 255, 64, 64, so the colour goes from grey to red as it runs down.
    const int16_t c = was <= 1 ? int16_t{0} : static_cast<int16_t>(was - 1);
    bomb_set_i16(ctx.table, row, bf::kGlow, c);
    const Ps2Float v = ps2_int_to_float(c) / bomb_w(30.0f);
    MobyRecord& m = ctx.table[row];
    m.colour[0] = wrapping_cast<uint8_t>(ps2_float_to_int(bomb_w(255.0f) - bomb_w(127.0f) * v));
    const uint8_t gb = wrapping_cast<uint8_t>(ps2_float_to_int(bomb_w(64.0f) + bomb_w(64.0f) * v));
    m.colour[1] = gb;
    m.colour[2] = gb;
    m.colour[3] = 255;
}

// 7. The held bomb pulses grey. The counter wraps as a 16-bit store does,
// so a bomb held for minutes keeps pulsing.
void bomb_glow_held(ServicesContext& ctx, uint64_t row) {
    const int16_t c = static_cast<int16_t>(static_cast<uint16_t>(bomb_i16(ctx.table, row, bf::kGlow)) + 1u);
    pvar_write_u16(ctx.table, row, bf::kGlow, static_cast<uint16_t>(c));
    // The angle grows by 0.068 a tick, one pulse in about 92 ticks, and is brought into -pi..pi
    // before the sine is taken.
    Ps2Float t = ps2_int_to_float(c) * bomb_w(0.068f);
    while (t >= ps2::kPi) t = ps2_sub(t, ps2::kTwoPi);
    while (t < ps2_neg(ps2::kPi)) t = ps2_add(t, ps2::kTwoPi);
    const int32_t s = ps2_float_to_int(bomb_w(96.0f) * ps2_sincos(t).sin);
    // The modulo brings the sum into 0..255. A sine of 0 gives 159, the top of the wave 255 and
    // the bottom 63.
    const uint8_t g = static_cast<uint8_t>(((s - 97) % 256 + 256) % 256);
    MobyRecord& m = ctx.table[row];
    m.colour = {g, g, g, 255};
}

// 4. The arc preview: from the bomb in flight (its fuse as the length) or
// from beside the hero's hand (300 ticks), traced with the fast arc of the
// upgraded glove; a landing keeps the target it found (or a live, flagged
// one for up to 30 ticks), the aim point 95% of the way from the hero and the
// surface normal, and marks the spot.
CollisionResult bomb_world_segment(ServicesContext& ctx, uint64_t row, const Ps2Vec& a, const Ps2Vec& b,
                                   uint32_t flags) {
    return collision_segment_query(ctx, a, b, flags, 1, row);
}

void bomb_track(ServicesContext& ctx, uint64_t row, const BombArcResult& landing) {
    MobyArray& t = ctx.table;
    // The slot is stored plus one, so that 0 can mean no target while slot 0 can still be tracked.
    const int32_t tracked = wrapping_cast<int32_t>(pvar_read_u32(t, row, bf::kTracked));
    const int32_t ticks = wrapping_cast<int32_t>(pvar_read_u32(t, row, bf::kTrackedTicks));
    if (landing.kind == kHitMoby) {
        const uint64_t hit = landing.moby;
        const Ps2Vec now = t[hit].position;
        // A new target restarts the count. A repeated hit on the same moby has an earlier position
        // to compare with, so the movement since then is stored as well.
        if (tracked <= 0 || static_cast<uint64_t>(tracked) - 1 != hit) {
            pvar_write_u32(t, row, bf::kTrackedTicks, 0);
            pvar_write_u32(t, row, bf::kTracked, wrapping_cast<uint32_t>(strict_add(hit, uint64_t{1})));
        } else {
            pvar_write_u32(t, row, bf::kTrackedTicks, wrapping_cast<uint32_t>(strict_add(ticks, 1)));
            const Ps2Vec last = pvar_read_vec4(t, row, bf::kTrackedAt);
            pvar_write_vec4(t, row, bf::kTrackedMove,
                            {now.x - last.x, now.y - last.y, now.z - last.z, now.w - last.w});
        }
        pvar_write_vec4(t, row, bf::kTrackedAt, now);
        return;
    }
    bool keep = false;
    // The slot is checked against the table before the lookup. A target that is removed, lacks
    // flag 0x10 or has reached a count of 31 is forgotten.
    if (tracked > 0 && static_cast<uint64_t>(tracked) - 1 < t.size()) {
        const MobyRecord& m = t[static_cast<uint64_t>(tracked) - 1];
        keep = !moby_state::is_removed(m.state) && (m.flags & 0x10u) != 0 && ticks < 31;
    }
    if (!keep) {
        pvar_write_u32(t, row, bf::kTrackedTicks, 0);
        pvar_write_u32(t, row, bf::kTracked, 0);
    }
}

void bomb_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    Ps2Vec v = pvar_read_vec4(t, row, bf::kVelocity);
    const bool still = v.x.to_host() == 0.0f && v.y.to_host() == 0.0f && v.z.to_host() == 0.0f;
    // While one of these holds, the aim point and normal found earlier stay in the pvars
    // untouched.
    if (pvar_read_u32(t, row, bf::kAiming) != 1 || bomb_i16(t, row, bf::kAimStopped) != 0 || still ||
        hero.state == 114 || ctx.game.aim_block != 0)
        return;
    BombArcRequest q;
    if (t[row].state != 0) {
        // The stop takes effect from the next tick; this one still traces its arc.
        if (hero.aim_lock != 0) bomb_set_i16(t, row, bf::kAimStopped, 1);
        q.start = t[row].position;
        q.length = bomb_i16(t, row, bf::kFuse);
    } else {
        // A held bomb's own position is not used. The arc starts 0.859039 out from the hero,
        // turned 0.361968 radians from his aim direction, and 0.49082 up.
        const Ps2Float a = ps2_sub(ps2_atan2(hero.equipment.aim.aim_vector[0], hero.equipment.aim.aim_vector[1]),
                                   bomb_w(0.361968f));
        const auto sc = ps2_sincos(a);
        const Ps2Float reach = bomb_w(0.859039f);
        q.start = {hero.position[0] + sc.cos * reach, hero.position[1] + sc.sin * reach,
                   hero.position[2] + bomb_w(0.49082f), ps2::kZero};
        q.length = 300;
        if (hero.state_kind == 15)
            v = {v.x + hero.ride_carry.x, v.y + hero.ride_carry.y, v.z + hero.ride_carry.z, v.w + hero.ride_carry.w};
    }
    q.ignore_hero = ctx.hero_found;
    q.hero_row = ctx.hero_slot;
    q.bomb_row = row;
    q.velocity = v;
    // bomb_arc_trace subtracts its gravity, so the negative constant is turned positive here.
    q.gravity = -kBombGravityFlight;
    // The trace first tests the line from this point to the start, which catches something
    // standing between the hero and the bomb.
    q.first_point = ctx.hero_found && ctx.hero_slot < t.size() ? t[ctx.hero_slot].position : q.start;
    q.fast = qz::at(hero.equipment.aim.item_upgrade, size_t{10}) != 0 && hero.state == 1;
    q.first_segment = true;
    BombArcWorld world;
    world.segment = [&ctx, row](const Ps2Vec& a, const Ps2Vec& b, uint32_t flags) {
        return bomb_world_segment(ctx, row, a, b, flags);
    };
    world.moby_position = [&t](uint64_t moby) { return t[moby].position; };
    const BombArcResult landing = bomb_arc_trace(q, world);
    // Without a landing, the tracked target and the aim point from an earlier tick are kept.
    if (landing.kind == kHitNone) return;
    bomb_track(ctx, row, landing);
    const Ps2Vec h = bomb_hero_position(ctx);
    // With the hero at 0 and the landing at 10 along an axis, the aim point is at 9.5.
    const Ps2Float k = bomb_w(0.95f);
    const Ps2Vec aim = bomb_v3(h.x + k * (landing.point.x - h.x), h.y + k * (landing.point.y - h.y),
                               h.z + k * (landing.point.z - h.z));
    pvar_write_vec4(t, row, bf::kAimPoint, aim);
    pvar_write_vec4(t, row, bf::kAimNormal, bomb_v3(landing.normal.x, landing.normal.y, landing.normal.z));
    push_line_effect(ctx.game.line_effects, ctx.frame,
                     {&kThrowLineStyle,
                      {aim.x.to_host(), aim.y.to_host(), aim.z.to_host()},
                      {landing.normal.x.to_host(), landing.normal.y.to_host(), landing.normal.z.to_host()}});
}

// Builds the hit that the flight ray carries. Its direction is the horizontal heading at length 1
// with z set to 1; a bomb moving straight up or down has no heading and gives 0, 0, 1. The low bit
// of the hit kind is added once the fuse is under kBombPassFuse, the same limit at which
// bomb_thrown stops letting the bomb through the hero.
HitTemplate bomb_ray_hit(uint64_t row, const Ps2Vec& velocity, int16_t fuse) {
    const Ps2Vec flat = bomb_to_length(bomb_v3(velocity.x, velocity.y, ps2::kZero), ps2::kOne);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {flat.x, flat.y, ps2::kOne, bomb_w(5627.9248f)};
    hit.hit_kind = static_cast<int32_t>(kBombHitKind + (fuse < kBombPassFuse ? 1u : 0u));
    hit.strength = bomb_w(2.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kBombMobyClass);
    hit.byte_a = 2;
    hit.byte_b = 1;
    return hit;
}

// The explosion: the area hit and the blast near the throw, the scatter,
// the event, the shake; then the bomb goes or its blast starts.
void bomb_explode(ServicesContext& ctx, uint64_t row, Ps2Vec direction, const Ps2Vec& normal, BombBlast& blast) {
    const uint8_t upgrade = qz::at(ctx.hero.equipment.aim.item_upgrade, size_t{10});
    const Ps2Float s = upgrade != 0 ? ps2::kTwo : ps2::kOne;
    direction = bomb_v3(direction.x * s, direction.y * s, direction.z * s);
    const int16_t lain = bomb_i16(ctx.table, row, bf::kLanded);
    // The landed count is 0 in flight, so this is true for a bomb that goes off in the air or soon
    // after landing, and false for one that has lain for 20 scaled ticks or more.
    const bool near_throw = int32_t{lain} < scaled_frames(ctx, 20);
    const Ps2Vec at = ctx.table[row].position;
    if (near_throw) {
        AreaHit hit;
        hit.source = row;
        hit.strength = bomb_w(2.0f);
        hit.push_size = 1.0f;
        hit.push_height = 1.0f;
        hit.flags = static_cast<int32_t>(kBombHitKind);
        hit.reaction_class = 2;
        hit.severity = 1;
        area_hit(ctx, ps2::kHalf * s, at, hit);
        // This state is what selects the blast step over the despawn at the end.
        ctx.table[row].state = 2;
    }
    bomb_scatter_spawn(ctx, bomb_scatter_style(), row, at, direction, normal, s, 1, near_throw, upgrade);
    if (!near_throw) moby_surface_burst(ctx, row);
    pvar_write_f32(ctx.table, row, bf::kVelocity, ps2::kZero);
    ctx.table[row].scene_state = 0;
    const int32_t kind = !near_throw ? 22 : (upgrade != 0 ? 1 : 0);
    push_moby_event_ex(ctx, kind, 0, row, near_throw ? kBombMobyClass : uint16_t{0});
    // A bomb that went off where it lay splashes when it stands in shallow water.
    if (lain != 0) splash_check(ctx, row);
    const Ps2Vec d = vec3_sub(bomb_hero_position(ctx), at);
    const Ps2Float dist = vec3_length(d);
    // The shake falls off with the hero's distance: 0.4 at 0, 0.225 at 10 and 0.05 from 20 on,
    // where the slope meets the floor without a jump.
    const Ps2Float strength =
        dist < bomb_w(20.0f) ? ps2_sub(bomb_w(0.4f), ps2_mul(bomb_w(0.0175f), dist)) : bomb_w(0.050000012f);
    ctx.game.shake_requests.push_back({strength, static_cast<uint32_t>(scaled_frames(ctx, 25)), 0});
    spawn_creature_fx_moby(ctx, bomb_blast_fx(), ctx.table[row].position);
    // The despawn comes last because the steps above still read the row. A bomb in state 2 takes
    // its first blast step in this same tick.
    if (ctx.table[row].state != 2) {
        bomb_despawn(ctx, row);
        return;
    }
    blast.bomb_blast_step(ctx, row);
}

// A count of ticks: (r + 1) x base scaled by the frame-time factor (console
// multiply), truncated.
int32_t bomb_smoke_ticks(ServicesContext& ctx, Ps2Float r, Ps2Float base) {
    return ps2_float_to_int(ps2_mul((r + ps2::kOne) * base, ctx.game.frame_time_factor));
}

// The smoke puff of a bomb in flight: a type-2 particle drifting off at up
// to 1/60 a tick plus half the bomb's velocity, shrinking from its first
// size to its second, from a violet to a dark blue, for three drawn spans;
// its second drift sinks by L / 900 (L the second span). Without a particle
// system only the particle's own draw is made.
void bomb_smoke(ServicesContext& ctx, uint64_t row) {
    if (ctx.particles == nullptr) {
        spawn_particle_type02(ctx, Type02Params{});
        return;
    }
    uint32_t& seed = ctx.seed;
    const Ps2Vec v = pvar_read_vec4(ctx.table, row, bf::kVelocity);
    Ps2Vec drift{};
    ps2_rand_direction(seed, ps2::kZero, bomb_w(0.016666668f), drift);
    Type02Params p;
    p.position = ctx.table[row].position;
    p.velocity = {drift.x + ps2::kHalf * v.x, drift.y + ps2::kHalf * v.y, drift.z + ps2::kHalf * v.z};
    p.start_size = ps2_rand_float(seed, bomb_w(0.25f), bomb_w(0.15f));
    p.end_size = ps2_rand_float(seed, bomb_w(0.15f), bomb_w(0.05f));
    p.start_colour = rgba_lerp_ps2(ps2_rand_float(seed, ps2::kZero, ps2::kOne), 0x804080ffu, 0x8040ffffu);
    p.end_colour = rgba_lerp_ps2(ps2_rand_float(seed, ps2::kZero, ps2::kOne), 0x80104040u, 0x80002080u);
    p.time_a = bomb_smoke_ticks(ctx, ps2_rand_float(seed, ps2::kZero, ps2::kOne), ps2::kOne);
    // A draw of -0.5 to 0.5 on a base of 30 gives 15 to 45 ticks before the frame-time factor; the
    // base of 10 below gives 5 to 15.
    p.time_b = bomb_smoke_ticks(ctx, ps2_rand_float(seed, bomb_w(-0.5f), ps2::kHalf), bomb_w(30.0f));
    p.time_c = bomb_smoke_ticks(ctx, ps2_rand_float(seed, bomb_w(-0.5f), ps2::kHalf), bomb_w(10.0f));
    // Must follow the draw of time_b. A span of 30 gives a downward drift of about 0.033.
    p.end_velocity = {ps2::kZero, ps2::kZero, ps2_neg(ps2_int_to_float(p.time_b) / bomb_w(900.0f))};
    p.options = 65561;
    spawn_particle_type02(ctx, p);
}

void bomb_thrown(ServicesContext& ctx, uint64_t row, BombBlast& blast) {
    MobyArray& t = ctx.table;
    bomb_glow_down(ctx, row);
    // Smoke every eighth tick in flight.
    if (bomb_i16(t, row, bf::kLanded) == 0 && ctx.frame % 8 == 0) bomb_smoke(ctx, row);
    {
        MobyRecord& m = t[row];
        m.rotation.x = angle_add_wrap(m.rotation.x, kBombSpinX);
        m.rotation.y = angle_add_wrap(m.rotation.y, kBombSpinY);
    }
    const Ps2Vec old = t[row].position;
    Ps2Vec v = pvar_read_vec4(t, row, bf::kVelocity);
    // The bomb moves by its velocity first and gravity is added afterwards; bomb_arc_trace keeps
    // the same order within each tick.
    const Ps2Vec moved{old.x + v.x, old.y + v.y, old.z + v.z, old.w};
    t[row].position = moved;
    const bool landed = bomb_i16(t, row, bf::kLanded) != 0;
    v.z = v.z + (landed ? kBombGravityLanded : kBombGravityFlight);
    pvar_write_vec4(t, row, bf::kVelocity, v);
    if (landed) {
        // The landed word is both flag and count: it becomes 1 on landing and rises on each later
        // tick, and bomb_explode reads it as the time the bomb has lain.
        bomb_set_i16(t, row, bf::kLanded, strict_add(int32_t{bomb_i16(t, row, bf::kLanded)}, 1));
        moby_ripple_try(ctx, row);
    }
    const int16_t fuse = bomb_i16(t, row, bf::kFuse);
    // The ray covers the whole path of this tick, from the old place to the new, so that a fast
    // bomb does not step over a thin surface.
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, old, moved, 16, 1, row,
                                                 bomb_ray_hit(row, v, fuse));
    if (r.kind != kHitNone) {
        // Soft means that the top bit and the low five bits of the surface word are clear. On such
        // a surface a falling bomb lands and is slowed to a sink of 0.025 a tick, while a rising
        // one goes on through.
        const bool soft = (r.surface_word & 0x8000001Fu) == 0;
        if (!landed && soft) {
            if (v.z < ps2::kZero) {
                bomb_set_i16(t, row, bf::kLanded, 1);
                pvar_write_vec4(t, row, bf::kVelocity, bomb_v3(ps2::kZero, ps2::kZero, bomb_w(-0.025f)));
                moby_landing_fx(ctx, row);
            }
        } else {
            // Reached on a hard surface, or on whatever a landed bomb meets. The hero is let
            // through while the fuse is at least kBombPassFuse, so that a fresh throw does not go
            // off on the thrower.
            const bool passes = r.kind == kHitMoby && ctx.hero_found && fuse >= kBombPassFuse &&
                                r.moby_index == ctx.hero_slot;
            if (!passes) {
                t[row].scene_state = 1;
                t[row].position = {r.point.x, r.point.y, r.point.z, t[row].position.w};
                const Ps2Vec n = bomb_to_length(r.normal, ps2::kOne);
                const Ps2Float dn = ps2_dot3(v, n);
                const Ps2Float two_dn = ps2::kTwo * dn;
                // Mirrors the velocity at the surface, which needs n at length 1. A velocity of
                // (0.1, 0, -0.1) on level ground has a dot product of -0.1 and becomes (0.1, 0,
                // 0.1), which is then cut to a length of 1/30.
                const Ps2Vec reflected = bomb_v3(v.x - two_dn * n.x, v.y - two_dn * n.y, v.z - two_dn * n.z);
                bomb_explode(ctx, row, bomb_to_length(reflected, bomb_w(0.033333335f)), n, blast);
                // bomb_explode may have despawned the row, so nothing may use it after this point.
                return;
            }
        }
    } else {
        // The fuse burns on ticks without a hit. It stays as it is on a tick that meets a soft
        // surface in flight or passes through the hero.
        const int16_t left = fuse <= 1 ? int16_t{0} : static_cast<int16_t>(fuse - 1);
        bomb_set_i16(t, row, bf::kFuse, left);
        if (left == 0) {
            t[row].scene_state = 1;
            // No surface was met here, so the scatter takes straight up as its normal and the
            // bomb's own velocity as its direction.
            bomb_explode(ctx, row, pvar_read_vec4(t, row, bf::kVelocity), bomb_v3(ps2::kZero, ps2::kZero, ps2::kOne),
                         blast);
            return;
        }
    }
}

}  // namespace

// ---- The blast's effect moby ----------------------------------------------------------

const CreatureFxTemplate& bomb_blast_fx() {
    // The record as the bomb keeps it: 72 bytes; the reader's two bytes past
    // its end (the last colour byte and the final byte) read 0.
    static constexpr std::array<uint8_t, 74> kBytes = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xff, 0x00, 0x80, 0x09, 0x00, 0xff, 0x00, 0x80, 0x0c, 0x00, 0x64, 0x00, 0x80, 0x0d,
        0x00, 0x00, 0xa0, 0x41, 0x00, 0x00, 0xa0, 0x41, 0x00, 0x00, 0xa0, 0x41, 0x0a, 0xd7, 0x23, 0x3c,
        0x0a, 0xd7, 0x23, 0x3c, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00};
    // Decoded on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const CreatureFxTemplate fx = [] {
        const auto byte = [](size_t i) { return qz::at(kBytes, i); };
        const auto word = [&](size_t i) {
            // Words are put together from single bytes, lowest first, so the result does not
            // depend on the host's byte order.
            return uint32_t{byte(i)} | uint32_t{byte(i + 1)} << 8 | uint32_t{byte(i + 2)} << 16 |
                   uint32_t{byte(i + 3)} << 24;
        };
        CreatureFxTemplate t;
        // The parts follow one another without a gap: 16 bytes of head, 16 of block, 28 of words,
        // 8 of halves, the class byte, four bytes and the last, 74 in all. Changing the size of
        // one part moves the offsets of those after it.
        for (size_t k = 0; k < 4; ++k) qz::at(t.head, k) = word(4 * k);
        for (size_t k = 0; k < 16; ++k) qz::at(t.block, k) = byte(16 + k);
        for (size_t k = 0; k < 7; ++k) qz::at(t.words, k) = word(32 + 4 * k);
        for (size_t k = 0; k < 4; ++k)
            qz::at(t.halves, k) = static_cast<uint16_t>(byte(60 + 2 * k) | uint16_t{byte(61 + 2 * k)} << 8);
        t.class_byte = byte(68);
        for (size_t k = 0; k < 4; ++k) qz::at(t.bytes, k) = byte(69 + k);
        t.last = byte(73);
        return t;
    }();
    return fx;
}

// ---- The style ------------------------------------------------------------------

const BombScatterStyle& bomb_scatter_style() {
    // Positions matter in these lists. bomb_scatter_spawn draws an index of 0 to 5 into both
    // colour lists, skips the first two flashes when the hero is near and leaves the first flash
    // out of the recolouring.
    static const BombScatterStyle style{
        122,
        1,
        {127, 127, 127},
        {0x4f008fffu, 0x4f008fffu, 0x4f007fffu, 0x4f006fffu, 0x2fffffffu, 0x2fffffffu},
        {0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu, 0x2f00004fu, 0x2f000000u, 0x3f000000u},
        {BombFlashLayer{4.0f, 15, {127, 127, 127, 32}}, BombFlashLayer{4.0f, 24, {127, 32, 0, 32}},
         BombFlashLayer{4.0f, 20, {127, 63, 0, 48}}, BombFlashLayer{3.5f, 27, {96, 16, 0, 64}},
         BombFlashLayer{3.0f, 29, {32, 0, 0, 32}}}};
    return style;
}

// ---- The update -------------------------------------------------------------------

void bomb_update_with(ServicesContext& ctx, uint64_t row, BombBlast& blast) {
    // 1.
    pvar_extend(ctx.table, row, bf::kSize);
    // Read once for the whole tick, so a bomb that bomb_thrown turns to state 2 does not get a
    // second blast step from the branch below.
    const uint8_t state = ctx.table[row].state;
    // 2.
    if (state == 0 && bomb_held_gone(ctx, row)) return;
    // 3.
    {
        MobyRecord& m = ctx.table[row];
        // The two bits of 0x41 are set or cleared together on each tick. A bomb out of the hand
        // has them cleared whatever the hero's item flags say.
        const bool hidden = state == 0 && (ctx.hero.held_item_hidden != 0 || ctx.hero.item_hidden_state != 0);
        m.flags = hidden ? static_cast<uint16_t>(m.flags | 0x41u) : static_cast<uint16_t>(m.flags & ~0x41u);
    }
    // 4.
    bomb_aim(ctx, row);
    // 5 to 7.
    if (state == 1) {
        bomb_thrown(ctx, row, blast);
    } else if (state == 2) {
        blast.bomb_blast_step(ctx, row);
    } else {
        bomb_glow_held(ctx, row);
    }
}

void bomb_update(ServicesContext& ctx, uint64_t row) {
    // One blast object serves the bombs updated through here and lives on between ticks, so
    // whatever state it keeps is common to them. bomb_update_with lets a caller pass its own.
    static GrowingBombBlast blast;
    bomb_update_with(ctx, row, blast);
}

// ---- The scatter --------------------------------------------------------------------

uint32_t bomb_colour_swizzle(uint32_t colour, uint8_t flags) {
    if (flags == 0) return colour;
    const uint32_t b0 = colour & 0xFFu, b1 = (colour >> 8) & 0xFFu, b2 = (colour >> 16) & 0xFFu;
    const bool f0 = (flags & 1) != 0, f1 = (flags & 2) != 0, f2 = (flags & 4) != 0;
    // Works as three swaps in turn: flag 1 swaps bytes 0 and 1, flag 2 then swaps bytes 1 and 2,
    // and flag 4 then swaps bytes 0 and 2. The top byte stays. 0x4f008fff with flag 1 alone
    // becomes 0x4f00ff8f.
    const uint32_t k = f0 ? b0 : b1;
    const uint32_t l = f1 ? k : b2;
    const uint32_t m = f0 ? b1 : b0;
    const uint32_t n0 = f2 ? l : m;
    const uint32_t n1 = f1 ? b2 : k;
    const uint32_t n2 = f2 ? m : l;
    return (colour & 0xFF000000u) | n0 | n1 << 8 | n2 << 16;
}

// Flattens a random horizontal vector onto the plane of the surface and adds 0 to 1 of the normal,
// so pieces leave on the normal's side. This relies on a normal of length 1. Speeds are given per
// second: 6 at scale 1 becomes 0.1 a tick, added to the base velocity.
Ps2Vec bomb_scatter_velocity(const Ps2Vec& normal, Ps2Float scale, const Ps2Vec& base, uint32_t& seed,
                             Ps2Float min_speed, Ps2Float max_speed) {
    const Ps2Float a = ps2_rand_float(seed, ps2_neg(ps2::kOne), ps2::kOne);
    const Ps2Float b = ps2_rand_float(seed, ps2_neg(ps2::kOne), ps2::kOne);
    Ps2Vec side = bomb_v3(a, b, ps2::kZero);
    const Ps2Float along = ps2_dot3(side, normal);
    side = bomb_v3(side.x - along * normal.x, side.y - along * normal.y, side.z - along * normal.z);
    const Ps2Float up = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
    side = bomb_v3(side.x + up * normal.x, side.y + up * normal.y, side.z + up * normal.z);
    const Ps2Float speed = ps2_rand_float(seed, min_speed, max_speed);
    const Ps2Vec v = bomb_to_length(side, speed * scale / kBombSixty);
    return {base.x + v.x, base.y + v.y, base.z + v.z, base.w};
}

// Throws debris out in a small batch and, if big is set, a second faster one, then sends one piece
// toward the hero and adds sparks and flashes that depend on his distance. Moving or skipping a
// draw shifts the random values of those after it.
void bomb_scatter_spawn(ServicesContext& ctx, const BombScatterStyle& style, uint64_t source, const Ps2Vec& position,
                        const Ps2Vec& direction, const Ps2Vec& normal, Ps2Float scale, int32_t divisor, bool big,
                        uint8_t colour_flags) {
    // A divisor of 2 cuts the batches to 5 and 2; the piece for the hero, the sparks and the
    // flashes are not divided.
    const int32_t small_count = strict_div(int32_t{10}, divisor);
    const int32_t big_count = strict_div(int32_t{4}, divisor);
    ScatterTemplate piece;
    piece.class_id = style.debris_class;
    piece.combine_flags = style.combine_flags;
    piece.colour = style.debris_colour;
    piece.random_alpha = style.random_alpha;
    piece.alpha_low = style.alpha_low;
    piece.alpha_high = style.alpha_high;
    piece.options = style.random_size;
    piece.size_low = style.size_low;
    piece.size_high = style.size_high;
    const Ps2Vec zero = bomb_v3(ps2::kZero, ps2::kZero, ps2::kZero);
    // 1, 2.
    for (int32_t i = 0; i < small_count; ++i) {
        const Ps2Vec v = bomb_scatter_velocity(normal, scale, zero, ctx.seed, bomb_w(3.5f), bomb_w(6.5f));
        const int32_t life = bomb_life_draw(ctx.seed, scaled_frames(ctx, 60), scaled_frames(ctx, 120));
        spawn_moby_scattered(ctx, piece, position, v, wrapping_cast<int16_t>(life), 0, colour_flags);
    }
    if (big) {
        for (int32_t i = 0; i < big_count; ++i) {
            const Ps2Vec v = bomb_scatter_velocity(normal, scale, zero, ctx.seed, bomb_w(6.5f), bomb_w(10.0f));
            const int32_t life = bomb_life_draw(ctx.seed, scaled_frames(ctx, 60), scaled_frames(ctx, 90));
            spawn_moby_scattered(ctx, piece, position, v, wrapping_cast<int16_t>(life), 1, colour_flags);
        }
    }
    // 3. One piece toward the hero.
    const Ps2Vec h = bomb_hero_position(ctx);
    const Ps2Vec d = vec3_sub(h, position);
    const Ps2Float t = vec3_length(d);
    {
        // Half the distance is added to the height, so the piece is lobbed. For a hero 8 away on
        // the level the direction is 8 across and 4 up.
        const Ps2Float u = ps2::kHalf * t + d.z;
        const Ps2Float rx = ps2_rand_float(ctx.seed, ps2_neg(ps2::kOne), ps2::kOne);
        const Ps2Float ry = ps2_rand_float(ctx.seed, ps2_neg(ps2::kOne), ps2::kOne);
        const Ps2Float rz = ps2_rand_float(ctx.seed, ps2_neg(ps2::kOne), ps2::kOne);
        const Ps2Vec random = bomb_to_length(bomb_v3(rx, ry, rz), t / bomb_w(5.0f) / kBombSixty);
        const Ps2Vec toward = bomb_to_length(bomb_v3(d.x, d.y, u), ps2::kTwo * t / kBombSixty);
        Ps2Vec v = bomb_v3(random.x + toward.x, random.y + toward.y, random.z + toward.z);
        // The cap is 10 units a second. The part toward the hero is a thirtieth of the distance
        // long, so on its own it goes over the cap once he is more than 5 away.
        if (vec3_length(v) > bomb_w(0.16666667f)) v = bomb_to_length(v, bomb_w(0.16666667f));
        const int32_t life = bomb_life_draw(ctx.seed, scaled_frames(ctx, 60), scaled_frames(ctx, 90));
        spawn_moby_scattered(ctx, piece, position, v, wrapping_cast<int16_t>(life), 1, colour_flags);
    }
    // 4. Sparks.
    const int32_t sparks = t < bomb_w(6.0f) ? strict_add(ps2_float_to_int(t), 1) : 4;
    // Sparks are made smaller when the hero is close. At distance 1 the cut is 0.1, taken from a
    // size of 0.133 to 0.167 at scale 1; even at distance 0 the cut of about 0.117 leaves a size
    // above zero.
    const Ps2Float shrink = t < bomb_w(7.0f) ? (bomb_w(7.0f) - t) / kBombSixty : ps2::kZero;
    for (int32_t i = 0; i < sparks; ++i) {
        const Ps2Float size = ps2_rand_float(ctx.seed, bomb_w(8.0f), bomb_w(10.0f)) * scale / kBombSixty - shrink;
        // The draws are kept in locals because C++ does not fix the order in which call arguments
        // are evaluated, and another order would give other results from the same seed.
        const uint32_t r1 = rand_next(ctx.seed);
        const uint32_t r2 = rand_next(ctx.seed);
        const uint32_t first = bomb_colour_swizzle(qz::at(style.first_colours, ((r1 >> 16) & 0x7fffu) % 6), colour_flags);
        const uint32_t second =
            bomb_colour_swizzle(qz::at(style.second_colours, ((r2 >> 16) & 0x7fffu) % 6), colour_flags);
        const int32_t life = bomb_life_draw(ctx.seed, scaled_frames(ctx, 15), scaled_frames(ctx, 20));
        const int32_t fade = ps2_rand_range(ctx.seed, scaled_frames(ctx, 25), scaled_frames(ctx, 30));
        spawn_particle_type11(ctx, scale * bomb_w(400000.0f), size, position, direction,
                              {wrapping_cast<int32_t>(first), wrapping_cast<int32_t>(second), life, fade, 0, 0});
    }
    // 5. Flashes: the two wide ones only when the hero is farther than 9.
    const EffectMobyTemplate flash{0, 1192};
    for (size_t i = 0; i < style.flashes.size(); ++i) {
        if (i < 2 && !(t > bomb_w(9.0f))) continue;
        const BombFlashLayer& layer = style.flashes[i];
        // Packed with the first byte lowest so that the swizzle can work on it, then split into
        // bytes again for the call.
        uint32_t c = uint32_t{layer.colour[0]} | uint32_t{layer.colour[1]} << 8 | uint32_t{layer.colour[2]} << 16 |
                     uint32_t{layer.colour[3]} << 24;
        if (i >= 1) c = bomb_colour_swizzle(c, colour_flags);
        spawn_effect_moby(ctx, flash, (bomb_w(layer.size) * scale).to_host(), source, position, direction,
                          scaled_frames(ctx, layer.ticks), static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                          static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24));
    }
}

// ---- The arc ------------------------------------------------------------------------

BombArcResult ground_below_moby(const BombArcWorld& world, uint64_t row) {
    const Ps2Vec p = world.moby_position(row);
    // Starting 1 above the moby also finds ground that lies a little higher than its origin; the
    // line runs down to height 0.01.
    const CollisionResult r = world.segment(bomb_v3(p.x, p.y, p.z + ps2::kOne), bomb_v3(p.x, p.y, bomb_w(0.01f)), 2);
    if (r.kind == kHitNone) return {kHitNone, row, p, {}};
    return {r.kind, r.moby_index, r.point, r.normal};
}

// A moby met by the arc: the landing is the ground below it (its own
// position when nothing is below), and the result names the moby so that
// the aim can follow it.
namespace {
BombArcResult bomb_moby_landing(const BombArcWorld& world, uint64_t moby) {
    const BombArcResult ground = ground_below_moby(world, moby);
    // The kind stays kHitMoby even when the ground below is something else, because bomb_track
    // tells by it whether there is a target to follow.
    return {kHitMoby, moby, ground.point, ground.normal};
}
}  // namespace

// Steps a throw forward and returns the first landing, or an empty result if there is none. It
// reaches the world through the two callbacks alone, so it needs no services context.
BombArcResult bomb_arc_trace(const BombArcRequest& q, const BombArcWorld& world) {
    // The same limit as in bomb_thrown: with this much fuse the hero does not stop the bomb, so
    // the arc must not end on him.
    const bool long_arc = q.length >= kBombPassFuse;
    auto ignored = [&](uint64_t moby) {
        return long_arc && ((q.ignore_hero && moby == q.hero_row) || (q.ignore_second && moby == q.second_row));
    };
    auto soft = [](const CollisionResult& r) { return (r.surface_word & 0x8000001Fu) == 0; };
    Ps2Float vx = q.velocity.x, vy = q.velocity.y, vz = q.velocity.z;
    // 2.
    if (q.first_segment) {
        const CollisionResult r = world.segment(q.first_point, q.start, 16);
        if (r.kind != kHitNone) {
            const bool on_through = (soft(r) && vz <= ps2::kZero) || (r.kind == kHitMoby && ignored(r.moby_index)) ||
                                    (wrapping_cast<int32_t>(r.surface_word) < 1 && r.kind != kHitMoby);
            // Something that blocks the way between the hero and the start ends the trace here,
            // before the first step of flight.
            if (!on_through) {
                if (r.kind == kHitMoby) return bomb_moby_landing(world, r.moby_index);
                return {r.kind, r.moby_index, r.point, r.normal};
            }
        }
    }
    // 3.
    if (q.fast) {
        // The upgraded throw is flatter: 0.1 across becomes 0.15, while 0.15 up becomes 0.1.
        vx = vx * bomb_w(1.5f);
        vy = vy * bomb_w(1.5f);
        vz = vz / bomb_w(1.5f);
    }
    const Ps2Float ten = bomb_w(10.0f);
    Ps2Vec p = q.start;
    // Each step covers ten ticks and tests them as one straight segment, which saves queries but
    // cuts the curve into chords. A length of 1 or less takes no step.
    for (int32_t step = 1; step < q.length; ++step) {
        Ps2Float dz = ps2::kZero;
        for (int k = 0; k < 10; ++k) {
            // With vz at 0.1 and gravity at 0.003055556, ten ticks climb 1 less 45 times the
            // gravity, about 0.8625, and leave vz near 0.0694.
            dz = dz + vz;
            vz = vz - q.gravity;
        }
        const Ps2Vec next{p.x + ten * vx, p.y + ten * vy, p.z + dz, p.w};
        const CollisionResult r = world.segment(p, next, 16);
        // Moved on before the tests, so that a hit which is passed over continues from the end of
        // its segment.
        p = next;
        if (r.kind == kHitNone) continue;
        // Soft surfaces are passed on the way up, as in bomb_thrown; vz here is the value after
        // the ten ticks.
        if (soft(r) && !(vz <= ps2::kZero)) continue;
        if (r.kind == kHitMoby) {
            if (ignored(r.moby_index)) continue;
            // A moby 2 or more above the start of the arc is not taken as a landing.
            if (world.moby_position(r.moby_index).z - q.start.z >= ps2::kTwo) continue;
            return bomb_moby_landing(world, r.moby_index);
        }
        // A surface word of 0, or one with the top bit set and so negative here, does not stop the
        // arc.
        if (wrapping_cast<int32_t>(r.surface_word) > 0) return {r.kind, r.moby_index, r.point, r.normal};
    }
    // 4.
    return {};
}

}  // namespace qz::game
