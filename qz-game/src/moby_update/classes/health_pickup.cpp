// The health pickup (kind 50, class 806): an orb of eight particles about a
// centre. See pickup.hpp for its private block. Plain single precision with
// the host maths, the console generator for random numbers and the console
// rotation matrix for the shared orbit vectors.
#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/pickup.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

namespace {

using host_words::f;
using HpVec = std::array<float, 3>;

constexpr float kHpPi = 3.14159265f;
constexpr float kHpTwoPi = 6.2831855f;
constexpr uint32_t kHpOrbColour = 0x7f7f4040;

HpVec hp_add(const HpVec& a, const HpVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
HpVec hp_sub(const HpVec& a, const HpVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
HpVec hp_scale(const HpVec& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float hp_dot(const HpVec& a, const HpVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
HpVec hp_cross(const HpVec& a, const HpVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float hp_length(const HpVec& a) { return host::sqrt_f32(hp_dot(a, a)); }
HpVec hp_unit(const HpVec& a) {
    const float l = hp_length(a);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {a[0] / l, a[1] / l, a[2] / l};
}
HpVec hp_with_length(const HpVec& a, float length) {
    const float l = hp_length(a);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return hp_scale(a, length / l);
}
// v turned about the unit axis u by the angle (cosine c, sine s).
HpVec hp_turn(const HpVec& v, const HpVec& u, float c, float s) {
    // Rodrigues' formula: v times c, the cross product times s and the part along u times 1 - c.
    // It keeps the length only when u is a unit vector.
    return hp_add(hp_add(hp_scale(v, c), hp_scale(hp_cross(u, v), s)), hp_scale(u, hp_dot(u, v) * (1.0f - c)));
}
HpVec hp_turn_angle(const HpVec& v, const HpVec& u, float angle) {
    if (std::fabs(angle) < 1e-5f) return v;
    return hp_turn(v, u, host::cos_f32(angle), host::sin_f32(angle));
}
float hp_wrap(float a) {
    if (a > kHpPi) a = a - kHpTwoPi;
    if (a < -kHpPi) a = a + kHpTwoPi;
    return a;
}

HpVec hp_xyz(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }
// A value of the hero record as a console float reads it.
HpVec hp_hero_xyz(const Ps2Vec& v) {
    return {formats::ps2_to_ieee(v.x).to_host(), formats::ps2_to_ieee(v.y).to_host(), formats::ps2_to_ieee(v.z).to_host()};
}

float hp_f(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset).to_host(); }
void hp_set_f(MobyArray& t, uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t, slot, offset, f(v)); }
int32_t hp_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void hp_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
HpVec hp_vec(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return {hp_f(t, slot, offset), hp_f(t, slot, offset + 4), hp_f(t, slot, offset + 8)};
}
void hp_set_vec(MobyArray& t, uint64_t slot, uint64_t offset, const HpVec& v) {
    for (uint64_t i = 0; i < 3; ++i) hp_set_f(t, slot, offset + 4 * i, at(v, i));
}
int32_t hp_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// ---- The orb particles' own words --------------------------------------------

Particle* hp_particle(ServicesContext& ctx, int32_t handle) {
    // Handles are a particle's index plus 1, so 0 means no particle; a null return also covers a
    // missing particle system.
    if (ctx.particles == nullptr || handle < 1) return nullptr;
    return &at(ctx.particles->particles, static_cast<size_t>(handle - 1));
}
HpVec hp_particle_vec(const Particle& p, uint32_t offset) {
    return {p.f32(offset).to_host(), p.f32(offset + 4).to_host(), p.f32(offset + 8).to_host()};
}
void hp_particle_set_vec(Particle& p, uint32_t offset, const HpVec& v) {
    for (uint32_t i = 0; i < 3; ++i) p.set_f32(offset + 4 * i, f(at(v, i)));
}

// Reports the type before the attempt and a failure after it. The particle system is dereferenced
// unchecked, so callers test it for null first; the index returned starts at 0 and must be stored
// plus 1.
std::pair<bool, uint32_t> hp_spawn62(ServicesContext& ctx, const HpVec& at_point, int32_t life, uint8_t mode) {
    particle_type_count(ctx.game, 62);
    const Ps2Vec p{f(at_point[0]), f(at_point[1]), f(at_point[2]), f(0.0f)};
    const auto r = moby_routines(ctx).particles->particle_type62_spawn(*ctx.particles, ctx.seed, p, life, mode);
    if (!r.first) particle_spawn_failed(ctx.game);
    return r;
}

void hp_free(ServicesContext& ctx, int32_t handle) {
    if (ctx.particles == nullptr || handle < 1) return;
    const uint32_t index = static_cast<uint32_t>(handle - 1);
    // A handle can outlive its particle; the free test keeps the same index from being released
    // twice.
    if (at(ctx.particles->particles, index).is_free()) return;
    particle_release(*ctx.particles, index);
}

// ---- Hero values ------------------------------------------------------------------

int32_t hp_ceiling(const ServicesContext& ctx) { return hero_body_override(ctx) == 1 ? 4 : ctx.game.max_health; }

int32_t hp_immunity(const ServicesContext& ctx, const HeroSnapshot& s) {
    return s.immunity_override_flag != 0 ? s.immunity_override : ctx.hero.damage_immunity;
}

HpVec hp_target(const ServicesContext& ctx) {
    const HpVec h = hp_hero_xyz(ctx.hero.position);
    return {h[0], h[1], h[2] + 0.75f};
}

bool hp_is_leader(const ServicesContext& ctx, uint64_t slot) {
    return ctx.game.pickup_leader_flag != 0 && ctx.game.pickup_leader_index == slot;
}

// The leader's pending count, when the leader's block holds it.
bool hp_leader_block(const ServicesContext& ctx) {
    const uint64_t l = ctx.game.pickup_leader_index;
    return ctx.game.pickup_leader_flag == 1 && l < ctx.table.size() && ctx.table[l].pvars.size() >= health_pickup_pvar::kBlock;
}

// ---- Steps ------------------------------------------------------------------------

void hp_setup(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Grown first, since the reads and writes below use offsets throughout the block.
    pvar_extend(t, slot, health_pickup_pvar::kBlock);
    const int32_t holder = hp_i32(t, slot, health_pickup_pvar::kHolder);
    // The holder word is a moby index plus 1. Below 1 the pickup takes its own position and
    // rotation, which changes nothing.
    const uint64_t source = holder >= 1 ? static_cast<uint64_t>(holder - 1) : slot;
    const Ps2Vec position = t[source].position, rotation = t[source].rotation;
    MobyRecord& m = t[slot];
    m.kept_in_grid = 0;
    m.state = 1;
    m.flags |= 0x41;
    m.scene_state = 0;
    m.position = position;
    m.rotation = rotation;
    const HpVec p = hp_xyz(position);
    hp_set_vec(t, slot, health_pickup_pvar::kCentre, {p[0], p[1], p[2] + 0.5f});
    hp_set_f(t, slot, health_pickup_pvar::kBob, 0.0f);
    pvar_write_u16(t, slot, health_pickup_pvar::kCleared, 0);
    hp_set_f(t, slot, health_pickup_pvar::kBobPhase, rand_float_host(ctx.seed, 0.0f, kHpPi));
    pvar_write_u16(t, slot, health_pickup_pvar::kHealthGiven, 0);
    pvar_write_u16(t, slot, health_pickup_pvar::kRiding, 0);
    for (uint64_t i = 0; i < 4; ++i)
        hp_set_f(t, slot, health_pickup_pvar::kSparkleSpin + 4 * i, float(rand_field15(rand_next(ctx.seed)) % 255));
    for (uint64_t i = 0; i < 4; ++i)
        pvar_write_u16(t, slot, health_pickup_pvar::kSparkleTimer + 2 * i, wrapping_cast<uint16_t>(hp_frames(ctx, 90)));
    // 0 marks an orb that is not there; hp_orbs spawns the missing ones.
    for (uint64_t i = 0; i < 8; ++i) hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, 0);
    // A pickup that finds no leader becomes it. Its block holds the pending count and its update
    // turns the orbits in the game state, which the other pickups read, so one set serves them
    // all.
    if (ctx.game.pickup_leader_flag == 0) {
        ctx.game.pickup_leader_flag = 1;
        ctx.game.pickup_leader_index = slot;
        t[slot].activation_distance = 255;
        hp_set_i32(t, slot, health_pickup_pvar::kPending, 0);
        const Ps2Mat4 r = matrix_from_euler_ps2({rotation.x, rotation.y, rotation.z});
        const HpVec r0 = hp_xyz(r[0]), r1 = hp_xyz(r[1]), r2 = hp_xyz(r[2]);
        // The three rows of the rotation and five diagonals between them, each set to length 0.25
        // below. The axis paired with each is at right angles to it, so pickup_spin_orbits carries
        // it round a full circle rather than a cone.
        const std::array<HpVec, 8> o{r0,          r1,          r2,          hp_add(r2, r0),
                                     hp_add(r1, r0), hp_sub(r1, r2), hp_sub(r0, r2), hp_sub(r0, r1)};
        std::array<HpVec, 8> q{};
        for (size_t i = 0; i < 8; ++i) q[i] = hp_with_length(o[i], 0.25f);
        ctx.game.pickup_orbits = q;
        ctx.game.pickup_orbit_axes = {r2, r0, r1, hp_cross(r1, q[3]), hp_cross(r2, q[4]), hp_cross(r0, q[5]),
                                      hp_cross(r1, q[6]), hp_cross(r2, q[7])};
    }
    // Axis and tilt are drawn per pickup and applied in hp_orbs, so pickups on the same shared
    // orbits still look different. The two angles give a point on the unit sphere.
    const float a = rand_float_host(ctx.seed, 0.0f, kHpTwoPi);
    const float b = rand_float_host(ctx.seed, -kHpPi / 2.0f, kHpPi / 2.0f);
    hp_set_f(t, slot, health_pickup_pvar::kTiltAngle, ps2_rand_signed(ctx.seed, f(kHpPi / 4.0f), f(kHpPi / 2.0f)).to_host());
    const float cb = host::cos_f32(b);
    hp_set_vec(t, slot, health_pickup_pvar::kTiltAxis, {host::cos_f32(a) * cb, host::sin_f32(a) * cb, host::sin_f32(b)});
}

void hp_follow(MobyArray& t, uint64_t slot) {
    const int32_t holder = hp_i32(t, slot, health_pickup_pvar::kHolder);
    if (holder < 1) return;
    const uint64_t h = static_cast<uint64_t>(holder - 1);
    const Ps2Vec p = t[h].position;
    t[slot].position = p;
    const HpVec q = hp_xyz(p);
    hp_set_vec(t, slot, health_pickup_pvar::kCentre, {q[0], q[1], q[2] + 0.5f});
    // A holder that is the pickup itself, or whose state has bit 0x80, lets go: the pickup enters
    // state 2 and falls from rest. On the first update this can happen in the same tick as the
    // setup.
    if (h == slot || (t[h].state & 0x80) != 0) {
        t[slot].state = 2;
        hp_set_f(t, slot, health_pickup_pvar::kFallSpeed, 0.0f);
    }
}

void hp_fall(ServicesContext& ctx, uint64_t slot) {
    // One tick of falling or standing. A segment from 0.5 above the pickup to 1 below looks for
    // the ground, a moby under it may carry it along, and the height is settled last.
    MobyArray& t = ctx.table;
    const HpVec p = hp_xyz(t[slot].position);
    const Ps2Float w = t[slot].position.w;
    const Ps2Vec from{f(p[0]), f(p[1]), formats::ps2_flush_zero(f(p[2] + 0.5f)), w};
    const Ps2Vec to{f(p[0]), f(p[1]), formats::ps2_flush_zero(f(p[2] - 1.0f)), w};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 1, slot);
    // Without a hit the ground counts as 1 below, so the pickup keeps falling.
    float ground = to.z.to_host();
    const bool riding = pvar_read_u16(t, slot, health_pickup_pvar::kRiding) != 0;
    if (hit.kind != kHitNone) {
        ground = hit.point.z.to_host();
        if (hit.kind == kHitMoby && hit.moby_index < t.size()) {
            const MobyRecord& d = t[hit.moby_index];
            const HpVec dp = hp_xyz(d.position);
            // Mobys of classes 500 to 540 centre the pickup on themselves at the hit height;
            // others carry it at the offset it first touched them with.
            if (d.class_id < 500 || d.class_id > 540) {
                if (riding) {
                    const HpVec off = hp_vec(t, slot, health_pickup_pvar::kRideOffset);
                    const HpVec now = hp_add(dp, off);
                    t[slot].position = {f(now[0]), f(now[1]), f(now[2]), w};
                    hp_set_vec(t, slot, health_pickup_pvar::kCentre, {now[0], now[1], 0.5f + (dp[2] + off[2])});
                } else {
                    // The first contact only records the offset; from the next one on the position
                    // is the moby's plus that offset, which moves the pickup with it.
                    pvar_write_u16(t, slot, health_pickup_pvar::kRiding, 1);
                    hp_set_vec(t, slot, health_pickup_pvar::kRideOffset, hp_sub(p, dp));
                }
            } else {
                t[slot].position = {d.position.x, d.position.y, f(ground), w};
                hp_set_vec(t, slot, health_pickup_pvar::kCentre, {dp[0], dp[1], 0.5f + ground});
            }
        }
    }
    const bool rides = pvar_read_u16(t, slot, health_pickup_pvar::kRiding) != 0;
    const float z = t[slot].position.z.to_host();
    if (ground >= z) {
        t[slot].scene_state = 0;
        // The offset is raised with the pickup; otherwise the next tick would put it back at the
        // old height. With z at 4.9 and the ground at 5 both go up by 0.1.
        if (rides) hp_set_f(t, slot, health_pickup_pvar::kRideOffset + 8, hp_f(t, slot, health_pickup_pvar::kRideOffset + 8) + (ground - z));
        t[slot].position.z = f(ground);
        hp_set_f(t, slot, health_pickup_pvar::kFallSpeed, 0.0f);
    } else {
        t[slot].scene_state = 1;
        const float speed = hp_f(t, slot, health_pickup_pvar::kFallSpeed);
        // The old speed moves it and the new one is stored, so the first falling tick moves by 0.
        // The speed gains 0.0027 a tick and is capped at 0.3, which keeps a step inside the 1 unit
        // the segment looks down.
        t[slot].position.z = f(z - speed);
        const float next = std::min(speed + 0.0027222226f, 0.3f);
        hp_set_f(t, slot, health_pickup_pvar::kFallSpeed, next);
        if (rides) hp_set_f(t, slot, health_pickup_pvar::kRideOffset + 8, hp_f(t, slot, health_pickup_pvar::kRideOffset + 8) - next);
    }
}

// Eight different phase steps of 1 to 6 degrees a tick, so the orbs swell out of step.
constexpr float kHpPulseSpeed[8] = {0.06981317f, 0.034906585f, 0.10472071f, 0.052360356f,
                                    0.017453292f, 0.08726646f,  0.04363323f, 0.07853982f};

// The radius runs between 0.1 and 0.4. It is only stored in the particle here; hp_orbs applies it
// in state 2.
void hp_pulse(ServicesContext& ctx, uint64_t slot) {
    if (ctx.particles == nullptr) return;
    for (uint64_t i = 0; i < 8; ++i) {
        Particle* p = hp_particle(ctx, hp_i32(ctx.table, slot, health_pickup_pvar::kOrb + 4 * i));
        if (p == nullptr) continue;
        const float phase = p->f32(orb_particle::kPhase).to_host();
        p->set_f32(orb_particle::kRadius, f(host::sin_f32(phase) * 0.15f + 0.25f));
        p->set_f32(orb_particle::kPhase, f(hp_wrap(phase + kHpPulseSpeed[i])));
    }
}

// Sends the pickup to the hero when he can use it, is near and in a clear line. A failed test
// leaves it in state 2 for the next tick. Passing them all counts it as pending, starts the
// collection timer and gives each orb a curved path.
void hp_collect(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (!hp_leader_block(ctx)) return;
    const HeroSnapshot snap = hero_snapshot(ctx);
    const int32_t health = wrapping_cast<int32_t>(snap.health);
    if (health == 0) return;
    const uint64_t leader = ctx.game.pickup_leader_index;
    const int32_t pending = hp_i32(t, leader, health_pickup_pvar::kPending);
    const bool cheat = ctx.game.cheat_flags[6] != 0;
    // Pickups already on their way count as health: at 3 of 4 with one pending the sum is 4 and
    // this one waits. The cheat lets one through at full health while no immunity runs. The sum is
    // taken wide so that it cannot overflow.
    const bool room = int64_t{health} + pending < hp_ceiling(ctx) || (cheat && hp_immunity(ctx, snap) == 0);
    if (!room) return;
    const HpVec hero = hp_hero_xyz(ctx.hero.position);
    const HpVec p = hp_xyz(t[slot].position);
    if (!(hp_length(hp_sub(hero, p)) < 10.0f)) return;
    const Ps2Float w = t[slot].position.w;
    const Ps2Vec from{f(p[0]), f(p[1]), f(p[2] + 0.5f), w};
    const Ps2Vec to{f(hero[0]), f(hero[1]), f(hero[2] + 0.5f), w};
    if (collision_segment_query(ctx, from, to, 18, 0, 0).kind != kHitNone) return;

    t[slot].state = 3;
    hp_set_i32(t, leader, health_pickup_pvar::kPending, wrapping_add(hp_i32(t, leader, health_pickup_pvar::kPending), 1));
    if (cheat) {
        HeroSnapshot fresh = hero_snapshot(ctx);
        fresh.immunity_override_flag = 1;
        fresh.immunity_override = hp_frames(ctx, 600);
        ctx.game.hero_snapshot_cache.emplace(ctx.frame, fresh);
    }
    // An upper bound on the whole collection; hp_collected cleans up when it runs out, even with
    // orbs still flying.
    pvar_write_u16(t, slot, health_pickup_pvar::kCollectTimer, wrapping_cast<uint16_t>(hp_frames(ctx, 300)));
    const HpVec target = hp_target(ctx);
    const HpVec d{target[0] - p[0], target[1] - p[1], target[2] - p[2] - 0.5f};
    // The double cross product is the part of straight up that is square to d; the quarter turn
    // about d lays it sideways. A vertical d gives zero, and the bulge is then gone.
    const HpVec q = hp_with_length(rotate_quarter_turn(hp_cross(hp_cross(d, {0.0f, 0.0f, 5.0f}), d), d), 5.0f);
    const HpVec u = hp_unit(d);
    const HpVec half = hp_scale(d, 0.5f);
    for (uint64_t i = 0; i < 8; ++i) {
        const int32_t handle = hp_i32(t, slot, health_pickup_pvar::kOrb + 4 * i);
        if (handle <= 0) continue;
        // Steps of 0.4485 radians spread the eight vectors over half a circle: the last is at
        // 3.14.
        const float angle = float(i) * 0.44854963f;
        const HpVec r = angle < 1e-5f ? q : hp_turn(q, u, host::cos_f32(angle), host::sin_f32(angle));
        const int32_t lo = hp_frames(ctx, 20), hi = hp_frames(ctx, 80);
        // Each orb draws its own flight time, so they need not arrive together.
        const int32_t n = ps2_rand_range(ctx.seed, lo, hi);
        const int32_t length = hp_frames(ctx, n);
        if (Particle* pp = hp_particle(ctx, handle)) {
            // The control vector holds the sideways bulge and half the way to the hero; the start
            // is where the orb is now. Timer and length begin equal, and hp_collected reads their
            // ratio as the part still to fly.
            hp_particle_set_vec(*pp, orb_particle::kControl, hp_add(r, half));
            hp_particle_set_vec(*pp, orb_particle::kStart, hp_xyz(pp->position()));
            pp->set_i16(orb_particle::kFlightLength, wrapping_cast<int16_t>(length));
            pp->set_i16(orb_particle::kFlightTimer, wrapping_cast<int16_t>(length));
        }
    }
}

void hp_orbs(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[slot].state;
    const HpVec p = hp_xyz(t[slot].position);
    const float dv = hp_length(hp_sub(hp_xyz(ctx.view_position), p));
    // Far trails are cut short: beyond 10 from the camera they live 5 ticks instead of 40, before
    // scaling.
    const int32_t trail = dv > 10.0f ? hp_frames(ctx, 5) : hp_frames(ctx, 40);
    uint64_t anchor = slot;
    if (state == 1) {
        const int32_t holder = hp_i32(t, slot, health_pickup_pvar::kHolder);
        // While held, the trail hangs on the holder, whose position hp_follow has just copied to
        // the pickup, so the position stored under the anchor fits both.
        anchor = holder >= 1 ? static_cast<uint64_t>(holder - 1) : slot;
    }
    if (ctx.particles != nullptr) ctx.particles->moby_positions[anchor] = {f(p[0]), f(p[1]), f(p[2])};
    const HpVec axis = hp_unit(hp_vec(t, slot, health_pickup_pvar::kTiltAxis));
    const float tilt = hp_f(t, slot, health_pickup_pvar::kTiltAngle);
    const HpVec centre = hp_vec(t, slot, health_pickup_pvar::kCentre);
    const float bob = hp_f(t, slot, health_pickup_pvar::kBob);
    for (uint64_t i = 0; i < 8; ++i) {
        HpVec o = hp_turn_angle(ctx.game.pickup_orbits[i], axis, tilt);
        const int32_t handle = hp_i32(t, slot, health_pickup_pvar::kOrb + 4 * i);
        // Once free, the orb's own pulsing radius replaces the fixed 0.25. A missing orb keeps
        // 0.25 until it is spawned below.
        if (state == 2 && ctx.particles != nullptr && handle > 0)
            o = hp_with_length(o, hp_particle(ctx, handle)->f32(orb_particle::kRadius).to_host());
        const HpVec spot{centre[0] + o[0], centre[1] + o[1], bob + (o[2] + centre[2])};
        if (ctx.particles == nullptr) {
            if (handle < 1) hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, 0);
            continue;
        }
        const auto tr = hp_spawn62(ctx, spot, trail, 2);
        if (tr.first) {
            Particle& q = at(ctx.particles->particles, tr.second);
            q.set_u32(orb_particle::kAttached, wrapping_cast<uint32_t>(anchor + 1));
            hp_particle_set_vec(q, orb_particle::kAttachOffset, hp_sub(hp_xyz(q.position()), p));
            q.set_u32(4, kHpOrbColour);
            q.set_f32(12, f(10000.0f));
        }
        if (handle < 1) {
            // If the spawn fails the handle stays 0, and the next tick in view tries again.
            const auto orb = hp_spawn62(ctx, spot, 0, 1);
            if (orb.first) {
                Particle& q = at(ctx.particles->particles, orb.second);
                q.set_f32(orb_particle::kRadius, f(0.25f));
                q.set_f32(12, f(60000.0f));
                q.set_u32(4, kHpOrbColour);
                hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, wrapping_cast<int32_t>(orb.second + 1));
            } else {
                hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, 0);
            }
        } else {
            Particle& q = *hp_particle(ctx, handle);
            q.set_vec4(16, {f(spot[0]), f(spot[1]), f(spot[2]), q.position().w});
            q.set_angle(static_cast<uint8_t>(q.angle() + 4));
        }
    }
}

