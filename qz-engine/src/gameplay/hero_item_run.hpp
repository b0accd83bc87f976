// The item run of the play state: the dynamic mobys the hero mesh system
// draws, each spawned moby of a class the level loaded (the hero's items, a
// flock's members, chips, pieces), with the buffers they are drawn from and
// what the system keeps between its runs. Level start sizes the buffers for
// the item count and the joints per item.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/src/material.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::engine {
struct MobyRenderCache;
struct MobyDynamicSlots;
}  // namespace qz::engine

namespace qz::engine::gameplay {

inline constexpr size_t kItemRecordBytes = 208;
inline constexpr size_t kItemJointBytes = 64;

struct HeroItemRun {
    // Item i is the moby at row first_dynamic + i.
    uint64_t first_dynamic = 0;
    uint64_t count = 0;
    std::optional<uint64_t> skip;  // the hero's own row, never drawn as an item
    // The classes drawn: id -> index, for every class of the level's classes.
    std::map<uint16_t, uint64_t> class_map;
    uint32_t joints_per_item = 1;
    // Class id -> the word stored at byte 204 of the item's instance record.
    std::map<uint16_t, uint32_t> instance_words;
    // Per item: the pose that overrides its animation state (none: posed
    // from the state alone). Empty: none for every item.
    std::vector<std::optional<formats::MobyFrame>> pose_overrides;

    // The CPU copies of the item buffers: 208 bytes and joints_per_item
    // matrices of 64 bytes per item, and the buffers they are uploaded to
    // (with one LOD record per item for the dynamic-slot meshes).
    std::vector<uint8_t> instance_bytes;
    std::vector<uint8_t> joint_bytes;
    platform::Handle<platform::StorageBuffer> instance_buffer, joint_buffer, lod_buffer;
    // The materials and meshes the items are drawn with, and their slots'
    // entity sets.
    std::shared_ptr<MobyRenderCache> cache;
    std::shared_ptr<MobyDynamicSlots> slots;

    // What the last run found, per item: drawn or not, and (shown, class index).
    std::vector<uint8_t> visible;
    std::vector<std::pair<uint64_t, uint64_t>> shown;
    uint64_t eligible = 0;
    uint64_t drawn = 0;
};

}  // namespace qz::engine::gameplay
