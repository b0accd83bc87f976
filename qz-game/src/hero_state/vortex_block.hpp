// The Dora Dezeri's vortex as the hero record keeps it: a tube of ten spine
// points trailing from the muzzle, a ring of twenty points about each, the
// light and texture phase of every ring, the slow wobble of its first step,
// and the records of the particles that travel along it toward the muzzle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::game {

using VortexVec = std::array<float, 3>;

inline constexpr size_t kVortexSpinePoints = 10;
inline constexpr size_t kVortexRingPoints = 20;
inline constexpr size_t kVortexParticles = 200;

// One particle travelling down the tube: from spine point `segment` toward
// `segment` - 1, twisting between two ring points.
struct VortexParticle {
    uint64_t live = 0;
    uint64_t particle = 0;  // its slot in the particle pool
    float along = 0;        // distance travelled on the current segment
    float twist = 0;        // 0..1 between two ring points
    float twist_speed = 0;
    float speed = 0;  // distance per tick
    uint16_t segment = 0;
    uint16_t ring_point = 0;
    friend bool operator==(const VortexParticle&, const VortexParticle&) = default;
};

struct SuckVortex {
    uint64_t valid = 0;  // 1 after a step or idle update
    uint64_t frame = 0;  // the tick of that update
    std::array<VortexParticle, kVortexParticles> particles{};
    std::array<VortexVec, kVortexSpinePoints> spine{};  // 0 is the muzzle
    std::array<std::array<VortexVec, kVortexRingPoints>, kVortexSpinePoints> rings{};
    std::array<float, kVortexSpinePoints> bend{};
    std::array<float, kVortexSpinePoints> ring_phase{};
    std::array<int16_t, kVortexSpinePoints> ring_light{};  // 64 and above is full
    VortexVec wobble{};
    VortexVec wobble_target{};
    float wobble_angle = 0;
    int32_t wobble_clock = 0;
    float spin = 0;
    float scroll_a = 0;
    float scroll_b = 0;
    float speed = 0.006f;
    float scroll_a_prev = 0;
    uint8_t reset = 1;            // rebuild the spine on the next step
    uint8_t clear_particles = 1;  // free every particle record on that rebuild
    friend bool operator==(const SuckVortex&, const SuckVortex&) = default;
};

}  // namespace qz::game
