/*
 * Turns a spawn request into a particle, then steps it by rules read from its emitter's definition
 * on each update, so a changed definition acts at once on particles already out. The update keeps
 * a fixed order: move, colour, fade, drawn angle, velocity, size, spin, survival. A new velocity
 * or angle therefore shows one update later. Direction bits kept in the particle remember which
 * way each colour channel and the alpha are going.
 */
#include "qz-game/src/particles/type06.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/vectors.hpp"

namespace qz::game {

namespace {

// The definition word that holds the flags. In the update 0x2 turns on the colour cycle, 0x4 the
// fade and 0x8 the acceleration; the other bits refine these.
constexpr uint32_t kEmitterFlags = 28;

Ps2Float emitter6_const(float v) { return Ps2Float::from_host(v); }

// Keeps the low 8 bits, so a value above 255 wraps and does not saturate. The 16-bit colour relies
// on this to get its fraction byte.
uint8_t emitter6_low_byte(Ps2Float v) { return wrapping_cast<uint8_t>(ps2_float_to_int(v)); }

// (r, g, b, a) x 255, each converted the console way, packed red lowest.
uint32_t emitter6_colour(const std::array<Ps2Float, 4>& rgba) {
    const std::array<int32_t, 4> bytes = unit_to_bytes_ps2(rgba);
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) out |= static_cast<uint32_t>(wrapping_cast<uint8_t>(at(bytes, c))) << (8 * c);
    return out;
}

// The rotation matrix of the angles; the last one made is kept, since the
// particles of one emitter ask for the same rotation one after another.
const Ps2Mat34& emitter6_matrix(const std::array<Ps2Float, 3>& angles) {
    // The key starts as three zeros and the matrix as that of zero angles, so the two agree before
    // the first call. Angles are compared by their bits. The reference handed out shows another
    // rotation once this thread asks for different angles.
    thread_local std::array<uint32_t, 3> key{};
    thread_local Ps2Mat34 kept = formats::euler_to_matrix(ps2::kZero, ps2::kZero, ps2::kZero);
    const std::array<uint32_t, 3> bits{angles[0].bits, angles[1].bits, angles[2].bits};
    if (bits != key) {
        kept = formats::euler_to_matrix(angles[0], angles[1], angles[2]);
        key = bits;
    }
    return kept;
}

// The emitter's rotation applied to v (x, y, z; w 0) through the rows of its
// rotation matrix.
Ps2Vec emitter6_rotated(const std::array<Ps2Float, 3>& angles, const Ps2Vec& v) {
    const Ps2Mat34& m = emitter6_matrix(angles);
    // Fills the place of the fourth row with 0, 0, 0, 1, so that no translation is added; w is
    // copied from v.
    const Ps2Vec d{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
    return {matrix_row_dot(m[0], m[1], m[2], d, v, 0), matrix_row_dot(m[0], m[1], m[2], d, v, 1),
            matrix_row_dot(m[0], m[1], m[2], d, v, 2), v.w};
}

}  // namespace

Ps2Float emitter_word(const EmitterRecord& e, uint32_t k) {
    const uint64_t o = uint64_t{4} * k;
    // Checks the word's last byte first, which covers the three before it and lets the reads below
    // index directly. Word 28 needs bytes 112 to 115.
    static_cast<void>(at(e.definition, o + 3));
    return Ps2Float::from_bits(static_cast<uint32_t>(e.definition[o]) | static_cast<uint32_t>(e.definition[o + 1]) << 8 |
                               static_cast<uint32_t>(e.definition[o + 2]) << 16 |
                               static_cast<uint32_t>(e.definition[o + 3]) << 24);
}

uint8_t emitter_byte(const EmitterRecord& e, uint32_t offset) { return at(e.definition, offset); }

void set_emitter_word(EmitterRecord& e, uint32_t k, uint32_t bits) {
    const uint64_t o = uint64_t{4} * k;
    for (uint64_t b = 0; b < 4; ++b) at(e.definition, o + b) = static_cast<uint8_t>(bits >> (8 * b));
}

bool particle_type06_spawn(ParticleSystem& ps, const Type06Spawn& s) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 6);
    if (!slot) return false;
    const uint8_t texture = particle_texture_slot(ps, s.texture);
    const int32_t life = scaled_frame_count(ps, s.life);
    Particle& p = at(ps.particles, *slot);
    p.set_vec4(16, s.position);
    // With 255 both settings come from the draw byte: 0xA1 has bit 0 set, giving blend 72, and its
    // top three bits are 5, giving the depth window 0x54. With another blend the draw byte is
    // itself the depth window.
    if (s.blend == 255) {
        p.set_blend((s.draw & 1u) != 0 ? 72 : 68);
        p.set_depth_window(static_cast<uint8_t>(4u | ((s.draw >> 5) & 7u) << 4));
    } else {
        p.set_blend(s.blend);
        p.set_depth_window(s.draw);
    }
    p.set_flags(0);
    p.set_u8(2, texture);
    p.set_vec3(emitter6::kVelocity, s.velocity);
    p.set_f32(emitter6::kAngle, s.angle);
    const Ps2Float full = emitter6_const(65535.0f);
    // The low byte of the 16-bit channel, which the colour byte at +4 is too coarse to hold. A
    // channel of 0.5 is 0x7FFF: the colour byte is 0x7F and the fraction 0xFF.
    for (uint32_t c = 0; c < 3; ++c) p.set_u8(emitter6::kFraction + c, emitter6_low_byte(at(s.colour, c) * full));
    p.set_f32(emitter6::kAlpha, s.alpha);
    p.set_u32(emitter6::kEmitter, s.emitter);
    p.set_f32(12, s.size);
    p.set_angle(emitter6_low_byte(s.angle * emitter6_const(255.0f)));
    p.set_frames(wrapping_cast<int16_t>(life));
    p.set_u8(emitter6::kDirections, 0);
    p.set_u32(4, emitter6_colour({s.colour[0], s.colour[1], s.colour[2], s.alpha}));
    return true;
}

