// Kinds 1, 2, 3, 4, 8 and 11 (health, bolts, item ammo, banner, bolt alert and
// counter), and the frame's walk over the 13 slots.
#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/meters/meter_draw.hpp"
#include "qz-game/src/hud/meters/meter_slots.hpp"

namespace qz::game {

namespace {

using hud_item::Sprite;

// Frame 0 is the stretchable middle of a box, frame 1 its end cap, mirrored for the right side.
constexpr int16_t kSeqBox = 30080;
// Frames 0 to 29 are the animation of a filled icon, 30 is drawn for filled and empty icons alike,
// and 31 is the glow.
constexpr int16_t kSeqHealth = 30006;
constexpr int16_t kSeqBolt = 30031;

void counter_sprite(std::vector<HudItem>& items, int64_t frame, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t alpha, uint8_t orientation = 0) {
    items.emplace_back(Sprite{frame, x, y, w, h, alpha, orientation});
}

// A sprite in its frame's own size.
void counter_own_size(const HudData& data, std::vector<HudItem>& items, int64_t frame, int32_t x, int32_t y,
                      int32_t alpha) {
    const HudFrameSize size = hud_frame_size(data, frame);
    counter_sprite(items, frame, x, y, size.width, size.height, alpha);
}

// trunc(trunc(b x 128) x 0.7): the counters' box alpha.
int32_t counter_box_alpha(float b) {
    // Both truncations count: b = 1 gives 128 x 0.7 = 89.6, so 89, and b = 0.5 gives 64 x 0.7 =
    // 44.8, so 44.
    return saturating_cast<int32_t>(static_cast<float>(saturating_cast<int32_t>(b * 128.0f)) * 0.7f);
}

// The shift binds tighter than the or, so alpha lands in the top byte: 128 with 0xE08060 gives
// 0x80E08060. rgb must leave that byte clear.
uint32_t counter_colour(int32_t alpha, uint32_t rgb) { return wrapping_cast<uint32_t>(alpha) << 24 | rgb; }

// Negative values count as 0, which has one digit, so the result is at least 1.
int32_t counter_digits(int32_t v) { return static_cast<int32_t>(push_number_text(std::max(v, 0)).size()); }

// One row of the health box around the anchor: half width h.
void health_box_row(const HudData& data, std::vector<HudItem>& items, int32_t a, int32_t y, int32_t h,
                    int32_t alpha) {
    // The row is 2h + 64 wide: a middle of 2h between two 32-pixel caps. With h = 48 it reaches
    // from a - 80 to a + 80.
    const int64_t cap = hud_frame(data, kSeqBox, 1);
    counter_sprite(items, cap, strict_add(a, h), y, 32, 32, alpha, 1);
    counter_sprite(items, hud_frame(data, kSeqBox, 0), strict_sub(a, h), y, strict_mul(2, h), 32, alpha);
    counter_sprite(items, cap, strict_sub(strict_sub(a, h), 32), y, 32, 32, alpha);
}

struct IconPlace {
    int32_t dx, dy;
};
// Offsets of the icons from the anchor, in filling order. A capacity below 4 uses the first
// entries, so icons drop off at the right end.
constexpr std::array<IconPlace, 4> kHealthPlaces4 = {{{-80, 0}, {-48, 0}, {-16, 0}, {16, 0}}};
// Three icons above two, the lower row shifted by half an icon spacing.
constexpr std::array<IconPlace, 5> kHealthPlaces5 = {{{-64, 0}, {-32, 0}, {0, 0}, {-48, 32}, {-16, 32}}};
constexpr std::array<IconPlace, 8> kHealthPlaces8 = {
    {{-80, 0}, {-48, 0}, {-16, 0}, {16, 0}, {-80, 32}, {-48, 32}, {-16, 32}, {16, 32}}};

// Draws one or two box rows that widen with the box fade, then an icon for each unit of capacity.
// The first slot.target icons are animated and glow, the rest appear empty.
void draw_health(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const HudFrameInput& in = s.input;
    if (in.body_mode == 2 || in.hero_state == 50 || slot.fade_box == 0) return;
    const int32_t cap = in.body_mode == 1 ? in.body_capacity : in.health_capacity;
    const int32_t a = meter_anchor_x(s, n);
    const float b = meter_fade_box(slot);
    const float c = meter_fade_content(slot);
    const int32_t box_alpha = saturating_cast<int32_t>(b * 20.0f);
    // At full fade, capacity 5 gives a 128-pixel upper row and a 96-pixel lower one, to match
    // three icons over two. Capacity 8 has two equal rows, other capacities a single one.
    const int32_t h1 = saturating_cast<int32_t>(b * (cap == 5 ? 32.0f : 48.0f));
    health_box_row(s.data, items, a, 16, h1, box_alpha);
    const int32_t h2 = cap == 5 ? saturating_cast<int32_t>(b * 16.0f) : cap == 8 ? h1 : 0;
    if (h2 != 0) health_box_row(s.data, items, a, 32, h2, box_alpha);

    std::span<const IconPlace> places;
    if (cap == 5) places = kHealthPlaces5;
    else if (cap == 8) places = kHealthPlaces8;
    else if (cap >= 1) places = std::span(kHealthPlaces4).first(static_cast<size_t>(std::min(cap, 4)));
    const int32_t alpha = saturating_cast<int32_t>(c * 128.0f);
    // p is the animation frame of the next icon, and 30 stands for an empty one. With no health
    // the first icon is already empty. phase / 2 stays within 0 to 29, so it cannot be taken for
    // that mark.
    int32_t p = slot.target != 0 ? s.pulse.phase / 2 : 30;
    int32_t drawn = 0;
    const auto centred = [&](int64_t frame, int32_t cx, int32_t cy) {
        const HudFrameSize size = hud_frame_size(s.data, frame);
        counter_sprite(items, frame, strict_sub(cx, size.width / 2), strict_sub(cy, size.height / 2), size.width,
                       size.height, alpha);
    };
    for (const IconPlace& place : places) {
        const int32_t cx = strict_add(strict_add(a, slot.icon_dx), place.dx);
        const int32_t cy = strict_add(strict_add(slot.icon_dy, place.dy), 32);
        centred(hud_frame(s.data, kSeqHealth, p), cx, cy);
        if (p == 30) continue;
        centred(hud_frame(s.data, kSeqHealth, 30), cx, cy);
        // The glow's alpha follows the pulse: pulse / 16 lies between 0 and 255 and is scaled by
        // the content fade.
        counter_sprite(items, hud_frame(s.data, kSeqHealth, 31), strict_add(strict_add(a, place.dx), 14),
                       place.dy + 15, 34, 34, saturating_cast<int32_t>(c * static_cast<float>(s.pulse.pulse / 16)));
        ++drawn;
        // Each filled icon runs 6 frames ahead of the one before, and the modulo keeps the result
        // below 30. With target 2 and phase 20 the frames are 10, 16, 30, 30. The test must come
        // after the increment, or one icon too many would be filled.
        p = drawn == slot.target ? 30 : (p + 6) % 30;
    }
}

// Draws the bolts box, icon and count. The box grows to the left from a fixed right end, so the
// digits stay aligned to the right as the count gets longer.
void draw_bolts(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const HudFrameInput& in = s.input;
    if (in.hero_state == 50 || slot.fade_box == 0) return;
    const int32_t d = counter_digits(slot.shown);
    const int32_t a = meter_anchor_x(s, n);
    const float b = meter_fade_box(slot);
    const float c = meter_fade_content(slot);
    const int32_t box_alpha = counter_box_alpha(b);
    // 13 pixels for each digit at full fade. Four digits give 52: the middle then runs from a - 80
    // to a - 12, where the right cap begins, and the left cap starts at a - 112.
    const int32_t m = saturating_cast<int32_t>(b * 13.0f * static_cast<float>(d));
    const int64_t cap = hud_frame(s.data, kSeqBox, 1);
    counter_sprite(items, cap, a - 12, 18, 32, 32, box_alpha, 1);
    counter_sprite(items, hud_frame(s.data, kSeqBox, 0), a - m - 28, 18, m + 16, 32, box_alpha);
    counter_sprite(items, cap, a - m - 60, 18, 32, 32, box_alpha);
    // The icon is drawn at a fixed alpha of 128, while box and digits follow their fades.
    counter_own_size(s.data, items, hud_frame(s.data, kSeqBolt, s.bolt_phase / 2),
                     strict_sub(strict_add(a, slot.icon_dx), 32), strict_add(slot.icon_dy, 18), 128);
    const int32_t alpha = saturating_cast<int32_t>(c * 128.0f);
    const uint32_t black = counter_colour(alpha, 0);
    const uint32_t colour = counter_colour(alpha, 0xE08060);
    const HudText count = push_number_text(slot.shown);
    // The black copy goes in first, one pixel right and down, so that the coloured text lies over
    // its shadow.
    hud_push_text_right(s.data, items, a - 31, 27, black, count);
    hud_push_text_right(s.data, items, a - 32, 26, colour, count);
    const bool dots = in.separator_style == 3 || in.separator_style == 5;
    const HudText mark = hud_text(dots ? "." : "'");
    // k counts digits from the right. 1234567 gets marks at 3 and 6, and the strict comparison
    // leaves 123 without one in front of its first digit.
    for (int32_t k = 3; k < d; k += 3) {
        const int32_t r = (dots ? a - 29 : a - 30) - 13 * k;
        const int32_t y = dots ? 28 : 39;
        hud_push_text_right(s.data, items, r + 2, y + 2, black, mark);
        hud_push_text_right(s.data, items, r, y, colour, mark);
    }
}

// Draws the box to the right of the anchor, then the item's icon and "shown/cap". The text has a
// fixed place from the start, while the box widens with its fade.
void draw_item_ammo(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.fade_box == 0) return;
    const int32_t a = meter_anchor_x(s, n);
    // The slot's own anchor, as opposed to a, which comes from the current state. It is part of
    // the box width, so the middle and the right cap below must use the same sum.
    const int32_t base = meter_anchor(n).x;
    // A cap of 100 or more needs room for longer text on both sides of the slash.
    const int32_t inner = slot.cap < 100 ? 70 : 95;
    const float b = meter_fade_box(slot);
    const float c = meter_fade_content(slot);
    const int32_t grow = saturating_cast<int32_t>(static_cast<float>(inner) * b);
    const int32_t box_alpha = counter_box_alpha(b);
    const int64_t cap = hud_frame(s.data, kSeqBox, 1);
    counter_sprite(items, cap, a - 28, 18, 32, 32, box_alpha);
    counter_sprite(items, hud_frame(s.data, kSeqBox, 0), a + 4, 18, grow + base, 32, box_alpha);
    counter_sprite(items, cap, a + 4 + base + grow, 18, 32, 32, box_alpha, 1);
    counter_own_size(s.data, items, hud_frame(s.data, slot.tag, 3), strict_add(a, slot.icon_dx),
                     strict_add(18, slot.icon_dy), saturating_cast<int32_t>(b * 128.0f));
    const int32_t alpha = saturating_cast<int32_t>(c * 128.0f);
    const HudText text = hud_concat(hud_concat(push_number_text(slot.shown), hud_text("/")), push_number_text(slot.cap));
    hud_push_text_right(s.data, items, a + inner + 26, 27, counter_colour(alpha, 0), text);
    // The text changes colour when the shown ammo is 0; the box and icon stay as they are.
    hud_push_text_right(s.data, items, a + inner + 25, 26, counter_colour(alpha, slot.shown != 0 ? 0xE08060 : 0x202080),
                        text);
}

struct RecordPoint {
    float x, y, z;
};

// Draws the banner text in one or two centred lines. On levels 5 and 16, near a fixed point, it
// adds the best time and a second figure and moves the message line down, which is why it needs a
// state it can write to.
void draw_banner(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const HudFrameInput& in = s.input;
    const float b = meter_fade_box(slot);
    const int32_t alpha = saturating_cast<int32_t>(b * 128.0f);
    const uint32_t colour = counter_colour(alpha, 0x40F040);
    const HudText& text = s.banner_text;
    // The search for a control byte covers the first 128 bytes; if none is found, p stays at the
    // limit.
    const size_t limit = std::min<size_t>(text.size(), 128);
    size_t p = limit;
    for (size_t i = 0; i < limit; ++i)
        if (text[i] < 2) {
            p = i;
            break;
        }
    const int64_t middle = hud_frame(s.data, kSeqBox, 0);
    const int64_t cap = hud_frame(s.data, kSeqBox, 1);
    const auto push_line = [&](std::span<const uint8_t> line, int32_t x, int32_t y) {
        items.emplace_back(hud_item::Text{HudText(line.begin(), line.end()), x, y, colour,
                                          static_cast<uint8_t>(kHudFontA)});
    };
    // Byte 1 separates the two lines and belongs to neither. A 0 also ends the search, but leads
    // to the one-line layout.
    if (p < text.size() && text[p] == 1) {
        const std::span<const uint8_t> l1(text.data(), p);
        const std::span<const uint8_t> l2(text.data() + p + 1, text.size() - p - 1);
        const int32_t w1 = hud_text_width(s.data, kHudFontA, l1);
        const int32_t w2 = hud_text_width(s.data, kHudFontA, l2);
        const int32_t w = std::max(w1, w2);
        // Half of the wider line. For widths 100 and 60 the middle spans 206 to 306, with caps at
        // 174 and 306, and both lines are centred on 256 inside it.
        const int32_t h = std::max(w1 / 2, w2 / 2);
        counter_sprite(items, middle, 256 - h, 50, w, 54, alpha);
        counter_sprite(items, cap, 224 - h, 50, 32, 54, alpha);
        // Using w - h instead of h keeps the cap against the middle when w is odd: 101 gives h =
        // 50, and both the middle's end and the cap are at 307.
        counter_sprite(items, cap, 256 + w - h, 50, 32, 54, alpha, 1);
        push_line(l1, 256 - w1 / 2, 58);
        push_line(l2, 256 - w2 / 2, 77);
    } else {
        const int32_t w = hud_text_width(s.data, kHudFontA, text);
        counter_sprite(items, cap, 224 - w / 2, 50, 32, 32, alpha);
        counter_sprite(items, middle, 256 - w / 2, 50, w, 32, alpha);
        counter_sprite(items, cap, 256 + w - w / 2, 50, 32, 32, alpha, 1);
        push_line(text, 256 - w / 2, 58);
    }
    if (in.level != 5 && in.level != 16) return;
    const size_t which = in.level == 5 ? 0 : 1;
    const RecordPoint point = which == 0 ? RecordPoint{294.5f, 225.4f, 100.0f} : RecordPoint{115.7f, 287.0f, 119.5f};
    const float dx = in.hero_position[0] - point.x;
    const float dy = in.hero_position[1] - point.y;
    const float dz = in.hero_position[2] - point.z;
    // The negated comparison also returns when the distance is not a number, which a plain >= 5
    // would let through.
    if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 5.0f)) return;
    // Makes room below the two framed texts at 90 and 122. hud_meters_step calls hud_message_line
    // after the slots, so the new height is in place for this frame's message.
    s.message_y = 150;
    const uint32_t best = at(in.best_times, which);
    // 0 stands for no record yet, so no text is drawn for it. The time is in 1/60 s, hence 3600 to
    // the minute.
    if (best != 0)
        hud_push_framed_text(s.data, items, 256, 90, colour,
                             hud_concat(hud_concat(hud_message(s.data, 21275), hud_text(": ")),
                                        hud_race_time_text(best, 3600, 60)));
    const uint32_t figure = at(in.race_figures, which);
    if (figure != 0)
        hud_push_framed_text(s.data, items, 256, 122, colour,
                             hud_concat(hud_concat(hud_message(s.data, 21276), hud_text(": ")),
                                        push_number_text(wrapping_cast<int32_t>(figure))));
}

