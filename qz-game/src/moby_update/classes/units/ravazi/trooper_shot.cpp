/*
 * Launches a bolt into a free moby slot, then flies it one step per update until it hits something
 * or its life runs out. The spawn fills the private block; each flying update reads velocity,
 * heading and speed from it but writes back only life and pitch rate. A hit or expiry merely sets
 * the bursting state, and the next update plays the explosion and despawns the shot. Particle
 * draws advance the shared seed in ctx, so their number and order matter.
 */
#include <algorithm>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rs = ravazi_trooper_shot_field;
namespace rh = creature_host;
using rh::Vec4;

constexpr float kRoll = 0.104719765f;  // 6 degrees a tick
// Pitch error at which steering reaches full strength; smaller errors steer in proportion, so
// 0.0785 gives about half.
constexpr float kPitchSpan = 0.15707964f;  // pi / 20

float gf(const MobyArray& t, uint64_t m, uint64_t at) { return rh::pvar_f32(t, m, at); }
void sf(MobyArray& t, uint64_t m, uint64_t at, float v) { rh::set_pvar_f32(t, m, at, v); }
int32_t gi(const MobyArray& t, uint64_t m, uint64_t at) { return rh::pvar_i32(t, m, at); }
void si(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, static_cast<uint32_t>(v)); }

uint32_t draw(uint32_t& seed) { return rand_next(seed) >> 16; }

bool owner_valid(const MobyArray& t, int32_t owner) { return owner >= 0 && static_cast<uint64_t>(owner) < t.size(); }

HitTemplate shot_hit(uint64_t shot, float c, float s) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = shot;
    // The heading as a unit vector with a z of 1: taken as a marked push, it leaves both launch
    // speeds unscaled.
    h.direction = {rh::w(c), rh::w(s), ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
    h.hit_kind = 0x00010001;
    h.strength = ps2::kOne;
    h.direction_present = 1;
    h.hit_value = static_cast<int16_t>(kRavaziTrooperShotClass);
    h.byte_a = 1;
    h.byte_b = 1;
    return h;
}

}  // namespace

bool trooper_spawn_shot(ServicesContext& ctx, float yaw, float speed, float value, const Ps2Vec& velocity,
                        const Ps2Vec& position, uint64_t owner, int32_t life_frames) {
    // 1.
    const SlotSpawn made = spawn_moby(ctx, kRavaziTrooperShotClass);
    if (!made.taken || made.slot >= ctx.table.size()) return false;
    const uint64_t m = made.slot;
    MobyArray& t = ctx.table;
    // 2.
    t[m].activation_distance = 255;
    t[m].always_active = 1;
    t[m].spawn_mark = 126;
    t[m].state = kRavaziShotFlying;
    t[m].position = position;
    if (t[m].pvars.size() < rs::kSize) pvar_extend(t, m, rs::kSize);
    // 3.
    pvar_write_vec4(t, m, rs::kVelocity, velocity);
    // Holds only until the first flying update, which overwrites it with the stored yaw.
    t[m].rotation.z = rh::w(creature_angle_of(rh::f(velocity.x), rh::f(velocity.y)));
    // 4.
    si(t, m, rs::kLife, rh::scaled_frames(ctx, life_frames));
    sf(t, m, rs::kValue, value);
    sf(t, m, rs::kYaw, yaw);
    sf(t, m, rs::kSpeed, speed);
    si(t, m, rs::kOwner, narrow<int32_t>(static_cast<int64_t>(owner)));
    sf(t, m, rs::kSpare, 0.0f);
    // 5. Backed off to a wall between the owner and the muzzle.
    const Ps2Vec o = owner < t.size() ? t[owner].position : position;
    // The segment starts at the owner's x and y but at the muzzle's height, so it runs level. With
    // an owner index outside the table both ends are the position itself.
    const CollisionResult r =
        collision_segment_query(ctx, Ps2Vec{o.x, o.y, position.z, o.w}, position, 2, 1, owner);
    if (r.kind != kHitNone) {
        // Life 0 makes the first update choose the bursting state, so the explosion comes on the
        // second.
        si(t, m, rs::kLife, 0);
        t[m].position = {r.point.x, r.point.y, r.point.z, position.w};
        sf(t, m, rs::kSpeed, 0.0f);
    }
    // 6.
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    return true;
}