void hp_hover(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].state == 2) {
        // Falling first lets the collect test use the new position. hp_collect may set state 3,
        // and the rest of this tick still runs.
        hp_fall(ctx, slot);
        hp_pulse(ctx, slot);
        hp_collect(ctx, slot);
    }
    const float phase = hp_f(t, slot, health_pickup_pvar::kBobPhase);
    // 0.06 up and down, a full swing taking 180 ticks; hp_orbs adds it to the orbs' height and the
    // pickup's own position stays as it is.
    hp_set_f(t, slot, health_pickup_pvar::kBob, host::sin_f32(phase) * 0.06f);
    hp_set_f(t, slot, health_pickup_pvar::kBobPhase, hp_wrap(phase + 0.034906585f));
    // Only the leader turns them, or the speed would grow with the number of pickups. It comes
    // before the view test, so pickups in view keep turning when the leader is out of it.
    if (hp_is_leader(ctx, slot)) pickup_spin_orbits(ctx.game);
    const HpVec p = hp_xyz(t[slot].position);
    // Out of view neither the deferred call nor the orbs are run, while the falling and collecting
    // above go on.
    if (ctx.view != nullptr && sphere_outside_view(*ctx.view, f(64.0f), {f(p[0]), f(p[1]), f(p[2] + 0.5f), f(1.0f)}))
        return;
    deferred_push(ctx.game.deferred, deferred_call_of(1, slot));
    hp_orbs(ctx, slot);
}

