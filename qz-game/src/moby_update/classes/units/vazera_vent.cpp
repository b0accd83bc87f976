// The particle vent of level 2 (see vazera_units.hpp).
#include <array>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Scales the speeds, scatter and fall of the emitter parameters by 1/60, so a value of 60 becomes
// about 1.
constexpr float kVentSixtieth = 0.016666668f;
constexpr float kVentViewMargin = 120.0f;

using VentVec = std::array<float, 3>;

float vent_length(const VentVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v scaled to `length` (negative: reversed); zero for a zero vector.
VentVec vent_scaled(const VentVec& v, float length) {
    const float n = vent_length(v);
    if (n == 0.0f) return {};
    const float k = length / n;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// Rows are four floats apart, so row 1 reads elements 4 to 6. The result isn't normalised; callers
// deal with its length.
VentVec vent_axis(const MobyRecord& m, size_t row) {
    return {h(m.matrix[4 * row]), h(m.matrix[4 * row + 1]), h(m.matrix[4 * row + 2])};
}

// factor x value with the console multiply, truncated with saturation.
int32_t vent_ticks(const ServicesContext& ctx, float value) {
    return formats::ps2_float_to_int(formats::ps2_mul(ctx.game.frame_time_factor, f(value)));
}

// hi x t + lo x (1 - t) per byte, each channel truncated.
uint32_t vent_colour_mix(uint32_t lo, uint32_t hi, float t) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((lo >> shift) & 0xFFu), b = static_cast<float>((hi >> shift) & 0xFFu);
        // With t at 0.25, a low byte of 100 and a high byte of 200 give 200 x 0.25 + 100 x 0.75 =
        // 125.
        out |= static_cast<uint32_t>(saturating_cast<uint8_t>(b * t + a * (1.0f - t))) << shift;
    }
    return out;
}

// The sizes, colours and timings drawn, and the type-2 spawn at the vent.
void vent_particle_send(ServicesContext& ctx, uint64_t slot, const VentEmitterParams& r, int32_t life,
                        const VentVec& va, const VentVec& vb) {
    // Each of these seven draws advances the shared seed, so their order matters: swapping them,
    // or moving them into call arguments with unspecified evaluation order, would change this
    // particle's values.
    const float start_size = rand_float_host(ctx.seed, r.start_size[0], r.start_size[1]);
    const float end_size = rand_float_host(ctx.seed, r.end_size[0], r.end_size[1]);
    const float t1 = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float t2 = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float t3 = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float d1 = rand_float_host(ctx.seed, -r.timing_spread, r.timing_spread);
    const float d2 = rand_float_host(ctx.seed, -r.timing_spread, r.timing_spread);
    Type02Params p;
    p.position = ctx.table[slot].position;
    p.velocity = {f(va[0]), f(va[1]), f(va[2])};
    p.start_size = f(start_size);
    p.end_velocity = {f(vb[0]), f(vb[1]), f(vb[2])};
    p.end_size = f(end_size);
    p.start_colour = vent_colour_mix(r.start_colour[0], r.start_colour[1], t1);
    p.end_colour = vent_colour_mix(r.end_colour[0], r.end_colour[1], t2);
    // The added 1 keeps the time from starting at zero before scaling: a life of 20 with t3 at 0.5
    // gives 11, then the frame-time factor applies.
    p.time_a = vent_ticks(ctx, static_cast<float>(life) * t3 + 1.0f);
    // The spread varies the time around its table value: 40 with d1 at 0.1 gives 44 before
    // scaling.
    p.time_b = vent_ticks(ctx, static_cast<float>(r.timing[0]) * (1.0f + d1));
    p.time_c = vent_ticks(ctx, static_cast<float>(r.timing[1]) * (1.0f + d2));
    p.options = wrapping_cast<int32_t>(r.type_word);
    spawn_particle_type02(ctx, p);
}

// Tests a sphere with the margin as its radius, so a vent somewhat off screen still counts as in
// view. It dereferences ctx.view, so callers must check for null first.
bool vent_in_view(const ServicesContext& ctx, uint64_t slot) {
    return !sphere_outside_view(*ctx.view, f(kVentViewMargin), ctx.table[slot].position);
}

// Bits 16 and 17 of one generator step both clear: one tick in four.
bool vent_quarter_draw(ServicesContext& ctx) { return (rand_next(ctx.seed) & 0x30000u) == 0; }

}  // namespace

