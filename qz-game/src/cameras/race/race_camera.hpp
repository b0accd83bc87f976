// The race camera (class 21): it films the hero on one of up to three race
// paths, orbiting him at the yaw, pitch and distance a fixed script of
// keyframes gives for each stretch of the race, and sends one-shot turn and
// event requests to the tick at fixed marks of his progress.
//
// Host single precision in the order written (sine, cosine and arc tangent
// of the host maths); hero floats through the load rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// One keyframe of the script: look pitch and yaw offsets, orbit yaw and pitch
// (degrees), orbit distance, a stamp the camera does not read, and per race
// variant the fixed yaw (radians, 0 none) and the progress it is reached at.
struct RaceKeyframe {
    float look_pitch, look_yaw, orbit_yaw, orbit_pitch, distance;
    uint32_t stamp;
    std::array<float, 3> fixed_yaw;
    std::array<float, 3> progress;
};
inline constexpr size_t kRaceKeyframes = 32;  // 31 and the closing entry
extern const std::array<RaceKeyframe, kRaceKeyframes> kRaceScript;
// Rows by counter value, columns by variant.
extern const std::array<std::array<float, 3>, 2> kRaceTurnMarks;
extern const std::array<std::array<float, 3>, 3> kRaceEventMarks;

// The follow-up block's race values: its flags (the part's presence word),
// the event mobys, the three race paths (the rails' list) and the counters.
struct RaceParams {
    uint32_t flags = 0;
    std::array<int32_t, 3> event_mobys{};
    std::array<int32_t, 3> paths{};
    friend bool operator==(const RaceParams&, const RaceParams&) = default;
};
std::optional<RaceParams> race_params_of(const LevelCamera& record);

// The class-21 part of the switch into the record at class_row (only when
// its flags are exactly 1): armed 2, the three length lists, the counters 0,
// the orbit of keyframe 0 and the camera placed on it, looking at the hero.
void race_camera_enter(FollowCamera& camera, const CameraContext& context);

// One tick of the active race camera.
void race_camera_step(FollowCamera& camera, const CameraContext& context);

}  // namespace qz::game
