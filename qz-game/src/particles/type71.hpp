// Type 71: a mote with two packed velocities and three phases, drawn toward
// its moby's origin point while the hero is near and brighter the nearer he
// is. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace mote71 {
// +32 and +36 the packed velocities, +40 and +44 colours A and B, +48, +50
// and +52 the lengths of the three phases, +56 the moby reference.
inline constexpr uint32_t kVelocity1 = 32, kVelocity2 = 36, kColourA = 40, kColourB = 44, kLength1 = 48,
                          kLength2 = 50, kLength3 = 52, kReference = 56;
}  // namespace mote71

// A small vector in one word: a scale k (1 to 255, in ten-thousandths) in
// the top byte and x, y, z as bytes about 127.
uint32_t mote71_pack(const std::array<float, 3>& v);
std::array<float, 3> mote71_unpack(uint32_t word);

struct Type71Params {
    Ps2Vec position{};
    std::array<float, 3> velocity1{};
    float size = 0.0f;
    std::array<float, 3> velocity2{};
    uint32_t colour_a = 0, colour_b = 0;
    uint32_t reference = 0;
    uint16_t length1 = 0, length2 = 0, length3 = 0;
    friend bool operator==(const Type71Params&, const Type71Params&) = default;
};

// One generator step for the rotation byte once a slot is taken.
bool particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params);
void particle_type71_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
