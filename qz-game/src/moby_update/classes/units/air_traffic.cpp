/*
 * Scatters particles or debris pieces around a moby. Both bursts follow one scheme: draw a raw
 * direction, draw the placement and speed, scale the direction to that speed, then hand a filled
 * request to the spawner. The random values all come from the seed in ctx, so the number and order
 * of draws per piece are part of the result: adding, dropping or moving one changes what later
 * users of the seed get.
 */
#include "qz-game/src/moby_update/classes/units/air_traffic.hpp"

#include <array>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Three draws in -1..1 scaled to length `speed` (left as drawn when zero).
std::array<float, 3> burst_direction(uint32_t& seed) {
    std::array<float, 3> d{};
    for (float& v : d) v = rand_float_host(seed, -1.0f, 1.0f);
    return d;
}

// The direction is scaled apart from its draw because the speed is drawn later. A zero vector
// returns unchanged, which avoids a division by zero; (0.6, 0, 0.8) has length 1 and is simply
// multiplied by `length`.
void burst_scale(std::array<float, 3>& d, float length) {
    const float n = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (n == 0.0f) return;
    const float k = length / n;
    for (float& v : d) v = v * k;
}

}  // namespace

void spawn_particle_burst_ranges(ServicesContext& ctx, uint64_t moby, int32_t n, const ParticleBurstRanges& r) {
    for (int32_t i = 0; i < n; ++i) {
        std::array<float, 3> d = burst_direction(ctx.seed);
        const float a = rand_float_host(ctx.seed, -r.x, r.x);
        const float b = rand_float_host(ctx.seed, -r.y, r.y);
        const float c = rand_float_host(ctx.seed, 0.0f, r.up);
        const float s = rand_float_host(ctx.seed, r.speed_lo, r.speed_hi);
        // The factor is 1/60, turning a speed per second into a step per sixtieth: a drawn speed
        // of 3 gives a vector of length 0.05.
        burst_scale(d, s * 0.016666668f);
        const float q = rand_float_host(ctx.seed, r.size_lo, r.size_hi);
        const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor,
                                                       ps2_rand_range(ctx.seed, r.life_lo, r.life_hi));
        const MobyRecord& m = ctx.table[moby];
        const float heading = h(m.rotation.z);
        Type22Request p;
        // The two offsets are separate draws weighted by the heading's cosine and sine: at heading
        // 0 the particle shifts by a in x and not at all in y.
        p.words[0] = f(h(m.position.x) + host::cos_f32(heading) * a).bits;
        p.words[1] = f(h(m.position.y) + host::sin_f32(heading) * b).bits;
        p.words[2] = f(h(m.position.z) + c).bits;
        p.words[3] = m.position.w.bits;
        for (size_t k = 0; k < 3; ++k) p.words[4 + k] = f(d[k]).bits;
        p.words[7] = 0;
        p.words[8] = f(q * 210000.0f).bits;
        p.words[9] = r.colour;
        p.words[10] = r.type_word;
        p.words[11] = wrapping_cast<uint32_t>(life);
        spawn_particle_type22(ctx, p);
    }
}

void spawn_debris_burst(ServicesContext& ctx, uint64_t moby, int32_t n, float x, float y, float height_lo,
                        float height_hi, float scale_lo, float scale_hi) {
    static constexpr std::array<uint16_t, 3> kClasses = {696, 697, 698};
    for (int32_t i = 0; i < n; ++i) {
        std::array<float, 3> d = burst_direction(ctx.seed);
        const float a = rand_float_host(ctx.seed, -x, x);
        const float b = rand_float_host(ctx.seed, -y, y);
        const float height = rand_float_host(ctx.seed, height_lo, height_hi);
        const float speed = rand_float_host(ctx.seed, 1.0f, 5.0f);
        burst_scale(d, speed / 60.0f);
        const int32_t pick = ps2_randi(ctx.seed, 3);
        const float scale = rand_float_host(ctx.seed, scale_lo, scale_hi);
        const int32_t life = 60 + ps2_randi(ctx.seed, 121);
        const MobyRecord& m = ctx.table[moby];
        const float heading = h(m.rotation.z);
        DebrisSpin piece;
        piece.scale = scale;
        piece.gravity = 1.0f;
        piece.spin = 1.0f;
        piece.life_seconds = 0.75f;
        piece.position = {h(m.position.x) + host::cos_f32(heading) * a, h(m.position.y) + host::sin_f32(heading) * b,
                          h(m.position.z) + height, h(m.position.w)};
        piece.velocity = {d[0], d[1], d[2], 0.0f};
        // The draw's bound of 3 must follow the size of kClasses, since the result indexes it.
        piece.class_id = at(kClasses, static_cast<size_t>(pick));
        piece.value = life;
        piece.extra = 0;
        spawn_debris_spin(ctx, piece);
    }
}

}  // namespace qz::game