// Draws a bolt icon in a faint box with a blinking exclamation mark. Both run on the input's
// alert_clock, not on bolt_phase, so they are independent of the bolts meter.
void draw_bolt_alert(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    const HudFrameInput& in = s.input;
    if (in.body_mode == 2 || in.hero_state == 50 || slot.fade_box == 0) return;
    const int32_t a = meter_anchor(n).x;
    const uint32_t clock = in.alert_clock;
    const float b = meter_fade_box(slot);
    const float c = meter_fade_content(slot);
    const int32_t box_alpha = saturating_cast<int32_t>(b * 80.0f);
    const int32_t m = saturating_cast<int32_t>(b * 16.0f);
    const int64_t cap = hud_frame(s.data, kSeqBox, 1);
    counter_sprite(items, cap, a - 12, 366, 32, 32, box_alpha, 1);
    counter_sprite(items, hud_frame(s.data, kSeqBox, 0), a - m - 28, 366, m + 16, 32, box_alpha);
    counter_sprite(items, cap, a - m - 60, 366, 32, 32, box_alpha);
    // The modulo and the halving already give 0 to 29; the mask with 31 leaves these values
    // unchanged.
    counter_own_size(s.data, items, hud_frame(s.data, kSeqBolt, static_cast<int32_t>((clock % 60) / 2 & 31)),
                     strict_sub(strict_add(a, slot.icon_dx), 32), strict_add(slot.icon_dy, 366),
                     saturating_cast<int32_t>(c * 128.0f));
    // The scaled sine rises above 0 only where the sine exceeds 0.75, and it peaks at 1. Out of 45
    // ticks the mark is therefore visible on ticks 29 to 38 and gone for the rest.
    const float wave = host::sin_f32(static_cast<float>(clock % 45) / 45.0f * 6.28318f - 3.14159f) * 4.0f - 3.0f;
    const float l = c * std::max(wave, 0.0f);
    const int32_t alpha = saturating_cast<int32_t>(l * 128.0f);
    const HudText mark = hud_text("!");
    const auto font = static_cast<uint8_t>(kHudFontB);
    items.emplace_back(hud_item::Text{mark, a - 43, 373, counter_colour(alpha, 0), font});
    items.emplace_back(hud_item::Text{mark, a - 44, 372, counter_colour(alpha, 0x0000FF), font});
}

