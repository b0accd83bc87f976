/*
 * Drives small visual effects of mobys and a few shared tables behind them. Chains, bursts and
 * sparks draw their shape from the context's random seed and spawn particles at the moby. The
 * pulsing glow keeps four lanes in the moby's pvars, which pulse4_init must fill before
 * pulse_glow_emit steps them once per call. The order and number of random draws are part of the
 * behaviour, since each effect shares the one seed with the others. The last two functions advance
 * an angle along with its shared accumulator and fill one of eight light slots.
 */
#include "qz-game/src/moby_update/services/emitters.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using host_words::f;
using host_words::h;
using creature_host::scaled_frames;

using host_words::kSixtieth;

// The numbers that tell the chain routines apart.
struct ChainShape {
    int32_t groups = 0;
    int32_t particles = 0;
    float walk = 0;
};

// One group's chain: the particles walk from `point`, the end velocity from
// `end`, each particle with its own size and colours.
void emit_chain(ServicesContext& ctx, const ChainShape& shape, std::array<float, 3> point, float w,
                const std::array<float, 3>& velocity, std::array<float, 3> end) {
    // `point` and `end` are copies that keep their random steps from one particle to the next, so
    // the chain wanders instead of scattering around its start. The start velocity stays the same
    // for the whole chain.
    for (int32_t k = 0; k < shape.particles; ++k) {
        // One draw scales both sizes, so a particle keeps its proportions: r = 0.5 gives 0.0625 at
        // the start and 0.0325 at the end, r = 1.5 gives 0.1875 and 0.0975.
        const float r = rand_float_host(ctx.seed, 0.5f, 1.5f);
        for (float& p : point) p = p + rand_float_host(ctx.seed, -shape.walk, shape.walk);
        for (float& v : end) v = v + rand_float_host(ctx.seed, -1.0f / 120.0f, 1.0f / 120.0f);
        Type02Params record;
        record.start_colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x8000eeee, 0x8000ffee);
        // Both ends of this blend are the same colour, so the draw does not affect the colour. It
        // still takes a number from the seed, and removing it would shift the draws that follow.
        record.end_colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x0000ffee, 0x0000ffee);
        record.time_a = scaled_frames(ctx, 10);
        record.time_b = scaled_frames(ctx, 30);
        record.time_c = formats::ps2_float_to_int(ps2_mul(ps2_rand_float(ctx.seed, f(5), f(25)), ctx.game.frame_time_factor));
        // w is carried over as its bit pattern, while x, y and z go through f.
        record.position = {f(point[0]), f(point[1]), f(point[2]), Ps2Float::from_bits(std::bit_cast<uint32_t>(w))};
        record.velocity = {f(velocity[0]), f(velocity[1]), f(velocity[2])};
        record.start_size = f(r * 0.125f);
        record.end_velocity = {f(end[0]), f(end[1]), f(end[2])};
        record.end_size = f(r * 0.065f);
        record.options = -1;
        spawn_particle_type02(ctx, record);
    }
}

// The end velocity a chain starts from: the velocity with the fall of 30
// frames added to its z.
std::array<float, 3> end_start(const ServicesContext& ctx, const std::array<float, 3>& v) {
    // With 30 scaled frames the fall is 30 / 180, about 0.167, taken off z. The frame count is
    // scaled, so the fall follows the frame time.
    return {v[0], v[1], float(scaled_frames(ctx, 30)) * (-1.0f / 180.0f) + v[2]};
}

// Places one spark at a random angle, up to 0.1 from the moby in x and y and at the moby's own
// height. The first pair of `ranges` bounds the first size factor and the second pair the other;
// both are multiplied by `size`. The lifetime is drawn from 120 to 180 frames and then scaled.
void spark(ServicesContext& ctx, const MobyRecord& m, float size, std::array<float, 4> ranges,
           uint32_t colour, uint32_t second_colour) {
    const float a = h(ps2_rand_angle(ctx.seed));
    const float d = rand_float_host(ctx.seed, 0.0f, 0.1f);
    const float q = rand_float_host(ctx.seed, ranges[0], ranges[1]);
    const float e = rand_float_host(ctx.seed, ranges[2], ranges[3]);
    const Ps2Float t = ps2_rand_float(ctx.seed, f(120), f(180));
    const Ps2Vec point{f(d * host::cos_f32(a) + h(m.position.x)), f(d * host::sin_f32(a) + h(m.position.y)),
                       m.position.z, m.position.w};
    const int32_t life = scaled_frames(ctx, formats::ps2_float_to_int(t));
    spawn_particle_type52(ctx, f(q * size), f(e * size), point, colour, second_colour, life);
}

}  // namespace

