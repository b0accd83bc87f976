// The front end's timed title screens on the boot screen: its step with the
// presses of each run (the logos request, the attract movies, Start or
// Cross opening the main menu), its pictures and the title's fade over the
// layers, and the language selection (the start prompt follows it).
#pragma once

#include <cstdint>

#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-game/src/menus/boot/boot_screen.hpp"

namespace qz::engine::menu_render {

class BootFrontEndScreens final : public FrontEndScreens {
public:
    explicit BootFrontEndScreens(game::BootScreen screen) : screen_(std::move(screen)) {}
    // The screen steps every run (from phase 0, which the driver leaves at
    // once for the logos), so that the title's logo and prompt fade
    // out under the main menu; a title press opens the main menu only from
    // the title screens, and the title shows again when the front end comes
    // back to them.
    FrontEndStep step(FrontEndRt& front_end, uint32_t pressed) override;
    // The screen's pictures: the menu layer has no way yet to show a
    // picture read from the data folder, so nothing is drawn.
    void draw(const FrontEndRt& front_end, game::MenuDrawList& layers) override;
    // The title's fade from black, as a darkening of the whole screen.
    void draw_second(const FrontEndRt& front_end, game::MenuDrawList& layers) override;
    void select_language(FrontEndRt& front_end, uint32_t index) override;
    const game::BootScreen& screen() const { return screen_; }

private:
    game::BootScreen screen_;
};

}  // namespace qz::engine::menu_render
