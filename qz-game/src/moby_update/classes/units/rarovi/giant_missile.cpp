/*
 * Flies a missile row one tick at a time and decides whether the tick ends in a blast, a silent
 * removal or further flight. The update eases the speed, works out the drift, picks goal angles,
 * turns yaw and pitch toward them and builds the velocity from the new angles; the trail, the move
 * and the collision sweep all depend on that velocity. What must last between ticks, such as turn
 * rates, life and the last target point, lives in the row's block. The sweep's outcome goes into
 * scene_state and an impact record, which the explosion takes over.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gmp = giant_missile_pvar;

constexpr float kGiantMissilePi = 3.1415927f;
constexpr float kGiantMissileHomingRate = 0.104719765f, kGiantMissileFreeRate = 0.07853982f;
constexpr float kGiantMissileReach = 260.0f;
constexpr uint8_t kGiantMissilePuffMode = 68;

float gm_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void gm_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t gm_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
int32_t gm_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float gm_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }
Ps2Vec gm_words(const hv::Vec3& v, Ps2Float fourth) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), fourth}; }
// v scaled by k / |v|; zero for a zero vector.
hv::Vec3 gm_scaled(const hv::Vec3& v, float k) {
    const float l = hv::length(v);
    return l == 0.0f ? hv::Vec3{} : hv::scale(v, k / l);
}
float gm_abs(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
// Shifts by one full turn at most, so the input must lie within three half turns of zero, as the
// sum or difference of two wrapped angles does. 200 degrees becomes -160. A NaN takes the first
// branch and stays NaN.
float gm_wrap(float a) {
    if (a >= kGiantMissilePi || a != a) return (a + -kGiantMissilePi) + -kGiantMissilePi;
    if (a < -kGiantMissilePi) return (a + kGiantMissilePi) + kGiantMissilePi;
    return a;
}
float gm_clamp(float v, float low, float high) {
    if (v < low) return low;
    if (v > high) return high;
    return v;
}

// The trail: two smoke puffs and a flash at the point before the move, or one
// step of the generator without a particle system.
void gm_trail(ServicesContext& ctx, uint64_t row, const hv::Vec3& from, const hv::Vec3& vel, float speed) {
    hv::Vec3 r{};
    // These six draws come before the particle check, so they are taken from the shared seed
    // whether or not there is a particle system. Moving or dropping one changes every later draw.
    for (float& lane : r) lane = gm_draw(ctx.seed, -1.0f, 1.0f);
    const float m = gm_draw(ctx.seed, 0.1f, 0.2f);
    const float n = gm_draw(ctx.seed, 0.0016666668f, 0.016666668f);
    const float u = gm_draw(ctx.seed, 0.0f, 1.0f);
    const hv::Vec3 j1 = gm_scaled(r, m * 0.016666668f);
    // vel is speed units long, so j3 is a random part of this tick's own step: at speed 0.5 and u
    // 0.4 the first puff and the flash sit 0.2 units ahead of from. j2 points backwards, so both
    // puffs drift against the flight.
    const hv::Vec3 j2 = gm_scaled(vel, -n), j3 = gm_scaled(vel, speed * u);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return;
    }
    const hv::Vec3 drift = hv::add(j1, j2), ahead = hv::add(from, j3);
    (void)ship_missile_puff(ctx, ship_missile_smoke(40000.0f, ahead, drift, -0.0002f, gm_frames(ctx, 60), 0x606060u),
                            true, kGiantMissilePuffMode, true);
    (void)ship_missile_puff(ctx, ship_missile_smoke(40000.0f, from, drift, -0.0004f, gm_frames(ctx, 6), 0xB0B0B0u),
                            false, 0, false);
    const MobyRecord& me = ctx.table[row];
    const hv::Vec3 lift = hv::scale({hv::load(me.matrix[8]), hv::load(me.matrix[9]), hv::load(me.matrix[10])}, 0.02f);
    const hv::Vec3 w0 = ship_missile_spark_turn(ctx, lift, me);
    particle_type_count(ctx.game, 21);
    ParticleSystem& ps = *ctx.particles;
    const auto [spawned, slot] =
        particle_type21_spawn(ps, hv::word(20000.0f), gm_words(ahead, ps2::kZero), gm_words(w0, ps2::kZero),
                              0x4F007FFFu, 0x1FFFFFFFu, gm_frames(ctx, 5), 1, 0);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return;
    }
    // The slot is used only after a successful spawn; a refused one has already returned without
    // taking this draw.
    qz::at(ps.particles, slot).set_angle(wrapping_cast<uint8_t>(rand_next(ctx.seed)));
}

HitTemplate gm_sweep_hit(uint64_t row, const hv::Vec3& moved) {
    const hv::Vec3 d = hv::unit_divided(moved);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // Only x and y follow the motion. The third component is one whatever the climb or dive.
    hit.direction = {formats::ps2_flush_zero(hv::word(d[0])), formats::ps2_flush_zero(hv::word(d[1])), ps2::kOne,
                     hv::word(5627.925f)};
    hit.hit_kind = 0x00830000;
    hit.strength = hv::word(3.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kGiantMissileClass);
    hit.byte_a = 3;
    hit.byte_b = 1;
    return hit;
}

}  // namespace

std::optional<uint64_t> giant_missile_hero_moby(const ServicesContext& ctx) {
    if (ctx.hero_found) return ctx.hero_slot;
    if (ctx.hero.active_body != 0 && ctx.hero.body_moby) return *ctx.hero.body_moby;
    return std::nullopt;
}

// Solves |d + v t| = speed t for t. With d (10, 0, 0), v (0, 0.3, 0) and speed 0.5, a is 0.16, b
// is 0 and q is 8, so the roots are 25 and -25 and the lead is 25 ticks: the target has then moved
// 7.5 units and is 12.5 away, just what the missile flies.
std::optional<float> giant_missile_lead_time(const hv::Vec3& d, const hv::Vec3& v, float speed, float limit) {
    const float a = speed * speed - hv::dot(v, v);
    const float b = -2.0f * hv::dot(d, v);
    // The absolute value keeps the root real when the target is faster than the missile and the
    // discriminant turns negative.
    const float q = host::sqrt_f32(gm_abs(4.0f * a * hv::dot(d, d) + b * b));
    const float r0 = (q - b) / (2.0f * a), r1 = (-b - q) / (2.0f * a);
    float t = 0.0f;
    if (r0 <= 0.0f) {
        if (r1 > 0.0f) t = r1;
        else t = r0;
    } else if (r1 <= 0.0f) {
        t = r0;
    } else {
        // Of two positive roots the larger is taken.
        t = r1 >= r0 ? r1 : r0;
    }
    // Equal speeds make a zero and the roots infinite or NaN; this test turns those away too, and
    // the caller then aims at the target's present point.
    if (t > 0.0f && t < limit) return t;
    return std::nullopt;
}

float giant_missile_turn(float current, float goal, float& rate, float limit) {
    const float diff = gm_wrap(goal - current);
    const float s = gm_clamp(diff / 0.15707964f, -1.0f, 1.0f);
    // The rate gains up to 0.1 degrees a tick, in proportion to the remaining angle below 9
    // degrees, less a small damping share of itself. From rest with 90 degrees to go it becomes
    // 0.1, then about 0.2, and needs some 60 ticks to reach a 6 degree limit. With 4.5 degrees to
    // go the gain is 0.05.
    float w = (rate * -0.00087266474f + s * 0.0017453295f) + rate;
    w = gm_clamp(w, -limit, limit);
    const float room = gm_abs(diff);
    // The step may not exceed the remaining angle, so the turn cannot overshoot. With nothing left
    // to turn this also sets the stored rate to zero.
    w = gm_clamp(w, -room, room);
    rate = w;
    return gm_wrap(current + w);
}

void giant_missile_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    (void)t[slot];
    // Must come before the block reads below, which rely on its full size.
    pvar_extend(t, slot, gmp::kBlock);

    float speed = gm_f(t, slot, gmp::kSpeed);
    // Closes a tenth of the gap each tick: 0.2 toward 0.5 gives 0.23, then 0.257.
    speed = speed + (gm_f(t, slot, gmp::kCruise) - speed) / 10.0f;
    gm_set_f(t, slot, gmp::kSpeed, speed);

    int16_t left = std::bit_cast<int16_t>(pvar_read_u16(t, slot, gmp::kDriftLeft));
    if (left != 0) {
        // Counts down to zero and stays there; a negative value also ends at zero.
        left = static_cast<int16_t>((left > 1 ? left : int16_t{1}) - 1);
        pvar_write_u16(t, slot, gmp::kDriftLeft, std::bit_cast<uint16_t>(left));
    }
    const int16_t length = std::bit_cast<int16_t>(pvar_read_u16(t, slot, gmp::kDriftLength));
    // The share is taken after the countdown, so a length of 60 starts at 59/60. Lengths below one
    // count as one, which avoids dividing by zero.
    const float share = static_cast<float>(left) / static_cast<float>(length > 1 ? length : int16_t{1});
    const hv::Vec3 drift = hv::scale(hv::point(ctx.hero.frame_displacement), share);

    const int32_t life = gm_i32(t, slot, gmp::kLife);
    // Life counts down, so this holds the steering back until fewer than 150 scaled frames remain.
    const bool steering = int64_t{life} < int64_t{gm_frames(ctx, 150)} - int64_t{gm_frames(ctx, 0)};
    const uint32_t link = pvar_read_u32(t, slot, gmp::kTarget);
    // The block stores row + 1 with 0 for none. A zero link wraps to a huge index here, so link
    // must be tested before the row is used.
    const uint64_t target = uint64_t{link} - 1;
    const hv::Vec3 here = hv::point(t[slot].position);
    float yaw = hv::load(t[slot].rotation.z), pitch = hv::load(t[slot].rotation.y);
    // Without steering the goals equal the present angles, so the turn steps change nothing and
    // clear both rates, and the missile flies straight.
    float yaw_goal = yaw, pitch_goal = pitch;
    if (link != 0 && steering && target < t.size() && t[target].state < 128) {
        const float aim = gm_f(t, slot, gmp::kAimHeight);
        const hv::Vec3 tp = hv::point(t[target].position);
        const hv::Vec3 point{tp[0], tp[1], tp[2] + aim};
        hv::Vec3 d = hv::sub(point, here);
        if (pvar_read_u32(t, slot, gmp::kLead) != 0) {
            const hv::Vec3 last{gm_f(t, slot, gmp::kTargetPoint), gm_f(t, slot, gmp::kTargetPoint + 4),
                                gm_f(t, slot, gmp::kTargetPoint + 8)};
            // The target's motion since the last sample, less the drift, because the missile is
            // carried by that drift as well. The old point must be read before the new one
            // overwrites it.
            const hv::Vec3 v = hv::sub(hv::sub(point, last), drift);
            for (size_t i = 0; i < 3; ++i) gm_set_f(t, slot, gmp::kTargetPoint + 4 * i, point[i]);
            pvar_write_u32(t, slot, gmp::kTargetPointWord, 0);
            const std::optional<float> lead =
                giant_missile_lead_time(d, v, speed, static_cast<float>(gm_frames(ctx, 150)));
            if (lead) d = hv::add(d, hv::scale(v, *lead));
        }
        yaw_goal = hv::heading(d[1], d[0]);
        // Positive pitch points down, matching the negated sine in the velocity. A target 10 units
        // across and 10 up gives -45 degrees.
        pitch_goal = -hv::heading(d[2], hv::flat(d));
    } else if (steering) {
        yaw_goal = gm_f(t, slot, gmp::kYawGoal);
        pitch_goal = gm_f(t, slot, gmp::kPitchGoal);
    }
    // Chosen by the link alone, so a missile whose target is gone keeps the higher limit while it
    // turns to its stored goals.
    const float limit = link != 0 ? kGiantMissileHomingRate : kGiantMissileFreeRate;
    float yaw_rate = gm_f(t, slot, gmp::kYawRate);
    yaw = giant_missile_turn(yaw, yaw_goal, yaw_rate, limit);
    gm_set_f(t, slot, gmp::kYawRate, yaw_rate);
    float pitch_rate = gm_f(t, slot, gmp::kPitchRate);
    pitch = giant_missile_turn(pitch, pitch_goal, pitch_rate, limit);
    gm_set_f(t, slot, gmp::kPitchRate, pitch_rate);
    t[slot].rotation.z = hv::word(yaw);
    t[slot].rotation.y = hv::word(pitch);

    const float cp = host::cos_f32(pitch);
    const hv::Vec3 vel{speed * (host::cos_f32(yaw) * cp), speed * (host::sin_f32(yaw) * cp),
                       speed * -host::sin_f32(pitch)};
    gm_trail(ctx, slot, here, vel, speed);

    hv::Vec3 moved = hv::add(vel, drift);
    const hv::Vec3 now = hv::add(here, moved);
    const Ps2Float fourth = t[slot].position.w;
    t[slot].position = gm_words(now, fourth);
    // Checked before the sweep, so nothing is struck on the tick the missile leaves. The row is
    // gone after the removal, hence the return.
    if (now[0] < 0.0f || now[1] < 0.0f || now[2] < 0.0f) {
        despawn_moby(ctx, slot);
        return;
    }
    const std::optional<uint64_t> hero = giant_missile_hero_moby(ctx);
    const CollisionResult hit =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, hv::flushed(here), hv::flushed(now), 0,
                           hero ? 1 : 0, hero.value_or(0), gm_sweep_hit(slot, moved));
    GiantMissileImpact impact;
    bool accepted = false;
    if (hit.kind == kHitMoby) {
        const uint32_t owner = pvar_read_u32(t, slot, gmp::kOwner);
        // Passing through the hero's moby or the owner, like a level hit with a surface word of
        // zero or less, leaves the missile at its new position and skips the life and distance
        // checks for this tick.
        const bool through = (hero && hit.moby_index == *hero) ||
                             (owner != 0 && hit.moby_index == uint64_t{owner} - 1);
        if (!through) {
            t[slot].scene_state = 2;
            impact.leave_out_self = true;
            accepted = true;
        }
    } else if (hit.kind == kHitLevel) {
        if (std::bit_cast<int32_t>(hit.surface_word) > 0) {
            t[slot].scene_state = 1;
            accepted = true;
        }
    } else {
        int32_t rest = gm_i32(t, slot, gmp::kLife);
        // Any life of one or less ends the flight on this tick, negative values included.
        const bool expired = rest == 0 || (rest = (rest > 1 ? rest : 1) - 1) == 0;
        pvar_write_u32(t, slot, gmp::kLife, std::bit_cast<uint32_t>(rest));
        if (expired) {
            despawn_moby(ctx, slot);
            return;
        }
        const hv::Vec3 h = hv::point(ctx.hero.position);
        const float dx = now[0] - h[0], dy = now[1] - h[1];
        if (host::sqrt_f32(dx * dx + dy * dy) > kGiantMissileReach) {
            despawn_moby(ctx, slot);
            return;
        }
    }
    if (accepted) {
        t[slot].position = {hit.point.x, hit.point.y, hit.point.z, fourth};
        impact.tangent = gm_scaled(hv::sub(hv::point(hit.b), hv::point(hit.a)), 1.0f);
        impact.normal = gm_scaled(hv::point(hit.normal), 1.0f);
        const float along = hv::dot(moved, impact.normal);
        // Mirrors the motion only when it runs into the surface. Motion (0.3, 0, -0.4) on normal
        // (0, 0, 1) has along -0.4 and becomes (0.3, 0, 0.4), which scales to a rebound of (0.02,
        // 0, 0.027).
        if (along <= 0.0f) moved = hv::sub(moved, hv::scale(impact.normal, 2.0f * along));
        impact.rebound = gm_scaled(moved, 0.033333335f);
    }
    // Tests scene_state rather than accepted, so a row that already carries a nonzero value
    // explodes here too, with the default impact if the sweep accepted nothing.
    if (t[slot].scene_state != 0) giant_missile_explode(ctx, slot, impact);
}

}  // namespace qz::game
