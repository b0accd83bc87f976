// The progress panels of the pause menu: the statistics panel (gold bolts,
// upgraded items and skill points against their maxima, each with a box
// ticked when complete) and the gold bolt page (a description, the bolts
// found, spent and left, and the turning gold bolt beside them).
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kStatisticsDraw = 0x2964A0, kGoldBoltPageDraw = 0x292528;
inline constexpr int32_t kGoldBoltsMax = 40, kUpgradedMax = 10, kSkillPointsMax = 30;
inline constexpr size_t kGoldBoltLevels = 20;
inline constexpr uint32_t kGoldBoltText = 0x8000C0C0;
inline constexpr int32_t kGoldBoltClass = 1134;

struct GoldBoltTotals {
    int32_t found = 0, spent = 0, left = 0;
    friend bool operator==(const GoldBoltTotals&, const GoldBoltTotals&) = default;
};
// The gold bolt bytes set over the first 20 levels (at most 40), four bolts
// for each upgraded item (at most 10 items), and what is left (never below 0).
GoldBoltTotals gold_bolt_totals(const MenuGameView& game);
// The upgraded items among ids 0 .. 36 (at most 10) and the skill points
// (at most 30).
int32_t upgraded_count(const MenuGameView& game);
int32_t skill_point_count(const MenuGameView& game);

// The title and the three counts with their boxes. Result 2 (1 without the widget).
int32_t statistics_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                        MenuDrawList& list);
// The description, the three totals with their shadows and the line over
// the last, and the turning gold bolt's request while the emblem turns.
// Result 8 (1 without the widget).
int32_t gold_bolt_page_draw(PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                            MenuDrawList& list);

}  // namespace qz::game
