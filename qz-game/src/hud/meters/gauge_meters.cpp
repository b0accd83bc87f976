// Kinds 5, 6, 7, 9, 10, 12, 13 and 14: the tank gauges with their bubbles,
// the column, the pilot and segmented bars, the race panels and the trick
// panel.
#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/meters/meter_draw.hpp"
#include "qz-game/src/hud/meters/meter_slots.hpp"

namespace qz::game {

namespace {

using hud_item::CroppedSprite;
using hud_item::FineRect;
using hud_item::FineSprite;
using hud_item::Sprite;

// Turns the state of one meter slot into draw items for a frame, appending them to the caller's
// list from back to front, so fills go in before the frames that cover them and shadows before
// their text. draw_gauge_meter picks a drawing routine by the slot's shown kind, and each routine
// reads the slot and the frame's input, scales the shown value against a limit or formats figures
// as text. Sprites and text use whole units, while the Fine items use sixteenths of them, hence
// the many factors of 16. The state is otherwise only read here, but the tank gauge can also queue
// a sound request.
constexpr int16_t kSeqBars = 30040;
constexpr int16_t kSeqSegments = 30050;
// Colours hold alpha in the top byte, then blue, green and red in the lowest byte; 0x80 is the
// same 128 that sprites use as their normal alpha.
constexpr uint32_t kGaugeBlack = 0x80000000u;

// The rgb argument must leave its top byte clear, since it is merged with OR: alpha 128 and
// 0x0000FF give 0x800000FF, which is red.
uint32_t gauge_colour(int32_t alpha, uint32_t rgb) { return wrapping_cast<uint32_t>(alpha) << 24 | rgb; }

// a x b / c (c not 0) and a - b x c / d in 64 bits, saturated to 32: a shown
// value far outside its cap (a game value at the meter's start, or a
// request's own cap) draws off the gauge instead of overflowing.
int32_t gauge_scaled(int32_t a, int32_t b, int32_t c) {
    return saturating_cast<int32_t>(static_cast<double>(int64_t{a} * b / c));
}
int32_t gauge_less_scaled(int32_t a, int32_t b, int32_t c, int32_t d) {
    return saturating_cast<int32_t>(static_cast<double>(int64_t{a} - int64_t{b} * c / d));
}

// The back and the fill share left, right and bottom; only the fill's top moves. The full height
// is 2928 - 120 = 2808 sixteenths, so 3 shown of a cap of 4 puts the top at bottom - 2106.
void draw_column(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const MeterPoint p = meter_position(s, n);
    const int32_t x = strict_add(p.x, slot.icon_dx), y = strict_add(p.y, slot.icon_dy);
    const int32_t left = strict_add(strict_mul(16, x), 136), right = strict_add(strict_mul(16, x), 535);
    const int32_t bottom = strict_add(strict_mul(16, y), 2928);
    items.emplace_back(FineRect{left, strict_add(strict_mul(16, y), 120), right, bottom, kGaugeBlack});
    // A zero cap would divide by zero, so such a slot gets just the empty back and the frame.
    if (slot.cap != 0) {
        items.emplace_back(
            FineRect{left, gauge_less_scaled(bottom, slot.shown, 2808, slot.cap), right, bottom, 0x80829E00u});
        // Dividers past the cap would lie above the column's top: at most cap of them.
        for (int32_t k = 1; k < slot.shown && k <= slot.cap; ++k) {
            // One divider goes between neighbouring units, none at the fill's top edge: 3 shown of
            // 4 gives lines at bottom - 702 and bottom - 1404. Each is 32 sixteenths, or 2 units,
            // thick.
            const int32_t yk = gauge_less_scaled(bottom, k, 2808, slot.cap);
            items.emplace_back(FineRect{left, yk - 16, right, yk + 16, kGaugeBlack});
        }
    }
    items.emplace_back(Sprite{hud_frame(s.data, slot.tag, 0), x, y, 42, 192, 128, 2});
}

// Nothing at all is drawn for a zero cap, unlike the trick panel's bar, which keeps its empty
// frame.
void draw_pilot_bar(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.cap == 0) return;
    const MeterPoint p = meter_position(s, n);
    // The crop width runs from 27 when empty to 221 + 27 = 248 when full, within the 256 wide
    // frame image. With 50 of 100, the division truncates to 110 and the crop is 137 wide.
    const int32_t fill = gauge_scaled(slot.shown, 221, slot.cap);
    items.emplace_back(CroppedSprite{hud_frame(s.data, kSeqBars, 1), p.x, p.y, saturating_add(fill, 27), 64, 128});
    items.emplace_back(Sprite{hud_frame(s.data, kSeqBars, 0), p.x, p.y, 256, 64, 128, 0});
    // The lamp sprite is pushed in either state; alpha 0 hides it when the lamp is off.
    items.emplace_back(Sprite{hud_frame(s.data, kSeqBars, 2), p.x, p.y, 32, 32, s.input.pilot_lamp != 0 ? 128 : 0, 0});
}

// Indexed by level - 7, so the range check in draw_segmented_bar must change along with this
// table.
constexpr std::array<int32_t, 12> kSegmentCounts = {6, 3, 3, 3, 3, 3, 6, 3, 3, 3, 3, 7};  // levels 7 .. 18

void draw_segmented_bar(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.fade_box == 0) return;
    const int32_t level = s.input.level;
    const int32_t count = level >= 7 && level <= 18 ? at(kSegmentCounts, static_cast<size_t>(level - 7)) : 3;
    const int32_t y = level == 13 ? 18 : 366;
    // Centres the row on x = 276, as each segment is 32 wide: 3 segments span 228 to 324, and 7
    // span 164 to 388.
    const int32_t left = 276 - 16 * count;
    const int32_t alpha = saturating_cast<int32_t>(meter_fade_box(slot) * 128.0f);
    for (int32_t j = 0; j < count; ++j)
        items.emplace_back(Sprite{hud_frame(s.data, kSeqSegments, 3), left + 32 * j, y + 6, 32, 18, alpha, 1});
    // With nothing shown the width stays 0, which makes the fill's left and right edges equal.
    int32_t width = 0;
    uint32_t colour = 0x800000FFu;
    if (slot.shown != 0) {
        const float nf = static_cast<float>(count);
        const float top = (nf - 1.0f) / nf;
        const float bottom_share = 1.0f / nf;
        float u = static_cast<float>(slot.shown) / static_cast<float>(slot.cap);
        // Compresses the part of the value in the last segment to 70%, and the next line does the
        // same in the first, so the fill stops short of both ends. With 3 segments, a full value
        // becomes 0.9 and fills about 86 of 96, while a value just above zero becomes 0.1 and
        // still fills about 9.
        if (u > top) u = (u - top) * 0.7f + top;
        if (u < bottom_share) u = (u - bottom_share) * 0.7f + bottom_share;
        width = saturating_cast<int32_t>(32.0f * nf * u);
        const auto byte = [](float v) { return static_cast<uint32_t>(saturating_cast<uint8_t>(v)); };
        // Colour follows the compressed share, from red through yellow to green. At 0.5 both
        // channels are 255; at 0.9 red falls to about 51 with green full, and at 0.1 it is the
        // reverse.
        const uint32_t red = u > 0.5f ? byte(255.0f * (2.0f - 2.0f * u)) : 255u;
        const uint32_t green = u > 0.5f ? 255u : byte(255.0f * (2.0f * u));
        colour = 0x80000000u | green << 8 | red;
    }
    items.emplace_back(FineRect{16 * left - 8, 16 * y + 120, strict_sub(strict_mul(16, strict_add(left, width)), 8),
                                16 * y + 408, colour});
    // The overlay pieces come after the fill so that they cover it. The last segment has its own
    // end image, so this loop stops one short.
    for (int32_t j = 0; j + 1 < count; ++j)
        items.emplace_back(Sprite{hud_frame(s.data, kSeqSegments, 1), left + 32 * j, y, 32, 32, alpha, 0});
    items.emplace_back(Sprite{hud_frame(s.data, kSeqSegments, 2), left + 32 * (count - 1), y, 32, 32, alpha, 0});
    for (int32_t frame : {4, 0})
        items.emplace_back(
            Sprite{hud_frame(s.data, kSeqSegments, frame), 236 - 16 * count, y - 8, 48, 48, alpha, 0});
}

