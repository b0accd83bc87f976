// The wave beast's ground wave (see wave_beast_wave.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast_wave.hpp"

#include <array>
#include <bit>
#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wbp = wave_beast_pvar;
namespace wbh = creature_host;
using WaveBeastVec = wbh::Vec4;

// The hooks of "U238 1068 wave" read the same fields.
static_assert(wbp::kWaveCentre == fighter_wave_pvar::kCentre && wbp::kWavePoints == fighter_wave_pvar::kPoints &&
              wbp::kWaveFlicker == fighter_wave_pvar::kOffsets && wbp::kBlock == fighter_wave_pvar::kBlock);

// The outward step a tick: 0.1, and 0.05 while the hero is in body 1.
constexpr uint32_t kWaveBeastStepBits = 0x3DCCCCCEu, kWaveBeastSlowStepBits = 0x3D4CCCCEu;
// One thirtieth, used both as the intensity lost per tick and as the height correction per tick in
// wave_beast_move_points, so changing it alters the fade and the ground following together.
constexpr float kWaveBeastFade = 0.033333335f;

// A fading intensity one step nearer 0, exactly 0 once within the step.
float wave_beast_toward_zero(float i) {
    // Testing against the step before subtracting stops the value from overshooting and swinging
    // around 0: 0.02 becomes exactly 0, while 0.98 becomes about 0.947.
    if (i < 0.0f) return -i <= kWaveBeastFade ? 0.0f : i + kWaveBeastFade;
    return i <= kWaveBeastFade ? 0.0f : i - kWaveBeastFade;
}

// A point takes 16 bytes, x, y, z and then its intensity, so point 3 starts at 560 + 48 = 608 and
// the last one ends at 816, where the flicker values begin.
uint64_t wave_beast_point_at(int k) { return wbp::kWavePoints + 16 * static_cast<uint64_t>(k); }
float wave_beast_intensity(const MobyArray& t, uint64_t m, int k) {
    return wbh::pvar_f32(t, m, wave_beast_point_at(k) + 12);
}
float wave_beast_heading(const MobyArray& t, uint64_t m) { return wbh::f(t[m].rotation.z); }

CollisionResult wave_beast_segment(ServicesContext& ctx, const WaveBeastVec& a, const WaveBeastVec& b) {
    return collision_segment_query(ctx, wbh::words(a), wbh::words(b), 2, 0, 0);
}

// The push follows the beast's current heading for the whole wave, not the direction in which the
// struck stretch is travelling. The caller picks the hit kind from the strength of the stretch.
HitTemplate wave_beast_wave_damage(const MobyArray& t, uint64_t m, int32_t kinds) {
    const float h = wave_beast_heading(t, m);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = {wbh::w(host::cos_f32(h)), wbh::w(host::sin_f32(h)), wbh::w(1.0f), wbh::w(5627.925f)};
    hit.hit_kind = kinds;
    hit.strength = wbh::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
    hit.byte_a = 0x00;
    hit.byte_b = 0x01;
    return hit;
}

// Centre and normal were fixed at the cast, but the plane passes through the beast's present
// position, so points follow its height if it moves while the wave runs.
void wave_beast_move_points(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const WaveBeastVec c = wbh::pvar_vec(t, m, wbp::kWaveCentre);
    const WaveBeastVec n = wbh::pvar_vec(t, m, wbp::kWaveNormal);
    const WaveBeastVec body = wbh::vec(t[m].position);
    for (int k = 0; k < wbp::kWavePointCount; ++k) {
        const uint64_t at = wave_beast_point_at(k);
        const WaveBeastVec p = wbh::pvar_vec(t, m, at);
        const float step =
            std::bit_cast<float>(hero_body_override(ctx) == 1 ? kWaveBeastSlowStepBits : kWaveBeastStepBits);
        const float dx = p[0] - c[0], dy = p[1] - c[1];
        const float dd = dx * dx + dy * dy;
        float x = p[0], y = p[1], z = p[2], i = p[3];
        if (dd != 0.0f) {
            // Scaling by step / l gives the same horizontal travel at any distance: a point 0.2
            // from the centre goes to 0.3 at the full step. A point exactly on the centre stays
            // put, as there is no direction to divide out.
            const float l = host::sqrt_f32(dd);
            x = p[0] + dx * (step / l);
            y = p[1] + dy * (step / l);
        }
        // Signed height over the plane, taken at the new x and y but the old z. Heights from 0.3
        // to 0.4 are left alone so the point does not jitter. On level ground a new point at 0.15
        // climbs for five ticks, to about 0.317.
        const float e = ((x - body[0]) * n[0] + (y - body[1]) * n[1]) + (p[2] - body[2]) * n[2];
        if (e > 0.4f) {
            z = p[2] - kWaveBeastFade;
        } else if (e < 0.3f) {
            z = p[2] + kWaveBeastFade;
        }
        // Full intensity means the point has not been blocked yet. A hit on the way to the new
        // place sets 0.98, and from the next tick the other branch fades it, so a blocked point
        // cannot regain full strength here. It still takes the new position, and faded points skip
        // the collision query.
        if (i >= 1.0f) {
            if (wave_beast_segment(ctx, p, {x, y, z, i}).kind != kHitNone) i = 0.98f;
        } else {
            i = wave_beast_toward_zero(i);
        }
        wbh::set_pvar_vec(t, m, at, {x, y, z, i});
    }
}

