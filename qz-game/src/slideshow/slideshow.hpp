// The slideshow: full-screen pictures that dissolve into one another on a
// fixed timetable, timed captions on a plate over them, and the skip.
//
// The sequencer counts in frames. Slides run 1 to 17, 28 to 37 and 40 to 42
// (the clock jumps over the timetable entries of the slides in between); a
// slide change begins 36 frames before the slide's end, dissolves over 32
// frames, pauses 4 and asks for the next picture (slot = slide mod 20). The
// presentation loads and decodes the pictures; this module only says when.
//
// Everything is drawn into a menu draw list in the 512 x 416 menu space, in
// plain single precision.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {

struct SlideshowState {
    float cover = 1.0f;          // black cover over the slideshow
    uint16_t mode = 0;           // 0 showing a slide, 1 changing slides
    int16_t slide = 1;           // the current slide number
    int16_t change_counter = 0;  // frames since the change began (-1 before its first)
    int16_t clock = 0;           // frames since the slideshow began (wraps)
    uint8_t finished = 0;
    friend bool operator==(const SlideshowState&, const SlideshowState&) = default;
};

// Caption alignments: the left edge at x, the right edge at x, centred on x.
inline constexpr int16_t kCaptionLeft = -1, kCaptionRight = 1, kCaptionCentred = 0;
// A caption style that joins its lines into one ("a - b").
inline constexpr int16_t kCaptionJoined = 1;

struct SlideCaption {
    uint32_t text = 0;  // text id
    int16_t x = 0, y = 0;
    int16_t first = 0;     // first clock value shown
    int16_t duration = 0;  // shown up to first + duration
    int16_t alignment = kCaptionLeft;
    int16_t style = 0;
    friend bool operator==(const SlideCaption&, const SlideCaption&) = default;
};

// The slide times (for each slide number, the clock value at which it ends)
// and the captions.
struct SlideshowScript {
    std::vector<uint32_t> times;
    std::vector<SlideCaption> captions;
    friend bool operator==(const SlideshowScript&, const SlideshowScript&) = default;
};

struct SlideshowStepResult {
    uint32_t dissolve = 0;  // flag: copy the dissolve_step'th column of the new picture
    int32_t dissolve_step = 0;
    uint32_t load = 0;  // flag: decode picture_slot into the new-picture buffer
    int32_t picture_slot = 0;
    uint8_t finished = 0;
    uint8_t skipped = 0;
    friend bool operator==(const SlideshowStepResult&, const SlideshowStepResult&) = default;
};

// One frame of the sequencer; `skip` (Start) ends it at once. A finished
// state gives an empty result and does not move.
SlideshowStepResult slideshow_advance(SlideshowState& state, std::span<const uint32_t> times, bool skip);

// Copies every 32nd 32-bit word of `from`, from word `step` on, into
// `shown`, over as many words as the shorter of the two holds.
void dissolve_column(std::span<uint8_t> shown, std::span<const uint8_t> from, int32_t step);

// The picture (a decoded one handed in by its handle) over the whole menu
// space, the black cover while it is above 0, and the captions shown at the
// state's clock. Texts come from the global text table of `texts`, the plate
// images from its HUD image table.
void slideshow_step(const SlideshowState& state, const SlideshowScript& script, const menus::MenuContext& texts,
                    std::optional<uint64_t> picture, menus::MenuDrawList& list);

// One caption line: its plate opened to `reveal` (0 .. 1) of the text's
// width and its text with its shadow at `text_fade`.
void slide_caption_draw(float reveal, float text_fade, int32_t x, int32_t y, int16_t alignment,
                        std::span<const uint8_t> text, const menus::MenuContext& texts, menus::MenuDrawList& list);

}  // namespace qz::game

namespace qz::game {
void digest_fields(Digest& d, const SlideshowState& s);
void digest_fields(Digest& d, const SlideshowStepResult& r);
}  // namespace qz::game