void moby_emit_particle_chains(ServicesContext& ctx, uint64_t slot, uint64_t offset, int32_t count, bool damped) {
    // A count of 0 or less leaves before a draw, so the seed is untouched.
    if (count <= 0) return;
    const Ps2Vec position = ctx.table[slot].position;
    const Ps2Vec pv = pvar_read_vec4(ctx.table, slot, offset);
    const float x = h(position.x), y = h(position.y), z = h(position.z), w = h(position.w);
    const float px = h(pv.x), py = h(pv.y), pz = h(pv.z);
    for (int32_t g = 0; g < count; ++g) {
        // The three declarators are evaluated in order, so the draws go to x, y, z. As arguments
        // of one call their order would be unspecified.
        const float jx = rand_float_host(ctx.seed, -0.5f, 0.5f), jy = rand_float_host(ctx.seed, -0.5f, 0.5f), jz = rand_float_host(ctx.seed, -0.5f, 0.5f);
        const float a = h(ps2_rand_angle(ctx.seed));
        float s = rand_float_host(ctx.seed, 1, 5);
        float u = rand_float_host(ctx.seed, 2, 5);
        // Damping scales the numbers after they are drawn, so damped and undamped calls use up the
        // seed alike.
        if (damped) {
            s = s * 0.55f;
            u = u * 0.55f;
        }
        // s is the sideways speed along angle a and u the upward speed, both multiplied by
        // kSixtieth. Half of the vector read from the pvars is added on top.
        const std::array<float, 3> velocity{s * host::cos_f32(a) * kSixtieth + px * 0.5f,
                                            s * host::sin_f32(a) * kSixtieth + py * 0.5f,
                                            u * kSixtieth + 0.0f + pz * 0.5f};
        // The lift is about 0.35 when damped. Written as a subtraction it rounds as that
        // subtraction does, which may differ from the literal 0.35f in the last bit.
        const float lift = damped ? 0.55f - 0.2f : 0.55f;
        emit_chain(ctx, {count, 8, 0.2f}, {x + jx, y + jy, jz + z + lift}, w, velocity, end_start(ctx, velocity));
    }
}

void moby_emit_particle_burst(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& base,
                              const BurstSpread& spread) {
    const Ps2Vec position = ctx.table[slot].position;
    const float x = h(position.x), y = h(position.y), z = h(position.z), w = h(position.w);
    // The burst is a fixed 20 groups of 10 particles, 200 in one call. `spread` sets the start
    // jitter, the walk, the lift and how strongly `base` pushes.
    for (int32_t g = 0; g < 20; ++g) {
        const float jx = rand_float_host(ctx.seed, -spread.jitter, spread.jitter);
        const float jy = rand_float_host(ctx.seed, -spread.jitter, spread.jitter);
        const float jz = rand_float_host(ctx.seed, -spread.jitter, spread.jitter);
        const float a = h(ps2_rand_angle(ctx.seed));
        const float s = rand_float_host(ctx.seed, 1, 8);
        const float u = rand_float_host(ctx.seed, 2, 6);
        // One push factor per group scales all three components of `base`, so groups differ in how
        // far they are thrown but not in the direction of the push.
        const float k = rand_float_host(ctx.seed, 0, spread.push);
        const float e = k * kSixtieth;
        // The products are grouped differently from those in the chains above. Float
        // multiplication is not associative, so regrouping them can change the last bits of the
        // result.
        const std::array<float, 3> velocity{(s * kSixtieth) * host::cos_f32(a) + base[0] * e,
                                            (s * kSixtieth) * host::sin_f32(a) + e * base[1],
                                            e * base[2] + u * kSixtieth};
        emit_chain(ctx, {20, 10, spread.walk}, {x + jx, y + jy, z + jz + spread.lift}, w, velocity,
                   end_start(ctx, velocity));
    }
}