void gauge_text(std::vector<HudItem>& items, const HudText& text, int32_t x, int32_t y, uint32_t colour) {
    items.emplace_back(hud_item::Text{text, x, y, colour, static_cast<uint8_t>(kHudFontB)});
}

// The leading space is part of the measured width, which keeps the place apart from the label that
// draw_race_panel puts to its left. Place 4 gives " 4th".
HudText gauge_place_text(int32_t place) {
    switch (place) {
    case 1: return hud_text(" 1st");
    case 2: return hud_text(" 2nd");
    case 3: return hud_text(" 3rd");
    default: return hud_concat(hud_concat(hud_text(" "), push_number_text(place)), hud_text("th"));
    }
}

// Lays out one row from both ends: the label and lap run rightwards from x = 30, while the place
// and its label are set leftwards from x = 480. Each text is pushed twice, first in black with a
// small offset as its shadow.
void draw_race_panel(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.show < 1) return;
    const HudFrameInput& in = s.input;
    // At 60 Hz the row sits 8 higher than at 50 Hz. draw_race_time makes the same shift, so the
    // two must be changed together.
    const int32_t s8 = in.fifty_hertz == 0 ? 8 : 0;
    const int32_t y = 394 - s8;
    hud_push_box(s.data, items, 0, 386 - s8, 520, 32, 96);
    const HudText label = hud_concat(hud_message(s.data, 21055), hud_text(": "));
    gauge_text(items, label, 29, y + 1, kGaugeBlack);
    gauge_text(items, label, 30, y, 0x80E08060u);
    const int32_t w1 = hud_text_width(s.data, kHudFontB, label);
    // The lap counts from 0 and is shown from 1, held at 3: laps 0, 2 and 3 read 1/3, 3/3 and 3/3.
    const HudText lap =
        hud_concat(hud_concat(hud_text(" "), push_number_text(std::min(strict_add(in.race_lap, 1), 3))), hud_text("/3"));
    gauge_text(items, lap, strict_add(w1, 29), y + 2, kGaugeBlack);
    gauge_text(items, lap, strict_add(w1, 30), y, 0x80FFB080u);
    const HudText place = gauge_place_text(in.race_place);
    const int32_t wp = hud_text_width(s.data, kHudFontB, place);
    gauge_text(items, place, strict_sub(481, wp), y + 1, kGaugeBlack);
    gauge_text(items, place, strict_sub(480, wp), y, 0x80FFB080u);
    const HudText place_label = hud_concat(hud_concat(hud_text(" "), hud_message(s.data, 21056)), hud_text(":"));
    const int32_t w2 = hud_text_width(s.data, kHudFontB, place_label);
    gauge_text(items, place_label, strict_sub(strict_sub(481, wp), w2), y + 1, kGaugeBlack);
    gauge_text(items, place_label, strict_sub(strict_sub(480, wp), w2), y, 0x80E08060u);
    if (in.level != 16) return;
    const bool variant = in.race_variant != 0;
    // The side inset moves this extra counter only in its normal place; the variant uses a fixed
    // position.
    const int32_t x = variant ? 110 : strict_sub(20, s.side_inset);
    const int32_t t = variant ? 55 : s8 + 10;
    hud_push_box(s.data, items, strict_sub(x, 24), t, 110, 32, 96);
    items.emplace_back(Sprite{hud_frame(s.data, kSeqBars, 2), x, t, 32, 32, 128, 0});
    const HudText count = push_number_text(in.level16_count);
    gauge_text(items, count, strict_add(x, 41), t + 8, kGaugeBlack);
    gauge_text(items, count, strict_add(x, 40), t + 7, in.level16_count != 0 ? 0x80E08060u : 0x80202080u);
}

