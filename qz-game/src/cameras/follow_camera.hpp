// The follow camera as the tick sees it: its record in the play state, the
// camera view it produces, the commands it applies and the routines the tick
// calls. The camera behaviours fill the rest of the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/behaviour_states.hpp"
#include "qz-game/src/cameras/camera_settings.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_state.hpp"
#include "qz-game/src/cameras/main_pose.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

struct CollisionWorld;
struct HeroRecord;
struct MobyCollisionContext;
struct MobyAnimSnapshot;
struct PadState;
struct Play;

// The follow camera's output: the eye, the Euler angles (x roll, y pitch,
// z heading), three rotation rows (forward, side, up) and the mode: 0 main,
// 4 look, 5 scripted, 6 orbit, 7 swing, otherwise the active class id.
struct CameraOutput {
    std::array<Ps2Float, 3> eye{};
    std::array<Ps2Float, 3> second{};
    std::array<Ps2Vec, 3> rows{};
    uint32_t mode_id = 0;
    int16_t mode_extra = 0;
    friend bool operator==(const CameraOutput&, const CameraOutput&) = default;
};

// One command for the follow camera, 48 bytes: the kind (0 to 27), two
// option bytes (kind 19 reads bytes 2 and 3 as one i16) and a payload of
// f32, u32 and u64 values at fixed byte offsets (4 to 47) that each kind
// gives. Kind 7 leaves the camera alone; the tick takes it as a hero state
// change (the state at byte 4, its flag in the option byte).
struct CameraCommand {
    uint8_t kind = 0;
    uint8_t option = 0;
    uint8_t option2 = 0;
    uint8_t option3 = 0;
    std::array<uint8_t, 44> payload{};

    static constexpr size_t kSize = 48;
    // The little-endian value at a byte offset of the record (4 or more; the
    // value must lie inside the record, else the program stops).
    uint32_t u32_at(size_t offset) const;
    uint64_t u64_at(size_t offset) const;
    Ps2Float f32_at(size_t offset) const { return Ps2Float::from_bits(u32_at(offset)); }
    // Bytes 2 and 3 as one i16.
    int16_t i16_at_2() const;
    CameraCommand& put_u32(size_t offset, uint32_t value);
    CameraCommand& put_u64(size_t offset, uint64_t value);
    CameraCommand& put_f32(size_t offset, Ps2Float value) { return put_u32(offset, value.bits); }
    CameraCommand& put_i16_at_2(int16_t value);
    friend bool operator==(const CameraCommand&, const CameraCommand&) = default;
};
static_assert(sizeof(CameraCommand) == CameraCommand::kSize);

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

// The race camera's one-shot requests: an event at a progress mark (tag 2
// none, else 1 when moby A is named and 0 when not; each moby with its flag;
// the event number; which of A and B rides the hero's path, 2 neither) and
// the turn at the first turn mark (tag 1 set).
struct RaceEventRequest {
    uint64_t tag = 2;
    uint64_t moby_a = 0, flag_b = 0, moby_b = 0, flag_c = 0, moby_c = 0;
    uint16_t event = 0;
    uint8_t rider = 2;
    friend bool operator==(const RaceEventRequest&, const RaceEventRequest&) = default;
};
struct RaceTurnRequest {
    uint32_t tag = 0;
    Ps2Float first{}, second{};
    friend bool operator==(const RaceTurnRequest&, const RaceTurnRequest&) = default;
};

// Where a class-20 fly-by's end puts the moby of its group that rides the
// hero's path (tag 1; 0 none matched, 2 no group asked for): the segment, the
// point, the yaw, 40 and the group's moby.
struct PathPlaceRequest {
    uint32_t tag = 2;
    int32_t segment = 0;
    uint32_t zero = 0;
    Ps2Vec point{};
    Ps2Float yaw{};
    uint32_t ticks = 40;
    uint64_t moby = 0;
    friend bool operator==(const PathPlaceRequest&, const PathPlaceRequest&) = default;
};

