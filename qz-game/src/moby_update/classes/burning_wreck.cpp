/*
 * Runs one tick of two burning flying objects: a wreck that homes on a target or wanders, and a
 * fragment that is thrown, falls and blows up. Everything they remember between ticks lives in the
 * moby's pvar block. The wreck flies an unseen centre point along its heading, and its real
 * position swings around that centre. Each wreck tick steers, smokes, moves the centre, advances
 * the swing, steps the position and then tests the path travelled for a strike. That order
 * matters, because each stage reads what the one before wrote. A helper that despawns the moby
 * ends the tick.
 */
#include "qz-game/src/moby_update/classes/burning_wreck.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wch = creature_host;
using V3 = std::array<float, 3>;

namespace wreck_pvar {
// Byte offsets into the wreck's pvar block. kTargetLast and kCentre are 16-byte vectors, the rest
// 4-byte words. kTarget and kIgnore hold a table index plus one, so 0 means none and a stored 5
// names row 4.
constexpr uint64_t kTargetLast = 0, kCentre = 16, kIgnore = 32, kLife = 36, kTarget = 40, kLift = 44, kSpeed = 48,
                   kYawRate = 52, kPitchRate = 56, kThrottle = 68, kWobble = 72, kSwayPhase = 76, kSwayRate = 80,
                   kSwayRate2 = 84, kTargetClass = 88, kDetonate = 92;
}  // namespace wreck_pvar

constexpr float kWreckTurn = 0.052359883f;  // 3 degrees a tick
constexpr uint32_t kStrikeMarker = 0x45afdf66u;

float rf(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }

float length3(const V3& v) { return host::sqrt_f32(wch::dot3(v, v)); }

V3 vec3(const Ps2Vec& p) { return {wch::f(p.x), wch::f(p.y), wch::f(p.z)}; }

Ps2Vec flushed_point(const V3& p, float fourth) {
    return wch::point(wch::flushed(p[0]), wch::flushed(p[1]), wch::flushed(p[2]), fourth);
}

// Zeros of either sign count as no direction, so a null vector gives angle 0 whatever the signs of
// its parts.
float angle_or_zero(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// Whether the target word names a live moby of the class the wreck keeps.
std::optional<uint64_t> wreck_target(const ServicesContext& ctx, uint64_t row) {
    const int32_t target = wch::pvar_i32(ctx.table, row, wreck_pvar::kTarget);
    if (target == 0) return std::nullopt;
    const int64_t index = int64_t{target} - 1;
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.table.size()) return std::nullopt;
    const MobyRecord& m = ctx.table[static_cast<uint64_t>(index)];
    // A row can be reused by another moby while the wreck still holds its index, so the class must
    // match the one remembered in the pvars as well.
    if (int32_t{m.class_id} != wch::pvar_i32(ctx.table, row, wreck_pvar::kTargetClass)) return std::nullopt;
    if (moby_state::is_removed(m.state)) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// Turns the wreck towards the point where it would meet the target, not to where the target stands
// now. Distances are taken from the centre point, since the position itself swings about.
void wreck_home(ServicesContext& ctx, uint64_t row, uint64_t target) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const V3 tp = vec3(t[target].position);
    const V3 q{tp[0], tp[1], tp[2] + wch::pvar_f32(t, row, wreck_pvar::kLift)};
    const wch::Vec4 last = wch::pvar_vec(t, row, wreck_pvar::kTargetLast);
    // The target's movement over one tick, as the difference of two lifted aim points. kTargetLast
    // must hold the previous tick's aim point, so it is read here before the next line replaces
    // it.
    const V3 v{q[0] - last[0], q[1] - last[1], q[2] - last[2]};
    wch::set_pvar_vec(t, row, wreck_pvar::kTargetLast, {q[0], q[1], q[2], 0.0f});
    const wch::Vec4 c = wch::pvar_vec(t, row, wreck_pvar::kCentre);
    const V3 d{q[0] - c[0], q[1] - c[1], q[2] - c[2]};
    // Without a meeting time the heading, pitch and turn rates stay as they are, but the throttle
    // below still changes.
    if (const std::optional<float> time = wreck_intercept_time(d, v, wch::pvar_f32(t, row, wreck_pvar::kSpeed))) {
        const V3 o{d[0] + v[0] * *time, d[1] + v[1] * *time, d[2] + v[2] * *time};
        float yaw_rate = wch::pvar_f32(t, row, wreck_pvar::kYawRate), pitch_rate = wch::pvar_f32(t, row, wreck_pvar::kPitchRate);
        const float heading = angular_approach(wch::f(m.rotation.z), angle_or_zero(o[1], o[0]), kWreckTurn, 0.0f,
                                               kWreckTurn, yaw_rate);
        const float flat = host::sqrt_f32(o[0] * o[0] + o[1] * o[1]);
        // Pitch is negated because forward flight uses minus sin(pitch) for z: a positive pitch
        // points down.
        const float pitch =
            angular_approach(wch::f(m.rotation.y), -angle_or_zero(o[2], flat), kWreckTurn, 0.0f, kWreckTurn, pitch_rate);
        m.rotation.z = wch::w(heading);
        m.rotation.y = wch::w(pitch);
        wch::set_pvar_f32(t, row, wreck_pvar::kYawRate, yaw_rate);
        wch::set_pvar_f32(t, row, wreck_pvar::kPitchRate, pitch_rate);
    }
    const float dist = length3(d);
    const float throttle = wch::pvar_f32(t, row, wreck_pvar::kThrottle);
    // The throttle is the radius of the swing. Within 6 units it is scaled down on every tick, so
    // at distance 3 it halves each time (0.8, 0.4, 0.2) and the wreck closes in on its centre
    // line. Farther out it grows by 0.1 a tick until burning_wreck_update caps it.
    wch::set_pvar_f32(t, row, wreck_pvar::kThrottle, dist < 6.0f ? dist / 6.0f * throttle : throttle + 0.1f);
}

