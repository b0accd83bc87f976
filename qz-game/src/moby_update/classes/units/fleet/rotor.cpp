// The fleet's rotor (see rotor.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/rotor.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace frp = fleet_rotor_pvar;

constexpr uint32_t kFleetRotorLevel = 17;
constexpr uint32_t kFleetRotorAddress = 0x2d77f0;
constexpr float kFleetRotorArmStep = 2.0943952f;     // 120 degrees
constexpr float kFleetRotorArmOffset = 1.6580628f;   // 95 degrees
constexpr float kFleetRotorHalfArm = 0.43633232f;    // 25 degrees
// Five steps, j 0 to 4, cover 0 to 50 degrees, which is twice the half arm, so the sweep runs
// exactly from one edge of an arm to the other.
constexpr float kFleetRotorSweepStep = 0.21816616f;  // 12.5 degrees
constexpr float kFleetRotorRadius = 5.0f;
constexpr uint32_t kFleetRotorBladeColour = 0x2f7fff00u;
constexpr uint32_t kFleetRotorSparkColour = 0xff004fffu;

Ps2Float fr_w(float v) { return Ps2Float::from_host(v); }

// In the water: phase 17 or 18, or drowned, hurt on or under the water, or
// eaten in it.
bool fr_hero_in_water(const HeroRecord& h) {
    if (h.state_kind == 17 || h.state_kind == 18) return true;
    return h.state == 106 || h.state == 117 || h.state == 118 || h.state == 130;
}

// Rows 0 to 2 of the rotor's rotation matrix.
using FrRows = std::array<std::array<float, 3>, 3>;
// Each row is one of the rotor's local axes in world space, which is how fr_point uses them; the w
// components are dropped.
FrRows fr_rows(const MobyRecord& m) {
    const Ps2Mat4 r = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    FrRows out{};
    for (size_t i = 0; i < 3; ++i) at(out, i) = {at(r, i).x.to_host(), at(r, i).y.to_host(), at(r, i).z.to_host()};
    return out;
}

// The point at angle u on the circle of the radius in the rotor's y-z plane.
std::array<float, 3> fr_point(const MobyRecord& m, const FrRows& r, float u, float radius) {
    const float c = host::cos_f32(u), s = host::sin_f32(u);
    // The part along the rotor's x axis is practically zero, so the point stays in the y-z plane:
    // u 0 lies a full radius along row 1, and u 90 degrees a full radius along row 2.
    const float a = -2.1855695e-7f * c, b = radius * c, d = radius * s;
    const std::array<float, 3> p{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) at(out, k) = at(p, k) + a * at(at(r, 0), k) + b * at(at(r, 1), k) + d * at(at(r, 2), k);
    return out;
}

Ps2Float fr_cwrap(float v) { return wrap_angle_pi(fr_w(v)); }

// Arm i's centre angle: the product wrapped on the console, the sum
// wrapped console-exactly (the hook) or with plain floats (the update).
float fr_arm_angle(uint32_t i, bool console_sum) {
    // In degrees, arm 0 is at 95, arm 1 at 120 + 95 = 215, wrapped to -145, and arm 2 at 240,
    // wrapped to -120, + 95 = -25. The two final wraps aim at the same angle but may differ in the
    // last bits, so each caller keeps its own.
    const Ps2Float prod = formats::ps2_mul(fr_w(static_cast<float>(i)), fr_w(kFleetRotorArmStep));
    const float sum = wrap_angle_pi(prod).to_host() + kFleetRotorArmOffset;
    return console_sum ? fr_cwrap(sum).to_host() : wrap_angle(sum);
}

HitTemplate fr_hit(uint64_t slot) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    hit.direction = {formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kOne, fr_w(5627.925f)};
    hit.hit_kind = 0x00010001;
    hit.strength = formats::ps2::kOne;
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kFleetRotorClass);
    hit.byte_a = 1;
    hit.byte_b = 1;
    return hit;
}

// Callers divide the 15-bit draw by 32768, which gives a fraction from 0 up to but not including
// 1.
float fr_draw(uint32_t& seed) { return static_cast<float>(rand_field15(rand_next(seed))); }

