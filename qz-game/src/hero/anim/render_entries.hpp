// The layers that the hero's items lay over his pose. Five layer records of
// the hero record (the two hold layers, the two item-use layers and the
// hand-pose layer) become an ordered list of animation layers: each on the
// joint list its kind names (12, 13 or 24), with its frames from the hero's
// own class or from one of the two holding classes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// A holding class as a layer takes it: the class whose frames the layer
// reads and, per record of those frames, the hero joint it belongs to.
struct HeroLayerOverride {
    std::vector<uint8_t> joint_map;
    const formats::MobyBindPose* pose = nullptr;
};

// What the slots select from: the joint lists of kinds 12, 13 and 24 (null:
// not loaded) and the two holding classes (null: absent).
struct HeroLayerTables {
    std::array<const std::vector<uint8_t>*, 3> models{};
    std::array<const HeroLayerOverride*, 2> overrides{};
};

// The hero record's five layer records in their order: hold layers 0 and 1,
// item-use layers 0 and 1, the hand-pose layer.
std::array<ItemLayer, 5> hero_layer_slots(const HeroRecord& hero);

// One layer per slot that is in use (state not 2), of kind 12, 13 or 24
// whose joint list is loaded, and whose source (0 own class, 1 or 2 a
// holding class) exists; ordered by the slots' serials, highest first, slot
// order kept among equal serials. The layer blends by the slot's phase from
// (from_seq, from_frame) to (to_seq, to_frame) and weighs by its weight; with
// a holding class, each of the two frames comes from it when its sequence is
// below 23.
std::vector<formats::AnimLayer> collect_render_entries(std::span<const ItemLayer> slots,
                                                       const HeroLayerTables& tables);

}  // namespace qz::game
