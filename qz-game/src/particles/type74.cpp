/*
 * Keeps a sprite at an offset inside a moby's own frame, so that it follows the moby's moves and
 * turns while drifting at a slowing speed. The spawn turns the world position into that offset and
 * the update turns it back with the moby's current rows. Colour and size come from a ramp held
 * once in ps.ramp_list and shared by the sprites that use it. A sprite stores only the ramp's
 * place there, so entries must not be moved or removed while sprites still refer to them.
 */
#include "qz-game/src/particles/type74.hpp"

#include <algorithm>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

// A Particle serves as a byte buffer, so the key has the layout that its setters write. The five
// fields fill all 16 bytes, so equal keys mean equal ramps.
std::array<uint8_t, 16> sprite74_ramp_bytes(const Type74Ramp& ramp) {
    Particle scratch;
    scratch.set_u32(0, ramp.colour_a);
    scratch.set_u32(4, ramp.colour_b);
    scratch.set_i32(8, ramp.frames);
    scratch.set_i16(12, ramp.size_base);
    scratch.set_i16(14, ramp.size_step);
    std::array<uint8_t, 16> out{};
    std::copy_n(scratch.bytes.begin(), 16, out.begin());
    return out;
}

// Reads the same offsets as sprite74_ramp_bytes writes; the two must change together.
Type74Ramp sprite74_ramp_of(const std::array<uint8_t, 16>& bytes) {
    Particle scratch;
    std::copy(bytes.begin(), bytes.end(), scratch.bytes.begin());
    return {scratch.u32(0), scratch.u32(4), scratch.i32(8), scratch.i16(12), scratch.i16(14)};
}

std::pair<bool, uint32_t> particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t moby,
                                                const Type74Frame& frame, const Ps2Vec& position,
                                                const std::array<float, 3>& velocity, const Type74Ramp& ramp,
                                                uint32_t blend_index) {
    const auto [ok, slot] = smoke::take_slot(ps, 74);
    if (!ok) return {false, kParticlePoolSize};
    const std::array<uint8_t, 16> key = sprite74_ramp_bytes(ramp);
    auto found = std::find(ps.ramp_list.begin(), ps.ramp_list.end(), key);
    // A ramp is added only when no equal one is listed. The iterator is fetched again after
    // push_back, which may have moved the storage.
    if (found == ps.ramp_list.end()) {
        ps.ramp_list.push_back(key);
        found = ps.ramp_list.end() - 1;
    }
    const auto index = static_cast<uint32_t>(found - ps.ramp_list.begin());
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 74));
    p.set_u8(3, wrapping_cast<uint8_t>(strict_add(68u, strict_mul(4u, blend_index))));
    p.set_u32(4, ramp.colour_a);
    p.set_u8(8, static_cast<uint8_t>(rand_next(seed) & 0xFFu));
    p.set_u8(9, 164);
    p.set_frames(wrapping_cast<int16_t>(ramp.frames));
    // The size stays 0 until the first update works it out from the ramp.
    drift::set_hf(p, 12, 0.0f);
    p.set_vec4(16, position);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, sprite74::kVelocity + 4 * k, at(velocity, k));
    p.set_u32(sprite74::kReference, wrapping_cast<uint32_t>(strict_add(moby, uint64_t{1})));
    const std::array<float, 3> d{position.x.to_host() - frame.position[0], position.y.to_host() - frame.position[1],
                                 position.z.to_host() - frame.position[2]};
    // Each offset component is the distance along one row. With rows (0, 1, 0), (-1, 0, 0), (0, 0,
    // 1) and d = (2, 0, 0) the offset is (0, -2, 0), and the update's sum gives (2, 0, 0) back.
    // This holds only for rows of length 1 at right angles.
    for (uint32_t r = 0; r < 3; ++r) {
        const std::array<float, 3>& row = at(frame.rows, r);
        drift::set_hf(p, sprite74::kOffset + 4 * r, row[0] * d[0] + row[1] * d[1] + row[2] * d[2]);
    }
    // Stored one higher than the index, so 0 stands for no ramp; the update rejects 0 and anything
    // past the list's end before it reads an entry.
    p.set_u32(sprite74::kRamp, strict_add(index, 1u));
    return {true, slot};
}