// Eight sparks between the centre and the rim point p (w 1.0).
void fr_sparks(ServicesContext& ctx, const Ps2Vec& centre, const std::array<float, 3>& p) {
    using formats::ps2_add;
    using formats::ps2_div;
    using formats::ps2_mul;
    using formats::ps2_sub;
    const std::array<float, 3> c{centre.x.to_host(), centre.y.to_host(), centre.z.to_host()};
    const std::array<float, 3> d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const float len = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const Ps2Float k32768 = fr_w(32768.0f);
    for (int i = 0; i < 8; ++i) {
        // Each spark takes five draws in a fixed order: end, frames, start, speed and the last
        // integer word. Moving one changes this spark and everything drawn later from the shared
        // seed.
        const uint32_t d1 = rand_field15(rand_next(ctx.seed));
        const float d2 = fr_draw(ctx.seed);
        const Ps2Float frames = ps2_add(fr_w(2.0f), ps2_div(ps2_mul(fr_w(2.0f), fr_w(d2)), k32768));
        int32_t n = formats::ps2_float_to_int(ps2_mul(frames, ctx.game.frame_time_factor));
        // The count is 2 to just under 4, times the frame factor, cut to a whole number: factor 1
        // gives 2 or 3, factor 0.5 gives 1. Raising anything lower to 1 also keeps the division
        // for reach away from zero.
        if (n < 2) n = 1;
        const bool from_centre = (d1 & 1u) != 0;
        // The sign turns d towards the opposite end, so a spark starts up to 0.9 of the way along
        // from its own end and moves on towards the other.
        const float s = from_centre ? 1.0f : -1.0f;
        const float d3 = fr_draw(ctx.seed);
        const float t = ps2_div(ps2_mul(fr_w(0.9f), fr_w(d3)), k32768).to_host();
        std::array<float, 3> start = from_centre ? c : p;
        const float start_w = from_centre ? centre.w.to_host() : 1.0f;
        for (size_t q = 0; q < 3; ++q) at(start, q) += s * at(d, q) * t;
        const float d4 = fr_draw(ctx.seed);
        const Ps2Float sixth = fr_w(1.0f / 6.0f);
        // The speed lies between 1/6 and len / 4n: with len 5, n 2 gives an upper end of 0.625 and
        // n 3 about 0.417.
        const Ps2Float reach = ps2_div(fr_w(len), fr_w(4.0f * static_cast<float>(n)));
        const float speed =
            ps2_add(sixth, ps2_div(ps2_mul(ps2_sub(reach, sixth), fr_w(d4)), k32768)).to_host();
        std::array<float, 3> v{};
        // When the centre and p coincide the velocity stays zero, since there is no direction to
        // divide out.
        if (len != 0.0f)
            for (size_t q = 0; q < 3; ++q) at(v, q) = s * at(d, q) / len * speed;
        // The w is interpolated like the other coordinates, from the centre's w to the rim's 1;
        // with a centre w of 1 it adds nothing.
        const float dw = s * (1.0f - centre.w.to_host()) * t;
        const uint32_t d5 = rand_field15(rand_next(ctx.seed));
        (void)spawn_particle_type60(
            ctx, fr_w(0.75f), {fr_w(start[0]), fr_w(start[1]), fr_w(start[2]), fr_w(start_w + dw)},
            {fr_w(v[0]), fr_w(v[1]), fr_w(v[2]), fr_w(dw)},
            {wrapping_cast<int32_t>(kFleetRotorSparkColour), n, static_cast<int32_t>(d5 % 255u), 0});
    }
}

bool fr_sparks_allowed(const ServicesContext& ctx, const MobyRecord& m) {
    // Without a view the sparks are allowed. When the sphere is outside the view fr_sparks is not
    // called, so no random numbers are drawn either.
    if (ctx.view == nullptr) return true;
    return !sphere_outside_view(*ctx.view, fr_w(20.0f), {m.position.x, m.position.y, m.position.z, fr_w(20.0f)});
}

// Casts rays from the centre to five rim points on each of the three arms, using the rotation as
// it stands after this tick's turn. One hit record, naming this rotor as the source, serves all 15
// rays.
void fr_sweep(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    const FrRows rows = fr_rows(m);
    const Ps2Vec centre = m.position;
    const float hx = ctx.hero.position.x.to_host() - centre.x.to_host();
    const float hy = ctx.hero.position.y.to_host() - centre.y.to_host();
    const float hz = ctx.hero.position.z.to_host() - centre.z.to_host();
    // The distance gates only the rays; the sparks go on however far away the hero is.
    const bool near = host::sqrt_f32(hx * hx + hy * hy + hz * hz) < 30.0f;
    const HitTemplate hit = fr_hit(slot);
    for (uint32_t i = 0; i < 3; ++i) {
        const float a = fr_arm_angle(i, false);
        for (uint32_t j = 0; j < 5; ++j) {
            const float step = wrap_angle_pi(formats::ps2_mul(fr_w(static_cast<float>(j)), fr_w(kFleetRotorSweepStep))).to_host();
            // For arm 0 at 95 degrees, j 0 gives 0 - 25 + 95 = 70 and j 4 gives 50 - 25 + 95 =
            // 120.
            const float u = wrap_angle(step - kFleetRotorHalfArm + a);
            const std::array<float, 3> p = fr_point(t[slot], rows, u, kFleetRotorRadius);
            const Ps2Vec to{fr_w(p[0]), fr_w(p[1]), fr_w(p[2]), formats::ps2::kOne};
            if (near)
                (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, centre, to, 9, 1, slot, hit);
            // Only the two edges of an arm throw sparks, so a visible rotor makes six calls a
            // tick, 48 sparks.
            if ((j == 0 || j == 4) && fr_sparks_allowed(ctx, t[slot])) fr_sparks(ctx, centre, p);
        }
    }
}

}  // namespace