void draw_race_time(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.show < 1) return;
    const HudFrameInput& in = s.input;
    const bool fifty = in.fifty_hertz != 0;
    // The time row lands at 404 - 18 = 386 at 60 Hz and 404 - 10 = 394 at 50 Hz, the same y as the
    // row in draw_race_panel. It pushes no box of its own; only the variant's extra row above
    // does.
    const int32_t v = (fifty ? 0 : 8) + 10;
    const auto pair = [&](const HudText& text, int32_t x, int32_t y, uint32_t colour) {
        gauge_text(items, text, strict_add(x, 1), y + 1, kGaugeBlack);
        gauge_text(items, text, x, y, colour);
    };
    if (in.race_variant != 0) {
        hud_push_box(s.data, items, 140, 370 - v, 235, 32, 96);
        const HudText label = hud_concat(hud_message(s.data, 20646), hud_text(": "));
        const HudText figure = push_number_text(in.race_figure2);
        const int32_t w = hud_text_width(s.data, kHudFontB, hud_concat(label, figure));
        const int32_t x = strict_sub(256, w / 2);
        pair(label, x, 378 - v, 0x80E08060u);
        pair(hud_concat(hud_text(" "), figure), strict_add(x, hud_text_width(s.data, kHudFontB, label)), 378 - v,
             0x80FFB080u);
    }
    const HudText label = hud_concat(hud_message(s.data, 21057), hud_text(":  "));
    // Measured with a fixed sample time instead of the current one, so the centred row doesn't
    // shift sideways as the digits change.
    const int32_t w = hud_text_width(s.data, kHudFontB, hud_concat(label, hud_text("0:00:00")));
    const int32_t x = strict_sub(256, w / 2);
    pair(label, x, 404 - v, 0x80E08060u);
    // The figure is in frames, so a minute is 60 x 50 = 3000 or 60 x 60 = 3600 of them. At 60 Hz,
    // 90 frames read 0:01:50.
    pair(hud_race_time_text(in.race_figure1, fifty ? 3000 : 3600, fifty ? 50 : 60),
         strict_add(x, hud_text_width(s.data, kHudFontB, label)), 404 - v, 0x80FFB080u);
}