struct CameraRequestBlock {
    CameraRequest request{};
    RaceEventRequest race_event{};
    RaceTurnRequest turn{};
    PathPlaceRequest path_place{};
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
    formats::SharedLevelShapes level_views;  // the level's volume table (may be absent)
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

// A one-tick selection the level cameras offered and no behaviour took.
struct PendingClass {
    uint32_t flag = 0;
    uint32_t class_id = 0;
    friend bool operator==(const PendingClass&, const PendingClass&) = default;
};

// A moby that rides a path of the level: its position (valid when bit 0 of
// the flag is set) and the path's index in the rails' list.
struct PathRider {
    uint8_t flag = 0;
    Ps2Vec position{};
    int32_t path = -1;
    friend bool operator==(const PathRider&, const PathRider&) = default;
};

struct FollowCamera {
    CameraOutput view{};
    std::vector<LevelCamera> level_cameras;
    std::shared_ptr<const void> level_camera_handle;
    std::shared_ptr<const void> level_camera_extra;
    std::array<Ps2Vec, 3> level_camera_values{};
    // The volume table the level cameras' rules test (absent: no volume
    // holds the hero).
    formats::SharedLevelShapes level_views;
    FollowCameraLife life{};
    std::array<CameraParam, 2> params{};
    std::array<Ps2Float, 2> fade_pair{};
    std::map<uint64_t, std::array<Ps2Float, 3>> watch_positions;
    // The state byte of each watched moby (bit 7 set: it no longer runs),
    // rebuilt with watch_positions; a row without one counts as running.
    std::map<uint64_t, uint8_t> watch_states;
    std::map<uint8_t, std::vector<uint64_t>> watch_groups;
    std::map<uint64_t, std::pair<uint8_t, std::optional<Ps2Vec>>> focus_points;
    std::map<uint64_t, std::vector<uint64_t>> focus_groups;
    // The mobys the race camera's events and the fly-bys' groups name, with
    // the paths they ride; rebuilt by the tick.
    std::map<uint64_t, PathRider> path_riders;
    std::optional<CameraRide> ride;
    std::vector<uint64_t> target_rows;
    // The look-at request (tag 1 = set, the key into watch_positions).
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

