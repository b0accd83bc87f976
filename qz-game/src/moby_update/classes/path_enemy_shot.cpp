/*
 * Throws and flies a small ballistic shot. path_enemy_throw_shot takes a free row and stores
 * velocity, owner and life in its pvars; path_enemy_shot_update reads them back each tick, applies
 * gravity, moves the row and tests the stretch just crossed with shot_sweep_hit. A hit or the end
 * of its life makes the shot burst in an explosion, while leaving the world's positive range or
 * the camera's reach removes it with no effect.
 */
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace shot_field = path_enemy_shot_field;

constexpr uint32_t kLengthMarker = 0x45afdf66u;  // 5627.9248: the direction's length counts
constexpr float kCameraReach = 64.0f;
constexpr float kSweepRadius = 0.5f;
constexpr uint32_t kGlowColourOuter = 0x2f00007fu;
constexpr uint32_t kGlowColourInner = 0x4f004f7fu;

// The w lanes are added as well, so a velocity with a non-zero w would shift the position's w on
// every tick.
Ps2Vec sum4(const Ps2Vec& a, const Ps2Vec& b) {
    return {hv::word(hv::load(a.x) + hv::load(b.x)), hv::word(hv::load(a.y) + hv::load(b.y)),
            hv::word(hv::load(a.z) + hv::load(b.z)), hv::word(hv::load(a.w) + hv::load(b.w))};
}

}  // namespace

// Tests in two stages: the ray from `from` to `to` gives the exact contact point, and only if it
// finds nothing is the radius tried, around `to` alone. A radius hit therefore reports `to`
// itself, not a point on the surface.
SweepHit shot_sweep_hit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint32_t flags, float radius,
                        bool owner_valid, uint64_t owner, const HitTemplate& message) {
    const uint64_t ignore = owner_valid ? 1 : 0;
    const CollisionResult r = collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, from, to,
                                                 flags, ignore, owner, message);
    if (r.kind != kHitNone) return {true, r.point};
    const uint64_t reached =
        collision_query_ctx(ctx, hv::word(radius), to, flags, ignore, owner, std::optional<HitTemplate>(message));
    if (reached > 0) return {true, to};
    return {};
}

HitTemplate path_enemy_shot_message(uint64_t shot, const Ps2Vec& velocity) {
    HitTemplate m;
    m.source_kind = 1;
    m.source = shot;
    // Only the flat part of the velocity is passed on; z is fixed at one and w holds the marker.
    m.direction = {velocity.x, velocity.y, ps2::kOne, Ps2Float::from_bits(kLengthMarker)};
    m.hit_kind = 0x00010001;
    m.strength = ps2::kOne;
    m.direction_present = 1;
    m.hit_value = static_cast<int16_t>(kPathEnemyShotClass);
    m.byte_a = 1;
    m.byte_b = 1;
    return m;
}

// Returns 1 when the shot was thrown and 0 when no row could be had. The life counts updates: 30
// lets the shot fly for 29 of them and burst on the 30th, and 1 or less bursts it on the first.
int32_t path_enemy_throw_shot(ServicesContext& ctx, int32_t owner, const Ps2Vec& position, const Ps2Vec& velocity,
                              int32_t life) {
    // 1.
    const SlotSpawn made = spawn_moby(ctx, kPathEnemyShotClass);
    if (!made.taken || made.slot >= ctx.table.size()) return 0;
    const uint64_t row = made.slot;
    // 2. Rotation x, then y, then z.
    const Ps2Float ax = ps2_rand_angle(ctx.seed);
    const Ps2Float ay = ps2_rand_angle(ctx.seed);
    const Ps2Float az = ps2_rand_angle(ctx.seed);
    // 3.
    {
        MobyRecord& m = ctx.table[row];
        m.spawn_mark = 127;  // drawn out to 127
        m.activation_distance = 127;
        m.always_active = 1;
        m.scale = hv::word(hv::load(m.scale) * 0.5f);
        m.colour[0] = 127;
        m.colour[1] = 127;
        m.colour[2] = 127;
        m.rotation = {ax, ay, az, ps2::kZero};
        m.position = position;
    }
    // 4, 5.
    if (ctx.table[row].pvars.size() < shot_field::kMinimum) pvar_extend(ctx.table, row, shot_field::kSize);
    pvar_write_vec4(ctx.table, row, shot_field::kVelocity, velocity);
    // A negative owner survives the unsigned store, because the update casts it back before its
    // range check.
    pvar_write_u32(ctx.table, row, shot_field::kOwner, static_cast<uint32_t>(owner));
    pvar_write_u32(ctx.table, row, shot_field::kLife, static_cast<uint32_t>(life));
    // 6.
    spawn_particle_type26(ctx, 210000.0f, row, kGlowColourOuter, life);
    spawn_particle_type26(ctx, 115500.0f, row, kGlowColourInner, life);
    // 7.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return 1;
}

void path_enemy_shot_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[slot].pvars.size() < shot_field::kMinimum) return;
    // 2, 3.
    const float k = hv::load(ps2_mul(ctx.game.frame_time_factor, hv::word(10.0f)));
    Ps2Vec v = pvar_read_vec4(t, slot, shot_field::kVelocity);
    // Velocity is in units per tick, so gravity scales with the square of the tick rate. A frame
    // factor of 1 gives k = 10 and a drop of 0.02 per tick; 1.2 gives k = 12 and about 0.0139.
    v.z = hv::word(hv::load(v.z) - 2.0f / (k * k));
    pvar_write_vec4(t, slot, shot_field::kVelocity, v);
    const Ps2Vec old = t[slot].position;
    const Ps2Vec now = sum4(old, v);
    t[slot].position = now;
    // 4.
    const hv::Vec3 p = hv::point(now);
    const hv::Vec3 eye = hv::point(ctx.view_position);
    if (p[0] < 0.0f || p[1] < 0.0f || p[2] < 0.0f || hv::flat(hv::sub(p, eye)) > kCameraReach) {
        despawn_moby(ctx, slot);
        return;
    }
    // 5.
    const int32_t life = static_cast<int32_t>(pvar_read_u32(t, slot, shot_field::kLife));
    if (life >= 2) {
        pvar_write_u32(t, slot, shot_field::kLife, static_cast<uint32_t>(life - 1));
        const int32_t owner = static_cast<int32_t>(pvar_read_u32(t, slot, shot_field::kOwner));
        const bool owner_valid = owner >= 0 && static_cast<uint64_t>(owner) < t.size();
        // The sweep starts from the position before this tick's move, so a fast shot can't skip
        // over something thin.
        const SweepHit h = shot_sweep_hit(ctx, old, now, 0, kSweepRadius, owner_valid,
                                          owner_valid ? static_cast<uint64_t>(owner) : 0,
                                          path_enemy_shot_message(slot, v));
        if (!h.hit) return;
        // Pulled back to the contact, because the explosion below is placed at the row's position.
        t[slot].position = h.point;
    } else {
        // At the end of its life the shot bursts where it is, without a sweep.
        pvar_write_u32(t, slot, shot_field::kLife, 0);
    }
    // 6.
    spawn_explosion_fx(ctx, explosion_records::kFxPurple, 0.5f, 0.0f, slot, t[slot].position, 0);
    // Last, since the explosion still uses this row.
    despawn_moby(ctx, slot);
}

}  // namespace qz::game
