/*
 * Looks up poses for the two parts of the back item and plays them. back_item_fidget asks
 * back_item_pose_pick for a key-0 row, and the pick draws one index among the matching rows of the
 * variant's table. The caller's seed is the only random state, and it advances only when a row
 * matches.
 */
#include "qz-game/src/hero/idle/back_item_poses.hpp"

#include <array>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {
constexpr std::array<BackItemPose, 5> kVariant2 = {{{0, 4, 11}, {0, 3, 10}, {0, 7, 14}, {21, 5, 12}, {18, 8, 15}}};
constexpr std::array<BackItemPose, 6> kVariant3 = {
    {{0, 3, 3}, {0, 4, 4}, {0, 8, 5}, {0, 5, 6}, {0, 6, 7}, {42, 7, 8}}};
// No row has key 0, so a fidget never finds a pose for this variant.
constexpr std::array<BackItemPose, 2> kVariant4 = {{{101, 3, 16}, {101, 4, 17}}};
}  // namespace

std::span<const BackItemPose> back_item_pose_table(uint32_t variant) {
    switch (variant) {
        case 2: return kVariant2;
        case 3: return kVariant3;
        case 4: return kVariant4;
        default: return {};
    }
}

BackItemPosePick back_item_pose_pick(const BackItem& item, uint8_t key, uint32_t& seed) {
    std::span<const BackItemPose> table;
    if (item.back_item_kind == 2) table = back_item_pose_table(item.back_item_variant);
    // Holds row indexes and is filled without a bounds check, so a table may have at most eight
    // rows sharing a key.
    std::array<uint8_t, 8> matches{};
    int32_t count = 0;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) matches[static_cast<size_t>(count++)] = static_cast<uint8_t>(i);
    if (count == 0) return {};
    const int32_t pick = ps2_rand_range(seed, 0, count - 1);
    const BackItemPose& p = table[matches.at(static_cast<size_t>(pick))];
    return {true, p.seq_a, p.seq_b};
}

void back_item_fidget(HeroRecord& hero, uint32_t& seed) {
    if (!hero.back_item) return;
    BackItem& item = *hero.back_item;
    if (item.part_a.anim.target_sequence != 1) return;
    const BackItemPosePick pick = back_item_pose_pick(item, 0, seed);
    if (!pick.found) return;
    const BackItemClass* cls = item.back_item_class.get();
    if (!cls) return;
    // A missing entry skips part A only; part B takes its sequences from the class itself and
    // still plays.
    if (const BackItemEntry* entry = cls->find(item.back_item_class_id))
        formats::anim_play(item.part_a.anim, entry->sequences, pick.seq_a, 0, 7, &item.part_a.snapshot);
    formats::anim_play(item.part_b.anim, cls->second_set, pick.seq_b, 0, 7, &item.part_b.snapshot);
}

}  // namespace qz::game