void wreck_steer(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t life = wch::pvar_i32(t, row, wreck_pvar::kLife);
    const int32_t full = wch::scaled_frames(ctx, 250);
    // Life counts down, so this holds steering back until more than 5 scaled frames are gone from
    // 250. With a scale of one, steering begins at life 244. The throttle does not grow before
    // that either.
    if (!(int64_t{life} < int64_t{full} - wch::scaled_frames(ctx, 5))) return;
    if (const std::optional<uint64_t> target = wreck_target(ctx, row)) {
        wreck_home(ctx, row, *target);
        return;
    }
    // A lost target is forgotten for good. Otherwise a later moby of the same class in that row
    // would be picked up as the target.
    pvar_write_u32(t, row, wreck_pvar::kTarget, 0);
    wch::set_pvar_f32(t, row, wreck_pvar::kThrottle, wch::pvar_f32(t, row, wreck_pvar::kThrottle) + 0.1f);
    MobyRecord& m = t[row];
    const float wobble = wch::pvar_f32(t, row, wreck_pvar::kWobble);
    // The untargeted wreck weaves sideways at once, but its pitch joins in only when life falls
    // below 150 scaled frames.
    if (int64_t{life} < int64_t{full} - wch::scaled_frames(ctx, 100))
        m.rotation.y = wch::w(wrap_angle(wch::f(m.rotation.y) + host::sin_f32(wobble) * 0.04f));
    m.rotation.z = wch::w(wrap_angle(wch::f(m.rotation.z) + host::cos_f32(wobble) * 0.05f));
}

void wreck_smoke(ServicesContext& ctx, uint64_t row, const V3& f) {
    // The draws come from the shared sequence, and a braced list is evaluated left to right.
    // Reordering them, or skipping one, changes every later random result.
    const V3 r{rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f), rf(ctx, -1.0f, 1.0f)};
    const float s1 = rf(ctx, 0.1f, 0.2f);
    const float s2 = rf(ctx, 0.0016666668f, 0.016666668f);
    const float along = rf(ctx, 0.0f, 1.0f);
    const float rl = length3(r), fl = length3(f);
    const float speed = wch::pvar_f32(ctx.table, row, wreck_pvar::kSpeed);
    V3 vel{}, start = vec3(ctx.table[row].position);
    for (size_t k = 0; k < 3; ++k) {
        // A jitter of length s1 / 60 in a random direction, plus a push of length s2 against the
        // flight. Both divisions are guarded, so a null vector adds nothing.
        const float jitter = rl == 0.0f ? 0.0f : r[k] * (s1 / 60.0f) / rl;
        const float push = fl == 0.0f ? 0.0f : -s2 * f[k] / fl;
        vel[k] = jitter + push;
        // Places the puff at a random point along this tick's flight, ahead of the position the
        // wreck has not yet left. The puffs then spread into a trail instead of bunching at one
        // spot per tick.
        if (fl != 0.0f) start[k] = start[k] + f[k] * (speed * along / fl);
    }
    const int32_t life = wch::scaled_frames(ctx, 28 + ps2_randi(ctx.seed, 13));
    const int32_t fade = 40 + ps2_randi(ctx.seed, 31);
    Type04Params p;
    p.position = wch::point(start[0], start[1], start[2], wch::f(ctx.table[row].position.w));
    p.velocity = wch::point(vel[0], vel[1], vel[2], 0.0f);
    p.colour_a = 0x6f00afffu;
    p.colour_b = 0x100000ffu;
    p.frames = life;
    p.start_size = 40;
    p.growth = narrow<int16_t>(fade);
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

