#include "qz-engine/src/menu_render/front_end_screens.hpp"

#include <variant>
#include <vector>

#include "qz-game/src/core/ints.hpp"

namespace qz::engine::menu_render {

namespace {

bool front_end_on_title(const FrontEndRt& front_end) {
    return front_end.state != kFrontEndMainMenu && front_end.state != kFrontEndDialog;
}

}  // namespace

FrontEndStep BootFrontEndScreens::step(FrontEndRt& front_end, uint32_t pressed) {
    // Phase 0 is the driver's: it moves the screen on to the logos at once.
    if (screen_.phase == 0) screen_.phase = 1;
    const bool title = front_end_on_title(front_end);
    if (title && screen_.title_state == 3) screen_.title_state = 0;
    const game::BootScreenResult r = game::boot_screen_step(screen_, title ? pressed : 0u);
    FrontEndStep out;
    out.logos_now = r.logos_request;
    if (r.attract_request == 1) {
        out.attract = 1;
        out.attract_index = game::wrapping_cast<uint32_t>(r.attract_index);
    }
    if (title && r.start_pressed != 0) {
        front_end.state = kFrontEndMainMenu;
        out.main_menu_now = 1;
    }
    return out;
}

void BootFrontEndScreens::draw(const FrontEndRt&, game::MenuDrawList&) {}

void BootFrontEndScreens::draw_second(const FrontEndRt&, game::MenuDrawList& layers) {
    std::vector<game::BootDrawItem> items;
    game::boot_screen_fade(screen_, items);
    for (const game::BootDrawItem& item : items)
        if (const auto* fade = std::get_if<game::BootFadeItem>(&item))
            layers.emplace_back(game::menu_item::Dim{game::wrapping_cast<uint32_t>(fade->strength)});
}

void BootFrontEndScreens::select_language(FrontEndRt& front_end, uint32_t index) {
    front_end.language = index;
    game::boot_screen_select_prompt(screen_, game::wrapping_cast<int32_t>(index));
}

}  // namespace qz::engine::menu_render
