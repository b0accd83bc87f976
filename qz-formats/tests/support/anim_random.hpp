// Random classes, frames and animation states for the differential tests of
// the pose and playback code. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::formats::test {

struct AnimRandom {
    std::mt19937_64 rng;
    // No words with the exponent 255: the values that the vector road of
    // pose evaluation takes (it leaves the larger ones to the console road).
    bool moderate = false;
    explicit AnimRandom(uint64_t seed, bool moderate_words = false) : rng(seed), moderate(moderate_words) {}

    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // A float word of moderate size with a random sign, sometimes a special.
    Ps2Float word(int min_exp = 110, int max_exp = 135);
    // A phase: mostly in [0, 1), with zeros, one, negatives and large values.
    Ps2Float phase();

    MobyFrame frame(uint32_t joints);
    // A class of `joints` joints (at most 130) with sequences.
    MobyBindPose pose_class(uint32_t joints);
    MobyAnimState state(const MobyBindPose& cls);
    AnimLayer layer(const MobyBindPose& cls, const MobyBindPose* other);
    JointManipulator manipulator(uint32_t joints);
};

}  // namespace qz::formats::test
