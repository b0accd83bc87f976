/*
 * Stretches a two-ended sprite from a point on a moby and re-aims it every tick. The spawn puts
 * both ends on one start point and keeps the base width and base length in the record, and the
 * update rebuilds both ends from the joint's current pose. There is no frame countdown here: the
 * streak lasts until its moby's snapshot is missing, shows another class or is in state 253 or
 * 254.
 */
#include "qz-game/src/particles/type68.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

void streak68_put(Particle& p, uint32_t offset, const std::array<float, 3>& v) {
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, offset + 4 * k, at(v, k));
}

}  // namespace

std::pair<bool, uint32_t> particle_type68_spawn(ParticleSystem& ps, const Type68Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 68);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 3);
    p.set_u8(2, particle_texture_slot(ps, 68));
    p.set_u8(3, 72);
    p.set_u32(4, params.head_colour);
    p.set_u8(9, static_cast<uint8_t>((params.draw_word >> 1) & 0xF0u));
    p.set_u32(12, params.tail_colour);
    streak68_put(p, streak68::kHead, params.start);
    drift::set_hf(p, streak68::kHeadWidth, params.head_width);
    streak68_put(p, streak68::kTail, params.start);
    drift::set_hf(p, streak68::kTailWidth, params.tail_width);
    // Stored as moby + 1, so that 0 can mean no moby: moby 0 is kept as 1, and the update
    // subtracts the 1 again.
    p.set_u32(streak68::kReference, wrapping_add(params.moby, 1u));
    p.set_u8(streak68::kJoint, params.joint);
    p.set_u8(streak68::kSpread, params.spread);
    p.set_u16(streak68::kClass, params.class_id);
    drift::set_hf(p, streak68::kWidthBase, params.head_width);
    drift::set_hf(p, streak68::kLengthBase, params.length);
    return {true, slot};
}

void particle_type68_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const uint32_t reference = p.u32(streak68::kReference);
    if (p.type() != 68 || p.is_free() || reference == 0 || !ps.moby_snapshots.contains(uint64_t{reference} - 1)) {
        smoke::release(ps, slot);
        return;
    }
    const uint64_t moby = uint64_t{reference} - 1;
    const ParticleMobySnapshot& s = ps.moby_snapshots.at(moby);
    if (s.class_id != p.u16(streak68::kClass) || s.state == 253 || s.state == 254) {
        smoke::release(ps, slot);
        return;
    }
    std::array<float, 3> head{}, direction{};
    const std::pair<uint64_t, uint8_t> key{moby, p.u8(streak68::kJoint)};
    // Row 3 of the pose is the point and row 0 the direction. Without a pose for this joint, the
    // moby's own position and first row stand in.
    if (ps.joint_poses.contains(key)) {
        const formats::Ps2Mat4& pose = ps.joint_poses.at(key);
        head = {pose[3].x.to_host(), pose[3].y.to_host(), pose[3].z.to_host()};
        direction = {pose[0].x.to_host(), pose[0].y.to_host(), pose[0].z.to_host()};
    } else {
        head = {s.position[0].to_host(), s.position[1].to_host(), s.position[2].to_host()};
        direction = {s.rows[0][0].to_host(), s.rows[0][1].to_host(), s.rows[0][2].to_host()};
    }
    const float spread = static_cast<float>(p.u8(streak68::kSpread));
    const float f = ps2_rand_float(seed, Ps2Float::from_host(0.05f), Ps2Float::from_host(1.0f)).to_host();
    const float r = ps2_rand_float(seed, Ps2Float::from_host(-spread), Ps2Float::from_host(spread)).to_host();
    // The result has the opposite sign to the base, so a positive base puts the tail behind the
    // head. A spread of 20 draws r from -20 to 20 and gives -1.2 to -0.8 times the base.
    const float length = drift::hf(p, streak68::kLengthBase) * (r / 100.0f - 1.0f);
    const float d = host::sqrt_f32(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    std::array<float, 3> tail = head;
    // Dividing by d makes the length independent of the row's scale. A zero direction leaves the
    // tail on the head.
    if (d != 0.0f)
        for (uint32_t k = 0; k < 3; ++k) at(tail, k) = at(head, k) + at(direction, k) * length / d;
    // The head's fourth word is its width: the drawn width is stored over the
    // pose's (or 1.0) that comes with the head.
    streak68_put(p, streak68::kHead, head);
    // Scales the stored base and not last tick's width, so the drawn factors do not build up.
    drift::set_hf(p, streak68::kHeadWidth, f * drift::hf(p, streak68::kWidthBase));
    streak68_put(p, streak68::kTail, tail);
}

}  // namespace qz::game