void draw_counter(HudState& s, size_t n, std::vector<HudItem>& items) {
    const MeterSlot& slot = at(s.slots, n);
    if (slot.fade_box == 0) return;
    const MeterAnchor anchor = meter_anchor(n);
    // x only decides which side of the screen the counter belongs to. The anchor is first turned
    // into the box's left edge, then compared with the screen's middle at 256.
    int32_t x = meter_anchor_x(s, n);
    if (anchor.horizontal == MeterSide::kRight) x = strict_sub(x, slot.width);
    else if (anchor.horizontal == MeterSide::kCentre) x = strict_sub(x, slot.width / 2);
    const bool left = x <= 256;
    const float b = meter_fade_box(slot);
    const float c = meter_fade_content(slot);
    const int32_t inner = saturating_cast<int32_t>(b * (slot.cap < 10 ? 48.0f : 70.0f));
    const int32_t box_alpha = counter_box_alpha(b);
    // The drawing starts from a fixed edge on either side. The left box grows to the right from
    // 24, the right one grows to the left from 480, with the caps swapped.
    const int32_t base = left ? 24 : 480;
    const int64_t middle = hud_frame(s.data, kSeqBox, 0);
    const int64_t cap = hud_frame(s.data, kSeqBox, 1);
    if (left) {
        counter_sprite(items, cap, base - 28, 366, 32, 32, box_alpha);
        counter_sprite(items, middle, base + 4, 366, inner, 32, box_alpha);
        counter_sprite(items, cap, base + 4 + inner, 366, 32, 32, box_alpha, 1);
    } else {
        counter_sprite(items, cap, base + 4, 366, 32, 32, box_alpha, 1);
        counter_sprite(items, middle, base + 4 - inner, 366, inner, 32, box_alpha);
        counter_sprite(items, cap, base + 4 - inner - 32, 366, 32, 32, box_alpha);
    }
    counter_own_size(s.data, items, hud_frame(s.data, slot.tag, 0), strict_add(left ? 24 : base - 22, slot.icon_dx),
                     strict_add(366, slot.icon_dy), 128);
    const int32_t alpha = saturating_cast<int32_t>(c * 128.0f);
    const int32_t r = left ? 90 : 454;
    const HudText value = push_number_text(slot.shown);
    hud_push_text_right(s.data, items, r + 1, 375, counter_colour(alpha, 0), value);
    hud_push_text_right(s.data, items, r, 374, counter_colour(alpha, 0xE08080), value);
}

}  // namespace

