// The spark jet (see spark_jet.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/spark_jet.hpp"

#include <array>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace sjp = spark_jet_pvar;
namespace sjs = spark_jet_state;
using host_words::f;
using host_words::h;

// Runs a placed emitter as a small state machine. Set-up builds the axis rows of the matrix from
// the rotation and picks the off, sparks or jet state; the running states count down a delay word
// in the private block, rearm it with a random time and spawn particles along those rows. The
// explode state waits on its own delay, blasts and goes back to a running state. The view test
// comes before the state switch, so out of view the delays stand still as well. The random draws
// share ctx.seed, so their order and number are part of the result.
constexpr float kSparkJetSixtieth = 0.016666668f;
constexpr float kSparkJetViewDepth = 64.0f;
constexpr float kSparkJetViewRadius = 3.0f;
constexpr uint32_t kSparkJetSparkTexture = 0x10019u;

// Host floats for the vector sums here; they become console words again when stored in the
// particle parameters.
struct SparkJetAxis {
    float x = 0, y = 0, z = 0;
};

// The matrix is read as a flat run of four-lane rows, so row 1 starts at word 4; the fourth lane
// is dropped.
SparkJetAxis spark_jet_row(const MobyRecord& m, uint64_t r) {
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2))};
}

// v scaled to length `len`; zero for a zero v.
SparkJetAxis spark_jet_scaled(const SparkJetAxis& v, float len) {
    const float n = host::sqrt_f32(v.x * v.x + v.y * v.y + v.z * v.z);
    // Without this a zero vector would divide by zero below.
    if (n == 0.0f) return {};
    // For v = (0, 3, 4) and len 10, n is 5 and s is 2, giving (0, 6, 8). A negative len turns the
    // vector round, which the puff's sideways drift uses.
    const float s = len / n;
    return {v.x * s, v.y * s, v.z * s};
}

// The frame-time factor as a host float, a non-finite word read as the
// largest value of its sign.
float spark_jet_factor(const ServicesContext& ctx) { return h(formats::ps2_to_ieee(ctx.game.frame_time_factor)); }

int32_t spark_jet_frames(float v) { return saturating_cast<int32_t>(v); }

// A delay word run down by one: true when it ran out this tick (it is then 0).
bool spark_jet_delay_out(MobyArray& t, uint64_t row, uint64_t at_offset) {
    // A stored 3 gives false, false, true on successive calls. A stored 0 counts as run out too,
    // so it never wraps below zero, and a caller that does not rearm the word gets true on each
    // call.
    const uint32_t d = pvar_read_u32(t, row, at_offset);
    if (d > 1) {
        pvar_write_u32(t, row, at_offset, d - 1);
        return false;
    }
    pvar_write_u32(t, row, at_offset, 0);
    return true;
}

// The world matrix's three axis rows from the rotation angles, the fourth lane 0.
void spark_jet_axes(MobyRecord& m) {
    const float a = h(m.rotation.x), b = h(m.rotation.y), c = h(m.rotation.z);
    const float sa = host::sin_f32(a), ca = host::cos_f32(a);
    const float sb = host::sin_f32(b), cb = host::cos_f32(b);
    const float sc = host::sin_f32(c), cc = host::cos_f32(c);
    // Angles of zero give the identity rows. With only the z angle c set, row 0 is (cos c, sin c,
    // 0), the facing along which sparks and puffs are thrown.
    const std::array<float, 12> rows{cb * cc,
                                     cb * sc,
                                     -sb,
                                     0.0f,
                                     sa * sb * cc - ca * sc,
                                     ca * cc + sa * sb * sc,
                                     cb * sa,
                                     0.0f,
                                     sa * sc + ca * sb * cc,
                                     ca * sb * sc - sa * cc,
                                     ca * cb,
                                     0.0f};
    for (size_t k = 0; k < rows.size(); ++k) at(m.matrix, k) = f(rows[k]);
}

// Asked at set-up and after a blast, so a mode word changed while sparks or jet are running does
// not switch them by itself.
uint8_t spark_jet_running_state(const MobyArray& t, uint64_t row) {
    return pvar_read_u32(t, row, sjp::kMode) != 0 ? sjs::kJet : sjs::kSparks;
}

