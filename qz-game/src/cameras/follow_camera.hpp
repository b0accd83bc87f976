// The follow camera as the tick sees it: its record in the play state, the
// camera view it produces, the commands it applies and the routines the tick
// calls. The camera behaviours fill the rest of the record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/camera_settings.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/tick/level_cameras.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

struct CollisionWorld;
struct MobyAnimSnapshot;
struct PadState;
struct Play;

// The follow camera's output: the eye, a second vector and three rotation rows.
struct CameraView {
    std::array<Ps2Float, 3> eye{};
    std::array<Ps2Float, 3> second{};
    std::array<Ps2Vec, 3> rows{};
    friend bool operator==(const CameraView&, const CameraView&) = default;
};

// One command for the follow camera: kind 6 resets the camera, kind 7 carries
// a hero state change that the tick applies as well.
struct CameraCommand {
    uint8_t kind = 0;
    uint8_t flag = 0;
    uint32_t state = 0;
    std::array<uint8_t, 24> bytes{};
    friend bool operator==(const CameraCommand&, const CameraCommand&) = default;
};

struct CameraParam {
    Ps2Float value{};
    uint32_t word = 0;
    friend bool operator==(const CameraParam&, const CameraParam&) = default;
};

struct CameraGroupPosition {
    uint64_t row = 0;
    std::array<Ps2Float, 3> position{};
    uint16_t class_id = 0;
    friend bool operator==(const CameraGroupPosition&, const CameraGroupPosition&) = default;
};

struct CameraRide {
    std::vector<CameraGroupPosition> members;
    std::array<Ps2Float, 3> position{};
    uint8_t group = 0;
    friend bool operator==(const CameraRide&, const CameraRide&) = default;
};

// A part of the camera's request block; tag 2 = none.
struct CameraRecordPart {
    uint32_t tag = 2;
    std::array<uint8_t, 32> bytes{};
    friend bool operator==(const CameraRecordPart&, const CameraRecordPart&) = default;
};

// What the camera stage hands to the next moby run.
struct CameraRequest {
    CameraRecordPart first{};
    uint32_t first_flag = 0;
    CameraRecordPart second{};
    uint32_t second_flag = 0;
    friend bool operator==(const CameraRequest&, const CameraRequest&) = default;
};

void digest_fields(Digest& d, const CameraRequest& r);

struct CameraRequestBlock {
    CameraRequest request{};
    uint32_t countdown_flag = 0;
    Ps2Float countdown{};
    uint32_t fade_flag = 0;
    Ps2Float fade{};
    uint8_t camera_word = 2;  // 2 = none
    uint32_t hud_flag = 0;
    Ps2Float hud{};
    uint32_t scene_flag = 0;
    uint32_t scene{};
    friend bool operator==(const CameraRequestBlock&, const CameraRequestBlock&) = default;
};

struct CameraSpawnRequest {
    uint32_t tag = 2;  // 2 none; bit 0 set = remove
    std::array<Ps2Float, 3> position{};
    uint64_t row = 0;
    friend bool operator==(const CameraSpawnRequest&, const CameraSpawnRequest&) = default;
};

// A level camera set as a spawn point installs it: the camera records, the
// engine's shared handle, an optional second handle and three values.
struct FollowCameraLevelSet {
    std::vector<LevelCamera> cameras;
    std::shared_ptr<const void> handle;
    std::shared_ptr<const void> extra_handle;  // may be absent
    std::array<Ps2Vec, 3> values{};
};

// What the camera keeps of one life of the hero; cleared on a respawn.
struct FollowCameraLife {
    uint32_t mode = 0;  // 2 after a respawn
    std::vector<std::array<Ps2Float, 4>> path_points;
    std::vector<std::array<Ps2Float, 4>> path_targets;
    std::vector<uint32_t> path_rows;
    std::vector<uint32_t> path_marks;
    std::vector<uint32_t> path_links;
    std::array<uint32_t, 4> path_state{};
    std::array<Ps2Float, 8> blend_values{};
    std::array<int32_t, 4> counters{};
    std::array<uint64_t, 3> handles{};
    std::array<uint32_t, 2> words{};
    uint8_t flag = 0;
    friend bool operator==(const FollowCameraLife&, const FollowCameraLife&) = default;
};

struct FollowCamera {
    CameraView view{};
    std::vector<LevelCamera> level_cameras;
    std::shared_ptr<const void> level_camera_handle;
    std::shared_ptr<const void> level_camera_extra;
    std::array<Ps2Vec, 3> level_camera_values{};
    FollowCameraLife life{};
    std::array<CameraParam, 2> params{};
    std::array<Ps2Float, 2> fade_pair{};
    std::map<uint64_t, std::array<Ps2Float, 3>> watch_positions;
    std::map<uint8_t, std::vector<uint64_t>> watch_groups;
    std::map<uint64_t, std::pair<uint8_t, std::optional<Ps2Vec>>> focus_points;
    std::map<uint64_t, std::vector<uint64_t>> focus_groups;
    std::optional<CameraRide> ride;
    std::vector<uint64_t> target_rows;
    uint64_t watched_tag = 0;
    uint64_t watched_row = 0;
    CameraRequestBlock requests{};
    CameraSpawnRequest spawn{};
    std::pair<bool, uint64_t> spawn_result{false, 0};
    uint32_t cut_word = 0;
    uint8_t hold = 0;
    uint32_t hold_mode = 0;
    uint32_t hit_flag = 0;
    uint64_t hit_row = 0;
    Ps2Vec hit_vector{};
    // Read by the moby frame hook.
    Ps2Vec position{};
    Ps2Float yaw{};
    std::array<Ps2Float, 9> rotation{};
    uint32_t behaviour = 0;
    uint32_t subject = 0;
    CameraSettings settings_copy{};
    friend bool operator==(const FollowCamera&, const FollowCamera&) = default;
};

// What a camera step sees of the frame.
struct CameraEnv {
    uint64_t tag = 1;
    uint64_t controlled_row = 0;
    Play* play = nullptr;
    const PadState* pad = nullptr;
    const CollisionWorld* world = nullptr;
    const MobyAnimSnapshot* snapshot = nullptr;
};

struct TickOptions;

// The camera routines the tick calls.
class CameraRoutines {
public:
    virtual ~CameraRoutines() = default;
    // A new camera keeps a copy of the settings it was made with.
    virtual FollowCamera follow_camera_new(const TickOptions& options, const CameraSettings& settings) = 0;
    // The active sub-camera's view matrix (four rows; the fourth the translation).
    virtual std::array<Ps2Vec, 4> follow_camera_view(const FollowCamera& camera) = 0;
    virtual void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                              const CameraEnv& env) = 0;
    virtual CameraView follow_camera_step(FollowCamera& camera, const CameraEnv& env) = 0;
};

// StandIn: a camera that stays where it is. A new camera is empty, its view
// matrix has the current eye as translation, commands change nothing and a
// step returns the current view.
class CameraRoutinesStandIn final : public CameraRoutines {
public:
    FollowCamera follow_camera_new(const TickOptions& options, const CameraSettings& settings) override;
    std::array<Ps2Vec, 4> follow_camera_view(const FollowCamera& camera) override;
    void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                      const CameraEnv& env) override;
    CameraView follow_camera_step(FollowCamera& camera, const CameraEnv& env) override;
};

}  // namespace qz::game