// Does nothing while the hero is out of the water: no turn, no rays, no sparks and no blades. The
// first active tick sets up and already sweeps, but blades are queued only from state 1.
void fleet_turret_rotor_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < frp::kBlock) return;
    if (!fr_hero_in_water(ctx.hero)) return;
    MobyRecord& m = t[slot];
    switch (m.state) {
        case 0: {
            m.activation_distance = 255;
            m.state = 1;
            const float speed = pvar_read_word(t, slot, frp::kSpeed).to_host();
            // Turns degrees a second into radians a tick at 60 ticks a second, after a factor of
            // 1.35: a speed of 100 becomes 135 degrees a second, 2.25 a tick, about 0.0393
            // radians.
            pvar_write_f32(t, slot, frp::kSpin, fr_w(speed * 1.35f * 0.017453292f * 0.016666668f));
            break;
        }
        case 1: {
            const float spin = pvar_read_word(t, slot, frp::kSpin).to_host();
            m.rotation.x = fr_w(wrap_angle(m.rotation.x.to_host() + spin));
            // The hook receives no services context, so the frame number reaches it through this
            // global word; it has to be written before the hook runs.
            ctx.game.console_globals[kFleetRotorFrameWord] = static_cast<uint32_t>(ctx.frame);
            // The deferred word holds the record in its upper 16 bits and the kind in its lower
            // ones; if the lookup finds no record, no blades are queued this tick.
            if (const std::optional<uint16_t> record = unit_record_at(kFleetRotorLevel, kFleetRotorAddress))
                (void)deferred_push(ctx.game.deferred,
                                    deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
            break;
        }
        default: break;
    }
    fr_sweep(ctx, slot);
}

// Builds the blades from the table and game state without changing either, as two layers of three
// quads. A slot beyond the table yields no batch.
FxBatch fleet_turret_rotor_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    const FrRows rows = fr_rows(m);
    const int32_t g = wrapping_cast<int32_t>(ps2_global_read(game.console_globals, kFleetRotorFrameWord));
    // The factor is 1/480, so the scroll repeats every 480 frames: frame 600 gives 1.25, which
    // leaves 0.25.
    const float h = std::fmod(static_cast<float>(g) * 0.0020833334f, 1.0f);
    // Each pair scales the scroll for one layer; the second moves more slowly and in the opposite
    // direction along the second texture axis.
    constexpr std::array<std::array<float, 2>, 2> kScale = {{{1.0f, 1.0f}, {0.62831855f, -0.62831855f}}};
    FxPrimBatch batch;
    batch.texture = 40;
    batch.flag_a = 1;
    batch.flag_b = 0;
    for (const auto& su_sv : kScale) {
        const float l = su_sv[0] * h, mm = su_sv[1] * h;
        for (uint32_t i = 0; i < 3; ++i) {
            const float a = fr_arm_angle(i, true);
            FxPrim q;
            q.uv = {{{l, mm}, {l, mm + 1.0f}, {l + 0.25f, mm}, {l + 0.25f, mm + 1.0f}}};
            // The corners are the centre, the rim at -25 degrees, the rim at +25 and the rim at
            // the arm's middle, in the same order as the texture coordinates above.
            q.corners = {fr_point(m, rows, a, 0.0f), fr_point(m, rows, fr_cwrap(a - kFleetRotorHalfArm).to_host(), kFleetRotorRadius),
                         fr_point(m, rows, fr_cwrap(a + kFleetRotorHalfArm).to_host(), kFleetRotorRadius),
                         fr_point(m, rows, a, kFleetRotorRadius)};
            q.colours = {kFleetRotorBladeColour, kFleetRotorBladeColour, kFleetRotorBladeColour, kFleetRotorBladeColour};
            batch.prims.push_back(q);
        }
    }
    return batch;
}

}  // namespace qz::game
