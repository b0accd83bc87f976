// The destruction of level mobys as class code reports it: the destroyed
// sets that decide which level mobys come back after a death, the reward
// thrown out of a destroyed moby, and the commit of the sets when the hero
// reaches a restart point.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

// The reward: the moby's base reward, or what is left of its reward pool on
// this level when that is more than half the pool (at least 1 for a moby
// with a pool slot), thrown as an amount B - k .. B + k where B is the
// reward and the spread k is 0 below 2, 1 below 8 and a quarter of it from 8
// on. The drop flags handed on: 4 for flag 0x100; 3 when the hero's reward
// flag or flag 0x200 is set, else 1; 2 more when the hero, in state 16, is
// within 4.0; then + 0x10 for flag 0x400, + 8 for flag 0x800 or fewer than
// 100 free slots, and 2 with fewer than 50.
//
// A level moby (a reward slot other than -2 and a spawn id of 0 or more)
// enters the destroyed sets of the level and the respawn map, is committed
// for good at once when its respawn group is 255 or already complete, and
// throws its reward (nothing when the amount is not above 0).
void moby_on_destroyed(ServicesContext& ctx, uint64_t slot, int32_t flags, int32_t a);
// Its first step alone: a level moby's spawn id enters the destroyed sets of
// the level and the respawn map; false for any other moby.
bool moby_record_destroyed(ServicesContext& ctx, uint64_t slot);
// The destroyed sets alone, for any moby: (current level, spawn id) and the
// spawn id enter them (nothing when already there); the respawn map is left.
void moby_mark_destroyed(ServicesContext& ctx, uint64_t slot);
// Whether (level, spawn id) is in the game state's destroyed set: 0 when it
// is not, else 1 + 2 x the entry's place in the set's order.
uint64_t key_set_find(const GameState& game, int32_t level, int16_t spawn_id);

struct RestartPoint {
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 3> rotation{};
};

// The hero reached a restart point: the respawn map's entries whose group
// allows it are committed, the restart record and the saved visit list are
// written, the body, word and hero moby's look are kept. The sound
// provider's answer when it keeps its own restart state, else the hero-moby
// flag.
uint64_t checkpoint_commit(ServicesContext& ctx, const RestartPoint& point);
// checkpoint_commit at level cuboid n: its centre and its angles; false (and
// nothing committed) for a negative n or a cuboid the level lacks.
bool checkpoint_commit_at_cuboid(ServicesContext& ctx, int32_t n);

}  // namespace qz::game
