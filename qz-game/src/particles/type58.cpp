/*
 * Runs a spray as a small state machine whose stages are all records of one type. Modes 0 and 1
 * start as a flash; mode 0 then turns the same slot into the emitter, which calls the spawn again
 * with mode 2 for each drop. Drops stay in their own state and do not emit. The stages share one
 * life counter, so a change of state has to load it anew. The draws come from the caller's seed,
 * so their order affects what follows.
 */
#include "qz-game/src/particles/type58.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Only the low three bits of s count, giving frames 0 to 7; 0 is used when the lookup returns
// nothing.
uint8_t spray58_texture(const ParticleSystem& ps, uint32_t s) {
    return particle_texture_frame(ps, 58, s & 7u).value_or(0);
}

// L = 0 runs out; otherwise L = max(L, 1) - 1 and 0 runs out.
bool spray58_life_runs_out(Particle& p) {
    const int16_t life = p.frames();
    // A life of 3 runs out on the third call; 0, 1 and negative lives run out on the first.
    if (life == 0) return true;
    const int16_t next = static_cast<int16_t>((life < 1 ? 1 : life) - 1);
    p.set_frames(next);
    return next == 0;
}

// Reports the hero when within 0.3 of the origin in x and y and less than 1.2 above it; z has no
// lower limit. The direction's x and y are divided by the full 3D length, so a height difference
// shortens them, and its z is a fixed 1.
void spray58_hero_test(ParticleSystem& ps, const Ps2Vec& origin, uint32_t word_a, uint32_t word_b) {
    const float dx = ps.hero_point[0].to_host() - origin.x.to_host();
    const float dy = ps.hero_point[1].to_host() - origin.y.to_host();
    const float dz = ps.hero_point[2].to_host() - origin.z.to_host();
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 0.3f && ps.hero_point[2].to_host() < origin.z.to_host() + 1.2f)) return;
    const float sum = dx * dx + dy * dy + dz * dz;
    float ux = 0.0f, uy = 0.0f;
    if (sum != 0.0f) {
        const float length = host::sqrt_f32(sum);
        ux = dx / length;
        uy = dy / length;
    }
    std::array<uint8_t, 40> report{};
    // Words 0 to 3 are the origin, 4 to 6 the direction, 7 is zero, then come words A and B. The
    // shifts below write each word low byte first, whatever the host's byte order.
    const std::array<uint32_t, 10> words{origin.x.bits, origin.y.bits, origin.z.bits, origin.w.bits, std::bit_cast<uint32_t>(ux),
                                         std::bit_cast<uint32_t>(uy), std::bit_cast<uint32_t>(1.0f), 0u, word_a,
                                         word_b};
    for (uint32_t i = 0; i < 10; ++i)
        for (uint32_t b = 0; b < 4; ++b) at(report, 4 * i + b) = static_cast<uint8_t>(at(words, i) >> (8 * b));
    ps.hit_list.push_back(report);
}

}  // namespace

bool particle_type58_spawn(ParticleSystem& ps, uint32_t& seed, const Type58Params& params) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 58);
    // Without a slot nothing is drawn, so the seed is left as it was.
    if (!slot) return false;
    Particle& p = at(ps.particles, *slot);
    const uint32_t s1 = rand_next(seed);
    const uint32_t s2 = rand_next(seed);
    p.set_u8(1, 0);
    p.set_u8(2, spray58_texture(ps, s1));
    p.set_u8(3, 68);
    p.set_u8(8, static_cast<uint8_t>(s2 & 0xFFu));
    p.set_u8(9, 112);
    p.set_vec4(16, params.position);
    p.set_u8(spray58::kMode, params.mode);
    p.set_u8(spray58::kFlash, params.flash);
    p.set_u8(spray58::kEmitter, params.emitter);
    p.set_u8(spray58::kDrops, params.drops);
    p.set_u8(spray58::kDropLife, params.drop_life);
    p.set_u32(spray58::kWordB, params.word_b);
    p.set_u32(spray58::kWordA, params.word_a);
    if (params.mode <= 1) {
        p.set_i16(10, params.flash);
        p.set_u32(4, 0xFF808080u);
        p.set_u8(spray58::kState, 0);
        drift::set_hf(p, 12, 21000.0f);
    } else if (params.mode == 2) {
        const float k = ps2_rand_float(seed, Ps2Float::from_host(3.0f), Ps2Float::from_host(9.0f)).to_host();
        const float a = ps2_rand_angle(seed).to_host();
        // About 13 degrees either side of straight up, so over 0.97 of the speed is vertical. Past
        // the vertical the cosine is negative and the drop leans away from its heading.
        const float e =
            ps2_rand_float(seed, Ps2Float::from_host(1.3439035f), Ps2Float::from_host(1.7976891f)).to_host();
        const uint32_t alpha = 16u + (rand_next(seed) & 31u);
        // Speed 1 with k = 6 gives about 0.1 a tick.
        const float h = params.speed.to_host() * k * 0.016666668f;
        const float ce = host::cos_f32(e);
        drift::set_hf(p, spray58::kVelocity, host::cos_f32(a) * h * ce);
        drift::set_hf(p, spray58::kVelocity + 4, host::sin_f32(a) * h * ce);
        drift::set_hf(p, spray58::kVelocity + 8, host::sin_f32(e) * h);
        drift::set_hf(p, 12, 42000.0f);
        p.set_i16(10, params.drop_life);
        p.set_u32(4, alpha << 24 | 0x808080u);
        p.set_u8(spray58::kState, 2);
        // Kept apart from the colour, 16 to 47, because the update rebuilds the colour from it
        // each tick.
        p.set_u8(spray58::kDropAlpha, static_cast<uint8_t>(alpha));
    }
    return true;
}

