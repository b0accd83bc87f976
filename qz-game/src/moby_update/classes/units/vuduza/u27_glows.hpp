// Unit U27 (class 1060 on level 0): a glow at every active member of the
// moby's group that shares its class, coloured by the member's own word.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

// Empty for a moby outside the table or without a group's list.
std::vector<FxBillboard> u27_glow_items(const MobyArray& table, const GameState& game, uint64_t slot);

// One glow of half size `size` for each listed member (bit 15 of an index
// ignored) that is active, of the calling moby's class and has more than 7
// private bytes.
std::vector<FxBillboard> collect_group_glow_items(std::span<const uint16_t> members, const MobyArray& table,
                                                  const MobyRecord& caller, float size);

}  // namespace qz::game
