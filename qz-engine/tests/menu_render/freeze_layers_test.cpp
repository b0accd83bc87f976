/*
 * Compares lists of drawn items: one test passes items through the copy into the menu layer's
 * list, the other draws a card dialog for an empty menu context and expects what the menu step
 * draws for a newly made card.
 */
#include "qz-engine/src/menu_render/freeze_layers.hpp"

#include <gtest/gtest.h>

#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

namespace qz::engine::menu_render {
namespace {

namespace md = game::menus::menu_draw;

// The layer list the menu layer shows holds the freeze screen's items: HUD
// items and the turning square's quad on its HUD frame.
TEST(FreezeLayers, TheItemsComeBackThroughTheLayerList) {
    game::menus::MenuDrawList items;
    game::freeze_box(80, 156, 176, 336, 0x80102030u, items);
    items.emplace_back(game::HudItem{game::hud_item::Rect{1, 2, 3, 4, 5}});
    items.push_back(game::busy_spinner_square(501, 256, 197, 7));
    game::MenuDrawList layers;
    freeze_items_to_layers(items, layers);
    ASSERT_EQ(layers.size(), items.size());
    EXPECT_EQ(layers, items);

    game::menus::MenuDrawList other = {md::Dim{64}, md::ResetClip{}};
    // The earlier items go first, so an empty list afterwards shows that neither the dim nor the
    // clip reset was copied.
    layers.clear();
    freeze_items_to_layers(other, layers);
    EXPECT_TRUE(layers.empty()) << "kinds a freeze screen never draws are left out";
}

TEST(FreezeLayers, AFreshCardDrawsTheEmptyDialog) {
    game::menus::MenuContext context;
    game::MenuDrawList layers;
    const game::FreezeScreen dialog = game::freeze_screen_new(game::freeze_kind::kCardDialog, 0, 3);
    EXPECT_TRUE(freeze_screen_draw(context, dialog, 0, false, layers));
    // The expected list comes from the step itself, given the same screen, a new card state and
    // frame 0.
    game::menus::MenuDrawList want;
    game::freeze_menu_step(dialog, context, game::memcard::memcard_state_new(), 0, want);
    EXPECT_EQ(layers, want);
    // The size is asserted first because the next check reads element 0.
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(std::get<game::HudItem>(want[0]), (game::HudItem{game::hud_item::Rect{188, 228, 96, 416, 0}}));
}

}  // namespace
}  // namespace qz::engine::menu_render