void moby_emit_sparks(ServicesContext& ctx, uint64_t slot, float size) {
    const MobyRecord m = ctx.table[slot];
    // A moby with always_active at 0 takes no draws at all.
    if (m.always_active == 0) return;
    const uint32_t s1 = rand_next(ctx.seed);
    // A spark comes when the field divides by 19, roughly one call in nineteen. Its first size is
    // 0 to 1 times `size`, its second 1 to 2 times.
    if (rand_field15(s1) % 19 == 0) spark(ctx, m, size, {0, 1, 1, 2}, 0x30002028, 0x00002020);
    const uint32_t s2 = rand_next(ctx.seed);
    // This test has its own draw, taken whether or not the first spark came, so one call can give
    // none, one or both. It passes when bits 16 and 17 are zero, one combination in four.
    if (((s2 >> 16) & 3) == 0) spark(ctx, m, size, {0, 3.5f, 3.5f, 4.5f}, 0x20002020, 0x00002030);
}

// Lays out 64 bytes of pvars from `offset` as four arrays of four words: phases at 0, steps at 16,
// countdowns at 32, sizes at 48. Lane 2 therefore uses offsets 8, 24, 40 and 56. pulse_glow_emit
// reads the same layout, so the two must change together.
void pulse4_init(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<Ps2Float, 4>& steps,
                 const std::array<Ps2Float, 4>& sizes) {
    std::array<Ps2Float, 4> phases;
    // Phases start at a whole number from 0 to 254, below the 255 at which they wrap.
    for (Ps2Float& p : phases) p = f(float(rand_field15(rand_next(ctx.seed)) % 255));
    // The countdowns start about a quarter of the cycle apart, so the four lanes do not change
    // colour in step.
    const int32_t countdowns[4] = {scaled_frames(ctx, 63), scaled_frames(ctx, 127), scaled_frames(ctx, 191),
                                   scaled_frames(ctx, 255)};
    for (uint64_t k = 0; k < 4; ++k) {
        pvar_write_f32(ctx.table, slot, offset + 4 * k, phases[k]);
        pvar_write_f32(ctx.table, slot, offset + 16 + 4 * k, steps[k]);
        pvar_write_u32(ctx.table, slot, offset + 32 + 4 * k, wrapping_cast<uint32_t>(countdowns[k]));
        pvar_write_f32(ctx.table, slot, offset + 48 + 4 * k, sizes[k]);
    }
}

