/*
 * Spawns and moves rain streaks, each a pair of points A and B held in one particle, B lying ahead
 * of A along the velocity. The spawn sets length and look by kind and stores the velocity and a
 * floor height. An update first releases a streak whose A is below that floor or off the map, then
 * moves both points by the same step, checks the ground when B enters a new cell, and last applies
 * gravity for the next update.
 */
#include "qz-game/src/particles/type00.hpp"

#include <limits>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +4 colour A, +10 the kind, +12 colour B, +16 point A, +28 the width, +32
// point B, +48 the velocity, +60 the floor height.
constexpr uint32_t kRainKind = 10;
constexpr uint32_t kRainA = 16;
constexpr uint32_t kRainB = 32;
constexpr uint32_t kRainVelocity = 48;
constexpr uint32_t kRainFloor = 60;

struct RainLook {
    uint32_t alpha;
    float width;
    uint64_t frame;
};

// Kinds 1 and 2 share a texture frame and differ in width. Other kinds get zero alpha and width,
// with the kind itself as frame number, or 0 when negative.
RainLook rain_look(int32_t kind) {
    switch (kind) {
        case 0: return {20, 0.015f, 0};
        case 1: return {13, 0.5f, 1};
        case 2: return {13, 1.0f, 1};
        default: return {0, 0.0f, kind < 0 ? 0 : static_cast<uint64_t>(kind)};
    }
}

}  // namespace

float rain_ground_height(const ParticleSystem& ps, float x, float y) {
    const GroundHeightGrid* grid = ps.ground_marks.height_grid.get();
    if (grid == nullptr) return 0.0f;
    // Row by row index with the coordinates truncated toward zero. The product is taken in 64
    // bits, so saturated coordinates cannot overflow it before the range tests.
    const int64_t index = int64_t{saturating_cast<int32_t>(y)} * int64_t{grid->width} + saturating_cast<int32_t>(x);
    if (index < 0 || index > std::numeric_limits<int32_t>::max()) return 0.0f;
    if (static_cast<uint64_t>(index) >= grid->bytes.size()) return 0.0f;
    const float cell = static_cast<float>(at(grid->bytes, static_cast<uint64_t>(index)));
    const float low = grid->lowest.to_host(), high = grid->highest.to_host();
    // The bytes run downward: 0 is the highest ground and 255 the lowest. With low 10 and high 20,
    // a cell of 51 gives (1 - 0.2) * 10 + 10 = 18.
    return (1.0f - cell / 255.0f) * (high - low) + low;
}

std::pair<bool, uint32_t> particle_type00_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor_height,
                                                const std::array<Ps2Float, 3>& position, int32_t kind,
                                                const std::array<Ps2Float, 3>& velocity) {
    // Taken before the length is drawn, so a full pool leaves the seed untouched.
    const auto [ok, slot] = smoke::take_slot(ps, 0);
    if (!ok) return {false, kParticlePoolSize};
    float length = 0.0f;
    if (kind >= 0 && kind <= 2) {
        static constexpr float kLow[3] = {0.01f, 1.0f, 20.0f};
        static constexpr float kHigh[3] = {1.0f, 5.0f, 30.0f};
        const auto k = static_cast<uint32_t>(kind);
        length = ps2_rand_float(seed, Ps2Float::from_host(at(kLow, k)), Ps2Float::from_host(at(kHigh, k))).to_host();
    }
    const RainLook look = rain_look(kind);
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 3);
    p.set_u8(2, drift::frame_slot(ps, 0, look.frame));
    p.set_u8(3, 68);
    // Shifting by 22 puts a quarter of the alpha in the top byte: 20 gives 5 here, against the
    // full 20 in colour B below. For 13 the top byte is 3, and the leftover bit falls on one
    // already set in 0x60.
    p.set_u32(4, look.alpha << 22 | 0x606060u);
    p.set_u8(9, 100);
    p.set_u16(kRainKind, wrapping_cast<uint16_t>(kind));
    p.set_u32(12, look.alpha << 24 | 0x907070u);
    float v[3] = {};
    float square = 0.0f;
    for (uint32_t k = 0; k < 3; ++k) {
        at(v, k) = at(velocity, k).to_host();
        square = square + at(v, k) * at(v, k);
    }
    const float speed = host::sqrt_f32(square);
    for (uint32_t k = 0; k < 3; ++k) {
        const float a = at(position, k).to_host();
        drift::set_hf(p, kRainA + 4 * k, a);
        // B is `length` units from A along the velocity: with velocity (0, 0, -2) and length 3 it
        // lies 3 below. At zero speed both points coincide, which avoids 0/0.
        drift::set_hf(p, kRainB + 4 * k, speed == 0.0f ? a : a + length * at(v, k) / speed);
        p.set_f32(kRainVelocity + 4 * k, at(velocity, k));
    }
    // The width takes the word after A's three coordinates, and 1.0 the one after B's.
    drift::set_hf(p, 28, look.width);
    drift::set_hf(p, 44, 1.0f);
    p.set_f32(kRainFloor, floor_height);
    return {true, slot};
}

