// Two more of the pause menu's widget routines: the reset of the menu's
// fourteen model tracks when a page is entered, and the ammunition count of
// the item the page's focused grid or icon column has selected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/menus/pause/widgets/model_tracks.hpp"

namespace qz::game {

static_assert(kMenuModelTracks == kWidgetSlots);

// Every track reset (blend 0 and the held bit of a lone model of at most one
// sequence, else blend 1 and no hold; rate 1), then track i set to model
// ids[i]'s last sequence when that model is in the list and has the sequence.
void reset_model_tracks(MenuModelTracks& tracks, const MenuModelList& models,
                        const std::array<uint32_t, kWidgetSlots>& ids);

// The pause menu's ammunition table: per item whether it uses ammunition and
// its most.
struct MenuAmmoEntry {
    uint16_t uses_ammo = 0;
    uint16_t maximum = 0;
    friend bool operator==(const MenuAmmoEntry&, const MenuAmmoEntry&) = default;
};
// What the count reads besides the menu: the game's ammunition by item and
// the table.
struct AmmoCountSources {
    std::span<const int32_t> ammunition;
    std::span<const MenuAmmoEntry> table;
};

inline constexpr uint32_t kAmmoCountDraw = 0x292B60;
inline constexpr int32_t kNoAmmoMessage = 20306;
inline constexpr uint32_t kAmmoCountColour = 0x80FFA888;

// The decimal text of n; above 999 its thousands, a comma and its last
// three digits (1,500; 1500,000).
HudText ammo_number_text(int32_t n);

// "count/most" of the focused item (message 20306 for an item without
// ammunition), one text centred in the widget's box: 2. Nothing (0) without a
// focused item, for an item outside 0 to 36 or one not owned.
int32_t draw_ammo_count(const PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                        const AmmoCountSources& ammo, const HudData& source, MenuDrawList& list);

}  // namespace qz::game
