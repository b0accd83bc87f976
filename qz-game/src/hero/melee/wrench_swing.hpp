// The wrench in the hero's hand: its model's sequences kept in step with the
// hero's wrench states, the reach of the swing tracked tick by tick and
// tested against the mobys and the level, the hits registered with their
// sounds and sparks, and the rebound asked for when the wrench strikes
// something that deflects it. Also the flush of the melee counters into the
// progress record after each tick.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct ItemTickInfo;
class ItemHandlers;
struct MobyArray;
class GameServices;
class HeroAnimServices;

// The handler of row 0 of the item table, run while the wrench model is held.
void wrench_handler(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                    GameServices& game, uint32_t& seed, ItemHandlers& handlers);

// The wall, ground and direct-hit checks of a swing.
void wrench_strikes(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                    uint32_t& seed, ItemHandlers& handlers, Ps2Float frame, Ps2Float frame_step, uint32_t state,
                    Ps2Float facing_difference, Ps2Float heading);

// A reach vector lengthened or shortened by its angle to the facing: 1.3
// times straight ahead, 0.7 times from 105 degrees off.
Ps2Vec wrench_reach_scale(const Ps2Vec& v, Ps2Float yaw);

// The hit rules: whether a query result counts as a hit, whether byte 9 of
// the moby's target block is 1, whether the moby deflects the wrench. A
// moby index beyond the table counts, but never deflects and has no target
// block.
bool wrench_hit_counts(uint64_t kind, uint64_t moby, const MobyArray& mobys, GameServices& game);
bool moby_target_byte9_is_one(const MobyArray& mobys, uint64_t kind, uint64_t moby);
bool moby_deflects(const MobyArray& mobys, uint64_t moby);

// Where the melee counters go in the progress record: the per-item list
// (entry 8 is the wrench's), the jump attack's record and the comet strike's
// two; a record the engine does not name is skipped.
struct MeleeStatsTarget {
    std::span<ProgressRecord> item_list;
    ProgressRecord* jump_attack = nullptr;
    std::array<ProgressRecord*, 2> comet_strike{};
    uint32_t play_time = 0;
    Ps2Float time_factor = ps2::kOne;
    int32_t level_index = 0;
};

// Adds the hero's pending wrench combo, jump attack and comet strike counts
// into their statistics records and clears them. A list of fewer than 9
// entries leaves the combo count's record out (the rest goes on).
void melee_stats_flush(HeroRecord& hero, const MeleeStatsTarget& target);

}  // namespace qz::game
