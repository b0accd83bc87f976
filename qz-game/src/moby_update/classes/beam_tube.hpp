// The beam tube: a bending, spiralling tube of light rebuilt every tick from
// a start point along a heading, bending toward an optional target over its
// last segments, with rings about its spine, a spiral ribbon, sparkles and
// spark streaks, and rings that travel along it. The transforming ray and
// the level-18 finale drive it; both own the state and call beam_tube_step
// once per tick. Plain single precision with the host sine and cosine; the
// draws come from the console generator through the caller's seed. The draw
// items go to the caller's list for the renderer of weapon effects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::game {

using BeamVec = std::array<float, 3>;

inline constexpr uint32_t kBeamSpinePoints = 13;
inline constexpr uint32_t kBeamRings = 11;       // about spine points 2 to 12
inline constexpr uint32_t kBeamRingVertices = 20;
inline constexpr uint32_t kBeamTravelRings = 3;

// A ring that travels along the tube.
struct BeamTravelRing {
    int32_t life = 0;  // ticks
    float alpha = 0.0f;
    float travelled = 0.0f;
    float scale = 0.0f;
    BeamVec position{};
    BeamVec heading{};
    bool active = false;
    friend bool operator==(const BeamTravelRing&, const BeamTravelRing&) = default;
};

// The caller's tube, kept from tick to tick.
struct BeamTubeState {
    std::array<BeamVec, kBeamSpinePoints> points{};  // point 0 the start; point 1 is the caller's
    std::array<BeamVec, 2> start_copies{};
    std::array<std::array<BeamVec, kBeamRingVertices>, kBeamRings> rings{};
    std::array<BeamVec, kBeamRings> ribbon_a{}, ribbon_b{};
    float seg_len = 0.0f;
    float tube_length = 0.0f;  // the distance the travelling rings go (the caller's)
    float phase = 0.0f;
    BeamVec up{};
    BeamVec glow_point{};
    std::array<float, 4> scroll{};
    uint32_t item_count = 0;
    int32_t ring_timer = 0;
    std::array<BeamTravelRing, kBeamTravelRings> travel_rings{};
    std::array<BeamVec, 2> sparkle_points{};  // where the sparkle pairs go (the caller's)
    friend bool operator==(const BeamTubeState&, const BeamTubeState&) = default;
};

// What the tube bends toward.
struct BeamTubeTarget {
    BeamVec point{};
    float size = 0.0f;
    friend bool operator==(const BeamTubeTarget&, const BeamTubeTarget&) = default;
};

inline constexpr uint8_t kBeamItemStreak = 16;
inline constexpr uint8_t kBeamItemSparkle = 0x03;  // with 0x20 in the second kind byte

// One draw item of the renderer of weapon effects.
struct BeamDrawItem {
    uint8_t kind = 0;
    uint8_t kind2 = 0;
    uint8_t sign = 1;  // 1 or 255
    uint16_t count = 0;
    float size_a = 0.0f, size_b = 0.0f;
    uint32_t colour = 0;
    uint32_t word = 0;
    BeamVec direction{};
    float length = 0.0f;
    BeamVec position{};
    float one = 1.0f;
    std::optional<BeamTubeTarget> target;  // the flag and the record it refers to
    friend bool operator==(const BeamDrawItem&, const BeamDrawItem&) = default;
};

inline constexpr std::array<uint32_t, 5> kBeamSparkColours = {0x7f207f7fu, 0x7f7f2020u, 0x7f20207fu, 0x7f7f207fu,
                                                              0x7f7f7f20u};

// One tick: the geometry, the sparkle pairs and the spark streak by draws,
// the travelling rings, the glow point and the texture scroll.
void beam_tube_step(BeamTubeState& state, const BeamVec& start, const BeamVec& spark_dir, float yaw, float pitch,
                    const std::optional<BeamTubeTarget>& target, float length, const BeamVec& up, uint32_t& seed,
                    std::vector<BeamDrawItem>& items);

// Rebuilds the spine (points 2 to 12 from point 1 on), the rings and the
// ribbon. The heading bends the spine with a lag that grows toward the tip.
void beam_tube_geometry(BeamTubeState& state, const BeamVec& start, float yaw, float pitch,
                        const std::optional<BeamTubeTarget>& target, float length, const BeamVec& up);

// Starts a travelling ring every 45 ticks (in the first free of three
// slots) and moves each along the spine, then straight on.
void beam_tube_rings(BeamTubeState& state);

}  // namespace qz::game
