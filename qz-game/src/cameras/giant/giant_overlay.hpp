// The giant overlay (class 22): while the hero plays the giant body inside
// its volume, the main camera turns toward the centre of a cuboid, pausing
// while the player turns it. It never takes the camera over: the selection
// always rejects the record.
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The class-22 block under its names, over the words the level start read:
// the head's volumes (8 sphere, 12 cuboid, 16 cylinder, 20 area), the turn
// rate at 0, the ticks at 32, and at 40, 52, 56, 60, 68 and 72 the
// exclusion cylinder, distance, eye height, hold, focus height and the
// cuboid looked at.
class GiantOverlay {
public:
    GiantOverlay(const formats::CameraHead& head, CameraKind22Part::Inline& w) : head_(head), w_(w) {}
    int32_t sphere_index() const { return static_cast<int32_t>(head_.w8); }
    int32_t cuboid_index() const { return static_cast<int32_t>(head_.w12); }
    int32_t cylinder_index() const { return static_cast<int32_t>(head_.w16); }
    int32_t area_index() const { return static_cast<int32_t>(head_.w20); }
    Ps2Float turn_rate() const { return Ps2Float::from_bits(w_.word_0); }
    int32_t exclusion_cylinder() const { return static_cast<int32_t>(w_.words[0]); }
    Ps2Float distance() const { return Ps2Float::from_bits(w_.words[1]); }
    Ps2Float eye_height() const { return Ps2Float::from_bits(w_.words[2]); }
    int32_t hold() const { return static_cast<int32_t>(w_.words[3]); }
    void set_hold(int32_t v) { w_.words[3] = static_cast<uint32_t>(v); }
    Ps2Float focus_height() const { return Ps2Float::from_bits(w_.words[4]); }
    int32_t look_cuboid() const { return static_cast<int32_t>(w_.words[5]); }
    int16_t ticks() const { return static_cast<int16_t>(w_.half_32); }
    void set_ticks(int16_t v) { w_.half_32 = static_cast<uint16_t>(v); }

private:
    const formats::CameraHead& head_;
    CameraKind22Part::Inline& w_;
};

// The rule the selection runs for a record of class 22 at `row`: -1
// (reject) whenever the kind is enabled, else 0 (no opinion) and nothing done.
int giant_overlay_rule(FollowCamera& camera, const CameraContext& context, const CameraHero& hero, uint64_t row);

}  // namespace qz::game
