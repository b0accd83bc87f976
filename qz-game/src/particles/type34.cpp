/*
 * Spawns and advances a swaying puff that slows sideways, rises at a limited speed and fades near
 * its end. The spawn copies the caller's parameters into the record without using the seed. The
 * update counts down first, then checks the height, fades, grows, applies drag and lifts, and last
 * adds the sway, so changes to the remaining frames affect the fade in the same tick.
 */
#include "qz-game/src/particles/type34.hpp"

#include "qz-game/src/particles/smoke_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kType34Pi = 3.1415927f;
constexpr float kType34TwoPi = 6.2831855f;

// +40 the vertical velocity, +44 the size cap, +48 the top height, +52 the
// phase, +56 its step, +60 the amplitude.
constexpr uint32_t kType34Rise = 40;
constexpr uint32_t kType34Cap = 44;
constexpr uint32_t kType34Top = 48;
constexpr uint32_t kType34Phase = 52;

// The frames left cut to `limit` when that is smaller.
void type34_shorten(Particle& p, int32_t limit) {
    // The count is never raised, so repeated calls near the top cannot prolong the puff.
    if (limit < p.frames()) p.set_frames(narrow<int16_t>(limit));
}

}  // namespace

// An angle of 4 becomes about -2.283. The remainder is smaller than a full turn, so the nested
// call needs at most one step; an infinity gives NaN there, which fails both loop tests and is
// returned.
float type34_wrap_angle(float v) {
    while (v >= kType34Pi) {
        const float next = v - kType34TwoPi;
        if (next == v) return type34_wrap_angle(host::fmod_f32(v, kType34TwoPi));
        v = next;
    }
    while (v < -kType34Pi) {
        const float next = v + kType34TwoPi;
        if (next == v) return type34_wrap_angle(host::fmod_f32(v, kType34TwoPi));
        v = next;
    }
    return v;
}

std::pair<bool, uint32_t> particle_type34_spawn(ParticleSystem& ps, Ps2Float scale, Ps2Float top_height,
                                                const Ps2Vec& position, const std::array<Ps2Float, 3>& velocity,
                                                const Type34Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 34);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 34));
    p.set_u8(3, 68);
    p.set_u32(4, 0x88A0A0A0u);
    // This is half a turn in byte units and wraps: 200 becomes 72.
    p.set_u8(8, wrapping_cast<uint8_t>(params.angle + 128));
    p.set_u8(9, 68);
    p.set_frames(params.frames);
    smoke::set_hf(p, 12, 5250.0f);
    p.set_vec4(16, position);
    p.set_vec3(32, velocity);
    smoke::set_hf(p, kType34Cap, scale.to_host() * params.size_cap.to_host());
    p.set_f32(kType34Top, top_height);
    p.set_f32(kType34Phase, params.phase);
    p.set_f32(56, params.phase_step);
    p.set_f32(60, params.amplitude);
    return {true, slot};
}

void particle_type34_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    const float s = ps.time_scale.to_host();
    const int32_t c = scaled_frame_count(ps, 14);
    if (smoke::count_down_releases(ps, slot)) return;
    Particle& p = at(ps.particles, slot);
    const float z = smoke::hf(p, 24);
    const float top = smoke::hf(p, kType34Top);
    const int32_t shortened = strict_sub(c, 2);
    if (z > top) {
        // Clearing the rise before it is read below keeps a puff above the top at its height.
        smoke::set_hf(p, kType34Rise, 0.0f);
        type34_shorten(p, shortened);
    }
    // The height test comes first, so the seed advances only near or above the top. There, one
    // value in twenty shortens the life early.
    if (z > top - 0.8666667f && rand_field15(rand_next(seed)) % 20 == 0) type34_shorten(p, shortened);
    // The factor applies to the already faded byte, so the fade compounds: with c at 14, alpha 136
    // becomes 126 at 13 frames and 108 at 12. The test for 0 guards the division.
    if (c != 0 && p.frames() < c)
        p.set_u8(7, wrapping_cast<uint8_t>(strict_mul(static_cast<int32_t>(p.frames()), int32_t{p.u8(7)}) / c));

    // The size grows to its cap, the lesser of the two that is a number.
    const float grown = smoke::hf(p, 12) + 840.00006f * s;
    const float cap = smoke::hf(p, kType34Cap);
    smoke::set_hf(p, 12, cap != cap ? grown : (grown < cap ? grown : cap));

    float vx = smoke::hf(p, 32), vy = smoke::hf(p, 36);
    const float a = host::sqrt_f32(vx * vx + vy * vy);
    if (a != 0.0f) {
        // At time scale 1 this is about 0.97, a loss of three percent of horizontal speed. The
        // test above avoids dividing by a zero speed.
        const float k = (s * -0.029999971f * a + a) / a;
        vx = vx * k;
        vy = vy * k;
        smoke::set_hf(p, 32, vx);
        smoke::set_hf(p, 36, vy);
    }

    const float u = smoke::hf(p, kType34Rise);
    // The height moves by the old rise; only then is the rise steered towards 0.0216667, by at
    // most 0.0013889 a tick.
    smoke::set_hf(p, 24, z + u);
    float pull = 0.021666666f - u;
    if (pull < -0.0013888889f) pull = -0.0013888889f;
    if (pull > 0.0013888889f) pull = 0.0013888889f;
    smoke::set_hf(p, kType34Rise, u + pull);

    const float phase = type34_wrap_angle(smoke::hf(p, kType34Phase) + smoke::hf(p, 56));
    smoke::set_hf(p, kType34Phase, phase);
    // The quarter turn makes the sway perpendicular to the view angle. It is added to the position
    // and not to the stored velocity, so the drag does not damp it.
    const float angle = type34_wrap_angle(ps.view_value.to_host() + 1.5707964f);
    const float sway = host::sin_f32(phase), amplitude = smoke::hf(p, 60);
    smoke::set_hf(p, 16, smoke::hf(p, 16) + vx + host::cos_f32(angle) * sway * amplitude);
    smoke::set_hf(p, 20, smoke::hf(p, 20) + vy + host::sin_f32(angle) * sway * amplitude);
}

}  // namespace qz::game