constexpr float kHpDrift[4] = {-2.0f, -4.25f, 1.25f, 3.5f};
constexpr float kHpRise[4] = {-0.25f, -0.1f, 0.15f, 0.3f};
constexpr float kHpGrow[4] = {4.0f, 5.0f, 3.0f, 6.0f};

// A glow of the sparkles that follows the hero, drawn with the orbs' texture.
void hp_sparkle_glow(ServicesContext& ctx, Ps2Float size, const Ps2Vec& at_point, uint32_t colour, uint8_t spin) {
    const auto [spawned, glow] = spawn_particle_type59(ctx, size, at_point, colour, spin, {53, 0, 2, 1});
    if (spawned) at(ctx.particles->particles, glow).set_u8(2, particle_texture_slot(*ctx.particles, 62));
}

void hp_sparkles(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const HpVec target = hp_target(ctx);
    t[slot].position = {f(target[0]), f(target[1]), f(target[2]), t[slot].position.w};
    const HpVec p = hp_xyz(t[slot].position);
    const HpVec d = hp_sub(hp_xyz(ctx.view_position), p);
    // The glows lie 0.3 beyond the point as seen from the camera, and each next one 0.1 farther on
    // the level.
    const HpVec s = hp_scale(hp_unit(d), -0.3f);
    const HpVec flat = hp_unit({s[0], s[1], 0.0f});
    const HpVec step = hp_scale(flat, 0.1f);
    bool young = false;
    const float t255 = float(hp_frames(ctx, 255));
    for (uint64_t i = 0; i < 4; ++i) {
        const uint16_t timer = pvar_read_u16(t, slot, health_pickup_pvar::kSparkleTimer + 2 * i);
        if (timer == 0) continue;
        const uint16_t left = static_cast<uint16_t>(std::max<uint16_t>(timer, 1) - 1);
        pvar_write_u16(t, slot, health_pickup_pvar::kSparkleTimer + 2 * i, left);
        if (left == 0) continue;
        float spin = hp_f(t, slot, health_pickup_pvar::kSparkleSpin + 4 * i) + kHpDrift[i];
        if (spin >= 255.0f)
            spin = spin - 255.0f;
        else if (spin <= 0.0f)
            spin = spin + 255.0f;
        hp_set_f(t, slot, health_pickup_pvar::kSparkleSpin + 4 * i, spin);
        const uint32_t c = rgba_lerp_ps2(f(std::fabs(0.5f - (t255 - float(left)) / t255)), 0x407f2020, 0x107f2020);
        if (hp_frames(ctx, 48) < int32_t{left}) young = true;
        if (ctx.particles == nullptr) continue;
        // g goes from near 0 to 1 as the timer runs down: the glow grows while its alpha falls.
        // With 45 of 90 left, the size is at half and so is the alpha's factor.
        const float g = 1.0f - float(left) / float(hp_frames(ctx, 90));
        const uint32_t alpha = saturating_cast<uint8_t>(float(c >> 24) * (1.0f - g));
        const float fi = float(i);
        const Ps2Vec at_point{f(p[0] + s[0] + fi * step[0]), f(p[1] + s[1] + fi * step[1]),
                              f(p[2] + s[2] + kHpRise[i]), f(0.0f)};
        const uint8_t spin_byte = saturating_cast<uint8_t>(spin);
        hp_sparkle_glow(ctx, f(g * kHpGrow[i]), at_point, (c & 0xffffff) | alpha << 24, spin_byte);
        hp_sparkle_glow(ctx, f(g * kHpGrow[i] * 0.7f), at_point, 0xffffffu | alpha << 24, spin_byte);
    }
    // Small particles only come while some timer has more than a scaled 48 ticks left, and then in
    // about one tick of five.
    if (!young) return;
    if (rand_field15(rand_next(ctx.seed)) % 5 != 0) return;
    const float speed = rand_float_host(ctx.seed, 0.016666668f, 0.033333335f);
    const float angle = ps2_rand_angle(ctx.seed).to_host();
    // Straight down at first, then turned by a drawn angle about the line to the camera.
    HpVec v{0.0f, 0.0f, -speed};
    if (std::fabs(angle) >= 1e-5f) v = hp_turn(v, hp_unit(d), host::cos_f32(angle), host::sin_f32(angle));
    const Ps2Vec at_point{f(p[0]), f(p[1]), f(p[2]), t[slot].position.w};
    const Ps2Vec vel{f(v[0]), f(v[1]), f(v[2]), f(0.0f)};
    const int32_t spin_a = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255);
    spawn_particle_type60(ctx, f(0.4f), at_point, vel, {wrapping_cast<int32_t>(0x50804040u), 60, spin_a, 1});
    const int32_t spin_b = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255);
    spawn_particle_type60(ctx, f(0.2f), at_point, vel, {wrapping_cast<int32_t>(0x407f7f7fu), 60, spin_b, 1});
}

