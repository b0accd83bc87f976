/*
 * Adapts the boot screen's state machine to the front end: step feeds it presses and turns its
 * result into a FrontEndStep, while draw and draw_second turn its item lists into menu layers.
 * They share the one screen_ member, so a draw shows what the last step left there. Each draw also
 * refills drawn_, which pairs every quad's key with its picture for handed_pictures.
 */
#include "qz-engine/src/menu_render/front_end_screens.hpp"

#include <variant>
#include <vector>

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {

namespace {

bool front_end_on_title(const FrontEndRt& front_end) {
    return front_end.state != kFrontEndMainMenu && front_end.state != kFrontEndDialog;
}

}  // namespace

FrontEndStep BootFrontEndScreens::step(FrontEndRt& front_end, uint32_t pressed) {
    // Phase 0 is the driver's: it moves the screen on to the logos at once.
    if (screen_.phase == 0) screen_.phase = 1;
    // Read once, before the state can change below, so the run that opens the main menu counts as
    // a title run throughout.
    const bool title = front_end_on_title(front_end);
    if (title && screen_.title_state == 3) screen_.title_state = 0;
    // Off the title screens the presses are masked to 0 but the step still runs, so a press meant
    // for the main menu or a dialog does not reach the boot screen.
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

uint64_t boot_picture_key(uint32_t order, int32_t prompt_index) {
    constexpr uint64_t kBootPictureTag = 0x424F4F54;  // "BOOT"
    // Just the low four bits of the order reach the key: order 0x00F00002 with prompt index 3
    // gives n = 2 and the key 0x424F4F5402000003. The index is cut to 24 bits so that it cannot
    // spill into n.
    const uint32_t n = order & 0xFu;
    const uint64_t language = n == 2 ? (game::wrapping_cast<uint32_t>(prompt_index) & 0xFFFFFFu) : 0u;
    return kBootPictureTag << 32 | uint64_t{n} << 24 | language;
}

void BootFrontEndScreens::draw(const FrontEndRt&, game::MenuDrawList& layers) {
    std::vector<game::BootDrawItem> items;
    game::boot_screen_draw(screen_, items);
    drawn_.clear();
    for (const game::BootDrawItem& item : items) {
        const auto* picture = std::get_if<game::BootPictureItem>(&item);
        // Items of another type and pictures with a null pointer add neither a quad nor a drawn_
        // entry, which keeps the two lists matched.
        if (!picture || !picture->picture) continue;
        const uint64_t key = boot_picture_key(picture->order, screen_.prompt_index);
        const int32_t x0 = picture->x, y0 = picture->y;
        const int32_t x1 = game::strict_add(x0, picture->width), y1 = game::strict_add(y0, picture->height);
        const int32_t u0 = picture->u, v0 = picture->v;
        const int32_t u1 = game::strict_add(u0, picture->texture_width), v1 = game::strict_add(v0, picture->texture_height);
        layers.emplace_back(game::menu_picture_quad(key, {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}},
                                                    {{{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}}}, picture->colour));
        drawn_.emplace_back(key, picture->picture);
    }
}

void BootFrontEndScreens::draw_second(const FrontEndRt&, game::MenuDrawList& layers) {
    std::vector<game::BootDrawItem> items;
    game::boot_screen_fade(screen_, items);
    for (const game::BootDrawItem& item : items)
        if (const auto* fade = std::get_if<game::BootFadeItem>(&item))
            layers.emplace_back(game::menus::menu_draw::Dim{fade->strength});
}

void BootFrontEndScreens::select_language(FrontEndRt& front_end, uint32_t index) {
    front_end.language = index;
    game::boot_screen_select_prompt(screen_, game::wrapping_cast<int32_t>(index));
}

}  // namespace qz::engine::menu_render
