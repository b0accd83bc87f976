// The menus' draw items as HUD primitives: each item of the frame's draw
// list in the console's 512 x 416 screen becomes primitives of the 2D
// layer's main list or of one of its three pass lists, moved by the origin
// and clipped to the clip rectangle that the menu's panels set; and the
// rules by which an open menu hides and holds the game's own HUD.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-engine/src/text_render/text_render.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::menu_render {

// Resolves a HUD picture reference to its image index (none: not found).
using MenuImageLookup = std::function<std::optional<uint64_t>(const game::menus::MenuHudImage&)>;

struct MenuPrimInputs {
    std::vector<HudImageSize> image_sizes;  // of the table-A images
    std::span<const HudFont> fonts;
    MenuImageLookup lookup;  // empty: no HUD images
};

struct MenuPrims {
    std::vector<HudPrim> main;
    std::array<std::vector<HudPrim>, 3> passes{};
    bool snapshot_shown = false;  // a snapshot item was met
};

// A HUD item moved by the origin: whole pixels, or sixteenths for the fine
// sprite and rectangle; a caption's text box moves its clip, sides and anchor.
game::HudItem menu_moved_item(game::HudItem item, int32_t ox, int32_t oy);

// The colour table the menus' texts start each frame with.
ColourState menu_colour_state();

// The draw list's primitives, every one with its keep-scissor byte set.
MenuPrims menu_prims_from_draw_list(std::span<const game::menus::MenuDrawItem> items, const MenuPrimInputs& inputs);

// The game's HUD is left out while the menu mode is 3 or 7, or 4 while the
// mode-4 state byte is not 2 and its page word is 3; its tick is held in
// every mode but 0 and 5.
bool menu_hides_game_hud(uint8_t mode, uint8_t mode4_state, uint32_t mode4_page);

// The freeze screen's values that mode 4 is judged by: the state byte is the
// screen's presence tag (1 open, 2 none) and the page word its kind (0
// without a screen), so a card dialog (kind 3) keeps the menu layer over
// the game.
struct MenuMode4Values {
    uint8_t state = 2;
    uint32_t page = 0;
    friend bool operator==(const MenuMode4Values&, const MenuMode4Values&) = default;
};
MenuMode4Values menu_mode4_values(const std::optional<game::FreezeScreen>& freeze);
bool menu_freezes_hud(uint8_t mode);

}  // namespace qz::engine::menu_render