// An orb particle reaches the hero: the first gives the health and the sound.
void hp_arrive(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The flag makes later orbs do nothing here, so a pickup gives at most one health however many
    // orbs arrive. It also starts the sparkles in hp_collected.
    if (pvar_read_u16(t, slot, health_pickup_pvar::kHealthGiven) != 0) return;
    HeroSnapshot snap = hero_snapshot(ctx);
    const int32_t h = wrapping_cast<int32_t>(snap.health);
    // A hero at 0 health gets nothing and is not brought back, but the pending count below still
    // goes down.
    if (h != 0) {
        const int32_t ceiling = hp_ceiling(ctx);
        snap.health = wrapping_cast<uint32_t>(h < ceiling ? h + 1 : ceiling);
        ctx.game.hero_snapshot_cache.emplace(ctx.frame, snap);
    }
    if (hp_leader_block(ctx)) {
        const uint64_t l = ctx.game.pickup_leader_index;
        // Takes back what hp_collect added; held at 0, since a negative count would make room for
        // too many pickups.
        hp_set_i32(t, l, health_pickup_pvar::kPending, std::max(0, hp_i32(t, l, health_pickup_pvar::kPending) - 1));
    }
    push_moby_event_ex(ctx, 1, 0, slot, 501);
    pvar_write_u16(t, slot, health_pickup_pvar::kHealthGiven, 1);
}

