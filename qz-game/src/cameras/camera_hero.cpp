#include "qz-game/src/cameras/camera_hero.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/surface_flags.hpp"

namespace qz::game {

CameraHero camera_hero_of(const HeroRecord& h) {
    CameraHero c;
    c.position = camera_load(h.position);
    c.gravity = camera_load(h.gravity_direction);
    c.external_displacement = camera_load(h.external_displacement);
    c.platform_yaw = camera_load(h.extra_displacement.w);
    for (size_t i = 0; i < 3; ++i) at(c.rows, i) = camera_load(at(h.rotation_matrix, i));
    c.last_move = camera_load(h.frame_displacement);
    c.heading = camera_load(h.rotation.z);
    c.state = h.state;
    c.prev_state = h.prev_state;
    c.kind = h.state_kind;
    // The states' activity code is the camera's request code (13 on a
    // ledge, 4 and 81 in the look stances, 80 where the height holds).
    c.camera_request = h.activity_code;
    c.body = h.active_body;
    c.ledge_heading = camera_load(h.ledge_heading);
    c.airborne = h.airborne_frames;
    c.height_above_ground = camera_load(h.ground_height);
    c.magnetic = h.magnet_ground != 0;
    c.ground_object = h.riding;
    c.water_surface = camera_load(h.water_level);
    // The hero's surface check keeps kind 1 as the burning floor, kind 3 as
    // the liquid floor and kind 13 as the deadly liquid; kinds 0 and 14 put
    // him in water.
    c.on_surface_1 = h.surface_flags[surface_flag::kBurn] != 0;
    c.on_surface_3 = h.surface_flags[surface_flag::kLiquid] != 0;
    c.on_surface_11 = h.surface_flags[surface_flag::kSurface11] != 0;
    c.on_surface_13 = h.surface_flags[surface_flag::kDeadlyLiquid] != 0;
    c.on_water = h.in_water != 0;
    c.grind_link = h.grind_path ? 1u : 0u;
    c.grind_path = h.grind_path.value_or(0);
    c.grind_segment = h.grind_path_position.index;
    c.grind_distance = camera_load(Ps2Float::from_host(h.grind_path_position.distance));
    c.level = h.level;
    // Past the apex: the jump motion's descent hold, set once the vertical
    // speed drops below 0.001; the jump timing: the descent's frames to the
    // predicted landing; the hold pose's byte: the hold-pose entry's release
    // to idle, kept while the pose is in effect.
    c.past_apex = h.jump_capsule_hold;
    c.jump_timing = h.jump_variant;
    c.hold_pose_camera = h.item_pose_release;
    // The hero states keep no rail attachment yet: it reads as 0.
    return c;
}

}  // namespace qz::game