// Offsets the centre by a along the second matrix row and b along the third, with nothing along
// the first. The additions keep a fixed grouping because regrouping floats can change the last
// bits.
V3 sway_point(const wch::Vec4& centre, const Ps2Mat4& rows, float a, float b) {
    V3 out{};
    for (size_t k = 0; k < 3; ++k) {
        const float r0 = wch::f(rows[0][k]), r1 = wch::f(rows[1][k]), r2 = wch::f(rows[2][k]);
        out[k] = ((centre[k] + 0.0f * r0) + a * r1) + b * r2;
    }
    return out;
}

// The sway step with its collision back-off; the moby's new position.
void wreck_step(ServicesContext& ctx, uint64_t row, const V3& old) {
    // Puts the moby on its swing around the centre. If the way there is blocked, the swing is
    // shortened until the way is clear or the throttle runs out.
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const wch::Vec4 centre = wch::pvar_vec(t, row, wreck_pvar::kCentre);
    const Ps2Mat4 rows = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    const float wobble = wch::pvar_f32(t, row, wreck_pvar::kWobble), phase = wch::pvar_f32(t, row, wreck_pvar::kSwayPhase);
    float throttle = wch::pvar_f32(t, row, wreck_pvar::kThrottle);
    // The wobble angle picks the direction around the centre, and th times cos(phase) the radius.
    // With wobble 0, phase 0 and throttle 0.9 the offset is 0.9 along the third row, and at a
    // phase of a quarter turn it is zero.
    const auto point_at = [&](float th) {
        const float a = host::sin_f32(wobble) * th * host::cos_f32(phase);
        const float b = host::cos_f32(wobble) * th * host::cos_f32(phase);
        return sway_point(centre, rows, a, b);
    };
    const float w = wch::f(m.position.w);
    const auto hits = [&](const V3& p) {
        return collision_segment_query(ctx, flushed_point(old, w), flushed_point(p, w), 6, 1, row).kind != kHitNone;
    };
    V3 p = point_at(throttle);
    const bool blocked = hits(p);
    if (blocked) {
        throttle *= 0.7f;
        // Each try keeps 70 percent of the swing. From the cap of 0.9 it tests 0.63, 0.441, 0.309,
        // 0.216, 0.151 and 0.106, then stops at 0.074. If every try is blocked, the last point
        // tested is still taken, and wreck_strike then casts a ray along that same path.
        while (throttle > 0.1f) {
            const V3 next = point_at(throttle);
            p = next;
            if (!hits(next)) break;
            throttle *= 0.7f;
        }
        // The shortened swing is kept for the next tick, so the wreck widens it again gradually
        // through the throttle growth in steering.
        wch::set_pvar_f32(t, row, wreck_pvar::kThrottle, throttle);
    }
    m.position = wch::point(p[0], p[1], p[2], w);
    if (!blocked) return;
    const float dx = p[0] - old[0], dy = p[1] - old[1], dz = p[2] - old[2];
    // After a blocked step the nose follows the distance really travelled, and the turn rates
    // restart from zero so that the old turn does not carry on into the new heading.
    m.rotation.z = wch::w(angle_or_zero(dy, dx));
    m.rotation.y = wch::w(-angle_or_zero(dz, host::sqrt_f32(dx * dx + dy * dy)));
    wch::set_pvar_f32(t, row, wreck_pvar::kYawRate, 0.0f);
    wch::set_pvar_f32(t, row, wreck_pvar::kPitchRate, 0.0f);
}