void draw_trick_panel(HudState& s, size_t n, std::vector<HudItem>& items) {
    const HudFrameInput& in = s.input;
    if (in.hero_substate != 22) return;
    const MeterSlot& slot = at(s.slots, n);
    // The word packs three bytes: the style in the lowest, then the fade, then the colour blend. A
    // fade of 5 gives alpha 64, and 10 or more gives 128.
    const uint32_t style = in.style_word & 0xFF;
    const int32_t alpha =
        saturating_cast<int32_t>(std::min(static_cast<float>(in.style_word >> 8 & 0xFF) / 10.0f, 1.0f) * 128.0f);
    const float z = static_cast<float>(in.style_word >> 16 & 0xFF) / 20.0f;
    // A blend byte of 0 gives E08060 and 20 gives FFB080, the two text colours of the race panels.
    // Larger bytes run past the second colour, and the saturating cast keeps each channel from
    // spilling into its neighbour.
    const auto mix = [z](float to, float from) {
        return static_cast<uint32_t>(saturating_cast<uint8_t>(z * to + (1.0f - z) * from));
    };
    const uint32_t blended = gauge_colour(alpha, mix(255.0f, 224.0f) << 16 | mix(176.0f, 128.0f) << 8 | mix(128.0f, 96.0f));
    const uint32_t red = gauge_colour(alpha, 0x0000FF);
    const uint32_t black = gauge_colour(alpha, 0);
    if (style == 1 || style == 2) {
        const uint32_t colour = style == 1 ? blended : red;
        const auto centred = [&](const HudText& text, int32_t cx, int32_t y) {
            const int32_t w = hud_text_width(s.data, kHudFontB, text);
            gauge_text(items, text, strict_sub(cx + 1, w / 2), y + 1, black);
            gauge_text(items, text, strict_sub(cx, w / 2), y, colour);
        };
        centred(push_number_text(gauge_scaled(in.spin_count, 360, 1)), 350, 27);
        centred(hud_concat(hud_concat(hud_text("x"), push_number_text(in.trick_count)), hud_text(" Poses")), 350, 47);
    } else if (style != 0) {
        const uint32_t colour = style == 3 ? blended : red;
        int32_t k = in.trick_count;
        // A count of 3 is replaced by what the ids say: the first zero met going from index 3 down
        // to 1 gives 0, 1 or 2, and if there is none it stays 3.
        if (k == 3)
            k = in.trick_ids[3] == 0 ? 0 : in.trick_ids[2] == 0 ? 1 : in.trick_ids[1] == 0 ? 2 : 3;
        hud_push_framed_text(s.data, items, 250, 101, colour, push_number_text(in.trick_value));
        HudText names;
        if (k > 0 && k != 4) {
            // Four ids are all there are: a larger count names those four.
            const int32_t shown = std::min(k, 4);
            for (int32_t j = 0; j < shown; ++j) {
                if (j > 0) names = hud_concat(names, hud_text(" + "));
                const int32_t id = at(in.trick_ids, static_cast<size_t>(j));
                names = hud_concat(names, hud_message(s.data, wrapping_cast<uint32_t>(wrapping_add(20862, id))));
            }
            if (k == 1)
                names = hud_concat(hud_concat(hud_concat(names, hud_text(" + ")), push_number_text(in.spin_count)),
                                   hud_text(" Flips"));
        } else {
            // Counts outside the list case pick one ready-made message, from a block chosen by the
            // spin count. A count of 4 with 3 spins reads message 20631 + 4 = 20635.
            const int32_t base = in.spin_count < 2 ? 20626 : in.spin_count < 4 ? 20631 : 20636;
            const auto id = hud_message(s.data, wrapping_cast<uint32_t>(wrapping_add(k, base)));
            names.assign(id.begin(), id.end());
        }
        hud_push_framed_text(s.data, items, 250, 125, colour, names);
    }
    // The bar is drawn for every style, including 0, which has no text. A zero cap crops the fill
    // to nothing but keeps the frame.
    const MeterPoint p = meter_position(s, n);
    const int32_t width = slot.cap == 0 ? 0 : saturating_add(gauge_scaled(slot.shown, 221, slot.cap), 27);
    items.emplace_back(CroppedSprite{hud_frame(s.data, kSeqBars, 1), p.x, p.y, width, 64, 128});
    items.emplace_back(Sprite{hud_frame(s.data, kSeqBars, 0), p.x, p.y, 256, 64, 128, 0});
    if (in.trick_level < 121) return;
    // One sine cycle per 60 clock ticks, mapped to 0 .. 1: 0.5 at tick 0, 0 at tick 15 and 1 at
    // tick 45. The text's red byte therefore swings between 128 and 192.
    const float v =
        host::sin_f32(static_cast<float>(in.alert_clock % 60) / 60.0f * 6.28318f - 3.14159f) * 0.5f + 0.5f;
    const uint32_t low = saturating_cast<uint8_t>(v * 192.0f + (1.0f - v) * 128.0f);
    const auto text = hud_message(s.data, 21274);
    hud_push_framed_text(s.data, items, 257, 181, kGaugeBlack, text);
    hud_push_framed_text(s.data, items, 256, 180, 0x80202000u | low, text);
}

}  // namespace