// Splits a tick count into minutes, seconds and hundredths, with the tick rate given by the
// caller; both rates must be non-zero. 4530 ticks at 3600 and 60 give 1 minute, 15 seconds and 30
// ticks left, so "1:15:50".
HudText hud_race_time_text(int64_t t, int64_t per_minute, int64_t per_second) {
    const int64_t minutes = t / per_minute;
    const int64_t rest = t % per_minute;
    const int64_t seconds = rest / per_second;
    // Multiplying before the division keeps the fraction: 30 x 100 / 60 is 50, while 30 / 60 first
    // would give 0. The result is cut off, not rounded.
    const int64_t hundredths = (rest - per_second * seconds) * 100 / per_second;
    // Two digits at least, the sign counted among them.
    const auto two = [](int64_t v) {
        HudText digits = push_number_text(narrow<int32_t>(v));
        if (digits.size() < 2) digits.insert(digits.begin(), '0');
        return digits;
    };
    HudText out = push_number_text(narrow<int32_t>(minutes));
    out.push_back(':');
    out = hud_concat(out, two(seconds));
    out.push_back(':');
    return hud_concat(out, two(hundredths));
}

// Turns the slot's fade count into a factor from 0 to 1: 4 gives 0.5, counts above 8 stay at 1 and
// negative ones at 0.
float meter_fade_box(const MeterSlot& slot) {
    return std::clamp(static_cast<float>(slot.fade_box) / 8.0f, 0.0f, 1.0f);
}
// Separate from the box's fade, so that a frame and its text or icons can differ in strength.
float meter_fade_content(const MeterSlot& slot) {
    return std::clamp(static_cast<float>(slot.fade_content) / 8.0f, 0.0f, 1.0f);
}

