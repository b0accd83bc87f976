/*
 * Spawns and drives a flare that is placed anew each tick from a joint or moby position, shifted
 * toward the view point. The spawn stores the moby reference, joint, pulse, glow and pull in the
 * record, and the update advances them all from there. The flare ends when its frames run out,
 * when its anchor can't be found or when the pulse drops below zero. Size steers the pulse, so the
 * size step has to come first.
 */
#include "qz-game/src/particles/type61.hpp"

#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

void flare61_place(Particle& p, const std::array<float, 3>& at_point) {
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 16 + 4 * k, at(at_point, k));
}

// The joint's pose position, else the moby's; none while the moby is gone.
std::optional<std::array<float, 3>> flare61_anchor(const ParticleSystem& ps, const Particle& p) {
    if (p.type() != 61 || p.is_free()) return std::nullopt;
    const uint32_t reference = p.u32(flare61::kReference);
    // The reference is the moby number plus one, which leaves 0 free to mean no moby.
    if (reference == 0) return std::nullopt;
    const uint64_t moby = uint64_t{reference} - 1;
    if (!ps.moby_snapshots.contains(moby)) return std::nullopt;
    const ParticleMobySnapshot& s = ps.moby_snapshots.at(moby);
    // A snapshot can still exist for a moby whose state is 128 or more; it counts as gone, and the
    // update then releases the flare.
    if (s.state >= 128) return std::nullopt;
    const std::pair<uint64_t, uint8_t> key{moby, p.u8(flare61::kJoint)};
    if (ps.joint_poses.contains(key)) {
        const Ps2Vec& row = at(ps.joint_poses.at(key), 3);
        return std::array<float, 3>{row.x.to_host(), row.y.to_host(), row.z.to_host()};
    }
    return std::array<float, 3>{s.position[0].to_host(), s.position[1].to_host(), s.position[2].to_host()};
}

}  // namespace

// `d` is a distance in the units of the point, not a fraction. From (0, 0, 0) with the view at (0,
// 3, 4) the length is 5, so d = 1 gives k = 0.2 and the result (0, 0.6, 0.8). A `d` beyond the
// length passes the view point.
std::array<float, 3> flare61_pulled(const std::array<float, 3>& point, const std::array<Ps2Float, 3>& view, float d) {
    const std::array<float, 3> e{view[0].to_host() - point[0], view[1].to_host() - point[1],
                                 view[2].to_host() - point[2]};
    const float length = host::sqrt_f32(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (length == 0.0f) return point;
    const float k = d / length;
    return {point[0] + e[0] * k, point[1] + e[1] * k, point[2] + e[2] * k};
}

std::pair<bool, uint32_t> particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, float size, float pull,
                                                uint64_t moby, uint16_t joint, const std::array<float, 3>& point) {
    // The slot is taken before any draw, so a refused spawn leaves the seed as it was.
    const auto [ok, slot] = smoke::take_slot(ps, 61);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    const int32_t life = scaled_frame_count(ps, 80);
    const float glow = ps2_rand_float(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(1.0f)).to_host();
    const uint16_t frame = static_cast<uint16_t>(rand_next(seed) & 15u);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 61, frame));
    p.set_u8(3, 72);
    // The top byte, the alpha, starts at 0; the update writes it from the pulse.
    p.set_u32(4, 0x007F7F7Fu);
    p.set_u8(8, smoke::byte_of(glow * 255.0f));
    p.set_u8(9, 68);
    p.set_frames(wrapping_cast<int16_t>(life));
    drift::set_hf(p, 12, size);
    flare61_place(p, flare61_pulled(point, ps.view_position, pull));
    p.set_u32(flare61::kReference, wrapping_cast<uint32_t>(strict_add(moby, uint64_t{1})));
    drift::set_hf(p, flare61::kPulse, 0.0f);
    drift::set_hf(p, flare61::kGlow, glow);
    p.set_u16(flare61::kFrame, frame);
    p.set_u16(flare61::kJoint, joint);
    drift::set_hf(p, flare61::kStep, 0.015f);
    drift::set_hf(p, flare61::kPull, pull);
    return {true, slot};
}

void particle_type61_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const std::optional<std::array<float, 3>> anchor = flare61_anchor(ps, p);
    if (smoke::count_down_releases(ps, slot)) return;
    // Reached only if the countdown has not already released the slot, so it is not released
    // twice.
    if (!anchor) {
        smoke::release(ps, slot);
        return;
    }
    const auto frame = static_cast<uint16_t>((p.u16(flare61::kFrame) + 1u) & 15u);
    p.set_u16(flare61::kFrame, frame);
    float size = drift::hf(p, 12);
    // The size closes on the rest size from either side, by about a fortieth of it per tick when
    // growing and a tenth when shrinking. The min and max make it land exactly on kRestSize, which
    // the pulse test below needs to tell a settled flare from an oversized one.
    if (size < flare61::kRestSize) size = std::min(size + 3989.9998f, flare61::kRestSize);
    else if (size > flare61::kRestSize) size = std::max(size - 15959.999f, flare61::kRestSize);
    drift::set_hf(p, 12, size);
    // The glow is kept as a float because 0.001 is only about a quarter of a unit in the rotation
    // byte and would be lost if added there.
    const float glow = drift::hf(p, flare61::kGlow) + 0.001f;
    drift::set_hf(p, flare61::kGlow, glow);
    p.set_u8(8, smoke::byte_of(glow * 255.0f));
    float pulse = drift::hf(p, flare61::kPulse);
    float step = drift::hf(p, flare61::kStep);
    float limit = 0.15f;
    // A flare at or under rest size swings by 0.015 a tick up to about 0.3 and back. An oversized
    // one rises to about 0.15, where the step turns negative; the pulse then holds, as only a
    // positive step is added, until the size has settled and the fall can begin.
    if (size <= flare61::kRestSize) {
        pulse += step;
        limit = 0.3f;
    } else if (step > 0.0f) {
        pulse += step;
    }
    // Going over the limit undoes this tick's step and reverses it. The way down has no lower
    // turn: the first value below 0 ends the flare.
    if (pulse > limit) {
        pulse -= step;
        step = -step;
    } else if (pulse < 0.0f) {
        smoke::release(ps, slot);
        return;
    }
    drift::set_hf(p, flare61::kPulse, pulse);
    drift::set_hf(p, flare61::kStep, step);
    p.set_u8(7, smoke::byte_of(pulse * 256.0f));
    const float d = drift::hf(p, flare61::kPull);
    // Closes 17.5% of the gap between the pull and 1 each tick: 0 becomes 0.175, then about 0.319,
    // while a pull of 5 comes down to 4.3.
    const float pulled = d + (1.0f - d) * 0.175f;
    drift::set_hf(p, flare61::kPull, pulled);
    // Starts from the fresh anchor, not from the last position, so the pull does not add up over
    // ticks.
    flare61_place(p, flare61_pulled(*anchor, ps.view_position, pulled));
    p.set_u8(2, drift::frame_slot(ps, 61, frame));
}

bool GameParticleRoutines::particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a,
                                                    const std::array<Ps2Float, 2>& b, uint64_t slot, uint32_t joint,
                                                    const std::array<float, 4>& joint_position) {
    // Here `slot` is the moby number, not a particle slot; `a` is the size and b[0] the pull.
    return qz::game::particle_type61_spawn(ps, seed, a.to_host(), b[0].to_host(), slot,
                                           wrapping_cast<uint16_t>(joint),
                                           {joint_position[0], joint_position[1], joint_position[2]})
        .first;
}

}  // namespace qz::game
