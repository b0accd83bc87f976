// The wobbling beams of the energy barriers: four polylines of 30 points,
// each inner point drifting by its own delta while the beam's counter runs
// down, the beam laid straight anew when it reaches 0. The barriers of a
// level share one set in the game state; a curtain keeps its own in its
// private block.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct BeamSet {
    static constexpr uint64_t kBeams = 4;
    static constexpr uint64_t kPoints = 30;
    static constexpr uint64_t kDeltas = 28;  // one per inner point 1..28
    using Vec4 = std::array<float, 4>;
    std::array<std::array<Vec4, kDeltas>, kBeams> deltas{};
    std::array<std::array<Vec4, kPoints>, kBeams> points{};
    // Staggered so that no two beams are laid anew in the same step.
    std::array<int32_t, kBeams> counters{0, 11, 23, 34};
    friend bool operator==(const BeamSet&, const BeamSet&) = default;
};

}  // namespace qz::game