void particle_type06_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    // 1: the emitter (a definition too short to read counts as none).
    const uint32_t index = p.u32(emitter6::kEmitter);
    // The index is tested first, so the definition is looked at just for an emitter that exists.
    // The size test covers the words read below, which go up to word 31.
    if (index >= ps.emitters.size() || ps.emitters[index].definition.size() < emitter6::kDefinitionBytes) {
        uint64_t& unported = at(ps.unported_killed, 6);
        unported = strict_add(unported, uint64_t{1});
        particle_release(ps, slot);
        return;
    }
    const EmitterRecord& e = ps.emitters[index];
    const auto w = [&e](uint32_t k) { return emitter_word(e, k); };
    const uint32_t flags = w(kEmitterFlags).bits;
    const Ps2Float ts = ps.time_scale;
    // 2: the move.
    for (uint32_t k = 0; k < 3; ++k)
        p.set_f32(16 + 4 * k, ps2_add(p.f32(16 + 4 * k), p.f32(emitter6::kVelocity + 4 * k)));
    // Worked on as a copy, since both the colour cycle and the fade may flip bits; it is written
    // back once after them.
    uint8_t directions = p.u8(emitter6::kDirections);
    // 3: the colour cycle, on 16-bit channels.
    if ((flags & 0x2u) != 0) {
        std::array<Ps2Float, 4> rgba{};
        const Ps2Float full = emitter6_const(65535.0f);
        for (uint32_t k = 0; k < 3; ++k) {
            // Joins the colour byte and its fraction, so that steps smaller than 1/255 add up over
            // several updates. Bytes 0x80 and 0x40 give 128 x 256 + 64 = 32832, about 0.501.
            const int32_t c16 = int32_t{p.u8(4 + k)} * 256 + int32_t{p.u8(emitter6::kFraction + k)};
            Ps2Float c = ps2_div(ps2_int_to_float(c16), full);
            const auto bit = static_cast<uint8_t>(0x10u << k);
            const Ps2Float step = w(19 + k) * ts;
            c = (directions & bit) != 0 ? c - step : c + step;
            // Words 19 to 21 are the steps, 22 to 24 the lower limits and 25 to 27 the upper ones.
            // At a limit the channel is clamped, and turns round if that limit's flag is set;
            // otherwise it stays there. The bit is toggled and not set, so a negative step can
            // turn round as well.
            if (c > w(25 + k)) {
                c = w(25 + k);
                if ((flags & (0x100u << k)) != 0) directions = static_cast<uint8_t>(directions ^ bit);
            }
            if (c < w(22 + k)) {
                c = w(22 + k);
                if ((flags & (0x10u << k)) != 0) directions = static_cast<uint8_t>(directions ^ bit);
            }
            p.set_u8(emitter6::kFraction + k, emitter6_low_byte(c * full));
            at(rgba, k) = c;
        }
        rgba[3] = p.f32(emitter6::kAlpha);
        // Writes all four bytes, the alpha as it was before this update's fade.
        p.set_u32(4, emitter6_colour(rgba));
    }
    // 4, 5: the fade.
    if ((flags & 0x4u) != 0) {
        // Needed just when the cycle is off, as the cycle has already written the alpha byte. The
        // value drawn is the one before the step below.
        if ((flags & 0x2u) == 0) p.set_u8(7, emitter6_low_byte(p.f32(emitter6::kAlpha) * emitter6_const(255.0f)));
        Ps2Float a = p.f32(emitter6::kAlpha);
        const Ps2Float step = w(14) * ts;
        a = (directions & emitter6::kAlphaFalling) != 0 ? a - step : a + step;
        if (a > w(18)) {
            a = w(18);
            if ((flags & 0x800u) != 0) directions = static_cast<uint8_t>(directions ^ emitter6::kAlphaFalling);
        }
        // With a lower limit of 0 the turn cannot save the particle: the survival test needs an
        // alpha above 0 and releases it in this same update.
        if (a < w(17)) {
            a = w(17);
            if ((flags & 0x80u) != 0) directions = static_cast<uint8_t>(directions ^ emitter6::kAlphaFalling);
        }
        p.set_f32(emitter6::kAlpha, a);
    }
    p.set_u8(emitter6::kDirections, directions);
    // 6: the drawn angle.
    p.set_angle(emitter6_low_byte(p.f32(emitter6::kAngle) * emitter6_const(255.0f)));
    // 7: the acceleration and the speed limit.
    if ((flags & 0x8u) != 0) {
        Ps2Vec a{w(0), w(1), w(2), w(3)};
        // This flag turns the acceleration by the emitter's rotation. The angles stay zero unless
        // 0x8000 is also set and word 31 names an existing emitter.
        if ((flags & 0x80000000u) != 0) {
            std::array<Ps2Float, 3> angles{};
            // The emitter named by word 31 (its own, as its step wrote it).
            const uint32_t own = w(31).bits;
            if ((flags & 0x8000u) != 0 && own < ps.emitters.size()) angles = ps.emitters[own].rotation;
            a = emitter6_rotated(angles, a);
        }
        std::array<Ps2Float, 3> v = particle_vel_plus(p, {a.x, a.y, a.z});
        const Ps2Float s = ps2_sqrt(ps2_add(ps2_add(ps2_mul(v[0], v[0]), ps2_mul(v[1], v[1])), ps2_mul(v[2], v[2])));
        // Scales the whole vector, so the direction is kept: (3, 0, 4) has speed 5, and a limit of
        // 2.5 makes it (1.5, 0, 2). The zero test guards the division.
        if (!s.is_zero() && ps2_sub(w(16), s) <= ps2::kZero) {
            const Ps2Float k = ps2_div(w(16), s);
            for (Ps2Float& c : v) c = ps2_mul(c, k);
        }
        p.set_vec3(emitter6::kVelocity, v);
    }
    // 8, 9: the size and the spin.
    Ps2Float size = ps2_add(p.f32(12), w(12) * ts);
    // The upper limit is applied second, so it wins if the two cross.
    if (size < w(29)) size = w(29);
    if (size > w(30)) size = w(30);
    p.set_f32(12, size);
    p.set_f32(emitter6::kAngle, ps2_add(p.f32(emitter6::kAngle), w(13) * ts));
    // 10: survival.
    bool lives = p.f32(emitter6::kAlpha) > ps2::kZero && p.frames() >= 2;
    for (uint32_t k = 0; k < 3 && lives; ++k) {
        const Ps2Float c = p.f32(16 + 4 * k);
        // Words 4 to 6 and 8 to 10 are the box's corners; a particle exactly on a face lives.
        lives = c >= w(4 + k) && c <= w(8 + k);
    }
    if ((flags & 0x1u) != 0) ps.collision_skip_count = strict_add(ps.collision_skip_count, uint64_t{1});
    if (lives) {
        p.set_frames(narrow<int16_t>(p.frames() - 1));
        return;
    }
    particle_release(ps, slot);
}

}  // namespace qz::game
