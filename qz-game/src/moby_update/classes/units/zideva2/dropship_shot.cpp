// The level-18 dropship's homing shot (see dropship.hpp).
#include <array>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vdsp = vuduza_dropship_shot_pvar;
namespace vdsh = creature_host;

constexpr float kVdsFlyBy = 15.0f;
// Keeps the course from turning straight up or down: at 70 degrees about a third of the speed
// (cosine 0.342) still goes into horizontal movement.
constexpr float kVdsPitchLimit = 1.2217305f;  // 70 degrees
constexpr float kVdsTrailDrift = 0.004166667f, kVdsTrailSpread = 0.033333335f;
// Read from the low byte, the start colour is red 0x80, green 0x70, blue 0x20 and alpha 0x80.
constexpr uint32_t kVdsTrailStart = 0x80207080u, kVdsTrailEnd = 0x401040ffu;  // RGBA from the low byte
constexpr int32_t kVdsTrailOptions = 24;
constexpr int32_t kVdsFlyBySound = 5, kVdsBlastSound = 4;
constexpr ExplosionRecord kVdsBlast{4.0f, 4.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};

// Gives 0 for a vector of no length, whatever the signs of its zeros, so the shot's angles stay
// defined when it is right at its target.
float vds_angle(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// int(ps2_mul(random a..b, frame scale)), saturating.
int32_t vds_scaled(ServicesContext& ctx, float a, float b) {
    // Goes through the random helper even when both bounds are equal, as for the trail's first
    // time.
    const Ps2Float r = ps2_rand_float(ctx.seed, vdsh::w(a), vdsh::w(b));
    return ps2_float_to_int(formats::ps2_mul(r, ctx.game.frame_time_factor));
}

void vds_fly_by(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, row, vdsp::kFlyBy) != 0) return;
    const vdsh::Vec4 v = vdsh::vec(ctx.view_position);
    const vdsh::Vec4 view{vdsh::finite_or_limit(v[0]), vdsh::finite_or_limit(v[1]), vdsh::finite_or_limit(v[2]), 0.0f};
    // The distance must be strictly below 15 units. The flag is then set for good, so a shot that
    // stays close does not repeat the sound.
    if (vdsh::gap3(vdsh::vec(t[row].position), view) >= kVdsFlyBy) return;
    pvar_write_u32(t, row, vdsp::kFlyBy, 1);
    // The dropship's class is passed along with the shot's own row, since the sound belongs to the
    // dropship.
    push_moby_event_ex(ctx, kVdsFlyBySound, 0, row, kVuduzaDropshipClass);
}

void vds_trail(ServicesContext& ctx, uint64_t row) {
    Type02Params r;
    Ps2Vec drift{}, spread{};
    // Equal lower and upper bounds leave only the direction to chance. These calls and the times
    // below share one seed, so reordering them changes the random results that follow.
    ps2_rand_direction(ctx.seed, vdsh::w(kVdsTrailDrift), vdsh::w(kVdsTrailDrift), drift);
    ps2_rand_direction(ctx.seed, vdsh::w(kVdsTrailSpread), vdsh::w(kVdsTrailSpread), spread);
    r.time_a = vds_scaled(ctx, 2.0f, 2.0f);
    r.time_b = vds_scaled(ctx, 10.0f, 20.0f);
    r.time_c = vds_scaled(ctx, 10.0f, 20.0f);
    r.options = kVdsTrailOptions;
    r.position = ctx.table[row].position;
    r.velocity = {drift.x, drift.y, drift.z};
    r.start_size = vdsh::w(0.5f);
    r.end_velocity = {spread.x, spread.y, spread.z};
    r.end_size = vdsh::w(0.25f);
    r.start_colour = kVdsTrailStart;
    r.end_colour = kVdsTrailEnd;
    spawn_particle_type02(ctx, r);
}

}  // namespace

