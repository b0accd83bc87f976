/*
 * Fills a puff record and plays it in two phases, the first for elapsed ticks 0 to 5, the second
 * for the rest. The fill saves the starting alpha, the life and both sizes, and each update works
 * out size and alpha afresh from them and the life counter. Position, velocity and rotation build
 * up from tick to tick. The life is counted last, so the first update sees no time elapsed.
 */
#include "qz-game/src/particles/type53.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

namespace {

// 0.05 and 210000.0 as the console stores them.
constexpr Ps2Float kPuff53Lift = Ps2Float::from_bits(0x3D4CCCCDu);
constexpr Ps2Float kPuff53Units = Ps2Float::from_bits(0x484D1400u);
constexpr Ps2Float kPuff53Five = Ps2Float::from_bits(0x40A00000u);
// The world box on the raw bit patterns: 2.0 to 1021.0, positive only.
constexpr uint32_t kPuff53BoxLow = 0x40000000u, kPuff53BoxHigh = 0x447F4000u;

}  // namespace

void particle_record_init(Particle& r, const PuffRecordInit& init) {
    r.set_vec4(16, init.position);
    // Overwrites the z that set_vec4 has just stored, so it has to come second.
    r.set_f32(24, ps2_add(init.position.z, kPuff53Lift));
    r.set_u32(4, init.colour);
    r.set_u8(puff53::kInitialAlpha, static_cast<uint8_t>(init.colour >> 24));
    r.set_u8(3, 72);
    r.set_u8(1, 0);
    r.set_u8(9, 32);
    r.set_u8(2, init.texture);
    r.set_u16(puff53::kLife, init.frames);
    r.set_u16(puff53::kInitialLife, init.frames);
    const Ps2Float a = ps2_mul(init.size_a, kPuff53Units);
    r.set_f32(12, a);
    // Size A is the one the puff ends at; +12 holds it only until the first update puts size B
    // there.
    r.set_f32(puff53::kFinalSize, a);
    r.set_f32(puff53::kFirstSize, ps2_mul(init.size_b, kPuff53Units));
    r.set_u8(8, init.angle);
    r.set_u8(puff53::kRotationStep, init.extra);
    r.set_u32(puff53::kGravity, init.value);
    for (uint32_t k = 0; k < 3; ++k) r.set_u32(puff53::kVelocity + 4 * k, at(init.block, k));
}

void particle_type53_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    p.set_u8(8, wrapping_add(p.u8(8), p.u8(puff53::kRotationStep)));
    const int32_t life = p.i16(puff53::kLife);
    const int32_t initial = p.i16(puff53::kInitialLife);
    const int32_t elapsed = initial - life;
    const Ps2Float final_size = p.f32(puff53::kFinalSize);
    const Ps2Float first_size = p.f32(puff53::kFirstSize);
    const Ps2Float middle = ps2_scale_down<1>(ps2_add(final_size, first_size));
    const uint32_t start_alpha = p.u8(puff53::kInitialAlpha);
    const Ps2Float alpha0 = ps2_int_to_float(static_cast<int32_t>(start_alpha));
    const Ps2Float half_alpha = ps2_int_to_float(static_cast<int32_t>(start_alpha / 2));
    Ps2Float size{}, alpha{};
    // Elapsed 5 gives o = 1 and elapsed 6 gives t = 1, both the middle size and half alpha, so the
    // phases join without a jump. With a starting alpha of 128, elapsed 2 gives 128 - 0.4 * 64,
    // about 102.
    if (elapsed < 6) {
        const Ps2Float o = ps2_div(ps2_int_to_float(elapsed), kPuff53Five);
        size = ps2_add(first_size, ps2_mul(o, ps2_sub(middle, first_size)));
        alpha = ps2_add(alpha0, ps2_mul(o, ps2_sub(half_alpha, alpha0)));
    } else {
        const Ps2Float t = ps2_div(ps2_int_to_float(life), ps2_int_to_float(initial - 6));
        size = ps2_add(final_size, ps2_mul(t, ps2_sub(middle, final_size)));
        alpha = ps2_mul(t, half_alpha);
    }
    p.set_f32(12, size);
    const int32_t alpha_int = ps2_float_to_int(alpha);
    // +7 is the top byte of the colour word, so the other channels stay as filled.
    p.set_u8(7, alpha_int < 0 ? uint8_t{0} : wrapping_cast<uint8_t>(alpha_int));
    for (uint32_t k = 0; k < 3; ++k)
        p.set_f32(16 + 4 * k, ps2_add(p.f32(16 + 4 * k), p.f32(puff53::kVelocity + 4 * k)));
    // Gravity acts after the move, so it first shows in the next tick's step.
    p.set_f32(puff53::kVelocity + 8, ps2_sub(p.f32(puff53::kVelocity + 8), p.f32(puff53::kGravity)));
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t bits = p.u32(16 + 4 * k);
        // Positive floats sort like their bit patterns, and a set sign bit puts the pattern above
        // the upper bound, so negative coordinates fail too.
        if (bits < kPuff53BoxLow || bits > kPuff53BoxHigh) {
            particle_release(ps, slot);
            return;
        }
    }
    particle_count_down(ps, slot);
}

}  // namespace qz::game

namespace qz::game {

// Maps the caller's fields on to the record fill. The life arrives as a float and is cut to 16
// bits; gravity and velocity pass as raw bits, with no conversion.
void GameParticleRoutines::particle_record_init(Particle& record, const Type53Fill& fill) {
    PuffRecordInit init;
    init.texture = fill.texture;
    init.size_a = fill.a;
    init.size_b = fill.b;
    init.value = fill.c.bits;
    init.position = fill.position;
    init.frames = wrapping_cast<uint16_t>(ps2_float_to_int(fill.d));
    init.colour = fill.e;
    init.angle = fill.spin;
    init.extra = wrapping_cast<uint8_t>(fill.g);
    init.block = {fill.velocity[0].bits, fill.velocity[1].bits, fill.velocity[2].bits};
    qz::game::particle_record_init(record, init);
}

}  // namespace qz::game
