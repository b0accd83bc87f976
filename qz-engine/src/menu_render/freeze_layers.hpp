// The freeze screens' drawing over the menus' layers: the game side's
// items (HUD items, and the busy icon's turning square as a quad on a HUD
// frame) appended to the layer list the menu layer shows.
#pragma once

#include <span>

#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::menu_render {

// Items of the kinds the freeze screens draw (HUD items and quads on HUD
// frames) as layer items; other kinds are left out.
void freeze_items_to_layers(std::span<const game::menus::MenuDrawItem> items, game::MenuDrawList& layers);

// The drawing as a freeze run calls it, into `layers`.
class FreezeLayersDrawing final : public game::FreezeMenuRoutines {
public:
    FreezeLayersDrawing(const game::menus::MenuContext& context, game::MenuDrawList& layers)
        : context_(context), layers_(layers) {}
    void step(const game::FreezeScreen& screen, const game::memcard::MemcardState& card, uint64_t frame) override;

private:
    const game::menus::MenuContext& context_;
    game::MenuDrawList& layers_;
};

// The screen drawn into `layers`: with `on_card`, on the slot's card under
// its lock, only when the slot holds one (answers whether it did); else on
// a fresh card state (answers true).
bool freeze_screen_draw(const game::menus::MenuContext& context, const game::FreezeScreen& screen, uint64_t frame,
                        bool on_card, game::MenuDrawList& layers);

}  // namespace qz::engine::menu_render
