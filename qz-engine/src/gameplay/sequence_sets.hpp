// The sequence sets of the hero animation services, made once per level
// from the level's class records: the hero's own set and one per class for
// an animation override that borrows another class's sequences.
#pragma once

#include <cstdint>

#include "qz-engine/src/gameplay/hero_sequences.hpp"
#include "qz-engine/src/level/level_load.hpp"

namespace qz::engine::gameplay {

// A class record's sequences as the hero's animation rules read them: per
// frame its rate (the frame's step float) and its time stamp in sixteenths
// of a frame; per sequence its frame count, its looping sound and the byte
// after them (the trigger count), in the order the sequence header holds
// them. An empty slot stays empty. The set poses from `record`.
game::HeroSequenceSet sequence_set_of(const formats::MobyBindPose& record);

// The hero's set, from the class record at his class slot (none when the
// slot has no record), and the set of every class of the level that has a
// record, by class id (the first class of an id, as the class records are
// looked up).
HeroSequenceSets level_sequence_sets(const LevelData& level, uint64_t hero_class_slot);

// The set of a class for an animation override; none without one.
const game::HeroSequenceSet* class_sequence_set(const HeroSequenceSets& sets, uint16_t class_id);

}  // namespace qz::engine::gameplay