void particle_type58_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    // A spray asked for with a mode above 2 holds no state of its own.
    if (p.u8(spray58::kMode) > 2) {
        particle_release(ps, slot);
        return;
    }
    switch (p.u8(spray58::kState)) {
        case 0: {
            const uint8_t flash = p.u8(spray58::kFlash);
            // A flash of 4 gives t = 0, 0.25, 0.5 and 0.75 over its four updates, fading towards
            // 0.
            const float t = static_cast<float>(flash - p.frames()) / static_cast<float>(flash);
            p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), 0xFF4080FFu, 0));
            if (!spray58_life_runs_out(p)) return;
            if (p.u8(spray58::kMode) == 1) {
                particle_release(ps, slot);
                return;
            }
            p.set_u8(spray58::kState, 1);
            // The emitter's own length replaces the spent flash count; it starts throwing on the
            // next update.
            p.set_i16(10, p.u8(spray58::kEmitter));
            return;
        }
        case 1: {
            const Ps2Vec origin = p.vec4_at(16);
            const int32_t l = scaled_frame_count(ps, 10);
            const int32_t life = p.frames();
            Type58Params drop;
            drop.word_a = p.u32(spray58::kWordA);
            drop.word_b = p.u32(spray58::kWordB);
            // Drops leave more slowly near the emitter's end: with l = 10 and 4 frames left the
            // speed is 0.4.
            drop.speed = Ps2Float::from_host(l > life ? static_cast<float>(life) / static_cast<float>(l) : 1.0f);
            drop.mode = 2;
            drop.flash = p.u8(spray58::kFlash);
            drop.emitter = p.u8(spray58::kEmitter);
            drop.drops = p.u8(spray58::kDrops);
            drop.drop_life = p.u8(spray58::kDropLife);
            const Ps2Float lo = Ps2Float::from_host(-0.05f), hi = Ps2Float::from_host(0.05f);
            // The three jitter draws are made even when no slot is free; that drop is then left
            // out.
            for (uint32_t n = 0; n < drop.drops; ++n) {
                const float dx = ps2_rand_float(seed, lo, hi).to_host();
                const float dy = ps2_rand_float(seed, lo, hi).to_host();
                const float dz = ps2_rand_float(seed, lo, hi).to_host();
                drop.position = {Ps2Float::from_host(origin.x.to_host() + dx), Ps2Float::from_host(origin.y.to_host() + dy),
                                 Ps2Float::from_host(origin.z.to_host() + dz), origin.w};
                particle_type58_spawn(ps, seed, drop);
            }
            if (spray58_life_runs_out(p)) particle_release(ps, slot);
            // Works from the origin and words copied before the loop, so the emitter's last tick
            // still reports after its release.
            spray58_hero_test(ps, origin, drop.word_a, drop.word_b);
            return;
        }
        case 2: {
            p.set_u8(2, spray58_texture(ps, rand_next(seed)));
            drift::add_xyz(p, 16, spray58::kVelocity);
            const float drop_life = p.u8(spray58::kDropLife);
            const float g = (drop_life - static_cast<float>(p.frames())) / drop_life;
            p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(g),
                                       static_cast<uint32_t>(p.u8(spray58::kDropAlpha)) << 24 | 0x4060u, 0x8FAFFFu));
            // With a drop life of 10, the first six updates grow the drop and the last four shrink
            // it.
            const float grow = g < 0.6f ? ps.time_scale.to_host() * 0.043f : ps.time_scale.to_host() * -0.08f;
            drift::set_hf(p, 12, drift::hf(p, 12) + grow * drift::kRecordUnits);
            // Adding 255 to a byte takes one off, so odd and even slots turn opposite ways.
            p.set_u8(8, static_cast<uint8_t>(p.u8(8) + (slot % 2 == 1 ? 1 : 255)));
            if (spray58_life_runs_out(p)) particle_release(ps, slot);
            return;
        }
        default:
            return;
    }
}

}  // namespace qz::game