// Moves the wreck to the hit point, leaves the signal in its scene state, explodes and despawns.
// The explosion comes first because it still names this row. The record is a local copy, so
// lowering the damage to 1 for a level hit leaves the shared one unchanged.
void wreck_blow(ServicesContext& ctx, uint64_t row, const Ps2Vec& point, uint8_t signal, bool level) {
    MobyRecord& m = ctx.table[row];
    m.position = {point.x, point.y, point.z, m.position.w};
    m.scene_state = signal;
    ExplosionRecord r = explosion_records::kWreck;
    if (level) r.blast_damage = 1.0f;
    explode_at(ctx, r, row, m.position, 0);
    despawn_moby(ctx, row);
}

// The strike ray: true when the wreck is gone.
bool wreck_strike(ServicesContext& ctx, uint64_t row, const V3& old, const V3& f) {
    MobyArray& t = ctx.table;
    const V3 now = vec3(t[row].position);
    const float w = wch::f(t[row].position.w);
    const float fl = length3(f);
    HitTemplate hit;
    hit.source = row;
    // Only x and y follow the flight, as parts of its unit vector; z is fixed at 1. A motionless
    // wreck gives 0 for both.
    hit.direction = wch::point(fl == 0.0f ? 0.0f : wch::flushed(f[0] / fl), fl == 0.0f ? 0.0f : wch::flushed(f[1] / fl),
                               1.0f, Ps2Float::from_bits(kStrikeMarker).to_host());
    hit.hit_kind = 0x00830000;
    hit.strength = wch::w(3.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kBurningWreckClass);
    hit.byte_a = 3;
    hit.byte_b = 3;
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, flushed_point(old, w),
                                                 flushed_point(now, w), 0, 1, row, hit);
    if (r.kind == kHitMoby) {
        const int32_t ignore = wch::pvar_i32(t, row, wreck_pvar::kIgnore);
        const bool hero = ctx.hero_found && r.moby_index == ctx.hero_slot;
        const bool ignored = ignore > 0 && r.moby_index == static_cast<uint64_t>(ignore - 1);
        const uint16_t cls = r.moby_index < t.size() ? t[r.moby_index].class_id : 0;
        // Hits on the hero, the ignored moby, another wreck or a class 0 moby do not set it off.
        // This return comes before the countdown below, so such a tick costs no life and skips the
        // distance check.
        if (hero || ignored || cls == 0 || cls == kBurningWreckClass) return false;
        wreck_blow(ctx, row, r.point, 2, false);
        return true;
    }
    if (r.kind == kHitLevel) {
        // The surface word is read as signed: only a positive one detonates the wreck. Other
        // surfaces let it fly on, again without using up life.
        if (wrapping_cast<int32_t>(r.surface_word) <= 0) return false;
        wreck_blow(ctx, row, r.point, 1, true);
        return true;
    }
    // Clamping to 1 first makes a zero or negative life end here too, instead of counting on below
    // zero. Running out of life removes the wreck without a blast.
    const int32_t life = std::max(wch::pvar_i32(t, row, wreck_pvar::kLife), 1) - 1;
    pvar_write_u32(t, row, wreck_pvar::kLife, static_cast<uint32_t>(life));
    if (life == 0) {
        despawn_moby(ctx, row);
        return true;
    }
    if (ctx.hero_found) {
        const V3 h = vec3(t[ctx.hero_slot].position);
        const float dx = now[0] - h[0], dy = now[1] - h[1];
        // Height is left out: only the horizontal distance to the hero counts, and beyond 200 the
        // wreck is removed without a blast.
        if (host::sqrt_f32(dx * dx + dy * dy) > 200.0f) {
            despawn_moby(ctx, row);
            return true;
        }
    }
    return false;
}

// At every 32nd scaled frame of life, each swing rate has an even chance of being reversed and
// rescaled. A rate of 0.1 with a factor of -1.2 becomes -0.12. The factor is drawn only when the
// coin falls odd, so the number of random draws varies.
void wreck_sway_flips(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The floor of 1 keeps the remainder below from dividing by zero.
    const int32_t every = std::max(wch::scaled_frames(ctx, 32), 1);
    if (wch::pvar_i32(t, row, wreck_pvar::kLife) % every != 0) return;
    if ((rand_next(ctx.seed) & 1u) != 0)
        wch::set_pvar_f32(t, row, wreck_pvar::kSwayRate, wch::pvar_f32(t, row, wreck_pvar::kSwayRate) * rf(ctx, -0.7f, -1.5f));
    if ((rand_next(ctx.seed) & 1u) != 0)
        wch::set_pvar_f32(t, row, wreck_pvar::kSwayRate2, wch::pvar_f32(t, row, wreck_pvar::kSwayRate2) * rf(ctx, -0.6f, -1.6f));
}

