// Small services the hero's state handlers and the equipment code share:
// the per-tick aim markers, a moby's target block, the pad's pressed-button
// history, a line-of-sight test against the level alone, and the class
// bytes of candidate targets.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct CollisionWorld;
struct MobyArray;
struct MobyRecord;
struct PadState;

// Adds an aim marker: a new key starts the list afresh; at most three per key.
void hit_list_push(HeroRecord& hero, int64_t tick_key, const HitListEntry& entry);

// (found, byte offset) of the five-word target block in the moby's private
// variables.
std::pair<bool, uint32_t> moby_target_block(const MobyRecord& moby);

// Whether a button of the mask was newly pressed in the newest n frames of
// the pad's 30-entry history.
bool pad_history_any(const PadState& pad, uint32_t mask, int32_t n);

// The segment query against the level geometry alone, its ends cleaned of
// infinities and NaNs.
CollisionResult hero_ray_query(const CollisionWorld& world, const HeroVec3& from, const HeroVec3& to, uint32_t flags);

// The segment query of the hero handlers: the level and the mobys of the
// tick context, its ends cleaned first.
CollisionResult hero_segment_query(const HeroTickContext& ctx, const Ps2Vec& start, const Ps2Vec& end, uint32_t flags);

struct TargetClassEntry {
    uint16_t class_id = 0;
    uint8_t found = 0;
    uint8_t class_byte = 0;
    friend bool operator==(const TargetClassEntry&, const TargetClassEntry&) = default;
};

// For each index below the table's length, in order: its class and what the
// class provider knows of it.
std::vector<TargetClassEntry> collect_target_classes(std::span<const uint64_t> indices, const MobyArray& table,
                                                     GameServices& services);

}  // namespace qz::game
