// The joint update block: a keyframe that poses a second model's joints from
// chosen joints of a posed model (the gloves take the hand's fingers; the
// menu models use it too).
#pragma once

#include <cstdint>
#include <span>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

// The block for `joint_ids` read from `model` (a posed keyframe: its four i16
// per joint, its scale and translation records) against the rest translations
// of `cls`. Record 0 is the identity; the joint at position i of the list
// becomes joint i + 1. The payload is the whole buffer (its length a multiple
// of 16), the header its counts; quaternions, scale and translation records
// read it back.
formats::MobyFrame joint_block_build(const formats::MobyFrame& model, const ItemClassRecord& cls,
                                     std::span<const uint8_t> joint_ids);

}  // namespace qz::game
