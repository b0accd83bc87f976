/*
 * Advances one beam by a tick, with the record carrying phases, branch shapes and timers from call
 * to call. The main line is walked point by point, each step bent at random and then pulled toward
 * the end, and the glow line is laid beside it in the same loop. The branches and start sparks
 * take their direction from the same tilted heading as the line. Every random value comes from
 * ctx.seed, so moving, adding or skipping a draw changes all that follow. Sparks leave through the
 * BeamSparks interface and are not kept in the record.
 */
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kBeamPi = 3.1415927f;

// Removes one turn only. The glow angles can reach about 12, which becomes 5.72 and is still above
// pi; sine and cosine take that just as well.
float beam_wrap(float a) {
    if (!(a < kBeamPi)) return (a + -kBeamPi) + -kBeamPi;
    if (a < -kBeamPi) return (a + kBeamPi) + kBeamPi;
    return a;
}
// Console values with exponent 255 would turn into infinity or NaN on the host and spread through
// every point, so they are held at the largest finite float.
float beam_finite(Ps2Float v) {
    if ((v.bits & 0x7F800000u) != 0x7F800000u) return v.to_host();
    return Ps2Float{(v.bits & 0x80000000u) | 0x7F7FFFFFu}.to_host();
}
float beam_flushed(float v) { return creature_host::flushed(v); }

