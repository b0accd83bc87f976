// What the cameras read of the hero record, gathered once per call with the
// load rule on every float.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct HeroRecord;

struct CameraHero {
    Ps2Vec position{};
    Ps2Vec gravity{};                // (0, 0, -1) on ordinary ground
    Ps2Vec external_displacement{};  // the moving platform's carry this tick
    Ps2Float platform_yaw{};         // the platform's yaw change this tick
    std::array<Ps2Vec, 3> rows{};    // facing, side, up
    Ps2Vec last_move{};              // the position change of the last movement step
    Ps2Float heading{};
    uint32_t state = 0;
    uint32_t prev_state = 0;
    uint32_t kind = 0;  // the state table's kind byte
    uint8_t body = 0;
    uint8_t body_variant = 0;
    uint32_t camera_request = 0;
    Ps2Float ledge_heading{};
    int16_t airborne = 0;
    Ps2Float height_above_ground{};
    int16_t past_apex = 0;
    int32_t jump_timing = 0;
    uint8_t hold_pose_camera = 0;
    // The rail attachment a class-3 level camera asks for: the flag (1 while
    // attached), the rail's moby row and the release value (0 while held).
    uint32_t attach_flag = 0;
    uint64_t attached_row = 0;
    Ps2Float attach_release{};
    bool magnetic = false;
    uint64_t ground_object = 0;
    Ps2Float water_surface{};
    // The surface-contact flags of surface kinds 1, 3, 11 and 13, and the
    // water contact (kinds 0 and 14).
    bool on_surface_1 = false, on_surface_3 = false, on_surface_11 = false, on_surface_13 = false;
    bool on_water = false;
    // The path the hero rides (grind_link 1 while he rides one, its index in
    // the level's rails) and his cursor on it.
    uint32_t grind_link = 0;
    uint64_t grind_path = 0;
    int32_t grind_segment = 0;
    Ps2Float grind_distance{};
    uint32_t level = 0;  // the current level's number, from level start
    // A board grab held in a jump: the hoverboard keeps no such flag yet, 0.
    uint8_t board_flag = 0;
};

CameraHero camera_hero_of(const HeroRecord& hero);

}  // namespace qz::game
