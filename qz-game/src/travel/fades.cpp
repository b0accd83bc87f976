/*
 * Computes fade levels by multiplying quantised per-frame factors, and uses them for a menu's
 * black rectangle and for the end of the travel pictures. The picture sequence keeps its progress
 * in the caller's state: it shows scrolling layers until the end frame, which moves away while
 * loading holds it, then spends two more calls covering the last layers with black.
 */
#include "qz-game/src/travel/fades.hpp"

#include <algorithm>

namespace qz::game {

// Frame n is included, so the loop runs n + 1 times. Each factor is q / 128 with q rounded down:
// for count 3 and n 0, q is 256 / 3 = 85 and the cover is 43 / 128 = 0.336, not a third. On the
// last frame left is 1, q is 0 and the remaining value drops to exactly 0.
FadeFactor fade_factor(uint32_t count, uint32_t n) {
    float remaining = 1.0f;
    for (uint32_t i = 0;; i = strict_add(i, 1u)) {
        // Unsigned words as the console's routine has them; past the last
        // frame the divisor reaches zero and the program stops.
        const uint32_t left = wrapping_sub(count, i);
        const uint32_t q = strict_div(wrapping_mul(128u, wrapping_sub(left, 1u)), left);
        const float factor = static_cast<float>(strict_sub(128u, q)) * -0.0078125f + 1.0f;
        remaining = remaining * factor;
        if (i == n) break;
    }
    return {1.0f - remaining, remaining};
}

void menu_fade_quad(uint32_t step, menus::MenuDrawList& list) {
    const float cover = std::clamp(fade_factor(16, std::min(step, 15u)).cover, 0.0f, 1.0f);
    // Alpha 128 is full cover here. Step 0 has a cover of 0.0625 and gives alpha 8; the shift puts
    // it in the top byte and leaves the colour bytes 0, which is black.
    const uint32_t alpha = saturating_cast<uint32_t>(cover * 128.0f);
    list.push_back(menus::menu_draw::Snapshot{});
    list.push_back(menus::menu_draw::Dim{48});
    list.push_back(menus::menu_draw::FilledRect{1, 1, 513, 417, alpha << 24});
}

namespace {

// The fade-out is tested first, so it wins over the fade-in in a short sequence. With end 200,
// frame 184 is still 128, frame 185 gives 120 and frame 199 gives 8; at the start, frame 31 gives
// 124.
int32_t picture_alpha(int32_t frame, int32_t end) {
    if (frame > strict_sub(end, 16)) return strict_mul(strict_sub(end, frame), 8);
    if (frame < 32) return strict_mul(frame, 4);
    return 128;
}

}  // namespace

TravelPictureFrame travel_picture_step(TravelPictures& state, uint8_t loaded) {
    if ((state.done & 1) == 0) {
        if (state.frame < state.end_frame) {
            // The scroll position restarts every 600 frames: frame 300 shows 0.5 to 0.9, frame 600
            // is back at 0 to 0.4.
            const float start = static_cast<float>(strict_rem(state.frame, 600)) * 0.0016666667f;
            const float end = 0.4f + start;
            const int32_t alpha = picture_alpha(state.frame, state.end_frame);
            const bool captioned = state.caption != state.picture;
            std::vector<TravelPictureLayer> layers;
            layers.push_back({state.picture, start, end, captioned ? kTravelPictureWithCaption : kTravelPictureAlone,
                              narrow<uint32_t>(alpha)});
            if (captioned && state.frame >= 65) {
                // The caption fades in after the picture, from 4 at frame 65 to 124 at frame 95,
                // then shares the picture's alpha and so its fade-out.
                const int32_t caption_alpha = state.frame < 96 ? strict_sub(strict_mul(state.frame, 4), 256) : alpha;
                layers.push_back({state.caption, start, end, kTravelCaption, narrow<uint32_t>(caption_alpha)});
            }
            // While held, the end stays 20 frames ahead, which keeps the picture out of its
            // 16-frame fade-out. Once loaded, the end stops moving and the sequence runs out by
            // itself.
            if (state.hold != 0) {
                if (loaded != 0)
                    state.hold = 0;
                else if (state.end_frame < strict_add(state.frame, 20))
                    state.end_frame = strict_add(state.frame, 20);
            }
            state.frame = strict_add(state.frame, 1);
            // Copied before the vector is moved out, because both closing frames draw these layers
            // again.
            state.layers = layers;
            return {std::move(layers), 0.0f, 0};
        }
        state.done = static_cast<uint8_t>(state.done | 1);
        state.closing_step = 0;
    }
    // The closing fade has two frames: step 0 covers half and step 1 covers fully and reports the
    // finish.
    TravelPictureFrame out{state.layers, fade_factor(2, state.closing_step).cover, 0};
    if (state.closing_step == 0) {
        state.closing_step = 1;
    } else {
        state.done = static_cast<uint8_t>(state.done & ~1u);
        state.closing_step = 2;
        out.finished = 1;
    }
    return out;
}

}  // namespace qz::game