void particle_type00_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float ax = drift::hf(p, kRainA), ay = drift::hf(p, kRainA + 4);
    // Tests A as the last update left it, so the streak's rear end must pass the floor before this
    // releases it. The map spans 0 to 512 in x and y.
    if (drift::hf(p, kRainA + 8) < drift::hf(p, kRainFloor) || ax < 0.0f || ax > 512.0f || ay < 0.0f ||
        ay > 512.0f) {
        smoke::release(ps, slot);
        return;
    }
    const float dx = at(ps.rain_drift, 0).to_host(), dy = at(ps.rain_drift, 1).to_host();
    const float dz = at(ps.rain_drift, 2).to_host();
    // One vertical step serves both points, as wx and wy do below, so the streak keeps its length
    // and slant.
    const float w = drift::hf(p, kRainVelocity + 8) + dz;
    const float bz = drift::hf(p, kRainB + 8) + w;
    drift::set_hf(p, kRainB + 8, bz);
    drift::set_hf(p, kRainA + 8, drift::hf(p, kRainA + 8) + w);
    const float wx = dx + drift::hf(p, kRainVelocity), wy = dy + drift::hf(p, kRainVelocity + 4);
    const float old_bx = drift::hf(p, kRainB), old_by = drift::hf(p, kRainB + 4);
    const float bx = old_bx + wx, by = old_by + wy;
    drift::set_hf(p, kRainB, bx);
    drift::set_hf(p, kRainB + 4, by);
    drift::set_hf(p, kRainA, ax + wx);
    drift::set_hf(p, kRainA + 4, ay + wy);
    // The ground is looked up only when B changes cell: x going from 10.9 to 11.1 counts, from
    // 10.1 to 10.9 does not.
    const bool crossed = saturating_cast<int32_t>(bx) != saturating_cast<int32_t>(old_bx) ||
                         saturating_cast<int32_t>(by) != saturating_cast<int32_t>(old_by);
    if (p.i16(kRainKind) != 2 && crossed) {
        const float ground = rain_ground_height(ps, bx, by);
        const float rain_floor = ps.rain_floor.to_host();
        // The higher of the ground and the system's rain floor stops the streak.
        const float h = rain_floor <= ground ? ground : rain_floor;
        if (h > bz) {
            smoke::release(ps, slot);
            // Leaving here keeps the writes below from reaching a freed slot.
            return;
        }
        drift::set_hf(p, kRainFloor, dz + h);
    } else {
        // Without a new lookup the stored floor still shifts by the vertical drift, as the streak
        // does.
        drift::set_hf(p, kRainFloor, dz + drift::hf(p, kRainFloor));
    }
    // Done last, so this tick moved at the old speed. The velocity is per tick, hence the squared
    // step.
    drift::set_hf(p, kRainVelocity + 8, drift::hf(p, kRainVelocity + 8) + -9.8f * ps.step_squared.to_host());
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type00_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                     Ps2Float floor,
                                                                     const std::array<Ps2Float, 3>& position,
                                                                     int32_t kind,
                                                                     const std::array<Ps2Float, 3>& velocity) {
    // The qualified name reaches the free function; the bare name would find this member and call
    // itself.
    return qz::game::particle_type00_spawn(ps, seed, floor, position, kind, velocity);
}

}  // namespace qz::game
