// The level's lists that the hero's gadgets and the hoverboard read through
// the tick view: the Vivavezev's swing targets, the grind paths and the
// hoverboard track record. The tick fills them before the hero steps; a
// level without them leaves them empty (or the track record absent).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// A Vivavezev target: its point, the rope's values for a swing under it,
// and whether it turns a swinging hero with it.
struct SwingTarget {
    uint64_t handle = 0;
    uint32_t kind = 0;  // 2: cannot be used
    std::array<formats::Ps2Float, 3> point{};
    formats::Ps2Float facing{};
    formats::Ps2Float rest_length{};
    formats::Ps2Float max_speed{};
    formats::Ps2Float stiffness{};
    formats::Ps2Float damping{};
    formats::Ps2Float max_rate{};  // the rope's largest change per frame
    uint8_t turns = 0;
    friend bool operator==(const SwingTarget&, const SwingTarget&) = default;
};

// A moby along the hoverboard track (a gate, a ring or a pickup).
struct TrackMoby {
    std::array<formats::Ps2Float, 3> position{};
    std::array<std::array<formats::Ps2Float, 3>, 3> axes{};
    uint64_t handle = 0;
    int32_t points = 0;
    uint16_t class_id = 0;
    uint8_t state = 0;
    friend bool operator==(const TrackMoby&, const TrackMoby&) = default;
};

struct TrackRecord {
    std::vector<formats::Ps2Vec> points;  // the course along which the rider's index counts
    int32_t number = -1;                  // negative: none
    uint8_t race_start = 0;               // 1: a ride that starts here starts a race
    std::vector<formats::Ps2Vec> respawn_points;
    std::array<std::optional<std::vector<TrackMoby>>, 3> mobys;  // gates, rings, pickups
    uint8_t scoring = 0;                                         // 1: scoring is on
    friend bool operator==(const TrackRecord&, const TrackRecord&) = default;
};

}  // namespace qz::game