void ravazi_trooper_shot_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < rs::kSize) return;
    if (t[m].state == kRavaziShotBursting) {
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.25f, 13.0f, m, t[m].position, 0);
        despawn_moby(ctx, m);
        return;
    }
    if (t[m].state != kRavaziShotFlying) return;
    const float speed = gf(t, m, rs::kSpeed);
    int32_t life = gi(t, m, rs::kLife);
    // 1.
    TargetPick target;
    // The reach is twice the distance left to fly: 30 ticks at speed 0.5 give 30. Doubling in 64
    // bits cannot overflow.
    creature_find_target(target, ctx, m, static_cast<float>(int64_t{life} * 2) * speed, {}, 0, 0);
    // 2, 3.
    const Vec4 old = rh::vec(t[m].position);
    const Vec4 v = rh::pvar_vec(t, m, rs::kVelocity);
    const Vec4 h = rh::vec(ctx.hero.frame_displacement);
    // The hero's movement counts in full across the ground but only 35 percent in height, so a
    // hero rising by 1.0 lifts the shot by 0.35.
    Vec4 p{old[0] + v[0] + h[0], old[1] + v[1] + h[1], old[2] + v[2] + 0.35f * h[2], old[3] + v[3] + h[3]};
    // 4.
    const float yaw = gf(t, m, rs::kYaw);
    t[m].rotation.z = rh::w(yaw);
    t[m].rotation.x = rh::w(wrap_angle(rh::f(t[m].rotation.x) + kRoll));
    // 5.
    const float c = host::cos_f32(yaw), s = host::sin_f32(yaw);
    const float vl = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Vec4 trail = p;
    // The trail starts 0.2 behind the new position along the velocity; a zero velocity would
    // divide by zero, so the trail then stays at the position.
    if (vl != 0.0f) {
        const float k = 0.2f / vl;
        for (size_t i = 0; i < 3; ++i) trail[i] = p[i] - k * v[i];
    }
    const Ps2Vec trail_velocity = rh::point(h[0] - 0.5f * speed * c + v[0], h[1] - 0.5f * speed * s + v[1],
                                            0.35f * h[2] + v[2], h[3] + v[3]);
    // 6. The flame.
    const uint32_t r1 = draw(ctx.seed), r2 = draw(ctx.seed);
    spawn_particle_type04(ctx, Type04Params{rh::words(trail), trail_velocity, 0x6f00afffu, 0x000000ffu,
                                            rh::scaled_frames(ctx, static_cast<int32_t>((r1 & 7u) + 15u)), 40,
                                            static_cast<int16_t>((r2 & 15u) + 20u), 1});
    // 7. The smoke.
    const uint32_t r3 = draw(ctx.seed), r4 = draw(ctx.seed);
    spawn_particle_type04(ctx, Type04Params{rh::words(trail), trail_velocity, 0x1fffffffu, 0x004f4f4fu,
                                            rh::scaled_frames(ctx, static_cast<int32_t>((r3 & 0x7fffu) % 31u + 30u)),
                                            40, static_cast<int16_t>((r4 & 0x7fffu) % 26u + 50u), 0});
    // 8. The pitch bends toward the aim point.
    if (target.found != 0) {
        const Vec4 aim = rh::vec(target.aim_point);
        const float dx = aim[0] - p[0], dy = aim[1] - p[1];
        const float a = creature_angle_of(host::sqrt_f32(dx * dx + dy * dy), aim[2] - p[2]);
        const float pitch = rh::f(t[m].rotation.y);
        // Positive pitch points down, as the height step below subtracts its sine, hence the minus
        // on the elevation. Wrapping turns the short way round.
        const float e = wrap_angle(-a - pitch);
        const float k = std::clamp(e / kPitchSpan, -1.0f, 1.0f);
        float rate = gf(t, m, rs::kPitchRate);
        // The rate loses a small share of itself and gains at most about 0.000218 a tick, so from
        // rest it takes roughly 40 ticks to reach the half-degree limit.
        rate = rate - 0.00087266474f * rate + 0.00021816618f * k;
        rate = std::clamp(rate, -0.008726647f, 0.008726647f);
        const float ae = rh::abs_by_compare(e);
        // Caps the turn at the remaining error, so the pitch cannot swing past the aim: with 0.002
        // left, a rate of 0.005 becomes 0.002.
        rate = std::clamp(rate, -ae, ae);
        const float now = wrap_angle(pitch + rate);
        t[m].rotation.y = rh::w(now);
        sf(t, m, rs::kPitchRate, rate);
        // Only this tick's height changes; the stored velocity stays as spawned, and the trail was
        // placed before this bend.
        p[2] -= speed * host::sin_f32(now);
    }
    t[m].position = rh::words(p);
    // 9.
    const int32_t owner = gi(t, m, rs::kOwner);
    const bool valid = owner_valid(t, owner);
    const uint64_t ignore = valid ? static_cast<uint64_t>(owner) : 0;
    // Sweeps the whole step back to the old position, so a fast shot cannot skip through a thin
    // wall. Only when that finds nothing does the probe test around the end point.
    CollisionResult r = collision_segment_query(ctx, t[m].position, rh::words(old), 0, valid ? 1 : 0, ignore);
    if (r.kind == kHitNone) r = collision_probe_ctx(ctx, t[m].position, rh::w(0.2f), 0, valid ? 1 : 0, ignore);
    if (r.kind == kHitLevel) {
        t[m].state = kRavaziShotBursting;
    } else if (r.kind == kHitMoby) {
        damage_submit(t, ctx.game.damage_table, r.moby_index, shot_hit(m, c, s));
        t[m].state = kRavaziShotBursting;
    }
    // 10.
    if (life >= 2) {
        si(t, m, rs::kLife, life - 1);
    } else {
        si(t, m, rs::kLife, 0);
        t[m].state = kRavaziShotBursting;
    }
}

}  // namespace qz::game
