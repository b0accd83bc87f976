/*
 * Fills and steps a puff that lives through two phases sharing one frame counter. The fill writes
 * a complete record into a slot its caller already holds, starting in phase 0. The update turns,
 * moves and scales the puff in both phases, and derives the alpha from the frames left. When the
 * counter first runs out it is reloaded for the fade out; the second time the slot is released.
 */
#include "qz-game/src/particles/type13.hpp"

#include <bit>

#include "qz-game/src/particles/smoke_kit.hpp"

namespace qz::game {

namespace {

// +36 the phase (0 fade in, 1 fade out), +40 the spin step, +44 the size
// factor per update, +48 the vertical velocity, +52 the base colour.
constexpr uint32_t kPuff13Phase = 36;
constexpr uint32_t kPuff13Spin = 40;
constexpr uint32_t kPuff13Factor = 44;
constexpr uint32_t kPuff13Rise = 48;
constexpr uint32_t kPuff13Base = 52;

Ps2Float puff13_int(int32_t n) { return formats::ps2_int_to_float(n); }

// The phase counter: true when it ran out (left at 0).
bool puff13_ends(Particle& p) { return p.count_down_frames(); }

}  // namespace

void particle_type13_fill(Particle& record, const Type13Fill& fill) {
    record.set_u8(1, 0);
    record.set_u8(2, fill.texture);
    record.set_u8(3, fill.kind);
    record.set_u32(4, fill.colour);
    record.set_u16(8, fill.flags);
    record.set_frames(wrapping_cast<int16_t>(fill.life));
    record.set_u32(12, fill.q);
    record.set_vec4(16, fill.position);
    // Clears the whole tail first, so nothing of the slot's former particle remains; the fields
    // set below must come after it.
    for (uint32_t k = 32; k < 64; k += 4) record.set_u32(k, 0);
    record.set_u32(kPuff13Phase, 0);
    record.set_u8(kPuff13Spin, wrapping_cast<uint8_t>(formats::ps2_float_to_int(fill.spin)));
    record.set_f32(kPuff13Factor, fill.size);
    record.set_u32(kPuff13Rise, fill.p);
    record.set_u32(kPuff13Base, fill.colour_low);
}

void particle_type13_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + p.u8(kPuff13Spin)));
    p.set_f32(24, ps2_add(p.f32(24), p.f32(kPuff13Rise)));
    // The factor compounds, so the growth is exponential: above 1 the puff swells, below 1 it
    // shrinks.
    p.set_f32(12, ps2_mul(p.size(), p.f32(kPuff13Factor)));
    const uint32_t base = p.u32(kPuff13Base);
    uint32_t alpha = 0;
    if (p.i32(kPuff13Phase) == 0) {
        if (puff13_ends(p)) {
            p.set_i32(kPuff13Phase, 1);
            // Must be the same count that the fade-out rate divides by, or the alpha would jump at
            // the change of phase.
            p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 30)));
            alpha = 0x7F;
        } else {
            const int32_t n = scaled_frame_count(ps, 10);
            const Ps2Float rate = ps2_div(Ps2Float::from_host(96.0f), puff13_int(n));
            // With n = 12 the rate is 8, so 6 frames left give 6 * 8 + 32 = 80. The ramp begins at
            // 32 only if the life given to the fill matches n.
            const Ps2Float grown = ps2_mul(ps2_sub(puff13_int(n), puff13_int(p.frames())), rate);
            alpha = wrapping_add(std::bit_cast<uint32_t>(formats::ps2_float_to_int(grown)), 32u);
        }
    } else {
        if (puff13_ends(p)) {
            smoke::release(ps, slot);
            return;
        }
        const Ps2Float rate = ps2_div(Ps2Float::from_host(127.0f), puff13_int(scaled_frame_count(ps, 30)));
        alpha = std::bit_cast<uint32_t>(formats::ps2_float_to_int(ps2_mul(puff13_int(p.frames()), rate)));
    }
    // The base colour must have a clear top byte, because its bits are merged into the alpha.
    p.set_u32(4, (alpha << 24) | base);
}

void GameParticleRoutines::particle_record_fill13(Particle& record, const Type13Fill& fill) {
    particle_type13_fill(record, fill);
}

}  // namespace qz::game