// ---- The burning fragment ------------------------------------------------------

constexpr ExplosionRecord kFragmentBlast{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 0, 0, 1};

V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

V3 unit_or_zero(const V3& v) {
    const float l = length3(v);
    if (l == 0.0f) return {};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Writes the four corners of a square, 0.8 on a side, that faces the view position. Its centre
// sits off the moby's position, back along the first matrix row and out along the third.
void fragment_glow_quad(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const V3 p = vec3(m.position);
    V3 c{};
    for (size_t k = 0; k < 3; ++k)
        c[k] = (p[k] - 0.258f * wch::f(m.matrix[k])) + 0.448f * wch::f(m.matrix[8 + k]);
    const V3 h{wch::finite_or_limit(wch::f(ctx.view_position.x)), wch::finite_or_limit(wch::f(ctx.view_position.y)),
               wch::finite_or_limit(wch::f(ctx.view_position.z))};
    const V3 d = unit_or_zero({h[0] - c[0], h[1] - c[1], h[2] - c[2]});
    // The quad's side lies across the hero's own down, which follows the
    // surface he is held to (straight down on level ground).
    const V3 down = vec3(ctx.hero.gravity_direction);
    // When the view direction is parallel to down, the cross product is null. Side and up are then
    // zero, and all four corners fall on the centre.
    const V3 side = unit_or_zero(cross(d, down));
    const V3 up = cross(d, side);
    // The corners run in strip order, left pair then right pair. They take 12 bytes each from
    // offset 40, filling bytes 40 to 87 of the block.
    const float signs[4][2] = {{-0.4f, 0.4f}, {-0.4f, -0.4f}, {0.4f, 0.4f}, {0.4f, -0.4f}};
    for (uint64_t corner = 0; corner < 4; ++corner)
        for (uint64_t k = 0; k < 3; ++k)
            wch::set_pvar_f32(t, row, 40 + 12 * corner + 4 * k,
                              (c[k] + signs[corner][0] * side[k]) + signs[corner][1] * up[k]);
}

void fragment_burn(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec at = ctx.table[row].position;
    const Ps2Vec still = wch::point(0, 0, 0);
    const float s = rf(ctx, 0.5f, 1.5f);
    const int32_t life = ps2_rand_range(ctx.seed, wch::scaled_frames(ctx, 10), wch::scaled_frames(ctx, 20));
    spawn_particle_type21(ctx, wch::w(s * 210000.0f), at, still, 0x4f007fffu, 0x1fffffffu, life, 1);
    for (int spark = 0; spark < 2; ++spark) {
        const uint32_t a = rand_next(ctx.seed), b = rand_next(ctx.seed);
        const Ps2Float size = wch::w(rf(ctx, 40000.0f, 100000.0f));
        const uint32_t c = rand_next(ctx.seed);
        // Gives a grey from 48 to 255, which the multiplication copies into the three low bytes:
        // 0x30 becomes 0x60303030 with the top byte added.
        const uint32_t grey = 48u + rand_field15(c) % 208u;
        const uint32_t colour = 0x60000000u | grey * 0x010101u;
        // A whole number from -5 to 5, its size and its sign taken from separate draws.
        const int32_t twist = static_cast<int32_t>(rand_field15(a) % 6u) * (rand_bit16(b) ? -1 : 1);
        const Type23Words shape{wch::w(0.1f), wch::w(1.0f), wch::w(1.0f), size};
        const auto [spawned, index] = spawn_particle_type23(ctx, shape, at, twist, still, colour);
        // A spark that got no particle has no entry to adjust. Its own random draws are already
        // made by then.
        if (!spawned || ctx.particles == nullptr || index >= ctx.particles->particles.size()) continue;
        const int32_t frames = wch::scaled_frames(ctx, 60);
        Particle& p = ctx.particles->particles[index];
        p.set_blend(68);
        p.set_frames_u16(wrapping_cast<uint16_t>(frames));
        p.set_puff_phase(2);
        p.set_puff_peak_alpha(96);
        p.set_puff_fade_frames(wrapping_cast<uint8_t>(frames));
    }
}

}  // namespace

