// The poses of the item worn on the hero's back: a table per pack variant of
// {key, pose of part A, pose of part B}. Key 0 marks the back item's own idle
// fidgets; any other key is a hero sequence whose start makes the back item
// take the matching pose.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct BackItemPose {
    uint16_t key = 0;
    uint8_t seq_a = 0;
    uint8_t seq_b = 0;
};

// The table of variant 2, 3 or 4; empty for any other.
std::span<const BackItemPose> back_item_pose_table(uint32_t variant);

struct BackItemPosePick {
    bool found = false;
    uint8_t seq_a = 0;
    uint8_t seq_b = 0;
};

// A random entry of the variant's table whose key equals `key` (one draw,
// only when there is one); not found without one.
BackItemPosePick back_item_pose_pick(const BackItem& item, uint8_t key, uint32_t& seed);

// The back item's own fidget: both parts take a key-0 pose while part A rests.
void back_item_fidget(HeroRecord& hero, uint32_t& seed);

}  // namespace qz::game
