// The fade curve of every cut-scene, slideshow, travel and menu fade, and two
// small producers built on it: the 16-frame black fade of a menu draw list
// and the destination pictures shown while the game travels to a planet.
//
// A fade multiplies a remaining-visibility value by a factor quantised to
// 1/128 each frame, so a cover of `count` frames never moves by exactly
// 1/count a frame; the last frame always reaches full black.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {

struct FadeFactor {
    float cover = 0.0f;      // 0 shows the picture, 1 is black
    float remaining = 1.0f;  // 1 - cover
    friend bool operator==(const FadeFactor&, const FadeFactor&) = default;
};

// Frame n (from 0) of a fade of `count` frames, in single precision. An n of
// count or more divides by zero and stops the program; callers bound n.
FadeFactor fade_factor(uint32_t count, uint32_t n);

// Appends the game-frame snapshot, the dim item with 48 and the black
// rectangle over the menu space whose alpha follows a 16-frame fade (steps
// past 15 draw as step 15).
void menu_fade_quad(uint32_t step, menus::MenuDrawList& list);

// Placement codes of a travel picture layer.
inline constexpr uint32_t kTravelPictureAlone = 176;
inline constexpr uint32_t kTravelPictureWithCaption = 162;
inline constexpr uint32_t kTravelCaption = 208;

struct TravelPictureLayer {
    uint64_t picture = 0;
    float scroll_start = 0.0f, scroll_end = 0.0f;
    uint32_t placement = 0;
    uint32_t alpha = 0;  // 0 .. 128, 128 opaque
    friend bool operator==(const TravelPictureLayer&, const TravelPictureLayer&) = default;
};

struct TravelPictures {
    std::vector<TravelPictureLayer> layers;  // of the last step
    uint8_t done = 0;                        // bit 0: ran out, closing fade begun
    uint32_t closing_step = 0;               // 0, 1 or 2
    uint64_t picture = 0;
    uint64_t caption = 0;  // equal to picture when there is no separate caption
    int32_t end_frame = 0;
    int32_t frame = 0;
    uint8_t hold = 0;  // set while the destination level is still loading
};

struct TravelPictureFrame {
    std::vector<TravelPictureLayer> layers;
    float cover = 0.0f;
    uint8_t finished = 0;
    friend bool operator==(const TravelPictureFrame&, const TravelPictureFrame&) = default;
};

// One frame of the picture sequence; `loaded` is non-zero once the
// destination level has loaded. The caller stops after a finished frame
// (stepping on would divide by zero).
TravelPictureFrame travel_picture_step(TravelPictures& state, uint8_t loaded);

}  // namespace qz::game
