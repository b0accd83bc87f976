// The view overlay (class 17) and the fixed-point overlay (class 23): level
// cameras that never take the camera over but shape the main camera while
// the hero is inside their volumes. The view overlay turns the camera toward
// the record's yaw and pitch over time and asks for a distance, eye height
// and focus height; the fixed-point overlay places the main camera at the
// record's point looking at the hero, once per level load.
//
// Host single precision for the rates, dots and lengths; the console's
// sine and cosine and vector operations where named below.
#pragma once

#include <cstdint>

#include "qz-formats/src/level/camera_params.hpp"
#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The class-17 block under its names; the parameter record read from the
// level keeps its fields by byte offset. Volumes are the header's (8 sphere,
// 12 cuboid, 16 cylinder, 20 area). Both halves of the word at 84 are the
// two look locks (low: pitch, high: yaw).
class ViewOverlay {
public:
    explicit ViewOverlay(formats::CameraParams17& p) : p_(p) {}
    int32_t sphere_index() const { return static_cast<int32_t>(p_.w8); }
    int32_t cuboid_index() const { return static_cast<int32_t>(p_.w12); }
    int32_t cylinder_index() const { return static_cast<int32_t>(p_.w16); }
    int32_t area_index() const { return static_cast<int32_t>(p_.w20); }
    Ps2Float turn_rate() const { return p_.f0_again; }
    void clear_turn_rate() { p_.f0_again = Ps2Float{}; }
    Ps2Float pitch() const { return p_.f32; }
    Ps2Float distance() const { return Ps2Float::from_bits(p_.w36); }
    Ps2Float eye_height() const { return Ps2Float::from_bits(p_.w40); }
    Ps2Float focus_height() const { return p_.f48; }
    Ps2Float stiffness() const { return p_.f56; }
    Ps2Float damping() const { return p_.f60; }
    Ps2Float& stiffness_start() { return p_.f64; }
    Ps2Float& damping_start() { return p_.f68; }
    int32_t second_cuboid_index() const { return static_cast<int32_t>(p_.w76); }
    Ps2Float pitch_auto() const { return p_.f80; }
    int16_t sub_kind() const { return static_cast<int16_t>(p_.h44); }
    int16_t ticks() const { return static_cast<int16_t>(p_.h46); }
    void set_ticks(int16_t v) { p_.h46 = static_cast<uint16_t>(v); }
    int16_t keep_arm() const { return static_cast<int16_t>(p_.h52); }
    int16_t yaw_gate() const { return static_cast<int16_t>(p_.h54); }
    int16_t once() const { return static_cast<int16_t>(p_.h72); }
    int16_t ended() const { return static_cast<int16_t>(p_.h74); }
    void set_ended() { p_.h74 = 1; }
    int16_t lock_pitch() const { return static_cast<int16_t>(p_.w84 & 0xFFFFu); }
    int16_t lock_yaw() const { return static_cast<int16_t>(p_.w84 >> 16); }

private:
    formats::CameraParams17& p_;
};

// The class-23 block under its names: volumes at 8 (sphere), 12 (cuboid)
// and 16 (cylinder); both halves of the word at 68 are the body limits
// (low: not for body 1, high: only for body 1).
class FixedOverlay {
public:
    explicit FixedOverlay(formats::CameraParams23& p) : p_(p) {}
    int32_t sphere_index() const { return static_cast<int32_t>(p_.w8); }
    int32_t cuboid_index() const { return static_cast<int32_t>(p_.w12); }
    int32_t cylinder_index() const { return static_cast<int32_t>(p_.w16); }
    int32_t ticks() const { return static_cast<int32_t>(p_.w32); }
    void set_ticks(int32_t v) { p_.w32 = static_cast<uint32_t>(v); }
    Ps2Float pitch_auto() const { return p_.f40; }
    Ps2Float view_pitch_angle() const { return p_.f44; }
    uint32_t still_only() const { return p_.w52; }
    Ps2Float& distance() { return p_.f56; }
    Ps2Float& eye_height() { return p_.f60; }
    Ps2Float& focus_height() { return p_.f64; }
    int16_t keep_arm() const { return static_cast<int16_t>(p_.h36); }
    int16_t done() const { return static_cast<int16_t>(p_.h38); }
    void set_done() { p_.h38 = 1; }
    int16_t not_for_body_1() const { return static_cast<int16_t>(p_.w68 & 0xFFFFu); }
    int16_t only_for_body_1() const { return static_cast<int16_t>(p_.w68 >> 16); }

private:
    formats::CameraParams23& p_;
};

// The rules the selection runs for a record of class 17 or 23 at `row`
// (always no opinion).
void view_overlay_rule(FollowCamera& camera, const CameraContext& context, const CameraHero& hero, uint64_t row);
void fixed_overlay_rule(FollowCamera& camera, const CameraContext& context, const CameraHero& hero, uint64_t row);

// The main pose placed around `target` from the view overlay of the record
// at `row` (a record of the list that carries the block): its distance, eye
// height and focus height; the block's turn rate becomes 0.
void main_pose_from_level_camera(FollowCamera& camera, uint64_t row, const Ps2Vec& target);

// With no override, each value that is not 0 becomes the main camera's
// focus stiffness and damping (store rule).
void set_focus_springs(FollowCamera& camera, Ps2Float stiffness, Ps2Float damping);

}  // namespace qz::game
