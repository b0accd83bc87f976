// A synthetic level whose placed mobys meet every class spawn rule: private
// variables, paths, the floor the ground probe finds, a ship spot in the
// level settings and the spaceships file the ship's class comes from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::test_support {

// The ship's class: one triangle on joint 0, two sequences of two frames.
std::vector<uint8_t> ship_class_block();
// "global/spaceships/001.bin": the ship's class as both blocks, its textures.
std::vector<uint8_t> spaceship_file_bytes();
// A class whose only sequence is one still frame with flag bit 7 (class bit 0x40).
std::vector<uint8_t> still_class_block();

// The ship's spot on level 1: x, y, z, yaw.
inline constexpr std::array<float, 4> kSpawnShipSpot{7.0f, 3.0f, 2.0f, 1.5f};

// The placed mobys, in order:
//   0 the hero (class 0); 1 class 459 moved to path 0's start (2.3, 0.3 above
//   the floor); 2 class 459 raised by 20 above path 2's start (hidden);
//   3 class 572 starting sequence 1 at its first update (blend 5); 4 class
//   572 with a short block (hidden, 20 down, time override); 5 class 577, 6 up;
//   6 class 666 with sequence 5 in the load pass; 7 class 730, up by its
//   block's 1.5, hidden; 8 class 750 hidden and moved to path 1's start;
//   9 class 1818 hidden and deleted; 10 class 1818 on created instance 2, 0.02
//   up; 11 class 790 of mission 3 (flag 0x2: not created while mission 3's
//   byte is not 0xff); 12 class 500, still (class bit 0x40).
SyntheticLevelSpec spawn_rule_level();
// A first-game folder at `root` with spawn_rule_level() as level 1 and the
// spaceships file.
void write_spawn_rule_folder(const std::filesystem::path& root);

}  // namespace qz::engine::test_support
