// The fleet turrets' shot (see turret_shot.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/turret_shot.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ftsp = fleet_turret_shot_pvar;
namespace ftss = fleet_turret_shot_state;

using FtsVec = std::array<float, 4>;

constexpr float kFtsPi = 3.1415927f;
constexpr float kFtsHomingReach = 8.0f, kFtsHomingKeep = 0.99f;
// The cone is 45 degrees to either side of the heading.
constexpr float kFtsAimReach = 4.0f, kFtsAimCone = 0.7853982f;
constexpr float kFtsInnerLow = 80.0f, kFtsInnerHigh = 890.0f;
constexpr float kFtsOuterLow = 10.0f, kFtsOuterHigh = 968.0f;
constexpr float kFtsOwnerReach = 10.0f;
constexpr uint32_t kFtsSparkColour = 0x60ff3020u;

Ps2Float fts_w(float v) { return Ps2Float::from_host(v); }
FtsVec fts_vec(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
Ps2Vec fts_word(const FtsVec& v) { return {fts_w(v[0]), fts_w(v[1]), fts_w(v[2]), fts_w(v[3])}; }
FtsVec fts_pvec(const MobyArray& t, uint64_t row, uint64_t at) {
    return {pvar_read_word(t, row, at).to_host(), pvar_read_word(t, row, at + 4).to_host(),
            pvar_read_word(t, row, at + 8).to_host(), pvar_read_word(t, row, at + 12).to_host()};
}
void fts_store(MobyArray& t, uint64_t row, uint64_t at, const FtsVec& v) {
    for (uint64_t k = 0; k < 4; ++k) pvar_write_f32(t, row, at + 4 * k, fts_w(v[k]));
}
int32_t fts_life(const MobyArray& t, uint64_t row) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, ftsp::kLife)); }
void fts_set_life(MobyArray& t, uint64_t row, int32_t v) { pvar_write_u32(t, row, ftsp::kLife, wrapping_cast<uint32_t>(v)); }

float fts_plane(const FtsVec& a, const FtsVec& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}
float fts_fold(float d) {
    const float a = d < 0.0f ? -d : d;
    return a >= kFtsPi ? 6.2831855f - a : a;
}
int32_t fts_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// One spark a frame after a hit, then the life runs down.
void fts_spent(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The draws are made in a fixed order: speed, two angles, then the number whose remainder goes
    // to the particle. The two angles make a direction of length 1, so the spark's speed is the
    // first draw, between 1/30 and 1/6.
    const float m = ps2_rand_float(ctx.seed, fts_w(0.033333335f), fts_w(0.16666667f)).to_host();
    const float a = ps2_rand_float(ctx.seed, fts_w(-kFtsPi), fts_w(kFtsPi)).to_host();
    const float b = ps2_rand_float(ctx.seed, fts_w(-kFtsPi), fts_w(kFtsPi)).to_host();
    const uint32_t c = rand_field15(rand_next(ctx.seed));
    const float cb = host::cos_f32(b);
    const FtsVec v{host::cos_f32(a) * m * cb, host::sin_f32(a) * m * cb, host::sin_f32(b) * m, 0.0f};
    (void)spawn_particle_type60(ctx, fts_w(3.0f), t[row].position, fts_word(v),
                                {wrapping_cast<int32_t>(kFtsSparkColour), 15, static_cast<int32_t>(c % 255u), 0});
    const int32_t life = fts_life(t, row);
    // The spark comes before this test, so the last update shows one too: a life of 30 gives 30
    // sparks, with the shot removed on the thirtieth.
    if (life >= 2) {
        fts_set_life(t, row, life - 1);
        return;
    }
    fts_set_life(t, row, 0);
    despawn_moby(ctx, row);
}

// The target drifts toward the hero's aim point while it lies near him.
void fts_home(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    FtsVec q = fts_pvec(t, row, ftsp::kTarget);
    const FtsVec h = fts_vec(ctx.hero.head_point);
    // Measured in the plane only, so the height difference does not matter.
    if (!(fts_plane(q, h) < kFtsHomingReach)) return;
    // Each update closes one percent of the gap: 5 units become 4.95, and about 1.8 after a
    // hundred updates. The height closes on a point 0.5 below the hero's head point.
    q[0] = h[0] + (q[0] - h[0]) * kFtsHomingKeep;
    q[1] = h[1] + (q[1] - h[1]) * kFtsHomingKeep;
    q[2] = (q[2] - (h[2] - 0.5f)) * kFtsHomingKeep + (h[2] - 0.5f);
    q[3] = kFtsHomingKeep * q[3];
    fts_store(t, row, ftsp::kTarget, q);
}