void wave_beast_hurt(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (int k = 0; k + 1 < wbp::kWavePointCount; ++k) {
        const float a = wave_beast_intensity(t, m, k), b = wave_beast_intensity(t, m, k + 1);
        // Both ends must be strong. The two outermost points start at 0, so the first and last
        // stretches do no harm. A point that drops to 0.98 stays at or above 0.6 for eleven fading
        // ticks.
        if (!(a >= 0.6f && b >= 0.6f)) continue;
        // Two unblocked ends give the fuller kind; once either has begun to fade, the low bit is
        // dropped.
        const int32_t kinds = a >= 1.0f && b >= 1.0f ? 0x10001 : 0x10000;
        (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, pvar_read_vec4(t, m, wave_beast_point_at(k)),
                                 pvar_read_vec4(t, m, wave_beast_point_at(k + 1)), 0, 1, m,
                                 wave_beast_wave_damage(t, m, kinds));
    }
}

// Requests last for one tick, so the wave stops being drawn as soon as wave_beast_wave_step
// returns early. The record index goes in the upper 16 bits and the kind of call in the lower
// ones.
void wave_beast_queue_hooks(ServicesContext& ctx, uint64_t m) {
    const std::optional<uint16_t> r = unit_record_at(kWaveBeastWaveLevel, kWaveBeastWaveAddress);
    if (!r) return;
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*r} << 16 | deferred_kind::kFrameHook, m));
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*r} << 16 | deferred_kind::kBatches, m));
}

float wave_beast_draw(ServicesContext& ctx, float a, float b) {
    return wbh::f(ps2_rand_float(ctx.seed, wbh::w(a), wbh::w(b)));
}
// Gives a duration of 10 to 20 frames, scaled by the frame-time factor; the sparks use it both as
// a lifetime and as a divisor.
int32_t wave_beast_draw_frames(ServicesContext& ctx) {
    const Ps2Float v = ps2_mul(ps2_rand_float(ctx.seed, wbh::w(10.0f), wbh::w(20.0f)), ctx.game.frame_time_factor);
    return saturating_cast<int32_t>(wbh::f(v));
}

// Each draw advances the shared seed, so the order and number of draws here affect every later
// user of it. Keep them as separate statements or declarators, since C++ does not fix the
// evaluation order of function arguments.
void wave_beast_sparks(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (int k = 0; k + 1 < wbp::kWavePointCount; ++k) {
        // One strong end is enough here, unlike in wave_beast_hurt, so the outermost stretches can
        // spark too. A weak stretch is skipped before the chance draw and uses up no random
        // number.
        if (!(wave_beast_intensity(t, m, k) >= 0.99f || wave_beast_intensity(t, m, k + 1) >= 0.99f)) continue;
        if (wave_beast_draw(ctx, 0.0f, 1.0f) > 0.25f) continue;
        const float a1 = wbh::f(ps2_rand_angle(ctx.seed));
        const float a2 = wbh::f(ps2_rand_angle(ctx.seed));
        std::array<float, 4> r{};
        for (float& v : r) v = wave_beast_draw(ctx, 0.25f, 0.75f);
        const float r5 = wave_beast_draw(ctx, -0.065f, 0.125f);
        const float r6 = wave_beast_draw(ctx, -0.065f, 0.125f);
        const int32_t n1 = wave_beast_draw_frames(ctx), n2 = wave_beast_draw_frames(ctx);
        const int32_t n3 = wave_beast_draw_frames(ctx);
        // The thirteenth draw of a spark is the spawn's own, made with or
        // without a particle system.
        const float d1 = static_cast<float>(n1), d3 = static_cast<float>(n3);
        Type02Params p;
        p.position = pvar_read_vec4(t, m, wave_beast_point_at(k));
        // The drawn lengths are distances, divided by the frame count to give a speed per tick:
        // 0.5 over 10 frames is 0.05. The start velocity uses the first duration and the end
        // velocity the third.
        p.velocity = {wbh::w(host::cos_f32(a1) * r[0] / d1), wbh::w(host::sin_f32(a1) * r[1] / d1), wbh::w(r5 / d1)};
        p.start_size = wbh::w(0.25f);
        p.end_velocity = {wbh::w(host::cos_f32(a2) * r[2] / d3), wbh::w(host::sin_f32(a2) * r[3] / d3),
                          wbh::w(r6 / d3)};
        p.end_size = wbh::w(0.1f);
        p.start_colour = 0x800040FFu;
        p.end_colour = 0x4000CC80u;
        p.time_a = n1;
        p.time_b = n2;
        p.time_c = n3;
        p.options = 24;
        (void)spawn_particle_type02(ctx, p);
    }
}

}  // namespace

