/*
 * Draws a freeze screen through the game side into a private item list, then copies the items the
 * menu layer can show into the caller's layers; freeze_screen_draw picks the card state the
 * drawing runs on.
 */
#include "qz-engine/src/menu_render/freeze_layers.hpp"

#include <variant>

#include "core/src/checked.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {

void freeze_items_to_layers(std::span<const game::menus::MenuDrawItem> items, game::MenuDrawList& layers) {
    // Items keep their order and go after whatever the layers already hold; nothing is cleared
    // here.
    for (const game::menus::MenuDrawItem& item : items)
        if (std::holds_alternative<game::HudItem>(item) ||
            std::holds_alternative<game::menus::menu_draw::LevelQuad>(item))
            layers.push_back(item);
}

void FreezeLayersDrawing::step(const game::FreezeScreen& screen, const game::memcard::MemcardState& card,
                               uint64_t frame) {
    game::menus::MenuDrawList items;
    game::freeze_menu_step(screen, context_, card, frame, items);
    freeze_items_to_layers(items, layers_);
}

bool freeze_screen_draw(const game::menus::MenuContext& context, const game::FreezeScreen& screen, uint64_t frame,
                        bool on_card, game::MenuDrawList& layers) {
    FreezeLayersDrawing drawing(context, layers);
    // An empty slot answers false with the layers untouched, so a caller can ask again with
    // on_card false.
    if (on_card) return saves::card_freeze_menu_step(drawing, screen, frame);
    drawing.step(screen, game::memcard::memcard_state_new(), frame);
    return true;
}

}  // namespace qz::engine::menu_render