// Red goes in the low byte and alpha in the top one: (128, 64, 32, 128) packs to 0x80204080.
uint32_t spark_jet_rgba(float r, float g, float b, float a) {
    return uint32_t{saturating_cast<uint8_t>(r)} | uint32_t{saturating_cast<uint8_t>(g)} << 8 |
           uint32_t{saturating_cast<uint8_t>(b)} << 16 | uint32_t{saturating_cast<uint8_t>(a)} << 24;
}

// Starts along the facing with a small random offset, then slows and sinks towards the end
// velocity. Every draw moves the shared seed, so swapping two of them changes the values of both
// and of what follows.
void spark_jet_spark(ServicesContext& ctx, uint64_t row, const SparkJetAxis& forward, float factor) {
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.050000004f), d);
    const float u = rand_float_host(ctx.seed, -0.6f, 0.6f);
    // u of -0.6 to 0.6 gives a push of 2.4 to 9.6 units a second, divided by 60 for one tick: 0.1
    // when u is 0.
    const SparkJetAxis b = spark_jet_scaled(forward, (u + 1.0f) * 6.0f * kSparkJetSixtieth);
    const SparkJetAxis va{h(d.x) + b.x, h(d.y) + b.y, h(d.z) + b.z};
    const float v = rand_float_host(ctx.seed, -0.6f, 0.6f);
    SparkJetAxis vb = spark_jet_scaled(va, (v + 1.0f) * 2.0f * kSparkJetSixtieth);
    // Taken off after the scaling, so slow and fast sparks get the same drop in z, 5/60 a tick.
    vb.z -= 0.083333336f;
    Type02Params p;
    p.start_size = ps2_rand_float(ctx.seed, f(0.3f), f(0.2f));
    p.end_size = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
    const float fg = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float g = rand_float_host(ctx.seed, 0.0f, 1.0f);
    // This draw is later multiplied by zero, so time_a comes to one frame times the factor
    // whatever it is; the draw still has to be made, because it advances the seed for those after
    // it.
    const float hh = rand_float_host(ctx.seed, 0.0f, 1.0f);
    // Only green varies, blended between 128 and 255: fg = 0.5 gives 191.5.
    p.start_colour = spark_jet_rgba(255.0f, 255.0f * fg + 128.0f * (1.0f - fg), 64.0f, 128.0f);
    p.end_colour = spark_jet_rgba(128.0f * g + 64.0f * (1.0f - g), 64.0f, 32.0f, 128.0f);
    const float j = rand_float_host(ctx.seed, -0.2f, 0.2f);
    const float k = rand_float_host(ctx.seed, -0.2f, 0.2f);
    p.time_a = spark_jet_frames((hh * 0.0f + 1.0f) * factor);
    p.time_b = spark_jet_frames((j + 1.0f) * 20.0f * factor);
    p.time_c = spark_jet_frames((k + 1.0f) * 20.0f * factor);
    p.options = wrapping_cast<int32_t>(kSparkJetSparkTexture);
    p.velocity = {f(va.x), f(va.y), f(va.z)};
    p.end_velocity = {f(vb.x), f(vb.y), f(vb.z)};
    p.position = ctx.table[row].position;
    (void)spawn_particle_type02(ctx, p);
}

void spark_jet_sparks(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!spark_jet_delay_out(t, row, sjp::kSparkDelay)) return;
    const float factor = spark_jet_factor(ctx);
    // The delay is 0 at this point and would count as run out on every tick if it were not rearmed
    // here, with 20 to 40 frames times the factor.
    pvar_write_u32(t, row, sjp::kSparkDelay,
                   wrapping_cast<uint32_t>(spark_jet_frames(factor * rand_float_host(ctx.seed, 20.0f, 40.0f))));
    uint32_t count = 1;
    // The second draw is made only when the first is a multiple of seven, so the usual single
    // spark uses one number fewer. A first draw of 14 and a second of 8 give 8 % 5 + 5 = 8 sparks.
    if (rand_field15(rand_next(ctx.seed)) % 7 == 0) count = rand_field15(rand_next(ctx.seed)) % 5 + 5;
    const SparkJetAxis forward = spark_jet_row(t[row], 0);
    for (uint32_t n = 0; n < count; ++n) spark_jet_spark(ctx, row, forward, factor);
}