// The course bends onto the target while it lies ahead; the heading stays.
void fts_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const FtsVec q = fts_pvec(t, row, ftsp::kTarget);
    const FtsVec p = fts_vec(t[row].position);
    // Closer than this in the plane the shot keeps its last velocity, so it flies on past the
    // target instead of turning about it.
    if (!(fts_plane(q, p) > kFtsAimReach)) return;
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float bearing = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    // The heading is the one set at firing, so the cone does not turn with the course. A target
    // that leaves it is no longer followed.
    if (!(fts_fold(t[row].rotation.z.to_host() - bearing) < kFtsAimCone)) return;
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float speed = pvar_read_word(t, row, ftsp::kSpeed).to_host();
    FtsVec v{0.0f, 0.0f, 0.0f, q[3] - p[3]};
    if (len != 0.0f) {
        // Dividing by the length and multiplying by the speed keeps the velocity's length equal to
        // the stored speed.
        v[0] = dx * speed / len;
        v[1] = dy * speed / len;
        v[2] = dz * speed / len;
    }
    fts_store(t, row, ftsp::kVelocity, v);
}

// The source is the shot's own row, not its turret's. The turret's hit filter accepts this kind
// only from the ship's laser and missile classes, so it refuses a hit from a shot.
HitTemplate fts_hit(uint64_t row, const FtsVec& velocity) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = fts_word(velocity);
    hit.direction_present = 1;
    hit.hit_kind = 1;
    hit.strength = fts_w(6.0f);
    hit.hit_value = static_cast<int16_t>(kFleetTurretShotClass);
    return hit;
}

// The owner's row when the owner word names a live row of the table.
bool fts_owner(const MobyArray& t, uint64_t row, uint64_t& owner) {
    const uint32_t o = pvar_read_u32(t, row, ftsp::kOwner);
    // The word is the row plus one, and only its range is tested. On false the caller's owner
    // value is left as it was.
    if (o == 0 || uint64_t{o} - 1 >= t.size()) return false;
    owner = uint64_t{o} - 1;
    return true;
}

void fts_count_hero_hit(GameState& g) {
    ItemStat& s = at(g.item_stats, kFleetTurretHitStat);
    // Marks at least one hit; later hits do not raise it.
    if (s.count == 0) s.count = 1;
    // Whole blocks of 600 clock steps: 1799 gives 2 and 1800 gives 3. Only a longer span replaces
    // the stored one, capped to fit 16 bits.
    const int32_t span = saturating_cast<int32_t>(static_cast<float>(g.stats_clock) + 0.5f) / 600;
    if (span > int32_t{s.longest}) s.longest = narrow<uint16_t>(std::min<int32_t>(span, 0xFFFF));
    // The low five bits choose the mark, so 3 sets 0x80000008 with the top bit.
    s.bits |= (1u << (g.stats_bit & 31u)) | 0x80000000u;
}

// A hit that counts: true (the shot is spent); an ignored one: false.
bool fts_struck(ServicesContext& ctx, uint64_t row, const CollisionResult& hit, const FtsVec& c) {
    MobyArray& t = ctx.table;
    uint64_t owner = 0;
    const bool has_owner = fts_owner(t, row, owner);
    if (hit.kind == kHitMoby) {
        // The ray starts well behind the shot, so early in flight it can run through the turret
        // that fired it.
        if (has_owner && hit.moby_index == owner) return false;
        if (ctx.hero.alternate_mode != 0 && ctx.hero_found && hit.moby_index == ctx.hero_slot)
            fts_count_hero_hit(ctx.game);
        t[row].position = hit.point;
        (void)collision_query_objects_ctx(ctx, fts_w(0.75f), fts_w(6.0f), 0.0f, row, hit.point, 1, 0, 1, 0);
    } else {
        // Other surfaces within 10 units of the owner in the plane are passed over too, which lets
        // the shot clear the turret's surroundings. Without a valid owner neither exception
        // applies.
        if (has_owner && fts_plane(c, fts_vec(t[owner].position)) < kFtsOwnerReach) return false;
        t[row].position = hit.point;
    }
    // The life word is reused as the length of the spark phase, so the flight time left is
    // dropped.
    fts_set_life(t, row, fts_frames(ctx, 30));
    t[row].state = ftss::kSpent;
    return true;
}