// Finds the glow routine's row in the unit registry and packs it as a call word, with the row
// index in the upper 16 bits and 9 in the lower. Row 3 gives 3 * 65536 + 9 = 196617. Without such
// a row the caller skips the glow altogether.
std::optional<uint32_t> fragment_glow_call() {
    const auto rows = unit_registry();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].level == 1 && rows[i].address == 0x30bfa8u) return narrow<uint32_t>(i * 65536 + 9);
    return std::nullopt;
}

// Block layout: velocity at 0, spin per tick around x, y and z at 16, 20 and 24, the burn
// countdown at 32, the owner's index plus one at 36 and the glow corners from 40. A short block is
// grown with zeros, which reads as no owner and no burn time left.
void burning_fragment_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < kBurningFragmentBlock) t[row].pvars.resize(kBurningFragmentBlock, 0);
    // This draw is made on every tick, whether or not the glow follows. The glow square uses the
    // position before this tick's movement.
    if (rand_bit16(rand_next(ctx.seed))) {
        if (const std::optional<uint32_t> call = fragment_glow_call()) {
            deferred_push(ctx.game.deferred, deferred_call_of(*call, row));
            fragment_glow_quad(ctx, row);
        }
    }
    MobyRecord& m = t[row];
    wch::Vec4 v = wch::pvar_vec(t, row, 0);
    const V3 p = vec3(m.position);
    m.position = wch::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], wch::f(m.position.w));
    if (v[0] != 0.0f) v[0] *= 0.995f;
    if (v[1] != 0.0f) v[1] *= 0.995f;
    // Gravity takes 1/360 from z on each tick, which is 10 units per second squared at 60 ticks a
    // second. The 0.995 drag works on z only while rising, so falling speed is not damped: 0.1
    // becomes 0.0967, while -0.1 becomes -0.1028.
    v[2] = (v[2] > 0.0f ? 0.995f * v[2] : v[2]) - 0.002777778f;
    wch::set_pvar_vec(t, row, 0, v);
    m.rotation.x = wch::w(wrap_angle(wch::f(m.rotation.x) + wch::pvar_f32(t, row, 16)));
    m.rotation.y = wch::w(wrap_angle(wch::f(m.rotation.y) + wch::pvar_f32(t, row, 20)));
    m.rotation.z = wch::w(wrap_angle(wch::f(m.rotation.z) + wch::pvar_f32(t, row, 24)));
    const V3 now = vec3(m.position);
    for (float c : now) {
        // Written as a negated range test so that a NaN coordinate, which fails every comparison,
        // also removes the fragment. Leaving the range causes no blast.
        if (!(c >= 2.0f && c <= 1021.0f)) {
            despawn_moby(ctx, row);
            return;
        }
    }
    const int32_t owner = wch::pvar_i32(t, row, 36);
    const CollisionResult probe = collision_probe_ctx(ctx, m.position, wch::w(2.0f), 0, owner > 0 ? 1 : 0,
                                                      owner > 0 ? static_cast<uint64_t>(owner - 1) : 0);
    const int32_t burn = wch::pvar_i32(t, row, 32);
    if (burn > 0) pvar_write_u32(t, row, 32, static_cast<uint32_t>(burn - 1));
    // Tests the count read before the decrement. A count of 3 burns for two ticks and explodes on
    // the third, while 1 or less explodes at once. Anything the probe finds also ends the burning
    // early.
    if (burn > 1 && probe.kind == kHitNone) {
        fragment_burn(ctx, row);
        return;
    }
    explode_at(ctx, kFragmentBlast, row, t[row].position, 0);
    despawn_moby(ctx, row);
}

// Solves |d + v t| = speed * t, written as a t^2 + b t - c = 0. For d = (10,0,0), v = (0.5,0,0)
// and speed 1: a = 0.75, b = -10, c = 100 and s = 20, giving t1 = 20 and t2 = -6.67. The answer is
// 20, when both have reached x = 20.
std::optional<float> wreck_intercept_time(const std::array<float, 3>& d, const std::array<float, 3>& v, float speed) {
    const float a = speed * speed - wch::dot3(v, v);
    const float b = -2.0f * wch::dot3(d, v);
    const float c = wch::dot3(d, d);
    // The magnitude keeps the square root real when a target faster than the wreck makes the
    // discriminant negative. The time is then an aiming value rather than a true meeting.
    const float s = host::sqrt_f32(wch::abs_f(b * b + 4.0f * a * c));
    const float t1 = (s - b) / (2.0f * a);
    const float t2 = (-b - s) / (2.0f * a);
    // For a wreck faster than its target the roots have opposite signs, so two positive ones arise
    // only when it is not faster. The later one is then used.
    if (t1 > 0.0f && t2 > 0.0f) return std::max(t1, t2);
    if (t1 > 0.0f) return t1;
    if (t2 > 0.0f) return t2;
    return std::nullopt;
}