// The shown value is on a scale of 0 to 10000 whatever the slot's cap. The flag adds the backing
// and the low warning, and also selects the bubbles' image and sizes.
void draw_tank_gauge(HudState& s, size_t n, bool with_background, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const MeterPoint p = meter_position(s, n);
    const int32_t x = strict_add(p.x, slot.icon_dx), y = strict_add(p.y, slot.icon_dy);
    bool warning = false;
    if (with_background) {
        items.emplace_back(FineRect{strict_add(strict_mul(16, x), 136), strict_add(strict_mul(16, y), 120),
                                    strict_add(strict_mul(16, x), 535), strict_add(strict_mul(16, y), 2928),
                                    0x80684C2Fu});
        // True at 3333 or less, for the first 45 of every 60 frames. The product is widened so
        // that a large value can't overflow.
        warning = int64_t{slot.shown} * 3 <= 10000 && s.frame_count % 60 < 45;
        // Requests the sound only on the frame where the lit phase starts, when the count reaches
        // a multiple of 60. A value that drops low mid-phase stays silent until the next one.
        if (warning && wrapping_sub(s.frame_count, 1u) % 60 >= 45) s.sound_requests.push_back(11);
    }
    items.emplace_back(Sprite{hud_frame(s.data, slot.tag, warning ? 1 : 0), x, y, 42, 192, 128, 2});
    // The surface height in bubble coordinates, which grow upwards from the gauge's middle: 10000
    // gives 116, 5000 gives 0 and 0 gives -116.
    const float line = 116.0f - 232.0f * static_cast<float>(int64_t{10000} - slot.shown) / 10000.0f;
    const int64_t frame = hud_frame(s.data, slot.tag, with_background ? 2 : 1);
    const float fx = static_cast<float>(strict_mul(16, x));
    const float fy = static_cast<float>(strict_mul(16, y));
    for (size_t i = 0; i < kHudBubbles; ++i) {
        const float r = !with_background || i < 10 ? 6.0f : i < 30 ? 4.5f : 3.0f;
        const HudBubble& b = at(s.bubbles, i);
        // A bubble may rise above the surface by up to its radius. Written as a negated test, it
        // also skips a y that is not a number.
        if (!(b.y <= line + r)) continue;
        const int32_t size = saturating_cast<int32_t>(32.0f * r);
        // The offsets 336 and 1536 are the centre of the 42 by 192 sprite in sixteenths.
        // Subtracting 16 x r centres the bubble, whose side is 32 x r, and the negative factor
        // turns upward y into downward screen y.
        items.emplace_back(FineSprite{frame, saturating_cast<int32_t>(fx + 336.0f - 16.0f * r + b.x * 9.882353f),
                                      saturating_cast<int32_t>(fy + 1536.0f - 16.0f * r + b.y * -11.91724f), size,
                                      size, 128});
    }
}

// Kinds not listed here add no items.
void draw_gauge_meter(HudState& s, size_t n, std::vector<HudItem>& items) {
    switch (at(s.slots, n).shown_key.kind) {
    case meter_kind::kTankBackground: draw_tank_gauge(s, n, true, items); break;
    case meter_kind::kTank: draw_tank_gauge(s, n, false, items); break;
    case meter_kind::kColumn: draw_column(s, n, items); break;
    case meter_kind::kPilotBar: draw_pilot_bar(s, n, items); break;
    case meter_kind::kSegmentedBar: draw_segmented_bar(s, n, items); break;
    case meter_kind::kRacePanel: draw_race_panel(s, n, items); break;
    case meter_kind::kRaceTime: draw_race_time(s, n, items); break;
    case meter_kind::kTrickPanel: draw_trick_panel(s, n, items); break;
    default: break;
    }
}

}  // namespace qz::game
