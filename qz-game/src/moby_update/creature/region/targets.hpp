// Whom a hostile creature chases: the hero by default, unless the hero is
// unavailable or outside the area the creature may act in, and in any case a
// nearer decoy moby within the creature's range. The pack creatures of one
// level unit (class 340) also decide from the target's distance when to
// alert, attack or chase, and only the member nearest the target attacks.
// Distances are ground distances (x and y) in plain single precision.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace target_mode {
inline constexpr uint32_t kHero = 0, kMoby = 1, kNone = 2;
}

struct TargetPick {
    uint64_t found = 0;
    uint64_t index = 0;  // left as it was when nothing is found
    Ps2Vec position{};
    Ps2Vec rotation{};
    Ps2Vec aim_point{};      // the hero's head point, else the position raised by 0.6
    Ps2Vec aim_point_alt{};  // the hero's look point, else the same raised position
    uint32_t mode = 0;
    friend bool operator==(const TargetPick&, const TargetPick&) = default;
};

// `volumes` lists exclusion volumes (matrix numbers of the level's matrix
// table, -1 skipped); with at least one entry the region is not tested.
// Without one, region flag 1 keeps the hero to the region, and bit 0 of it
// keeps the decoys to it.
void creature_find_target(TargetPick& out, ServicesContext& ctx, uint64_t row, float range,
                          std::span<const int32_t> volumes, uint32_t region_flag, int32_t region);

// The pack creature's reaction to the distance d to its target. Private
// variables: 56 i32 alerted, 304 f32 cleared by an attack (with the flag),
// 310 i16 engaged, 312 i32 region, 320 f32 engage distance, 326 u16 alert
// timer, 332 u8 cleared by a chase, 334 u16 bit 0 alert played.
void creature_engage_target(ServicesContext& ctx, uint64_t row, const TargetPick& target, float distance,
                            uint32_t flag);

// True when no other class-340 moby of the update order stands within 3 of
// the creature or nearer to its target than it.
bool pack_nearest_to_target(ServicesContext& ctx, uint64_t row);

// The index names a region of the table that has at least one point.
bool region_is_valid(const GameState& game, int32_t region);

}  // namespace qz::game
