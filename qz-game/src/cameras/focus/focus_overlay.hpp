// The focus overlay (class 18): a level camera that turns the main camera
// toward a moby (one moby, or the first of a group the tick watches) or
// toward a fixed yaw while the hero is inside its volume or near the moby;
// it pauses while the player turns the camera and resumes once the moby is
// back in view. It never takes the camera over.
//
// Host single precision in the order written (atan2, the remainder by 2 pi,
// sine and cosine through the host-maths module).
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/level/camera_params.hpp"
#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The class-18 block under its names; the parameter record read from the
// level keeps its fields by byte offset. Volumes are the header's (8 sphere,
// 12 cuboid, 16 cylinder, 20 area); the turn rate is the block's first word.
class FocusOverlay {
public:
    explicit FocusOverlay(formats::CameraParams18& p) : p_(p) {}
    int32_t sphere_index() const { return static_cast<int32_t>(p_.w8); }
    int32_t cuboid_index() const { return static_cast<int32_t>(p_.w12); }
    int32_t cylinder_index() const { return static_cast<int32_t>(p_.w16); }
    int32_t area_index() const { return static_cast<int32_t>(p_.w20); }
    Ps2Float turn_rate() const { return p_.f0_again; }
    Ps2Float radius() const { return p_.f36; }
    int32_t moby() const { return static_cast<int32_t>(p_.w40); }
    Ps2Float vertical_cone() const { return p_.f44; }
    Ps2Float horizontal_cone() const { return p_.f48; }
    Ps2Float& distance() { return p_.f52; }
    Ps2Float& eye_height() { return p_.f56; }
    Ps2Float& yaw() { return p_.f64; }
    int32_t group() const { return static_cast<int32_t>(p_.w68); }
    Ps2Float focus_height() const { return p_.f76; }
    uint32_t& suspend() { return p_.w80; }
    int16_t ticks() const { return static_cast<int16_t>(p_.h32); }
    void set_ticks(int16_t v) { p_.h32 = static_cast<uint16_t>(v); }
    int16_t sub_kind() const { return static_cast<int16_t>(p_.h60); }
    int16_t hold() const { return static_cast<int16_t>(p_.h62); }
    void set_hold(int16_t v) { p_.h62 = static_cast<uint16_t>(v); }
    uint8_t radius_mode() const { return p_.b34; }

private:
    formats::CameraParams18& p_;
};

// The block of the record at `row` (of `count` records): a row of an
// existing class-18 record, which always carries it; anything else stops.
FocusOverlay focus_params_of(std::vector<LevelCamera>& records, uint64_t count, uint64_t row);

// The rule the selection runs for a record of class 18 at `row` (always no
// opinion).
void focus_overlay_rule(FollowCamera& camera, const CameraContext& context, const CameraHero& hero, uint64_t row);

}  // namespace qz::game
