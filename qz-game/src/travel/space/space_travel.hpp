// Space travel: the state of a sequence of space scenes (take-off, fly-away,
// the flight between planets, landing, the weapon demonstration) and the
// records one tick of it hands to the engine.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/space_scene_words.hpp"
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::game {

// A scene actor's class animation data with the scene's own animation
// installed as one sequence. Shared with the engine; the game side changes
// only a copy it holds alone.
using ActorPose = std::shared_ptr<formats::MobyBindPose>;
using SharedScene = std::shared_ptr<const formats::CutScene>;

namespace space_mode {
inline constexpr uint8_t kIdle = 0;
inline constexpr uint8_t kFading = 1;
inline constexpr uint8_t kStarting = 2;
inline constexpr uint8_t kRunning = 3;
}  // namespace space_mode

// The kinds as the game state publishes them.
namespace space_kind {
inline constexpr uint32_t kTakeOff = 0;
inline constexpr uint32_t kFlyAway = 3;
inline constexpr uint32_t kFlight = 4;
inline constexpr uint32_t kLanding = 8;
inline constexpr uint32_t kWeaponDemo = 259;
}  // namespace space_kind

namespace space_outcome {
inline constexpr int32_t kNone = -1;
inline constexpr int32_t kTakeOffEnded = 0;
inline constexpr int32_t kLandingEnded = 1;
inline constexpr int32_t kFlyAwayEnded = 2;
inline constexpr int32_t kFlightOver = 3;
inline constexpr int32_t kWeaponDemoEnded = 4;
}  // namespace space_outcome

// What a request asks of the engine: 0 scene event 0, 1 scene event 3, 2 a
// space sound stream (value), 3 scene event 2, 4 a vendor sound stream
// (value), 5 flight request 0, 6 flight request 1 (value: the variant).
// Kinds 0, 1, 3 and 5 leave the value 0.
struct SpaceRequest {
    uint32_t kind = 0;
    uint32_t value = 0;
    friend bool operator==(const SpaceRequest&, const SpaceRequest&) = default;
};

namespace actor_slot {
inline constexpr uint64_t kNoMoby = 0;
inline constexpr uint64_t kSpawned = 1;
inline constexpr uint64_t kEnd = 2;  // removal stops here
}  // namespace actor_slot

struct SpaceActorSlot {
    uint64_t state = actor_slot::kNoMoby;
    uint64_t moby = 0;
    uint32_t class_id = 0;  // the class spawned
    friend bool operator==(const SpaceActorSlot&, const SpaceActorSlot&) = default;
};

// One actor as drawn this tick.
struct SpaceActorDraw {
    uint64_t slot_state = 0;
    uint64_t moby = 0;
    uint32_t ship_fade_on = 0;
    Ps2Float ship_fade{};
    uint32_t has_tint = 0;
    uint32_t tint = 0;
    uint64_t actor = 0;
    uint64_t chunk = 0;
    uint32_t class_id = 0;
    Ps2Float blend{};  // between the two track samples
    std::array<Ps2Float, 3> position{};
    Ps2Float heading{};
    uint8_t flight = 0;
    uint8_t flight_key = 0;
    uint8_t trail = 0;
    uint8_t key_a = 0, key_b = 0;
    friend bool operator==(const SpaceActorDraw&, const SpaceActorDraw&) = default;
};

namespace pose_entry {
inline constexpr uint64_t kBuilt = 0;
inline constexpr uint64_t kPatched = 1;  // built and showing one flight key
inline constexpr uint64_t kEmpty = 2;
}  // namespace pose_entry

// The pose cache's entry of one actor slot.
struct ActorPoseEntry {
    ActorPose pose;
    uint64_t chunk = 0;     // the chunk it was built for
    uint8_t sequence = 0;   // where the scene's animation is installed
    uint64_t state = pose_entry::kEmpty;
    uint64_t patched_key = 0;
};

// What the flight scenes bring for a class the level lacks.
struct SceneClassEntry {
    std::shared_ptr<const formats::MobyBindPose> anim;  // none: the scenes bring no animation data
    std::vector<std::vector<uint8_t>> joint_lists;
    Ps2Float scale{};
};
using SceneClassTable = std::map<uint16_t, SceneClassEntry>;

struct FlyAwayPoint {
    Ps2Float x{}, y{}, z{}, bank{};
};

struct SpaceTravel {
    uint32_t hero_prop_present = 0;
    uint64_t hero_prop = 0;
    uint32_t hero_copy_present = 0;
    uint64_t hero_copy = 0;
    uint32_t escort_present = 0;  // the class-10 copy of the fly-away
    uint64_t escort = 0;

    // The fly-away.
    std::vector<FlyAwayPoint> path;
    Ps2Vec ship_start_position{}, ship_start_rotation{};
    std::array<Ps2Float, 2> first_point_xy{};
    Ps2Float first_point_z{};
    uint32_t first_point_bank = 0;
    Ps2Float path_position{}, path_speed{}, first_segment_length{}, camera_blend{}, camera_blend_rate{};
    Ps2Float first_pitch{}, first_yaw{};
    uint8_t fly_away_prepared = 0;

    std::vector<SpaceActorSlot> actor_slots;
    std::vector<SpaceActorDraw> actor_draws;  // the last list handed out

    std::vector<std::optional<SharedScene>> flight_scenes;  // variants 0 to 4
    SceneClassTable scene_classes;
    uint64_t variant = 0;
    Ps2Vec planet_position{Ps2Float::from_host(-370.0f), Ps2Float::from_host(-280.0f), Ps2Float::from_host(280.0f),
                           Ps2Float{}};
    Ps2Vec drift{};
    uint32_t scenes_played = 0;
    uint32_t destination_planet = 0;
    Ps2Float variant_weight{};
    uint8_t arrival = 0;
    uint8_t final_flight = 0;

    std::vector<ActorPoseEntry> pose_cache;

    uint8_t audio_pending = 0;
    uint32_t audio_id = 0;

    uint32_t demo_placement_present = 0;
    std::array<Ps2Float, 16> demo_rotation{};
    Ps2Vec demo_position{};
    Ps2Float demo_heading{};

    SceneCamera camera{.cut = 2};  // cut 2: no camera
    std::optional<SharedScene> scene;
    uint64_t scene_value = 0;
    uint64_t chunk = 0;

    uint8_t mode = space_mode::kIdle;
    uint8_t after_fade = 0;
    uint32_t fade_length = 0;
    uint32_t fade_step = 0;
    uint32_t kind = space_kind::kTakeOff;
    int32_t tick = 0;
    int32_t chunk_frame = 0;
    Ps2Float fade{};  // 1.0 black
    Ps2Float glow{};
    int32_t destination_level = 0;
    int16_t elapsed = -1;
    uint8_t landing_from_scene = 0;

};

struct ActorPoseOut {
    uint64_t moby = 0;
    std::shared_ptr<const formats::MobyBindPose> pose;
};

struct FlightView {
    uint32_t state = 2;  // 2 no flight view, 0 a view without the ship's pose, 1 with it
    int16_t ship_class = 0;
    Ps2Mat4 ship_joint{};
    uint64_t variant = 0;
    Ps2Vec drift{};
    uint32_t planet_shown = 0;
    std::array<std::array<float, 3>, 4> planet_corners{};
    float variant_weight = 0.0f;
    float fov_tangent = 0.0f;
    int32_t brightness = 0;
    uint32_t destination_planet = 0;
    uint8_t ship_shown = 0;
};

struct SpaceTravelFrame {
    std::vector<SpaceActorDraw> actor_draws;
    std::vector<SpaceRequest> requests;
    std::vector<ActorPoseOut> actor_poses;
    FlightView flight;
    int32_t outcome = space_outcome::kNone;
    int32_t destination_level = 0;
    SceneCamera camera{.cut = 2};
    float fade = 0.0f;
    float glow = 0.0f;
    uint8_t echo = 0;
};

void digest_fields(Digest& d, const SpaceActorDraw& a);
void digest_fields(Digest& d, const SpaceTravelFrame& f);
void digest_fields(Digest& d, const SpaceTravel& s);

}  // namespace qz::game