void vuduza_dropship_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vdsp::kBlock);
    vds_fly_by(ctx, row);
    // In a state other than 0 only the fly-by test runs. The trail comes before the move, so each
    // spark is placed where the shot began the tick.
    if (t[row].state != 0) return;
    vds_trail(ctx, row);

    const vdsh::Vec4 p = vdsh::vec(t[row].position), q = vdsh::pvar_vec(t, row, vdsp::kTarget);
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // The direction to the target is worked out anew from the present place each tick, but the
    // launch offset stays fixed, so the path curves in instead of running straight.
    const float yaw = wrap_angle(vds_angle(dy, dx) + vdsh::pvar_f32(t, row, vdsp::kYawOffset));
    float pitch = wrap_angle(vds_angle(dz, flat) + vdsh::pvar_f32(t, row, vdsp::kPitchOffset));
    // A target 60 degrees up with an offset of 20 would ask for 80 degrees and is held at 70.
    pitch = pitch < -kVdsPitchLimit ? -kVdsPitchLimit : (pitch > kVdsPitchLimit ? kVdsPitchLimit : pitch);
    const float j = vdsh::pvar_f32(t, row, vdsp::kSpeed);
    const float cp = host::cos_f32(pitch);
    // Has the launch speed as its length whatever the angles: yaw 90 degrees and pitch 0 at 0.417
    // give about (0, 0.417, 0).
    const vdsh::Vec4 want{cp * host::cos_f32(yaw) * j, cp * host::sin_f32(yaw) * j, host::sin_f32(pitch) * j, 0.0f};

    vdsh::Vec4 step = want;
    const int32_t left = vdsh::pvar_i32(t, row, vdsp::kSteer);
    if (left > 1) {
        const int32_t now = left - 1;
        pvar_write_u32(t, row, vdsp::kSteer, wrapping_cast<uint32_t>(now));
        // A shot launched with no steering frames has nothing to blend from:
        // it steers as a finished blend, on the course alone, instead of
        // dividing by zero.
        const int32_t start = vdsh::pvar_i32(t, row, vdsp::kSteerStart);
        const float k = start == 0 ? 0.0f : static_cast<float>(now) / static_cast<float>(start);
        const vdsh::Vec4 v = vdsh::pvar_vec(t, row, vdsp::kVelocity);
        // Blends from the launch velocity to the course. With 45 steering frames the first tick
        // has k = 44/45, nearly all launch velocity, and the last blended one 1/45.
        for (size_t i = 0; i < 4; ++i) step[i] = want[i] + k * (v[i] - want[i]);
        // The shot faces along the blended step, which differs from the course until the blend is
        // over; after that yaw and pitch serve directly.
        t[row].rotation.z = vdsh::w(vds_angle(step[1], step[0]));
        t[row].rotation.y = vdsh::w(-vds_angle(step[2], host::sqrt_f32(step[0] * step[0] + step[1] * step[1])));
    } else {
        pvar_write_u32(t, row, vdsp::kSteer, 0);
        t[row].rotation.z = vdsh::w(yaw);
        t[row].rotation.y = vdsh::w(-pitch);
    }

    const Ps2Vec start = t[row].position;
    // The way ahead is tested before the shot moves, so it cannot step through something lying
    // between the two points.
    const CollisionResult hit = collision_segment_query(
        ctx, vdsh::point(p[0], p[1], p[2], 1.0f), vdsh::point(p[0] + step[0], p[1] + step[1], p[2] + step[2], 1.0f),
        0, 1, row);
    const float gap = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The shot moves only if nothing is hit and the target is at least one step away. At a speed
    // of 0.417 and a gap of 0.3 it explodes instead.
    if (hit.kind == kHitNone && j <= gap) {
        t[row].position = vdsh::point(p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3] + step[3]);
        return;
    }
    if (hero_body_override(ctx) == 2)
        collision_query_objects_ctx(ctx, vdsh::w(2.0f), vdsh::w(2.0f), 1.0f, row, start, 3, 0, 1, 0);
    push_moby_event_ex(ctx, kVdsBlastSound, 0, row, kVuduzaDropshipClass);
    // The blast is placed where the shot began the tick, not at the point of contact. The despawn
    // follows last because the calls before it still name this row.
    explode_at(ctx, kVdsBlast, row, start, 0);
    despawn_moby(ctx, row);
}

}  // namespace qz::game