void hp_collected(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (hp_is_leader(ctx, slot)) pickup_spin_orbits(ctx.game);
    if (pvar_read_u16(t, slot, health_pickup_pvar::kHealthGiven) == 1) hp_sparkles(ctx, slot);
    const HeroSnapshot snap = hero_snapshot(ctx);
    int32_t timer = std::bit_cast<int16_t>(pvar_read_u16(t, slot, health_pickup_pvar::kCollectTimer));
    // While immunity runs at full health under the cheat, the timer is held at a scaled 250 or
    // more so that the sparkles can last. Each sparkle timer then gets back the tick hp_sparkles
    // takes.
    if (wrapping_cast<int32_t>(snap.health) == hp_ceiling(ctx) && hp_immunity(ctx, snap) != 0 &&
        ctx.game.cheat_flags[6] != 0) {
        const int32_t r = hp_frames(ctx, 250);
        if (timer < r) {
            timer = r;
            pvar_write_u16(t, slot, health_pickup_pvar::kCollectTimer, wrapping_cast<uint16_t>(r));
            for (uint64_t i = 0; i < 4; ++i)
                pvar_write_u16(t, slot, health_pickup_pvar::kSparkleTimer + 2 * i,
                               static_cast<uint16_t>(pvar_read_u16(t, slot, health_pickup_pvar::kSparkleTimer + 2 * i) + 1));
        }
    }
    if (timer > 1) {
        pvar_write_u16(t, slot, health_pickup_pvar::kCollectTimer, wrapping_cast<uint16_t>(timer - 1));
        if (ctx.particles == nullptr) return;
        const HpVec target = hp_target(ctx);
        for (uint64_t i = 0; i < 8; ++i) {
            const int32_t handle = hp_i32(t, slot, health_pickup_pvar::kOrb + 4 * i);
            if (handle <= 0) continue;
            Particle& q = *hp_particle(ctx, handle);
            const int16_t ft = q.i16(orb_particle::kFlightTimer);
            // Arrived: the handle is cleared as the particle is freed, since its index may later
            // belong to another particle.
            if (ft <= 1) {
                q.set_i16(orb_particle::kFlightTimer, 0);
                hp_arrive(ctx, slot);
                hp_free(ctx, handle);
                hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, 0);
                continue;
            }
            const int16_t next = static_cast<int16_t>(ft - 1);
            q.set_i16(orb_particle::kFlightTimer, next);
            // The length is not 0 here: it began equal to the timer, which is still above 1.
            const float sv = float(next) / float(q.i16(orb_particle::kFlightLength));
            const float wv = 1.0f - sv;
            const HpVec start = hp_particle_vec(q, orb_particle::kStart);
            const HpVec control = hp_particle_vec(q, orb_particle::kControl);
            const HpVec old = hp_xyz(q.position());
            // The straight line from the start to the hero plus the control vector weighted by
            // wv(1 - wv), which is 0 at both ends and 0.25 halfway. The target is taken anew each
            // tick, so the orbs follow a moving hero.
            const HpVec now =
                hp_add(hp_add(start, hp_scale(hp_sub(target, start), wv)), hp_scale(control, wv * (1.0f - wv)));
            q.set_vec4(16, {f(now[0]), f(now[1]), f(now[2]), q.position().w});
            for (int k = 0; k < 2; ++k) {
                HpVec off{};
                for (float& c : off) c = ps2_rand_signed(ctx.seed, f(0.0f), f(0.01f)).to_host();
                // The second trail particle goes halfway back to the last position and fills the
                // gap a fast orb leaves.
                const HpVec base = k == 0 ? now : hp_scale(hp_add(old, now), 0.5f);
                const auto tr = hp_spawn62(ctx, hp_add(base, off), hp_frames(ctx, 20), 0);
                if (tr.first) {
                    Particle& r = at(ctx.particles->particles, tr.second);
                    r.set_u32(4, kHpOrbColour);
                    r.set_f32(12, f(10000.0f));
                }
            }
        }
        return;
    }
    pvar_write_u16(t, slot, health_pickup_pvar::kCollectTimer, 0);
    for (uint64_t i = 0; i < 8; ++i) {
        hp_free(ctx, hp_i32(t, slot, health_pickup_pvar::kOrb + 4 * i));
        hp_set_i32(t, slot, health_pickup_pvar::kOrb + 4 * i, 0);
    }
    // The leader stays on in state 4, since the other pickups still use its pending count and its
    // turning of the orbits; any other pickup is removed.
    if (hp_is_leader(ctx, slot))
        t[slot].state = 4;
    else
        despawn_moby(ctx, slot);
}

}  // namespace

