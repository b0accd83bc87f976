// The animation data of a level's moby classes: per class, in the order of
// the level's class list, its bind pose and joints with the sequences its
// core block holds. The hero's sequences of a first-game level are core
// blocks of their own, one per sequence.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::engine {

// One record per class, never absent: a class whose sequences do not read
// (warned) or whose block is missing (silently) has no sequences and is drawn
// in the bind pose; a hero sequence that does not read is reported and left
// empty.
std::vector<std::shared_ptr<const formats::MobyBindPose>> load_moby_class_anims(
    const formats::CoreHeader& header, formats::Bytes core, std::span<const formats::LevelMobyClass> classes);

}  // namespace qz::engine