// Counts down in the private variables and emits when the count runs out. A particle's first
// velocity is random scatter plus a push along the vent's first axis; its second follows the
// direction of the first, lowered on z.
void vent_emit_burst(ServicesContext& ctx, uint64_t slot, const VentEmitterParams& r) {
    namespace vp = vazera_vent_pvar;
    MobyArray& t = ctx.table;
    const int32_t countdown = wrapping_cast<int32_t>(pvar_read_u32(t, slot, vp::kBurstCountdown));
    // A stored 0 emits at once, and a 1 is written back as 0 before falling through. A stored 3
    // returns on two calls and emits on the third.
    if (countdown != 0) {
        pvar_write_u32(t, slot, vp::kBurstCountdown, wrapping_cast<uint32_t>(strict_sub(countdown, 1)));
        if (countdown > 1) return;
    }
    const float interval = rand_float_host(ctx.seed, static_cast<float>(r.interval[0]), static_cast<float>(r.interval[1]));
    // An interval that truncates to 0 makes the next call emit again.
    pvar_write_u32(t, slot, vp::kBurstCountdown, wrapping_cast<uint32_t>(vent_ticks(ctx, interval)));
    int32_t n = 1;
    // When the first draw is a multiple of 7, a second draw sets the burst to 5 to 9 particles;
    // otherwise there is one particle and the second draw isn't taken.
    if (rand_field15(rand_next(ctx.seed)) % 7u == 0) n = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 5u) + 5;
    const float s = r.speed_spread;
    for (int32_t i = 0; i < n; ++i) {
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, f(0.0f), f(r.scatter * kVentSixtieth), d);
        const float a = rand_float_host(ctx.seed, -s, s);
        const VentVec axis = vent_axis(t[slot], 0);
        const float len = vent_length(axis);
        VentVec va = {h(d.x), h(d.y), h(d.z)};
        // Guards the division by the axis length; with a zero axis the velocity stays as scatter
        // alone.
        if (len != 0.0f) {
            const float k = (a + 1.0f) * r.speed * kVentSixtieth / len;
            for (size_t c = 0; c < 3; ++c) va[c] = va[c] + axis[c] * k;
        }
        const float b = rand_float_host(ctx.seed, -s, s);
        VentVec vb = vent_scaled(va, (b + 1.0f) * r.second_speed * kVentSixtieth);
        // Subtracted after the scaling, so the fall is the same whatever speed was drawn.
        vb[2] = vb[2] - r.fall * kVentSixtieth;
        vent_particle_send(ctx, slot, r, r.burst_life, va, vb);
    }
}

// Sends one particle per call, with no countdown or scatter. It leaves along the first axis, and
// its second velocity joins a sideways part on the second axis to a part on z.
void vent_emit_single(ServicesContext& ctx, uint64_t slot, const VentEmitterParams& r, int32_t life) {
    const float s = r.speed_spread;
    const float a = rand_float_host(ctx.seed, -s, s);
    const VentVec va = vent_scaled(vent_axis(ctx.table[slot], 0), (a + 1.0f) * r.speed * kVentSixtieth);
    const float b = rand_float_host(ctx.seed, -s, s);
    const float c = rand_float_host(ctx.seed, -r.side_spread, r.side_spread);
    // A negative c reverses the sideways direction. The z part is added afterwards, so it doesn't
    // depend on the axis.
    VentVec vb = vent_scaled(vent_axis(ctx.table[slot], 1), c * kVentSixtieth);
    vb[2] = vb[2] + (b + 1.0f) * r.second_speed * kVentSixtieth;
    vent_particle_send(ctx, slot, r, life, va, vb);
}

// State 0 chooses a behaviour from the mode, and the later states keep it: 1 smokes while in view,
// 2 runs the eruption cycle, and 3 despawns the moby.
void vazera_vent_update(ServicesContext& ctx, uint64_t slot) {
    namespace vp = vazera_vent_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vp::kBlock) return;
    switch (t[slot].state) {
        case 0:
            // Mode 0 leads to state 1, mode 1 to state 2 and mode 2 to state 3.
            t[slot].state = wrapping_cast<uint8_t>(at(t[slot].pvars, vp::kMode) + 1u);
            return;
        case 1:
            // The null test must come first, since vent_in_view dereferences the view. Returning
            // here also pauses the burst countdown.
            if (ctx.view == nullptr || !vent_in_view(ctx, slot)) return;
            vent_emit_burst(ctx, slot, kVentSmoke);
            if (vent_quarter_draw(ctx)) vent_emit_single(ctx, slot, kVentPuff, 20);
            return;
        case 2: {
            const int32_t countdown = wrapping_cast<int32_t>(pvar_read_u32(t, slot, vp::kEruptionCountdown));
            // Stays at 0 instead of going negative, so a stored 0 switches phase at once. This
            // runs before the view test, so phases go on changing out of view.
            const int32_t left = countdown == 0 ? 0 : strict_sub(countdown, 1);
            pvar_write_u32(t, slot, vp::kEruptionCountdown, wrapping_cast<uint32_t>(left));
            if (left == 0) {
                const int32_t life = wrapping_cast<int32_t>(pvar_read_u32(t, slot, vp::kEruptionLife));
                // Alternates the life: 10 is under 21 and becomes 30, and 30 becomes 10 at the
                // next switch.
                pvar_write_u32(t, slot, vp::kEruptionLife, life < 21 ? 30u : 10u);
                const float wait = rand_float_host(ctx.seed, 120.0f, 180.0f);
                pvar_write_u32(t, slot, vp::kEruptionCountdown, wrapping_cast<uint32_t>(vent_ticks(ctx, wait)));
            }
            // The draw is taken just when the vent is out of view or there is no view; a hit then
            // lets this tick emit anyway, and a miss also holds back the burst countdown.
            if ((ctx.view == nullptr || !vent_in_view(ctx, slot)) && !vent_quarter_draw(ctx)) return;
            vent_emit_burst(ctx, slot, kVentEruption);
            // Reads the life again, so a switch made above applies on this same tick.
            vent_emit_single(ctx, slot, kVentEruptionPuff,
                             wrapping_cast<int32_t>(pvar_read_u32(t, slot, vp::kEruptionLife)));
            return;
        }
        case 3:
            despawn_moby(ctx, slot);
            return;
        default:
            return;
    }
}

}  // namespace qz::game
