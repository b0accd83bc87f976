/*
 * Lays one frame of flame at a moby: position and matrix rows are copied out, a jittered spark
 * velocity is drawn, sparks go down at the position, and smoke puffs follow 0.3 units behind it
 * along the third row. The link between calls is the moby's private variables, where the last
 * puff's point is read before the new one replaces it, so the next call can bridge the gap. The
 * random draws share ctx.seed, so their order is part of the result.
 */
#include "qz-game/src/particles/thruster_flame.hpp"

#include <array>
#include <bit>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float flame_w(float v) { return Ps2Float::from_host(v); }
constexpr float flame_h(Ps2Float v) { return v.to_host(); }
using FlameVec3 = std::array<float, 3>;

constexpr uint32_t kFlameSparkColourA = 0x4F007FFFu, kFlameSparkColourB = 0x1FFFFFFFu;

Ps2Vec flame_point(const FlameVec3& p) { return {flame_w(p[0]), flame_w(p[1]), flame_w(p[2]), ps2::kOne}; }

void flame_spark(ServicesContext& ctx, const FlameVec3& at_point, const FlameVec3& velocity, int32_t frames) {
    particle_type21_spawn_seeded(*ctx.particles, ctx.seed, flame_w(10000.0f), flame_point(at_point),
                                 {flame_w(velocity[0]), flame_w(velocity[1]), flame_w(velocity[2]), ps2::kZero},
                                 kFlameSparkColourA, kFlameSparkColourB, frames, 1);
}

// The values that depend on the hero's state; flame_puff supplies the rest, which is the same for
// all puffs.
struct FlamePuff {
    float size_high = 0;
    FlameVec3 velocity{};
    uint32_t colour = 0;
};

void flame_puff(ServicesContext& ctx, const FlamePuff& puff, const FlameVec3& at_point) {
    const Type23Words words{flame_w(0.05f), flame_w(1.01f), flame_w(puff.size_high), flame_w(30000.0f)};
    const Ps2Vec velocity{flame_w(puff.velocity[0]), flame_w(puff.velocity[1]), flame_w(puff.velocity[2]), ps2::kZero};
    ParticleSystem& ps = *ctx.particles;
    const auto [spawned, slot] = moby_routines(ctx).particles->particle_type23_spawn(
        ps, ctx.seed, words, flame_point(at_point), 6, velocity, puff.colour);
    // The slot number is used only after a successful spawn, as a full pool gives no particle to
    // change.
    if (spawned) at(ps.particles, slot).set_blend(68);
}

}  // namespace

std::vector<uint8_t>& thruster_pack_flame_emit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& table = ctx.table;
    const uint32_t state = ctx.hero.state;
    FlameVec3 p{}, r0{}, r1{}, r2{};
    {
        const MobyRecord& m = table[moby];
        p = {flame_h(m.position.x), flame_h(m.position.y), flame_h(m.position.z)};
        for (uint32_t c = 0; c < 3; ++c) {
            at(r0, c) = flame_h(at(m.matrix, c));
            at(r1, c) = flame_h(at(m.matrix, 4 + c));
            at(r2, c) = flame_h(at(m.matrix, 8 + c));
        }
    }

    // These draws come ahead of the test for a particle system, so the seed advances here even
    // without one.
    const float a1 = flame_h(ps2_rand_angle(ctx.seed));
    const float a2 = flame_h(ps2_rand_angle(ctx.seed));
    const float k = rand_float_host(ctx.seed, 0.01f, 0.03f);
    const int32_t frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, 10);
    // Two separate angles are used, so the offsets vary independently, each within 0.05 either
    // way, and do not trace a circle.
    const float side = 0.05f * host::sin_f32(a2), ahead = 0.05f * host::cos_f32(a1);
    FlameVec3 spark_velocity{};
    for (uint32_t c = 0; c < 3; ++c) at(spark_velocity, c) = (at(r1, c) * side + at(r0, c) * ahead) - at(r2, c) * k;

    const bool kept = pvar_read_u32(table, moby, 12) != 0;
    // Means something only when the flag at +12 is set; the uses below are guarded by `kept`.
    const FlameVec3 last{flame_h(pvar_read_word(table, moby, 16)), flame_h(pvar_read_word(table, moby, 20)),
                         flame_h(pvar_read_word(table, moby, 24))};
    // In the hover, sparks appear on frames 0, 3, 6 and so on; in other states they appear on all
    // frames.
    const bool sparks = ctx.particles != nullptr && (state != kThrusterHoverState || ctx.frame % 3 == 0);
    if (sparks) {
        flame_spark(ctx, p, spark_velocity, frames);
        if (kept) {
            FlameVec3 half{};
            // `last` is the previous call's puff point, not its spark point, so this is midway
            // between the pack now and the last puff.
            for (uint32_t c = 0; c < 3; ++c) at(half, c) = (at(p, c) + at(last, c)) * 0.5f;
            flame_spark(ctx, half, spark_velocity, frames);
        }
    }
    pvar_write_u32(table, moby, 0, wrapping_cast<uint32_t>(ps2_randi(ctx.seed, frames)));

    FlameVec3 q{};
    for (uint32_t c = 0; c < 3; ++c) at(q, c) = at(p, c) - 0.3f * at(r2, c);
    // Starts with the hover's values. A glide keeps this colour and changes size and vertical
    // speed; the remaining states change all three, and their puffs rise instead of sinking.
    FlamePuff puff{1.037f, {-0.075f * r2[0], -0.075f * r2[1], -0.025f}, 0xA0A0A0u};
    if (state == kThrusterGlideState) {
        puff.size_high = 1.0165f;
        puff.velocity[2] = -0.05833333f;
    } else if (state != kThrusterHoverState) {
        puff.colour = 0x808080u;
        puff.size_high = 1.075f;
        puff.velocity[2] = 0.025f;
    }
    if (ctx.particles != nullptr) {
        flame_puff(ctx, puff, q);
        if (kept && state != kThrusterHoverState) {
            // The loop starts at 1, so a glide adds one puff and the other states add three.
            const int32_t n = state == kThrusterGlideState ? 2 : 4;
            const FlameVec3 d{last[0] - q[0], last[1] - q[1], last[2] - q[2]};
            const float length = host::sqrt_f32((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
            for (int32_t j = 1; j < n; ++j) {
                FlameVec3 point = q;
                if (length != 0.0f) {
                    // The length cancels out, leaving about j/6 of the way back. With q at 0 and
                    // the last point 6 units away, the puffs land near 1, 2 and 3, the half
                    // nearest the pack. The test above avoids 0/0 when both points coincide; the
                    // puffs then stay at q.
                    const float t = static_cast<float>(j) * 0.16667f * length / length;
                    for (uint32_t c = 0; c < 3; ++c) at(point, c) = at(q, c) + at(d, c) * t;
                }
                flame_puff(ctx, puff, point);
            }
        }
    }
    // Saved even without a particle system, and after the reads above, which need the old point.
    for (uint32_t c = 0; c < 3; ++c) pvar_write_f32(table, moby, 16 + 4 * c, flame_w(at(q, c)));
    pvar_write_f32(table, moby, 28, ps2::kOne);
    pvar_write_u32(table, moby, 12, 1);
    return table[moby].pvars;
}

// The thruster effect object's particles are the pack's flame laid at the
// object, which the code-7 alignment keeps between the hero's two joints.
void GameParticleRoutines::infobot_effect(ServicesContext& ctx, uint64_t slot) { thruster_pack_flame_emit(ctx, slot); }

}  // namespace qz::game
