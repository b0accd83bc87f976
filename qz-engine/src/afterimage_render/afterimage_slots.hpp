// What the after-image copies of the hero show: eight copy slots, four per
// list (list 0 the hero's own after-images, list 1 the copies of class 71),
// each holding one shown entry of its list, and the instance rows a slot's
// entry is drawn at. The slots' meshes, palettes and buffers are the moby
// renderer's business; this is the choice of what each slot shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine {

inline constexpr size_t kAfterImageSlotsPerList = 4;
inline constexpr size_t kAfterImageSlots = 2 * kAfterImageSlotsPerList;
inline constexpr uint16_t kAfterImageTrailClass = 71;

// One list as the slots read it: its entries in the game's order, the class
// its copies show and whether it is drawn (only when `enabled` is 1).
struct AfterImageListView {
    std::span<const game::AfterImageRecord> entries;
    uint16_t class_id = 0;
    uint8_t enabled = 0;
};

// The hero's own list: his after-images, class 0, enabled while they run.
AfterImageListView hero_afterimage_list(const game::HeroRecord& hero);

// Slot i + 4 t: the i-th shown entry (visible non-zero) of list t, in list
// order, when the list is enabled, copy t exists and shows the list's class;
// none otherwise (the slot is hidden). A fifth shown entry has no slot.
std::array<const game::AfterImageRecord*, kAfterImageSlots> afterimage_slot_entries(
    const std::array<AfterImageListView, 2>& lists, const std::array<std::optional<uint16_t>, 2>& copy_classes);

// The instance rows of an entry in render axes: each of its three axis rows
// (x, y, z) as (x, z, -y) times k = copy scale / 1024 (fourth value 0), then
// its position as (x, z, -y, 1).
std::array<std::array<float, 4>, 4> afterimage_instance_rows(const game::AfterImageRecord& entry, float copy_scale);

}  // namespace qz::engine
