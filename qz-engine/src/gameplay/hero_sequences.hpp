// The sequence sets the hero animation services read: the hero's own, from
// his class record, and one per class of the level for an animation
// override that borrows another class's sequences. Level start builds them
// once from the level's class records; each set keeps its record alive, as
// the set poses from it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"

namespace qz::engine::gameplay {

struct ClassSequences {
    std::shared_ptr<const formats::MobyBindPose> record;
    game::HeroSequenceSet set;  // poses from `record`
};

struct HeroSequenceSets {
    // None until level start built them (the hero's class without a record
    // leaves `hero` none).
    std::shared_ptr<const ClassSequences> hero;
    std::shared_ptr<const std::unordered_map<uint16_t, ClassSequences>> classes;
};

}  // namespace qz::engine::gameplay
