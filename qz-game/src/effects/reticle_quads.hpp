// The aiming reticles the weapons place in the world: two textured squares
// about the reticle's centre, facing along its direction and spinning in
// opposite senses, one full turn per spin period. The angles and the spin
// are plain single precision; the rotations are the console's Euler
// matrices.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

using ReticlePoint = std::array<float, 3>;

// The look of a reticle (static weapon data).
struct ReticleStyle {
    uint64_t texture_a = 0;
    uint64_t texture_b = 0;
    uint64_t spin_period = 0;  // ticks per turn; 0 counts as 1
    float half_size = 0;
    uint32_t colour = 0;  // every corner's colour word, alpha in the high byte
    int8_t mode = 0;      // the blend of both squares
    friend bool operator==(const ReticleStyle&, const ReticleStyle&) = default;
};

// A reticle as a weapon writes it for the frame.
struct WorldReticle {
    ReticleStyle style{};
    ReticlePoint position{};
    ReticlePoint direction{};
    friend bool operator==(const WorldReticle&, const WorldReticle&) = default;
};

struct ReticleSquare {
    uint64_t texture = 0;
    std::array<ReticlePoint, 4> corners{};
    friend bool operator==(const ReticleSquare&, const ReticleSquare&) = default;
};

// The angles of a direction (a, b, c): the pitch pi/2 less the elevation
// atan2(b, sqrt(a a + c c)), brought into [-pi, pi), and the heading
// atan2(a, c); each 0 where its atan2 has two zero arguments.
struct ReticleAngles {
    float pitch = 0;
    float heading = 0;
};
ReticleAngles reticle_angles(const ReticlePoint& direction);

// The spin angle at tick t: fmod((t mod n) 2pi / n + pi, 2pi) - pi, n the
// period (at least 1).
float reticle_spin(uint64_t spin_period, uint64_t tick);

// The two squares at tick `tick`: corners (-q, 0, q) (q, 0, q) (-q, 0, -q)
// (q, 0, -q) turned by the spin about the square's own y, then by the
// direction's matrix, then moved to the position; square A spins by +s with
// texture A, square B by -s with texture B.
std::array<ReticleSquare, 2> reticle_quads(const WorldReticle& reticle, uint64_t tick);

}  // namespace qz::game