void draw_counter_meter(HudState& s, size_t n, std::vector<HudItem>& items) {
    switch (at(s.slots, n).shown_key.kind) {
    case meter_kind::kHealth: draw_health(s, n, items); break;
    case meter_kind::kBolts: draw_bolts(s, n, items); break;
    case meter_kind::kItemAmmo: draw_item_ammo(s, n, items); break;
    case meter_kind::kBanner: draw_banner(s, n, items); break;
    case meter_kind::kBoltAlert: draw_bolt_alert(s, n, items); break;
    case meter_kind::kCounter: draw_counter(s, n, items); break;
    default: break;
    }
}

// The order of the items is the order of drawing: slots 0 to 12, then the message line, then the
// overlay. An empty slot also goes to draw_gauge_meter, through the default case.
void hud_meters_step(HudState& s, std::vector<HudItem>& items) {
    for (size_t n = 0; n < kHudSlots; ++n) {
        switch (at(s.slots, n).shown_key.kind) {
        case meter_kind::kHealth:
        case meter_kind::kBolts:
        case meter_kind::kItemAmmo:
        case meter_kind::kBanner:
        case meter_kind::kBoltAlert:
        case meter_kind::kCounter: draw_counter_meter(s, n, items); break;
        default: draw_gauge_meter(s, n, items); break;
        }
    }
    hud_message_line(s, items);
    hud_overlay_draw(s, items);
}

}  // namespace qz::game