void particle_type74_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t ramp_index = p.u32(sprite74::kRamp);
    if (ramp_index == 0 || ramp_index > ps.ramp_list.size()) {
        smoke::release(ps, slot);
        return;
    }
    const uint32_t reference = p.u32(sprite74::kReference);
    const ParticleMobySnapshot* link = nullptr;
    if (p.type() == 74 && !p.is_free() && reference != 0 && ps.moby_snapshots.contains(uint64_t{reference} - 1)) {
        const ParticleMobySnapshot& s = ps.moby_snapshots.at(uint64_t{reference} - 1);
        if (s.state != 253 && s.state != 254) link = &s;
    }
    const Type74Ramp ramp = sprite74_ramp_of(at(ps.ramp_list, ramp_index - 1));
    const int32_t left = p.frames();
    // Growth follows the life already used: step 20 over 40 frames with 30 left adds 20 x 10 / 40
    // = 5, so base 10 gives 15, stored as 15000. The 64-bit product cannot overflow, and the max
    // prevents a division by zero.
    const int64_t grown = int64_t{ramp.size_step} * (int64_t{ramp.frames} - left) / std::max(ramp.frames, 1);
    drift::set_hf(p, 12, static_cast<float>(narrow<int32_t>(int64_t{ramp.size_base} + grown)) * 1000.0f);
    // Loses 2 percent a tick, before the move below, so the first step is already 0.98 of the
    // spawn velocity; after 10 ticks about 0.82 is left.
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, sprite74::kVelocity + 4 * k, drift::hf(p, sprite74::kVelocity + 4 * k) * 0.98f);
    // From here on the link is dereferenced, so a sprite whose moby is gone or in state 253 or 254
    // must leave first.
    if (link == nullptr) {
        smoke::release(ps, slot);
        return;
    }
    drift::add_xyz(p, sprite74::kOffset, sprite74::kVelocity);
    const float ox = drift::hf(p, sprite74::kOffset), oy = drift::hf(p, sprite74::kOffset + 4), oz = drift::hf(p, sprite74::kOffset + 8);
    for (uint32_t c = 0; c < 3; ++c)
        drift::set_hf(p, 16 + 4 * c,
                      at(link->position, c).to_host() + ox * at(link->rows[0], c).to_host() +
                          oy * at(link->rows[1], c).to_host() + oz * at(link->rows[2], c).to_host());
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
    // Runs from 1 down toward 0, so the colour goes from A to B. The count was read before the
    // countdown, so the first tick shows A unmixed.
    const float t = static_cast<float>(left) / static_cast<float>(ramp.frames);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), ramp.colour_b, ramp.colour_a));
    smoke::count_down_releases(ps, slot);
}

bool GameParticleRoutines::particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t slot,
                                                    const std::array<Ps2Float, 12>& frame, const Type74Offset& offset,
                                                    const std::array<Ps2Float, 3>& velocity,
                                                    const Type74Template& ramp, int32_t flag) {
    Type74Frame f;
    for (uint32_t k = 0; k < 3; ++k) {
        at(f.position, k) = at(frame, k).to_host();
        // The first three values are the position and the rows follow: row 1, component 2 is
        // element 3 + 3 + 2 = 8.
        for (uint32_t c = 0; c < 3; ++c) at(at(f.rows, k), c) = at(frame, 3 + 3 * k + c).to_host();
    }
    const auto word_of = [](const std::array<uint8_t, 4>& b) {
        // The first byte goes lowest whatever the host's byte order: 11, 22, 33, 80 in hex become
        // 0x80332211.
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    };
    const Type74Ramp r{word_of(ramp.colour_a), word_of(ramp.colour_b), ramp.life, ramp.value_a, ramp.value_b};
    return qz::game::particle_type74_spawn(ps, seed, slot, f, {offset.x, offset.y, offset.z, offset.w},
                                           {velocity[0].to_host(), velocity[1].to_host(), velocity[2].to_host()},
                                           r, wrapping_cast<uint32_t>(flag))
        .first;
}

}  // namespace qz::game
