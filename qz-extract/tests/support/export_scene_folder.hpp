// A data folder for the level scene's tests: level 3 of the texture fixture
// with tfrags, tie and shrub classes, a sky and a gameplay file that places
// them.
#pragma once

#include <filesystem>

namespace qz::extract::testing {

struct ExportSceneSpec {
    bool sky = true;                       // a sky block with a textured and an untextured shell
    bool sky_damaged = false;              // a sky block too short for its header
    bool tfrags = true;                    // a tfrags block (its L is 1.5)
    bool tie_class_damaged = false;        // a third tie class too short for its header
    bool shrub_instances_damaged = false;  // the shrub instance offset points past the file
    bool mobys_damaged = false;            // the first moby record's size word is not 120
};

// The core's tie classes 12 (tiers 0 and 2) and 13 (tier 0), its shrub class
// table [12 without a block, 3 with a block and a billboard]; the gameplay
// file's ties of classes 12 (its matrix ending in 0), 99 and 13, shrubs of
// classes 3 and 7, and a moby of class 1234 (scale 2, at (1, 2, 3), turned
// 0.5, 0 and 1 radians, group 4, pvar index 6). Returns `data`.
std::filesystem::path write_export_scene_folder(const std::filesystem::path& data, const ExportSceneSpec& spec = {});

}  // namespace qz::extract::testing
