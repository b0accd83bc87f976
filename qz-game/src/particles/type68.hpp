// Type 68: a streak from a moby joint along the joint's first axis, aimed
// anew every tick with a drawn length and head width. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace streak68 {
// +16 the head (+28 its width), +32 the tail (+44 its width), +48 the moby
// reference, +52 the joint, +53 the length spread in percent, +54 the class
// the moby must keep, +56 the head width base, +60 the length base.
inline constexpr uint32_t kHead = 16, kHeadWidth = 28, kTail = 32, kTailWidth = 44, kReference = 48, kJoint = 52,
                          kSpread = 53, kClass = 54, kWidthBase = 56, kLengthBase = 60;
}  // namespace streak68

struct Type68Params {
    std::array<float, 3> start{};  // both ends
    uint32_t moby = 0;
    float head_width = 0.0f;  // the base the drawn factor scales
    float tail_width = 0.0f;
    float length = 0.0f;
    uint32_t head_colour = 0, tail_colour = 0;
    uint16_t draw_word = 0;
    uint16_t class_id = 0;
    uint8_t joint = 0;
    uint8_t spread = 0;
    friend bool operator==(const Type68Params&, const Type68Params&) = default;
};

// No draws.
std::pair<bool, uint32_t> particle_type68_spawn(ParticleSystem& ps, const Type68Params& params);
void particle_type68_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