    // Level-camera link.
    uint64_t overlay_tag = 0;  // 1: an overlay level camera holds the camera
    uint64_t overlay_row = 0;
    uint8_t level_camera_found = 0;
    uint64_t level_camera_row = 0;
    PendingClass pending_class{};
    uint32_t level_camera_class = 0;
    uint32_t moby_focus_state = 0;
    // Which kinds of level camera may take over: classes 17, 7, 23, 18, 3,
    // 1, 14, 8, 19, 20 and 21, 22.
    std::array<uint8_t, 11> kind_enabled{};
    uint8_t fallback_transition = 0;
    // The swing camera's fields that the swing override command sets.
    uint8_t swing_heading_override = 0;
    Ps2Float swing_override_heading{};
    Ps2Float swing_look_height{}, swing_distance{}, swing_height{};
    uint8_t swing_active = 0, swing_blocked = 0, swing_exit = 0;
    SwingState swing{};
    // Filled by the tick while the hero swings; read by the swing camera.
    SwingTargets swing_targets{};
    CameraProbeState probe{};
    std::vector<uint64_t> focus_mobys;
    // Class camera fields the step reads.
    uint64_t class_row = 0;
    uint32_t class_id = 0;
    CameraPoseRows class_pose{};
    ClassCameraState class_state{};
    int16_t class_extra = 0;
    uint8_t class_active = 0, class_exit = 0;
    uint8_t scripted_active = 0, look_active = 0, orbit_active = 0;
    CameraPoseRows scripted_pose{}, swing_pose{}, look_pose{}, orbit_pose{};
    ScriptedState scripted{};
    OrbitState orbit{};
    LookState look{};
    // Shake channels: channel 0 moves along the output's up row, 1 along its
    // forward row; the amplitude and ticks left are params[channel].
    std::array<ShakeRun, 2> shakes{};
    BlendState blend{};
    HeroTrack track{};
    uint32_t ticks_in_mode = 0;
    MainPose main{};
    MainPose main_saved{};
    // Query words: the masks every probe of a tick uses.
    uint32_t zone_query_mask = 0, query_mask_ext = 0, query_mask = 0, zone_bits = 0;
    uint32_t reset_count = 0;  // read by the tick
    uint32_t look_idle_ticks = 0;
    // The first-person look request of the level cameras' selection.
    int32_t look_recentre_ticks = 0;
    uint16_t look_request_ticks = 0;
    uint8_t look_request_seen = 0;
    friend bool operator==(const FollowCamera&, const FollowCamera&) = default;
};

void digest_fields(Digest& d, const FollowCamera& c);
// Whether the tick saw the watched moby of this row stopped (bit 7 of its
// state byte); false for a row it does not list.
bool watched_moby_stopped(const FollowCamera& c, uint64_t row);
void digest_fields(Digest& d, const HeroTrack& t);
void digest_fields(Digest& d, const MainPose& m);
void digest_fields(Digest& d, const BlendState& b);
void digest_fields(Digest& d, const ShakeRun& s);
void digest_fields(Digest& d, const CameraProbeState& p);

// The collision probes of the camera: a sphere gives the first hit's point
// and the corrected (pushed-out) point; a segment the nearest hit point.
struct CameraProbeHit {
    bool hit = false;
    Ps2Vec point{};
    Ps2Vec point2{};
    uint64_t moby = 0;
    bool is_moby = false;
    friend bool operator==(const CameraProbeHit&, const CameraProbeHit&) = default;
};

// One moby as the camera asks after it: its position, its class and its
// flags byte (bit 0: solid for the camera; 2: no such moby).
struct CameraMobyInfo {
    Ps2Vec position{};
    uint16_t class_id = 0;
    uint8_t flags = 2;
    friend bool operator==(const CameraMobyInfo&, const CameraMobyInfo&) = default;
};

// The camera's moby query object: the mobys near a point, one moby's entry,
// an optional table by class id whose non-zero entries make the mobys of a
// class absent for the camera, and the collision queries' view of the
// mobys that the probes of a moby filter walk.
class CameraMobyQuery {
public:
    virtual ~CameraMobyQuery() = default;
    // The mobys whose collision lies within the radius of the point.
    virtual std::vector<uint64_t> mobys_near(const Ps2Vec& point, Ps2Float radius, uint32_t flags) const = 0;
    virtual CameraMobyInfo moby(uint64_t id) const = 0;
    virtual const std::map<uint16_t, uint8_t>* absent_classes() const = 0;
    // None: the probes meet no moby.
    virtual const MobyCollisionContext* collision() const = 0;
};

// The mobys a probe meets: those of the query object but the ignored ones.
struct CameraMobyFilter {
    const CameraMobyQuery* query = nullptr;
    std::span<const uint64_t> ignored;
};

class CameraProbes {
public:
    virtual ~CameraProbes() = default;
    virtual CameraProbeHit sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const = 0;
    virtual CameraProbeHit segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const = 0;
    // The same probes meeting the mobys of the filter too; a probe set that
    // knows no mobys answers with the level alone.
    virtual CameraProbeHit sphere_mobys(const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                        const CameraMobyFilter&) const {
        return sphere(point, radius, mask);
    }
    virtual CameraProbeHit segment_mobys(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                         const CameraMobyFilter&) const {
        return segment(from, to, mask);
    }
};

// What a camera call sees of the frame; built by each caller for one call.
struct CameraContext {
    uint64_t tag = 1;  // 0 at creation
    uint64_t controlled_row = 0;
    const PadState* pad = nullptr;
    const CollisionWorld* world = nullptr;
    const MobyAnimSnapshot* snapshot = nullptr;
    // The hero record the camera follows (a camera call without one fails).
    const HeroRecord* hero = nullptr;
    // The camera's probes (the world's when absent; none without a world).
    const CameraProbes* probes = nullptr;
    // The moby query object (absent: the camera's moby items are skipped).
    const CameraMobyQuery* mobys = nullptr;
};

// The camera routines the tick calls.
class CameraRoutines {
public:
    virtual ~CameraRoutines() = default;
    // A new camera keeps a copy of the settings it was made with.
    virtual FollowCamera follow_camera_new(const CameraContext& context, const CameraSettings& settings) = 0;
    // The active behaviour's pose (four rows; the fourth the position).
    virtual std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& camera) = 0;
    virtual void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                              const CameraContext& env) = 0;
    virtual CameraOutput follow_camera_step(FollowCamera& camera, const CameraContext& env) = 0;
};

}  // namespace qz::game