// One axis out of range is enough; a value exactly on a limit is inside.
bool fts_outside(const FtsVec& p, float low, float high) {
    for (size_t k = 0; k < 3; ++k)
        if (at(p, k) < low || at(p, k) > high) return true;
    return false;
}

void fts_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Ends the values of 255 and 1 that firing put here.
    t[row].spawn_mark = 0;
    t[row].always_active = 0;
    // Homing moves the target and aiming then bends the course to it, so both must run before the
    // velocity is read below.
    fts_home(ctx, row);
    fts_aim(ctx, row);

    const FtsVec p = fts_vec(t[row].position);
    const FtsVec v = fts_pvec(t, row, ftsp::kVelocity);
    FtsVec c{}, mid{}, s{};
    // c is the new position, mid lies halfway to it, and s lies 20 steps back. At x = 100 with a
    // velocity of 1 these are 101, 100.5 and 80, so the ray covers 21 steps and not just the
    // newest one.
    for (size_t k = 0; k < 4; ++k) {
        at(c, k) = at(p, k) + at(v, k);
        at(mid, k) = at(c, k) + (at(p, k) - at(c, k)) * 0.5f;
        at(s, k) = at(p, k) - 20.0f * at(v, k);
    }
    s[2] += 0.25f;
    const int32_t life = fts_life(t, row);
    // Zero until the last 60 updates, then one step for every four: a life of 40 gives 5 and 20
    // gives 10. Variant 1 puffs stop past 5, from a life of 36 down, while variant 0 goes on to
    // 15.
    const int32_t fade = life < 60 ? wrapping_cast<int32_t>((int64_t{60} - life) >> 2) : 0;
    fleet_turret_trail_puff(ctx, fts_word(c), 1, fade);
    fleet_turret_trail_puff(ctx, fts_word(mid), 1, fade);
    fleet_turret_trail_puff(ctx, fts_word(c), 0, fade);
    t[row].position = fts_word(c);

    CollisionResult hit = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, fts_word(s), fts_word(c), 0,
                                             1, row, fts_hit(row, v));
    // A second try at the new position, made only when the ray found nothing.
    if (hit.kind == kHitNone) hit = collision_probe_ctx(ctx, fts_word(c), fts_w(0.5f), 0, 1, row);
    // A counted hit returns here, so the life just set for the sparks is not changed below. An
    // ignored hit lets the flight go on.
    if (hit.kind != kHitNone && fts_struck(ctx, row, hit, c)) return;

    const FtsVec here = fts_vec(t[row].position);
    // Leaving the inner box only shortens the life: 500 drops to the scaled 70, while a shorter
    // one is kept.
    if (fts_life(t, row) > fts_frames(ctx, 70) && fts_outside(here, kFtsInnerLow, kFtsInnerHigh))
        fts_set_life(t, row, fts_frames(ctx, 70));
    const int32_t left = fts_life(t, row);
    if (left >= 2) {
        fts_set_life(t, row, left - 1);
        // Beyond the outer box the shot is removed at once, whatever life it has left.
        if (!fts_outside(here, kFtsOuterLow, kFtsOuterHigh)) return;
    } else {
        fts_set_life(t, row, 0);
    }
    despawn_moby(ctx, row);
}

}  // namespace

void fleet_turret_trail_puff(ServicesContext& ctx, const Ps2Vec& point, uint32_t variant, int32_t fade) {
    // The limit depends on the variant, and a puff past it spends no draw and is not counted as
    // failed.
    if (fade > (variant == 1 ? 5 : 15) || ctx.particles == nullptr) return;
    if (particle_type80_spawn(*ctx.particles, ctx.seed, point, variant, fade)) particle_type_count(ctx.game, 80);
    else particle_spawn_failed(ctx.game);
}

// A shot that strikes changes state during its flight step, so its first spark comes with the next
// update.
void fleet_turret_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ftsp::kBlock);
    switch (t[row].state) {
        case ftss::kSpent: fts_spent(ctx, row); return;
        case ftss::kFlying: fts_fly(ctx, row); return;
        default: return;
    }
}

}  // namespace qz::game
