/*
 * Spawns and advances a two-ended streak that closes in on a moby. The spawn stores both end
 * points and a key for the moby; the update looks that key up in the snapshots, shrinks the
 * distance of both ends to the moby's current position and releases the slot on arrival, on
 * timeout or when the moby is gone.
 */
#include "qz-game/src/particles/type31.hpp"

#include <array>

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +16 point A, +32 point B, +48 the moby row + 1.
constexpr uint32_t kPulledA = 16;
constexpr uint32_t kPulledB = 32;
constexpr uint32_t kPulledMoby = 48;

float pulled_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float square = 0.0f;
    for (uint32_t k = 0; k < 3; ++k) {
        const float d = at(a, k) - at(b, k);
        square = square + d * d;
    }
    return host::sqrt_f32(square);
}

}  // namespace

bool particle_type31_spawn(ParticleSystem& ps, uint32_t colour, const Ps2Vec& start, int32_t moby,
                           const std::array<Ps2Float, 3>& target) {
    const auto [ok, slot] = smoke::take_slot(ps, 31);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 2);
    p.set_u8(2, 0);
    p.set_u8(3, 68);
    p.set_u32(4, colour);
    p.set_u8(9, 116);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 90)));
    p.set_u32(12, colour & 0x00FFFFFFu);
    const Ps2Float s[3] = {start.x, start.y, start.z};
    for (uint32_t k = 0; k < 3; ++k) {
        const float t = at(target, k).to_host();
        // Per axis, a start of 10 and a target of 2 put A at 4 and B at 10.
        drift::set_hf(p, kPulledA + 4 * k, t + (at(s, k).to_host() - t) * 0.25f);
        p.set_f32(kPulledB + 4 * k, at(s, k));
    }
    p.set_f32(44, start.w);
    // The shift by one frees 0 to mean no moby, so a row of -1 is released on its first update.
    p.set_u32(kPulledMoby, wrapping_add(wrapping_cast<uint32_t>(moby), 1u));
    return true;
}

void particle_type31_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t field = p.u32(kPulledMoby);
    // The zero test must come before the subtraction, and the lookup below relies on the entry
    // being present.
    if (p.type() != 31 || p.is_free() || field == 0 || !ps.moby_snapshots.contains(uint64_t{field} - 1)) {
        smoke::release(ps, slot);
        return;
    }
    const ParticleMobySnapshot& moby = ps.moby_snapshots.at(uint64_t{field} - 1);
    if (moby.state == 253 || moby.state == 254) {
        smoke::release(ps, slot);
        return;
    }
    if (smoke::count_down_releases(ps, slot)) return;
    std::array<float, 3> a{}, b{}, t{};
    for (uint32_t k = 0; k < 3; ++k) {
        at(t, k) = at(moby.position, k).to_host();
        // Both gaps shrink in proportion, B's slightly faster: with the moby at 0, A goes from 4
        // to 3.72 and B from 10 to 9.29. A moving moby is followed because its position is read
        // afresh.
        at(a, k) = at(t, k) + (drift::hf(p, kPulledA + 4 * k) - at(t, k)) * 0.93f;
        at(b, k) = at(t, k) + (drift::hf(p, kPulledB + 4 * k) - at(t, k)) * 0.929f;
        drift::set_hf(p, kPulledA + 4 * k, at(a, k));
        drift::set_hf(p, kPulledB + 4 * k, at(b, k));
    }
    // The streak ends when its two ends nearly meet or when A is within one unit of the moby.
    if (pulled_distance(a, b) < 0.1f || pulled_distance(a, t) < 1.0f) smoke::release(ps, slot);
}

}  // namespace qz::game