V3f lb_add(const V3f& a, const V3f& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3f lb_sub(const V3f& a, const V3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3f lb_scale(const V3f& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float lb_dot(const V3f& a, const V3f& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
V3f lb_cross(const V3f& a, const V3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float lb_length(const V3f& a) { return host::sqrt_f32(lb_dot(a, a)); }
// The unit vector, or the vector itself when its squared length is 0.
V3f lb_unit_or_same(const V3f& a) {
    const float l2 = lb_dot(a, a);
    if (l2 == 0.0f) return a;
    const float l = host::sqrt_f32(l2);
    return {a[0] / l, a[1] / l, a[2] / l};
}
// v turned about the unit axis u by w.
V3f lb_rotate_about(const V3f& v, const V3f& u, float w) {
    // This is Rodrigues' rotation formula, and u must have length 1. With u = 0 only v * cos w is
    // left, so the vector is shortened and not turned; a w of 60 degrees would halve it.
    const float c = host::cos_f32(w), s = host::sin_f32(w);
    const V3f uv = lb_cross(u, v);
    const float k = lb_dot(u, v) * (1.0f - c);
    return {(v[0] * c + uv[0] * s) + u[0] * k, (v[1] * c + uv[1] * s) + u[1] * k, (v[2] * c + uv[2] * s) + u[2] * k};
}
float lb_draw_signed(ServicesContext& ctx, float lo, float hi) {
    return ps2_rand_signed(ctx.seed, Ps2Float::from_host(lo), Ps2Float::from_host(hi)).to_host();
}
float lb_draw_float(ServicesContext& ctx, float lo, float hi) {
    return ps2_rand_float(ctx.seed, Ps2Float::from_host(lo), Ps2Float::from_host(hi)).to_host();
}
// Two generator steps: bits 16..18 of the first give k, bit 16 of the
// second the sign of k + 1.
int8_t beam_spin(ServicesContext& ctx) {
    const int k = static_cast<int>((rand_next(ctx.seed) >> 16) & 7u);
    const bool negative = ((rand_next(ctx.seed) >> 16) & 1u) != 0;
    // Never 0: the result is -8 to -1 or 1 to 8. k = 3 with the sign bit set gives -4.
    return static_cast<int8_t>(negative ? -(k + 1) : k + 1);
}
// p counts from 1, because point 0 is the start and is not in the tables. A p of 0 would wrap to a
// huge index.
V3f& lb_at_point(std::array<V3f, kBeamPoints>& table, size_t p) { return at(table, p - 1); }
float& lb_at_point(std::array<float, kBeamPoints>& table, size_t p) { return at(table, p - 1); }

}  // namespace

void ParticleBeamSparks::spawn(ServicesContext& ctx, const BeamSpark& s) {
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    const Ps2Vec position{w(s.position[0]), w(s.position[1]), w(s.position[2]), w(s.position[3])};
    // The spin goes over as its raw byte, so -1 arrives as 255 and -4 as 252.
    spawn_particle_type53(ctx, w(s.size_a), w(s.size_b), w(s.third), position, ps2_int_to_float(s.life), s.colour,
                          s.word, std::bit_cast<uint8_t>(s.spin), {w(s.velocity[0]), w(s.velocity[1]), w(s.velocity[2])});
}

// aim sets the first heading and the base of branches 2 and 3, while end is where the line is
// pulled to. The side and wave tables must have been cleared once by beam_points_build, since the
// middle of the glow line reads entries that are not written here.
void lightning_beam_update(ServicesContext& ctx, BeamRecord& beam, BeamSparks& sparks,
                           const V3f& start, const V3f& aim, const V3f& end) {
    // 1. Set-up.
    const std::array<Ps2Float, 3>& axis = ctx.hero.view_axis;
    const V3f V{beam_finite(axis[0]), beam_finite(axis[1]), beam_finite(axis[2])};
    const Ps2Vec& hero = ctx.view_position;  // the context's hero point
    const V3f P{beam_finite(hero.x), beam_finite(hero.y), beam_finite(hero.z)};
    // The phases move 20, -46 and 3 degrees a call, whatever the frame time. The first drives the
    // jitter of the main line, the other two the glow wave.
    beam.phase[0] = beam_wrap(beam.phase[0] + 0.34906584f);
    beam.phase[1] = beam_wrap(beam.phase[1] + -0.80285144f);
    beam.phase[2] = beam_wrap(beam.phase[2] + 0.05236f);
    beam.colour = ctx.hero.beam_tint != 0 ? fx_rgba(64, 32, 127, 0) : fx_rgba(32, 32, 127, 0);

    // 2. Direction.
    const V3f D = lb_unit_or_same(lb_sub(aim, start));
    V3f S = lb_cross(V, D);
    // A cross product too short to normalise becomes exactly 0, whereas lb_unit_or_same would hand
    // the tiny vector back.
    S = lb_dot(S, S) == 0.0f ? V3f{} : lb_unit_or_same(S);
    // D turned 10 degrees about S, with the sine and cosine written out: 0.1736 and 0.9848. If S
    // is 0, T is just D shortened to 0.9848.
    const V3f T = lb_add(lb_add(lb_scale(S, lb_dot(D, S) * 0.01519227f), lb_scale(lb_cross(S, D), 0.17364818f)), lb_scale(D, 0.9848077f));
    // The first step is a twentieth of the distance, so ends 10 apart give 0.5.
    float L = lb_length(lb_sub(start, end)) * 0.05f;
    V3f d = lb_scale(T, L);
    beam.start = start;
    beam.glow_start = start;

    // 3. The main line and the glow line.
    for (size_t i = 0; i < kBeamPoints; ++i) {
        const size_t p = i + 1;
        const V3f prev = p == 1 ? start : beam.main_path[p - 2];
        const float j =
            lb_draw_signed(ctx, 0.0f, 0.1f) + host::sin_f32(beam_wrap(float(i + 1) * 0.017453292f + beam.phase[0])) * 0.03f;
        lb_at_point(beam.jitter, p) = j;
        const float alpha = ps2_rand_angle(ctx.seed).to_host();
        const float beta = ps2_rand_angle(ctx.seed).to_host();
        // The step moves 15 percent toward a random direction of length L. The halved z keeps the
        // wandering flatter than it is wide.
        d[0] = ((host::cos_f32(alpha) * L) * host::cos_f32(beta) - d[0]) * 0.15f + d[0];
        d[1] = ((host::sin_f32(alpha) * L) * host::cos_f32(beta) - d[1]) * 0.15f + d[1];
        d[2] = ((host::sin_f32(beta) * L) * 0.5f - d[2]) * 0.15f + d[2];
        V3f point = prev;
        if (lb_dot(d, d) != 0.0f) {
            // Blending changes the length, so it is set back to L. A zero step is left alone and
            // the point stays on the previous one.
            d = lb_scale(d, L / lb_length(d));
            point = lb_add(prev, d);
        }
        // The lift is stored in the point, so the next step starts from it and the pull toward the
        // end corrects for it.
        point[2] += j;
        lb_at_point(beam.main_path, p) = point;
        const V3f to = lb_sub(end, point);
        if (lb_dot(to, to) != 0.0f) {
            const float dist = lb_length(to);
            float next_l = L, w = 0.1f;
            // Up to i = 14 the pull is weak and the length stays the same. From 15 on, half the
            // step is corrected and the distance left is shared out: 6 units left at i = 15 give
            // steps of 2 for i = 16, 17 and 18. i = 18 has its own case because 18 - i would
            // divide by 0.
            if (i == 18) {
                next_l = dist, w = 0.5f;
            } else if (i >= 15) {
                next_l = dist / float(18 - i), w = 0.5f;
            }
            const V3f want = lb_scale(to, next_l / dist);
            d = {d[0] + (want[0] - d[0]) * w, d[1] + (want[1] - d[1]) * w, d[2] + (want[2] - d[2]) * w};
            L = next_l;
        }
        V3f& glow = lb_at_point(beam.glow_path, p);
        if (i <= 8) {
            const float M = beam_wrap(float(i + 1) * 0.99483764f + beam.phase[1]);
            const float N = beam_wrap(float(i + 1) * 0.20943952f + beam.phase[2]);
            // A fast wave, 57 degrees a point, inside a slow one of 12 degrees a point that limits
            // its height to 0.8.
            const float w2 = lb_draw_signed(ctx, 0.0f, 0.1f) + host::sin_f32(M) * (host::sin_f32(N) * 0.8f);
            lb_at_point(beam.wave, p) = w2;
            const float dx = point[0] - prev[0], dy = point[1] - prev[1];
            // The segment's heading in the ground plane plus a quarter turn, so the glow moves
            // sideways. A vertical segment has no heading and takes 90 degrees.
            const float h = dx == 0.0f && dy == 0.0f ? 1.5707964f : beam_wrap(host::atan2_f32(dy, dx) + 1.5707964f);
            const float cm = host::cos_f32(M) * 0.5f;
            const V3f side{host::cos_f32(h) * cm, host::sin_f32(h) * cm, 0.0f};
            lb_at_point(beam.side, p) = side;
            glow = {point[0] + side[0], point[1] + side[1], (w2 + point[2]) + 0.0f};
        } else {
            // The second half mirrors the first: p = 12 reuses entry 9, p = 13 entry 8. p = 10 and
            // 11 read entries 11 and 10, which hold the zeros from beam_points_build, so the glow
            // meets the main line there.
            const size_t q = 21 - p;
            const V3f side = lb_at_point(beam.side, q);
            glow = {point[0] + side[0], point[1] + side[1], (point[2] + lb_at_point(beam.wave, q)) + side[2]};
        }
    }

    // 4. Branches: 0 and 1 from the start, 2 and 3 from the aim point.
    V3f side_axis = lb_cross(V, T);
    side_axis = lb_dot(side_axis, side_axis) == 0.0f ? V3f{} : lb_unit_or_same(side_axis);
    const V3f view_axis = lb_dot(V, V) == 0.0f ? V3f{} : lb_unit_or_same(V);
    constexpr std::array<int32_t, 4> kLife{8, 4, 8, 4};
    constexpr std::array<int32_t, 4> kPeak{4, 2, 4, 2};
    for (size_t b = 0; b < kBeamBranches; ++b) {
        const V3f base = b < 2 ? start : aim;
        std::array<V3f, 5>& pts = beam.branches[b];
        int16_t& timer = beam.branch_timer[b];
        bool rebuild = timer == 0;
        if (!rebuild) {
            // Raising the timer to at least 1 makes -1 and 1 both run out on this call.
            timer = static_cast<int16_t>(std::max<int16_t>(timer, 1) - 1);
            rebuild = timer == 0;
        }
        if (rebuild) {
            timer = wrapping_cast<int16_t>(creature_host::scaled_frames(ctx, kLife[b]));
            // A new branch is drawn with alpha 0 and shows from the next update on.
            beam.branch_alpha[b] = 0;
            const float r1 = lb_draw_signed(ctx, 0.5235988f, 1.0471976f);
            const float r2 = lb_draw_float(ctx, -1.0471976f, 0.17453292f);
            V3f v = lb_scale(T, b < 2 ? 0.4f : 0.5f);
            if (std::abs(r2) >= 0.00001f) v = lb_rotate_about(v, side_axis, r2);
            if (std::abs(r1) >= 0.00001f) v = lb_rotate_about(v, view_axis, r1);
            pts[0] = base;
            pts[1] = lb_add(base, v);
            for (size_t k = 2; k < 5; ++k) {
                const float r = lb_draw_float(ctx, 0.17453292f, 0.9599311f);
                if (std::abs(r) >= 0.00001f) {
                    V3f around = lb_sub(pts[k - 1], P);
                    around = lb_dot(around, around) == 0.0f ? V3f{} : lb_unit_or_same(around);
                    // Turning about the line from the view point to the last point makes the bend
                    // visible from there. The middle turn is reversed, which gives a zigzag of 10
                    // to 55 degrees.
                    v = lb_rotate_about(v, around, k == 3 ? -r : r);
                }
                pts[k] = lb_add(pts[k - 1], v);
            }
        } else {
            // The copy is needed because pts is overwritten while the old offsets are still being
            // read. Keeping offsets lets the branch follow its base.
            const std::array<V3f, 5> old = pts;
            pts[0] = base;
            for (size_t k = 1; k < 5; ++k) {
                const V3f offset = lb_sub(old[k], old[k - 1]);
                const float rx = lb_draw_signed(ctx, 0.0f, 0.1f);
                const float ry = lb_draw_signed(ctx, 0.0f, 0.1f);
                const float rz = lb_draw_signed(ctx, 0.0f, 0.1f);
                pts[k] = lb_add(pts[k - 1], V3f{offset[0] + rx, offset[1] + ry, offset[2] + rz});
            }
            const float span = float(std::abs(int32_t{timer} - kPeak[b])) / float(creature_host::scaled_frames(ctx, 15));
            // Brightest at the peak: with 15 scaled frames, branch 0 at timer 7 gives span 0.2 and
            // alpha 25, at timer 4 it gives 32.
            beam.branch_alpha[b] = wrapping_cast<uint16_t>(saturating_cast<int32_t>((1.0f - span) * 32.0f));
        }
    }

    // 5. The sparks at the start.
    const float r1 = lb_draw_signed(ctx, 0.5235988f, 1.0471976f);
    const float r2 = lb_draw_float(ctx, -0.5235988f, 1.0471976f);
    V3f u = lb_scale(T, 0.09f);
    if (std::abs(r2) >= 0.00001f) u = lb_rotate_about(u, side_axis, r2);
    if (std::abs(r1) >= 0.00001f) u = lb_rotate_about(u, view_axis, r1);
    const int8_t spin = beam_spin(ctx);
    const float R = lb_draw_float(ctx, 0.2f, 0.6f);
    const int32_t life = creature_host::scaled_frames(ctx, 15);
    // The beam's own colour has alpha 0, so the sparks set theirs to 127.
    const uint32_t c = (beam.colour & 0x00FFFFFFu) | uint32_t{127} << 24;
    const std::array<float, 4> at_start{start[0], start[1], start[2], 0.0f};
    const V3f uf{beam_flushed(u[0]), beam_flushed(u[1]), beam_flushed(u[2])};
    sparks.spawn(ctx, {beam_flushed(R * 0.3f), beam_flushed(R), 0.0f, at_start, life, c, 0, spin, uf});
    // A white core at half the size, turning the other way but moving with the first spark.
    sparks.spawn(ctx, {beam_flushed(R * 0.15f), beam_flushed(R * 0.5f), 0.0f, at_start, life, fx_rgba(127, 127, 127, 48),
                       0, static_cast<int8_t>(-spin), uf});

    // 6. The spark at the end.
    const int8_t spin2 = beam_spin(ctx);
    const float R2 = lb_draw_float(ctx, 0.15f, 3.0f);
    const int32_t life2 = creature_host::scaled_frames(ctx, 12);
    // The end spark stays where it is, with no velocity.
    sparks.spawn(ctx, {beam_flushed(R2 * 0.1f), beam_flushed(R2), 0.0f, {end[0], end[1], end[2], 0.0f}, life2, c, 0,
                       spin2, {}});
}

}  // namespace qz::game
