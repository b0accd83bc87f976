// A small synthetic level for the moby load step and its fuzzer: class 7
// (class scale 2, one single-joint packet) and class 9 from the moby
// encoder, placed instances with their render fields, directional lights
// and a boot executable holding the normal table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/tests/support/world_level_files.hpp"

namespace qz::engine::test_support {

// One placed instance of the synthetic level.
struct PlacedMoby {
    int32_t class_id = 7;
    float scale = 1.5f;
    std::array<float, 3> position{10, 20, 30};
    std::array<uint32_t, 3> colour{0x40, 0x50, 0x60};
    uint32_t light_word = 0;
    uint32_t rooted = 0;
    float ground_offset = 0;
    float yaw = 0;          // the rotation's z
    int32_t spawn_id = 0;   // the instance id
    int32_t pvar = -1;      // private-variable block (-1: none)
    int16_t draw_distance = 0;  // at byte 32, in units
    uint8_t group = 0;          // at byte 72 (255: in no group, updated on its own)
    int32_t reward = 0;         // at byte 16: the bolts it holds (paid only under a spawn rule)
    uint32_t rule_flags = 0;    // at byte 8: the spawn rule (0x4: not again once its id was killed)
    uint8_t update_range = 0;   // at byte 36: updated within this distance of the view (255: always)
    uint16_t mode_bits = 0;     // at byte 96 (written when not 0): ORed into the moby's flags
    int32_t talk_slot = -1;     // at byte 0x74: the talk slot within the level's range (-1: none)
    uint8_t respawn_group = 0;  // at byte 4: the group whose mission byte the moby's class may read
};

// The "moby_instances" section of these instances (rotation about z only).
std::vector<uint8_t> moby_instance_section(const std::vector<PlacedMoby>& placed);

struct MobyLevelFiles {
    WorldLevelFiles files;
    std::vector<uint8_t> boot;  // empty: the read fails
    int boot_reads = 0;

    // The step's input over these files; the boot executable is read from `boot`.
    MobyLevelInput input(const formats::LevelCollision* collision = nullptr,
                         const MobyEnvMapPlaces& places = {});
};

// `lights` directional lights (negative: a count that does not read);
// `broken_class` damages class 7's packet.
MobyLevelFiles moby_level_files(const std::vector<PlacedMoby>& placed, int32_t lights = 2, bool broken_class = false);

}  // namespace qz::engine::test_support
