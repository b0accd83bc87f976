// The state of a jagged beam or bolt between two points, as the beam steps
// advance it and the beam renderers draw it, and the level's one shared
// bolt record that every bolt of a level lays out, animates and draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::game {

using V3f = std::array<float, 3>;

inline constexpr size_t kBeamPoints = 19;  // points 1 to 19 after the start
inline constexpr size_t kBeamBranches = 4;

// One beam effect's state, read by the beam renderer. The per-point tables
// hold points 1 to 19 (entry p - 1 for point p).
struct BeamRecord {
    V3f start{};
    std::array<V3f, kBeamPoints> main_path{};
    V3f glow_start{};
    std::array<V3f, kBeamPoints> glow_path{};
    std::array<float, kBeamPoints> jitter{};
    std::array<V3f, kBeamPoints> side{};
    std::array<float, kBeamPoints> wave{};
    std::array<float, 3> phase{};
    std::array<std::array<V3f, 5>, kBeamBranches> branches{};
    std::array<int16_t, kBeamBranches> branch_timer{};
    std::array<uint16_t, kBeamBranches> branch_alpha{};
    uint32_t colour = 0;
    uint8_t dirty = 0;  // 1: rebuild requested
    friend bool operator==(const BeamRecord&, const BeamRecord&) = default;
};

// The shared bolt: the beam (its start and 19 points), the strip's texture
// scroll, the life the frame hook sets, the start and end last handed to it,
// the point and the down vector it was last seen from, and the two random
// size offsets of the glows at its end.
struct BoltRecord {
    BeamRecord beam{};
    float scroll = 0;
    uint16_t life = 0;
    V3f start_copy{};
    V3f end_copy{};
    V3f reference_point{};
    V3f reference_vector{};
    std::array<float, 2> end_jitter{};
    friend bool operator==(const BoltRecord&, const BoltRecord&) = default;
};

}  // namespace qz::game
