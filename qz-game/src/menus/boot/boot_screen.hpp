// What the program shows before the first game's front end: the first boot
// picture, the logos movie, the second boot picture for three seconds, then
// the title (a logo and a pulsing start prompt over the title world) until
// Start or Cross, or an attract movie after 25 idle seconds. The menus
// driver runs phase 0 itself, steps the screen once a frame from phase 1 on
// and acts on its answers; each rendered frame it draws it, then its fade.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "qz-formats/src/world/texture.hpp"

namespace qz::game {

using BootPicture = std::shared_ptr<const formats::RgbaPicture>;

struct BootScreen {
    std::vector<BootPicture> prompt_pictures;  // one per language (each may be empty)
    uint8_t phase = 0;                         // 0 first picture, 1 logos, 2 second picture, 3 title
    uint8_t ready = 0;
    int32_t phase_counter = 0;
    BootPicture logo, prompt, second_picture, first_picture;
    int32_t title_state = 0;  // 0 shown, 3 being left; the driver may set others
    float fade = 1.0f;
    int32_t logo_alpha = 0;    // 0 to 64
    int32_t prompt_alpha = 0;  // 0 to 128
    int32_t title_frames = 0;
    int32_t idle_frames = 0;   // title frames without Start or Cross
    int32_t attract_index = 0; // the attract movie to play next, 0 to 3
    int32_t prompt_index = 0;  // the language last selected
};

// A screen in `phase` (0 or 1) with no pictures yet; the attract movies
// start from `attract_start` & 3.
BootScreen boot_screen_new(uint8_t phase, int32_t attract_start);

struct BootScreenResult {
    int32_t close_request = 0;  // 1: close, with `close_value`
    int32_t close_value = 0;
    int32_t attract_request = 0;  // 1: play attract movie `attract_index`
    int32_t attract_index = 0;
    int32_t zero = 0;
    uint8_t logos_request = 0;
    uint8_t start_pressed = 0;
    friend bool operator==(const BootScreenResult&, const BootScreenResult&) = default;
};

inline constexpr uint32_t kBootStart = 0x0800, kBootCross = 0x0040;

// One frame with the newly pressed buttons; nothing in phase 0.
BootScreenResult boot_screen_step(BootScreen& screen, uint32_t pressed);

// A picture on the 512 x 416 menu screen; the colour is RGBA with red in
// the low byte, alpha 128 opaque.
struct BootPictureItem {
    BootPicture picture;
    uint32_t order = 0;  // 0x00F0000n
    uint32_t frame = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t u = 0, v = 0, texture_width = 0, texture_height = 0;
    uint32_t colour = 0;
    friend bool operator==(const BootPictureItem&, const BootPictureItem&) = default;
};
// Black over the whole screen with this strength (0 to 128).
struct BootFadeItem {
    int32_t strength = 0;
    friend bool operator==(const BootFadeItem&, const BootFadeItem&) = default;
};
using BootDrawItem = std::variant<BootPictureItem, BootFadeItem>;

// The current phase's pictures; an empty handle draws nothing.
void boot_screen_draw(const BootScreen& screen, std::vector<BootDrawItem>& list);
// The title's fade from black over its first 16 frames.
void boot_screen_fade(const BootScreen& screen, std::vector<BootDrawItem>& list);
// The prompt follows the language: the index is kept (it is the prompt's
// frame) and, inside the list, that language's picture replaces the prompt.
void boot_screen_select_prompt(BootScreen& screen, int32_t index);

}  // namespace qz::game