// Blows along the facing at 3/60 a tick, give or take a tenth, and ends drifting slowly to one
// side while rising.
void spark_jet_puff(ServicesContext& ctx, uint64_t row, float factor) {
    const MobyRecord& m = ctx.table[row];
    const float s = rand_float_host(ctx.seed, -0.1f, 0.1f);
    const SparkJetAxis va = spark_jet_scaled(spark_jet_row(m, 0), (s + 1.0f) * 3.0f * kSparkJetSixtieth);
    const float v = rand_float_host(ctx.seed, -0.1f, 0.1f);
    const float w = rand_float_host(ctx.seed, -0.25f, 0.25f);
    // w runs from -0.25 to 0.25 and its sign picks the side of row 1 the puff drifts to.
    SparkJetAxis vb = spark_jet_scaled(spark_jet_row(m, 1), w * kSparkJetSixtieth);
    vb.z += (v + 1.0f) * kSparkJetSixtieth;
    Type02Params p;
    p.start_size = ps2_rand_float(ctx.seed, f(0.05f), f(0.1f));
    p.end_size = ps2_rand_float(ctx.seed, f(0.333f), f(0.5f));
    const float c = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float d = rand_float_host(ctx.seed, 0.0f, 1.0f);
    const float n = rand_float_host(ctx.seed, 0.0f, 1.0f);
    p.start_colour = spark_jet_rgba(192.0f, 255.0f * c + 192.0f * (1.0f - c), 255.0f, 128.0f);
    p.end_colour = spark_jet_rgba(128.0f, 192.0f * d + 128.0f * (1.0f - d), 192.0f, 32.0f);
    const float pp = rand_float_host(ctx.seed, -0.1f, 0.1f);
    const float q = rand_float_host(ctx.seed, -0.1f, 0.1f);
    p.time_a = spark_jet_frames((20.0f * n + 1.0f) * factor);
    p.time_b = spark_jet_frames((pp + 1.0f) * 30.0f * factor);
    p.time_c = spark_jet_frames((q + 1.0f) * 40.0f * factor);
    p.options = -1;
    p.velocity = {f(va.x), f(va.y), f(va.z)};
    p.end_velocity = {f(vb.x), f(vb.y), f(vb.z)};
    p.position = m.position;
    (void)spawn_particle_type02(ctx, p);
}

// Makes a thin stream with bursts on top: the delay word times the bursts, and the ticks between
// them may each add one puff.
void spark_jet_jet(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float factor = spark_jet_factor(ctx);
    uint32_t count = 5;
    if (!spark_jet_delay_out(t, row, sjp::kJetDelay)) {
        // Both tested bits must be clear, so about one tick in four between bursts gives a puff.
        if ((rand_next(ctx.seed) & 0x30000u) != 0) return;
        count = 1;
    } else {
        pvar_write_u32(t, row, sjp::kJetDelay,
                       wrapping_cast<uint32_t>(spark_jet_frames(factor * rand_float_host(ctx.seed, 60.0f, 120.0f))));
        (void)rand_next(ctx.seed);
    }
    for (uint32_t n = 0; n < count; ++n) spark_jet_puff(ctx, row, factor);
}

void spark_jet_explode(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!spark_jet_delay_out(t, row, sjp::kBlastDelay)) return;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.333f, 13.0f, row, t[row].position, -1);
    // The blast delay is left at 0, so whoever sets the explode state again must also write a new
    // delay, or the next blast comes on the first tick in view.
    t[row].state = spark_jet_running_state(t, row);
}

}  // namespace

void spark_jet_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The furthest word read is the blast delay at 0x28, which ends at byte 44; a shorter block
    // could not hold it.
    if (t[row].pvars.size() < sjp::kBlock) return;
    if (ctx.view != nullptr) {
        const Ps2Vec& p = t[row].position;
        // Set-up waits behind this test as well, so a jet gets its matrix on the first tick it is
        // in view. With no view record there is no culling.
        if (sphere_outside_view(*ctx.view, f(kSparkJetViewDepth), {p.x, p.y, p.z, f(kSparkJetViewRadius)})) return;
    }
    switch (t[row].state) {
        case sjs::kSetUp:
            spark_jet_axes(t[row]);
            // The off word is read here alone, so setting it later does not stop a jet that
            // already runs.
            t[row].state = pvar_read_u32(t, row, sjp::kOff) != 0 ? sjs::kOff : spark_jet_running_state(t, row);
            return;
        case sjs::kExplode:
            spark_jet_explode(ctx, row);
            return;
        case sjs::kSparks:
            spark_jet_sparks(ctx, row);
            return;
        case sjs::kJet:
            spark_jet_jet(ctx, row);
            return;
        // The off state ends up here and rests until other code changes the state.
        default:
            return;
    }
}

}  // namespace qz::game
