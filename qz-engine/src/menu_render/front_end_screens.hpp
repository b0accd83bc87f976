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
    // The screen's pictures of its phase, as picture quads under the keys
    // of boot_picture_key (their pictures handed on by handed_pictures).
    void draw(const FrontEndRt& front_end, game::MenuDrawList& layers) override;
    // The title's fade from black, as a darkening of the whole screen.
    void draw_second(const FrontEndRt& front_end, game::MenuDrawList& layers) override;
    void select_language(FrontEndRt& front_end, uint32_t index) override;
    std::vector<std::pair<uint64_t, std::shared_ptr<const formats::RgbaPicture>>> handed_pictures() const override {
        return drawn_;
    }
    const game::BootScreen& screen() const { return screen_; }

private:
    game::BootScreen screen_;
    std::vector<std::pair<uint64_t, std::shared_ptr<const formats::RgbaPicture>>> drawn_;
};

// The menu layer's key of a boot screen picture: a tag, the item's draw
// order (0x00F0000n) and, for the prompt, the language it follows, so that a
// new prompt picture is uploaded under a key of its own.
uint64_t boot_picture_key(uint32_t order, int32_t prompt_index);

}  // namespace qz::engine::menu_render