void pulse_glow_emit(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<float, 3>& point,
                     float size, bool emit, uint32_t colour_a, uint32_t colour_b) {
    const Ps2Vec& hero = ctx.hero.position;
    std::array<float, 3> d{h(hero.x) - point[0], h(hero.y) - point[1], h(hero.z) - point[2]};
    std::array<float, 3> e{};
    // A point exactly at the hero has no direction; without this test the length of 0 would be a
    // divisor. The lanes then all sit on the point itself.
    if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) {
        // d is turned into a vector 0.3 long pointing away from the hero, and e into one 0.1 long
        // the same way. With the hero 3 along x, `away` is -0.1, d becomes (-0.3, 0, 0) and e
        // (-0.1, 0, 0), so the lanes sit at 0.3, 0.4, 0.5 and 0.6 behind the point.
        const float away = -0.3f / host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        d = {d[0] * away, d[1] * away, d[2] * away};
        const float step = 0.1f / host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        e = {d[0] * step, d[1] * step, d[2] * step};
    } else {
        d = {};
    }
    const int32_t t = scaled_frames(ctx, 255);
    // Without emission or a particle provider the lanes still advance, so the glow resumes at the
    // right phase later.
    const bool emitting = emit && ctx.particles != nullptr;
    std::array<float, 3> q{point[0] + d[0], point[1] + d[1], point[2] + d[2]};
    for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t phase_at = offset + 4 * i;
        const uint64_t countdown_at = offset + 32 + 4 * i;
        float phase = h(pvar_read_word(ctx.table, slot, phase_at)) + h(pvar_read_word(ctx.table, slot, offset + 16 + 4 * i));
        // Phase 250 with step 10 gives 260 and wraps to 5; a sum of exactly 0 becomes 255. Only
        // one turn is corrected, so a step must stay within 255 either way for the phase to fit
        // the byte passed on below.
        if (phase >= 255.0f) {
            phase -= 255.0f;
        } else if (phase <= 0.0f) {
            phase += 255.0f;
        }
        pvar_write_f32(ctx.table, slot, phase_at, f(phase));
        int32_t countdown = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, countdown_at));
        // The countdown runs from t down to 1 and then starts again at t.
        countdown = countdown < 2 ? t : countdown - 1;
        pvar_write_u32(ctx.table, slot, countdown_at, wrapping_cast<uint32_t>(countdown));
        // The weight falls from 0.5 to near 0 at mid-cycle and rises again. With t = 255,
        // countdown 255 gives 0.5, 128 gives about 0.002 and 1 gives about 0.496, so the colour
        // never passes the middle of the blend.
        float weight = 0.5f - static_cast<float>(strict_sub(t, countdown)) / static_cast<float>(t);
        if (weight < 0.0f) weight = -weight;
        const uint32_t colour = rgba_lerp_ps2(f(weight), colour_a, colour_b);
        if (emitting) {
            const float lane_size = h(pvar_read_word(ctx.table, slot, offset + 48 + 4 * i)) * size;
            spawn_particle_type59(ctx, f(lane_size), {f(q[0]), f(q[1]), f(q[2]), ps2::kZero}, colour,
                                  saturating_cast<uint8_t>(phase), {53, 1, 2, 0});
        }
        q = {q[0] + e[0], q[1] + e[1], q[2] + e[2]};
    }
}

// Returns the new angle, kept in 0 to 4096, and adds the step really taken to the accumulator.
// Angle 4000 with delta 200 gives 4200, so the result is 104 and the step -3896. The step always
// equals the new angle minus the old. An angle of exactly 4096 is not wrapped to 0.
int32_t shared_angle_advance(ServicesContext& ctx, int16_t key, int32_t angle, int32_t delta, bool first_lane) {
    int32_t n = strict_add(angle, delta);
    int32_t applied = delta;
    if (n > 4096) {
        n = n - 4096;
        applied = strict_sub(delta, 4096);
    } else if (n < 0) {
        n = n + 4096;
        applied = strict_add(delta, 4096);
    }
    std::array<int16_t, 2>& acc = ctx.game.shared_angles[key];
    int16_t& lane = acc[first_lane ? 0 : 1];
    // The sum wraps at 16 bits, so long runs in one direction roll over.
    lane = wrapping_add(lane, wrapping_cast<int16_t>(applied));
    return n;
}

std::optional<uint32_t> slot8_insert(LightSlots& slots, const std::array<uint32_t, 8>& payload, Ps2Float load) {
    // A load above 0.8 is refused before a slot is looked at; 0.8f itself passes.
    if (formats::ps2_to_ieee(load).to_host() > 0.8f) return std::nullopt;
    for (uint32_t i = 0; i < 8; ++i) {
        LightSlot& s = at(slots.slots, i);
        if (s.state != 0) continue;
        s.state = 1;
        // Payload words 0 to 3 are the colour, and 4 to 7 are the sphere, taken as raw float bits
        // without conversion.
        for (size_t k = 0; k < 4; ++k) s.colour[k] = payload[k];
        for (size_t k = 0; k < 4; ++k) s.sphere[k] = Ps2Float::from_bits(payload[4 + k]);
        // The key changes with each fill, so a key noted for an earlier use of the slot no longer
        // matches after reuse, until the counter wraps.
        at(slots.keys, i) = wrapping_add(at(slots.keys, i), uint32_t{1});
        return i;
    }
    // With all eight slots taken nothing is changed or pushed out.
    return std::nullopt;
}

}  // namespace qz::game
