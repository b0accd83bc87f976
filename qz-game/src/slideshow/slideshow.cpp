/*
 * Runs a timed slideshow in two halves: slideshow_advance moves the state on by one tick and
 * reports what the caller has to do, and slideshow_step turns a state into draw items without
 * changing it. The clock drives both the slide changes and the captions. During a change the
 * reported dissolve step is the kind of number dissolve_column takes, and a load request names one
 * of 20 picture slots.
 */
#include "qz-game/src/slideshow/slideshow.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/hud_data.hpp"

namespace qz::game {

namespace {

// The change of slides: 32 dissolve frames, a pause of 4, then the load.
constexpr int16_t kSlideDissolveFrames = 32;
constexpr int16_t kSlideLoadFrame = 36;
constexpr int16_t kSlideLastNumber = 42;
constexpr int32_t kSlidePictureSlots = 20;
constexpr uint16_t kSlideCaptionPlate = 30080;
constexpr int32_t kSlideCaptionLineStep = 26;
constexpr uint32_t kSlideCaptionTextColour = 0xE0E0E0;
constexpr uint8_t kSlideLineBreak = 1;

// Full opacity is 128 here, not 255.
uint32_t slide_alpha_byte(float opacity) { return saturating_cast<uint32_t>(opacity * 128.0f); }

// The plate's middle and end images: the entry of the plate's id, else the
// table's last entry (its end mark); index 0 for an image the entry lacks.
struct SlidePlateImages {
    int64_t middle = 0, end = 0;
};
SlidePlateImages slide_plate_images(const HudData& data) {
    if (data.sequences.empty()) return {};
    const HudSequence* s = &data.sequences.back();
    for (const HudSequence& e : data.sequences)
        if (static_cast<uint16_t>(e.id) == kSlideCaptionPlate) {
            s = &e;
            break;
        }
    return {s->count >= 1 ? int64_t{s->first} : 0, s->count >= 2 ? int64_t{s->first} + 1 : 0};
}

// Runs of line breaks become " - ".
HudText slide_joined_lines(std::span<const uint8_t> text) {
    HudText out;
    out.reserve(text.size());
    bool in_break = false;
    for (const uint8_t c : text) {
        // Two breaks between A and B still give "A - B", and a break at the very start also leaves
        // its dash.
        if (c == kSlideLineBreak) {
            if (!in_break) out.insert(out.end(), {' ', '-', ' '});
            in_break = true;
        } else {
            out.push_back(c);
            in_break = false;
        }
    }
    return out;
}

}  // namespace

SlideshowStepResult slideshow_advance(SlideshowState& state, std::span<const uint32_t> times, bool skip) {
    SlideshowStepResult result;
    // A finished show returns an empty result, so the finished and skipped flags are reported in
    // one step only.
    if (state.finished != 0) return result;
    state.cover = std::max(state.cover - 0.05f, 0.0f);
    if (state.mode == 1) {
        // In mode 1 the counter runs 0 to 31 for the dissolve, 32 to 35 for the pause, and loads
        // the next slide at 36.
        const int16_t c = state.change_counter;
        if (c < kSlideDissolveFrames) {
            result.dissolve = 1;
            result.dissolve_step = c;
        } else if (c >= kSlideLoadFrame) {
            int32_t d = state.slide;
            // Two stretches are jumped: slide 17 is followed by 28 and slide 37 by 40. The clock
            // is moved along with them so that slide times and captions match the new place.
            if (d == 17) {
                d = 27;
                state.clock = 8760;
            } else if (d == 37) {
                d = 39;
                state.clock = 12980;
            }
            const int32_t next = strict_add(d, 1);
            state.slide = narrow<int16_t>(next);
            state.mode = 0;
            state.change_counter = -1;
            result.load = 1;
            result.picture_slot = strict_rem(next, kSlidePictureSlots);
        }
    }
    // The change starts 36 ticks ahead of the slide's time: for a time of 500 it triggers at clock
    // 464, dissolves from 465 to 496 and loads at 501. The 64-bit subtraction keeps times below 36
    // from wrapping. A slide without an entry in times stays up.
    if (state.mode == 0 && state.slide >= 0 && static_cast<size_t>(state.slide) < times.size() &&
        int64_t{state.clock} >= int64_t{times[static_cast<size_t>(state.slide)]} - kSlideLoadFrame) {
        // From slide 43 on, reaching the time ends the show instead of starting a change. This
        // returns before skip is looked at, so skipped stays 0.
        if (state.slide > kSlideLastNumber) {
            state.cover = 0.0f;
            state.finished = 1;
            result.finished = 1;
            return result;
        }
        state.mode = 1;
        state.change_counter = -1;
    }
    // The resets to −1 above rely on this increment to make the next step see 0. In mode 0 the
    // counter runs on unused, so its wrap does no harm.
    state.change_counter = wrapping_add(state.change_counter, int16_t{1});
    state.clock = wrapping_add(state.clock, int16_t{1});
    if (skip) {
        result.skipped = 1;
        result.finished = 1;
        state.cover = 0.0f;
        state.finished = 1;
    }
    return result;
}

void dissolve_column(std::span<uint8_t> shown, std::span<const uint8_t> from, int32_t step) {
    if (step < 0) return;
    const size_t words = std::min(shown.size(), from.size()) / 4;
    // Each step copies every 32nd four-byte word: step 5 takes words 5, 37, 69 and so on. Steps 0
    // to 31 together copy all whole words; one to three bytes left at the end are not copied.
    for (size_t w = static_cast<size_t>(step); w < words; w += 32) {
        const auto at_word = static_cast<std::ptrdiff_t>(w * 4);
        std::copy_n(from.begin() + at_word, 4, shown.begin() + at_word);
    }
}

void slideshow_step(const SlideshowState& state, const SlideshowScript& script, const menus::MenuContext& texts,
                    std::optional<uint64_t> picture, menus::MenuDrawList& list) {
    namespace md = menus::menu_draw;
    if (picture)
        list.emplace_back(md::HudImageRect{{-1, *picture}, 0, 0, 512, 416, 0, 0, 512, 416, 0x80808080u});
    if (state.cover > 0.0f)
        list.emplace_back(md::FilledRect{1, 1, 513, 417, slide_alpha_byte(std::min(state.cover, 1.0f)) << 24});
    const int32_t e = state.clock;
    for (const SlideCaption& caption : script.captions) {
        const int32_t f = caption.first;
        const int32_t g = f + caption.duration;
        // Both ends are inclusive. For first 100 and duration 100 the plate opens from 100 to 116
        // and the text fades in from 116 to 132; the text is gone by 192 and the plate closes by
        // 200. The closing formulas come second, so they win in a caption too short for both.
        if (e < f || e > g) continue;
        float reveal = e < f + 16 ? static_cast<float>(e - f) / 16.0f : 1.0f;
        if (e > g - 8) reveal = static_cast<float>(g - e) / 8.0f;
        float fade = e < f + 32 ? std::max(static_cast<float>(e - f - 16) / 16.0f, 0.0f) : 1.0f;
        if (e > g - 16) fade = std::max(static_cast<float>(g - e - 8) / 8.0f, 0.0f);
        const HudText text = menus::menu_text(texts, wrapping_cast<int32_t>(caption.text), true);
        if (caption.style == kCaptionJoined) {
            slide_caption_draw(reveal, fade, caption.x, caption.y, caption.alignment, slide_joined_lines(text),
                               texts, list);
            continue;
        }
        int32_t y = caption.y;
        auto start = text.begin();
        for (;;) {
            // A line break at the end, or an empty text, still draws one plate of zero width
            // between its two ends.
            const auto end = std::find(start, text.end(), kSlideLineBreak);
            slide_caption_draw(reveal, fade, caption.x, y, caption.alignment, std::span<const uint8_t>(start, end),
                               texts, list);
            if (end == text.end()) break;
            start = end + 1;
            y = strict_add(y, kSlideCaptionLineStep);
        }
    }
}

void slide_caption_draw(float reveal, float text_fade, int32_t x, int32_t y, int16_t alignment,
                        std::span<const uint8_t> text, const menus::MenuContext& texts, menus::MenuDrawList& list) {
    const HudData& data = texts.tables;
    // The plate's width grows with reveal, and the alignment decides which edge stays at x.
    // Centring halves with a shift, so a width of 101 gives 50 on each side. An unlisted alignment
    // leaves the middle part empty.
    const int32_t w = saturating_cast<int32_t>(static_cast<float>(hud_text_width(data, kHudFontA, text)) * reveal);
    int32_t left = x, right = x;
    if (alignment == kCaptionLeft) {
        right = strict_add(x, w);
    } else if (alignment == kCaptionRight) {
        left = strict_sub(x, w);
    } else if (alignment == kCaptionCentred) {
        left = strict_sub(x, w >> 1);
        right = strict_add(x, w >> 1);
    }
    const auto [middle, end] = slide_plate_images(data);
    const int32_t plate_alpha = saturating_cast<int32_t>(reveal * 112.0f);
    const int32_t top = strict_sub(y, 14);
    // The index 2 must stay the sprite's position among the draw item's alternatives.
    list.emplace_back(std::in_place_index<2>, hud_item::Sprite{end, strict_sub(left, 32), top, 32, 28, plate_alpha, 0});
    list.emplace_back(std::in_place_index<2>,
                      hud_item::Sprite{middle, left, top, strict_sub(right, left), 28, plate_alpha, 0});
    list.emplace_back(std::in_place_index<2>, hud_item::Sprite{end, right, top, 32, 28, plate_alpha, 1});
    const uint32_t alpha = slide_alpha_byte(text_fade) << 24;
    const auto font = static_cast<uint8_t>(kHudFontA);
    // The black copy, one pixel right and down, is appended before the coloured text. The text
    // starts at the moving left edge, but in captions of at least 32 frames its alpha is 0 while
    // the plate is still opening or closing.
    menus::push_menu_text(list, font, strict_add(left, 1), strict_sub(y, 7), alpha, text);
    menus::push_menu_text(list, font, left, strict_sub(y, 8), alpha | kSlideCaptionTextColour, text);
}

void digest_fields(Digest& d, const SlideshowState& s) {
    d.add(s.cover, s.mode, s.slide, s.change_counter, s.clock, s.finished);
}

void digest_fields(Digest& d, const SlideshowStepResult& r) {
    d.add(r.dissolve, r.dissolve_step, r.load, r.picture_slot, r.finished, r.skipped);
}

}  // namespace qz::game