void wave_beast_start_wave(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (moby >= t.size() || t[moby].pvars.size() < wbp::kBlock) return;
    const WaveBeastVec p = wbh::vec(t[moby].position);
    // The probe starts half a unit above the beast and ends at the absolute height 0.01, not at a
    // depth relative to the beast. If it finds nothing, the ground counts as level.
    const CollisionResult g =
        wave_beast_segment(ctx, {p[0], p[1], p[2] + 0.5f, p[3]}, {p[0], p[1], 0.01f, p[3]});
    WaveBeastVec n{0, 0, 1, 0};
    if (g.kind != kHitNone) {
        n = {0, 0, 0, 0};
        const WaveBeastVec raw = wbh::vec(g.normal);
        const float l2 = (raw[0] * raw[0] + raw[1] * raw[1]) + raw[2] * raw[2];
        if (l2 != 0.0f) {
            const float l = host::sqrt_f32(l2);
            n = {raw[0] / l, raw[1] / l, raw[2] / l, 0.0f};
        }
    }
    wbh::set_pvar_vec(t, moby, wbp::kWaveNormal, n);
    // The arc is centred under joint 0 horizontally but takes the beast's own height, so an
    // animated joint does not lift the wave.
    const HostVec4 j = moby_joint_world(ctx, moby, 0);
    const float z = p[2];
    // The fourth lane of this vector, at 528 + 12 = 540, is the countdown field. This write puts
    // the joint's fourth lane there, so the countdown has to be stored afterwards.
    wbh::set_pvar_vec(t, moby, wbp::kWaveCentre, {j[0], j[1], z, j[3]});
    const float h = wave_beast_heading(t, moby);
    for (int k = 0; k < wbp::kWavePointCount; ++k) {
        // Points are 2.8125 degrees apart, from 22.5 degrees on one side of the heading to 19.6875
        // on the other, with point 8 straight ahead. The first branch is the same formula at k =
        // 0.
        const float a = k == 0 ? wrap_angle(h - 0.3926991f)
                               : wrap_angle(((static_cast<float>(k) * 0.0625f - 0.5f) * 45.0f) * 0.017453292f + h);
        // Zero at both ends lets the wave taper off at its edges instead of stopping at full
        // strength.
        const float i = k == 0 || k == wbp::kWavePointCount - 1 ? 0.0f : 1.0f;
        wbh::set_pvar_vec(t, moby, wave_beast_point_at(k),
                          {j[0] + 0.2f * host::cos_f32(a), j[1] + 0.2f * host::sin_f32(a), z + 0.15f, i});
    }
    wbh::set_pvar_f32(t, moby, wbp::kWaveCountdown, static_cast<float>(wbh::scaled_frames(ctx, 150)));
}

void wave_beast_wave_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (moby >= t.size() || t[moby].pvars.size() < wbp::kBlock) return;
    const int32_t c = saturating_cast<int32_t>(wbh::pvar_f32(t, moby, wbp::kWaveCountdown));
    if (c == 0) {
        wbh::set_pvar_f32(t, moby, wbp::kWaveCountdown, 0.0f);
        return;
    }
    // A countdown of 150 gives 149 moving ticks, since the tick that reaches 0 returns before
    // moving, hurting or drawing anything.
    const int32_t n = c < 2 ? 0 : c - 1;
    wbh::set_pvar_f32(t, moby, wbp::kWaveCountdown, static_cast<float>(n));
    if (n == 0) return;
    // Points that met no obstacle are made to fade for the last twenty ticks. They lose their
    // first step in this same tick, so they go on at about 0.947 and are down to about 0.31 when
    // the wave ends.
    if (n == 20) {
        for (int k = 0; k < wbp::kWavePointCount; ++k)
            if (wave_beast_intensity(t, moby, k) >= 1.0f)
                wbh::set_pvar_f32(t, moby, wave_beast_point_at(k) + 12, 0.98f);
    }
    // Moving comes first so that damage and sparks use this tick's positions and intensities.
    wave_beast_move_points(ctx, moby);
    wave_beast_hurt(ctx, moby);
    wave_beast_queue_hooks(ctx, moby);
    wave_beast_sparks(ctx, moby);
}

}  // namespace qz::game