// Rodrigues' formula for a quarter turn the negative way: (1, 0, 0) about z gives about (0, -1,
// 0). c is the single-precision cosine of pi / 2, not quite 0. A zero axis leaves almost nothing
// of v.
std::array<float, 3> rotate_quarter_turn(const std::array<float, 3>& v, const std::array<float, 3>& axis) {
    const HpVec k = hp_unit(axis);
    const float c = -4.371139e-8f;
    return hp_sub(hp_add(hp_scale(k, hp_dot(k, v)), hp_scale(v, c)), hp_cross(k, v));
}

// Turns each vector 4 degrees about its axis, a full turn in 90 calls; the constants are the
// cosine, the sine and 1 minus the cosine. Setting the length again each time keeps rounding from
// adding up.
void pickup_spin_orbits(GameState& game) {
    for (size_t k = 0; k < 8; ++k) {
        const HpVec a = hp_unit(game.pickup_orbit_axes[k]);
        const HpVec v = game.pickup_orbits[k];
        const HpVec turned = hp_add(hp_add(hp_scale(v, 0.9975641f), hp_scale(hp_cross(a, v), 0.06975647f)),
                                    hp_scale(a, hp_dot(a, v) * 0.0024359226f));
        game.pickup_orbits[k] = hp_with_length(turned, 0.25f);
    }
}

// State 0 sets up, 1 follows a holder, 2 is free, 3 flies to the hero and 4 is a used leader. The
// first update runs setup, follow and hover together, so a pickup in view gets its orbs at once.
// States 1 to 3 grow the block before use, because their steps read fixed offsets.
void pickup_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case 0:
            hp_setup(ctx, slot);
            hp_follow(t, slot);
            hp_hover(ctx, slot);
            break;
        case 1:
            pvar_extend(t, slot, health_pickup_pvar::kBlock);
            hp_follow(t, slot);
            hp_hover(ctx, slot);
            break;
        case 2:
            pvar_extend(t, slot, health_pickup_pvar::kBlock);
            hp_hover(ctx, slot);
            break;
        case 3:
            pvar_extend(t, slot, health_pickup_pvar::kBlock);
            hp_collected(ctx, slot);
            break;
        case 4:
            if (hp_is_leader(ctx, slot)) pickup_spin_orbits(ctx.game);
            break;
        default: break;
    }
}

}  // namespace qz::game
