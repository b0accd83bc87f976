// The files the start state is built from, added to a synthetic data folder:
// a boot executable with the normal table, the two save chunk tables, the
// vendor item table and the item records; a save template written from a
// progress record over those tables; and level overlays whose code finds the
// item definitions.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/game_state/progress.hpp"

namespace qz::engine::test_support {

struct StartStateFiles {
    std::vector<uint32_t> overlay_levels = {0, 1};
    // Sections the overlays carry after their own.
    std::vector<formats::testing::OverlaySectionSpec> extra_overlay_sections;
    int32_t max_hit_points = 8;
    int32_t bolts = 250;
    int32_t play_time = 1200;
    // Low bytes of the option words: yaw, pitch, rotation speed; and the volumes.
    uint8_t yaw_normal = 1, pitch_normal = 0, rotation_speed = 1;
    int32_t music_volume = 40, effects_volume = 60;
    // The mirror option (byte 4 of global section 7's record; the section is
    // written only when it is set).
    uint8_t mirror = 0;
    // The model class (o_class word) of an item's definition, by item; 0
    // for the others.
    std::map<uint32_t, uint32_t> model_classes;
    // The class flags byte (byte 24) of an item's definition, by item; 0 for
    // the others.
    std::map<uint32_t, uint8_t> model_flags;
    // The quick-select icon id (the 16-bit word at 56) of an item's
    // definition, by item; 0 for the others.
    std::map<uint32_t, uint16_t> ring_icons;
    // The planets open (global section 14), by planet; 0 for the others.
    std::map<uint32_t, uint8_t> planet_flags;
    // The hint slot records of the help logs (0 to 183), by slot; clear for
    // the others.
    std::map<uint32_t, game::ProgressRecord> hint_slots;

    // Progress flag 28 (global section 28, written only when set): the move
    // codes are recognised in play.
    uint8_t move_codes_on = 0;
    // The mission bytes of a level's record (level section 3004, written
    // only when a level is named), by level; zeros for the others.
    std::map<uint32_t, std::array<uint8_t, 16>> level_missions;
    // The spawn ids recorded destroyed in a level's record (level section
    // 3005, written only when a level is named), by level; none for the
    // others.
    std::map<uint32_t, std::vector<int16_t>> level_destroyed;
};

// Level items of the vendor table: item 11 at level 1, 12 at level 2.
// Items with ammunition: 11 (40 rounds) and 13 (20). Equipment slots of the
// definitions: 28 and 29 feet, 5 to 7 head, 2 to 4 and 30 back, others hand.
void write_start_state_files(const std::filesystem::path& root, const StartStateFiles& spec = {});

}  // namespace qz::engine::test_support