void burning_wreck_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < kBurningWreckBlock) t[row].pvars.resize(kBurningWreckBlock, 0);
    // A nonzero detonate word, set from outside this update, blows the wreck up where it stands
    // before it steers or moves again.
    if (wch::pvar_i32(t, row, wreck_pvar::kDetonate) != 0) {
        explode_at(ctx, explosion_records::kWreck, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kBurningWreckClass);
    const float target_scale = tpl ? wch::finite_or_limit(wch::f(tpl->scale)) : 0.0f;
    MobyRecord& m = t[row];
    // Closes 5 percent of the gap to the class's template scale on each tick. With no template the
    // goal is 0 and the wreck shrinks away.
    m.scale = wch::w(wch::f(m.scale) + (target_scale - wch::f(m.scale)) * 0.05f);
    const float speed = wch::pvar_f32(t, row, wreck_pvar::kSpeed);
    // Speed closes a tenth of its gap to 1/3 unit per tick: from 0 it goes to 0.033, then 0.063.
    wch::set_pvar_f32(t, row, wreck_pvar::kSpeed, speed + (0.33333334f - speed) * 0.1f);

    wreck_steer(ctx, row);

    const float heading = wch::f(t[row].rotation.z), pitch = wch::f(t[row].rotation.y);
    const float sp = wch::pvar_f32(t, row, wreck_pvar::kSpeed);
    // The flight vector for this tick, with length equal to the speed. It is built after steering
    // so that the new angles already count.
    const V3 f{host::cos_f32(heading) * host::cos_f32(pitch) * sp, host::sin_f32(heading) * host::cos_f32(pitch) * sp,
               -host::sin_f32(pitch) * sp};
    wreck_smoke(ctx, row, f);

    const wch::Vec4 c = wch::pvar_vec(t, row, wreck_pvar::kCentre);
    // The centre always advances by the full flight vector. Collisions shorten only the swing
    // around it.
    wch::set_pvar_vec(t, row, wreck_pvar::kCentre, {c[0] + f[0], c[1] + f[1], c[2] + f[2], 0.0f});
    const float phase = wrap_angle(wch::pvar_f32(t, row, wreck_pvar::kSwayPhase) + wch::pvar_f32(t, row, wreck_pvar::kSwayRate2));
    wch::set_pvar_f32(t, row, wreck_pvar::kSwayPhase, phase);
    // The phase is advanced first because its sine bends the wobble by up to 0.15 a tick. That
    // last addition is not wrapped, which is harmless to the sines and cosines that read it, and
    // the next tick wraps it again.
    const float wobble = wrap_angle(wrap_angle(wch::pvar_f32(t, row, wreck_pvar::kWobble) + wch::pvar_f32(t, row, wreck_pvar::kSwayRate)) +
                                    host::sin_f32(phase) * 0.15f);
    wch::set_pvar_f32(t, row, wreck_pvar::kWobble, wobble);
    // Steering may have raised the throttle, so it is capped here, before wreck_step uses it as
    // the swing radius.
    wch::set_pvar_f32(t, row, wreck_pvar::kThrottle, std::min(wch::pvar_f32(t, row, wreck_pvar::kThrottle), 0.9f));

    // The position must be copied before the step overwrites it: the step's obstacle test and the
    // strike ray both start from this point.
    const V3 old = vec3(t[row].position);
    wreck_step(ctx, row, old);
    const V3 now = vec3(t[row].position);
    if (now[0] < 0.0f || now[1] < 0.0f || now[2] < 0.0f) {
        despawn_moby(ctx, row);
        return;
    }
    // True means the row has been despawned, so nothing below may touch it.
    if (wreck_strike(ctx, row, old, f)) return;
    wreck_sway_flips(ctx, row);
}

}  // namespace qz::game
