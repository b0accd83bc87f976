// The board weapon (item 36), the gun fitted to the hoverboard: the input
// step counts the armed ticks toward the hint, spends a charge when the
// previous shot's cooldown ends and, on a recent press of the fire button,
// picks the best race target ahead and leaves a fire request; the handler
// later in the tick launches the board missile from the muzzle. Console
// arithmetic, with the load rule on the hero's floats.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/race_info.hpp"

namespace qz::game {

inline constexpr uint32_t kBoardWeaponItem = 36;
inline constexpr int16_t kBoardHintFrom = 1201;  // armed ticks without a shot before the hint shows
inline constexpr uint32_t kBoardHintMessage = 16001;
inline constexpr uint8_t kBoardHintByte = 131;
inline constexpr uint8_t kBoardWeaponCooldown = 50;

// The race target slot the board weapon aims at from `position` with yaw
// `yaw`: among the slots before the first tag 2 (at most five), those within
// 45 degrees of bearing and of elevation, the one with the lowest score
// d (1 + 2 J + 2 L), d the horizontal distance and J, L the two angles; the
// earlier slot on a tie. Its row, or nothing.
std::optional<uint64_t> board_weapon_pick_target(const RaceInfo* race, const Ps2Vec& position, Ps2Float yaw);

// The item's input function, run in the hero step.
void board_weapon_input(HeroRecord& hero, const HeroFrameArgs& args);

// The item's handler: carries out this tick's fire request, if any, and
// hands back the launch's (spawned, missile row); (false, 0) without one.
std::pair<bool, uint64_t> board_weapon_fire(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick,
                                            GameServices& game);

}  // namespace qz::game
