/*
 * Turns the state of a freeze screen into draw items appended to the caller's list.
 * freeze_menu_step picks a routine by the screen's kind, and that routine emits its box or panel
 * before its texts, because items are drawn in list order. Texts that wrap are measured with
 * wrap_text_lines first, since their height decides where the panel, the text or the icon goes.
 * Movement comes from the frame number and fades from the screen's counters, so equal inputs give
 * equal items.
 */
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {

namespace {

namespace md = menus::menu_draw;

constexpr uint32_t kFdrawYellow = freeze_rgba(192, 192, 0, 128);

constexpr uint32_t fdraw_light_blue(int32_t a) { return freeze_rgba(192, 192, 255, static_cast<uint32_t>(a)); }
constexpr uint32_t fdraw_green(int32_t a) { return freeze_rgba(96, 239, 96, static_cast<uint32_t>(a)); }
constexpr uint32_t fdraw_red(int32_t a) { return freeze_rgba(239, 96, 96, static_cast<uint32_t>(a)); }
constexpr uint32_t fdraw_pale_blue(int32_t a) { return freeze_rgba(136, 168, 255, static_cast<uint32_t>(a)); }
constexpr uint32_t fdraw_bright_yellow(int32_t a) { return freeze_rgba(255, 255, 32, static_cast<uint32_t>(a)); }

constexpr uint8_t kFdrawFont = 0;
constexpr int16_t kFdrawLineHeight = 16;

// Half away from zero, staying a float.
float fdraw_round(float v) {
    // The fraction r keeps the sign of v, so at most one test below applies: 2.5 gives 2 and 0.5,
    // hence 3, while -2.5 gives -3 and -2.4 stays -2.
    float t = host::trunc_f32(v);
    const float r = v - t;
    if (r >= 0.5f) t = t + 1.0f;
    if (r <= -0.5f) t = t - 1.0f;
    return t;
}

HudText fdraw_text(std::string_view s) { return HudText(s.begin(), s.end()); }

void fdraw_append(HudText& out, std::span<const uint8_t> more) { out.insert(out.end(), more.begin(), more.end()); }

// A text centred on x.
void fdraw_centred(const menus::MenuContext& context, menus::MenuDrawList& list, std::span<const uint8_t> text,
                   int32_t x, int32_t y, uint32_t colour) {
    // The text is placed as one line without wrapping: a width of 75 around x 256 starts at 219.
    const int32_t w = hud_text_width(context.tables, kFdrawFont, text);
    menus::push_menu_text_raw(list, kFdrawFont, strict_sub(x, w / 2), y, colour, text);
}

void fdraw_message(const menus::MenuContext& context, menus::MenuDrawList& list, int32_t id, int32_t x, int32_t y,
                   uint32_t colour) {
    fdraw_centred(context, list, menus::port_menu_text(context, id), x, y, colour);
}

// Frame f of a HUD picture: first + f when the entry is there, is not the
// end entry and has more than f frames; else picture 0.
int64_t fdraw_image(const HudData& data, int16_t id, int32_t f) {
    const HudSequence* s = hud_sequence(data, id);
    // fdraw_busy asks for frames 0 and 1, so an entry with a count of 1 would give it picture 0
    // for the second.
    if (s == nullptr || s->id == -1 || f < 0 || f >= int32_t{s->count}) return 0;
    return int64_t{s->first} + f;
}

// The sides lie 160 pixels from the anchor, so with bit 0 set, as all callers here have it, text
// wraps at 320. Width and height stay 0 until fdraw_measure writes them, and fdraw_text_box copies
// them into its item, so measuring has to come first.
TextBox fdraw_box(int16_t top, int16_t bottom, int16_t y, int16_t flags) {
    TextBox b;
    b.clip_top = top;
    b.clip_bottom = bottom;
    b.left = 96;
    b.right = 416;
    b.x = 256;
    b.y = y;
    b.line_height = kFdrawLineHeight;
    b.flags = flags;
    return b;
}

// Wraps the text into the box (its width and height written back).
void fdraw_measure(const menus::MenuContext& context, TextBox& box, std::span<const uint8_t> text) {
    (void)wrap_text_lines(box, text, -1, at(context.tables.fonts, size_t{kFdrawFont}), true);
}

// The item carries the whole text and its box, not the lines found while measuring, which
// fdraw_measure discards.
void fdraw_text_box(menus::MenuDrawList& list, HudText text, const TextBox& box, uint32_t colour) {
    hud_item::CaptionText c;
    c.text = std::move(text);
    c.layout = {box.clip_top, box.clip_bottom, box.left, box.right, box.x, box.y, box.width, box.height};
    c.size = box.line_height;
    c.style = box.flags;
    c.zero = 0;
    c.colour = colour;
    c.font = kFdrawFont;
    list.emplace_back(HudItem{std::move(c)});
}

void fdraw_panel(menus::MenuDrawList& list, int32_t top, int32_t bottom, int32_t alpha) {
    list.emplace_back(HudItem{hud_item::Rect{top, bottom, 96, 416, alpha}});
}

// 1 - counter / 30, and n of it truncated.
float fdraw_fade(int32_t counter) { return 1.0f - static_cast<float>(counter) / 30.0f; }
// A counter of 0 gives full strength and 30 gives none: at 15 the fade is 0.5, so an n of 128
// becomes 64.
int32_t fdraw_alpha(float n, float fade) { return saturating_cast<int32_t>(n * fade); }

float fdraw_clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void fdraw_race(const FreezeScreen& s, const menus::MenuContext& context, uint64_t frame,
                menus::MenuDrawList& list) {
    // The box opens from a tenth of its size to full size over 8 counts: at counter 4 u is 0.5, so
    // w is 50 and the short box spans 206 to 306. The texts fade in separately with timer_b, full
    // at 8.
    const float u = fdraw_clamp(static_cast<float>(s.counter) * 0.125f, 0.1f, 1.0f);
    const float shown = fdraw_clamp(static_cast<float>(s.timer_b) * 0.125f, 0.0f, 1.0f);
    const int32_t a = saturating_cast<int32_t>(128.0f * shown);
    const int32_t w = saturating_cast<int32_t>(100.0f * u);
    const uint32_t pulse = freeze_pulse_colour(frame);
    if (s.race_stage < 3) {
        const int32_t h = saturating_cast<int32_t>(50.0f * u);
        freeze_box(strict_sub(185, h), strict_add(185, h), strict_sub(256, w), strict_add(256, w), pulse, list);
        fdraw_message(context, list, 20334, 256, 150, fdraw_light_blue(a));
        fdraw_message(context, list, 21065, 256, 174, fdraw_light_blue(a));
        fdraw_message(context, list, 21064, 256, 198, fdraw_light_blue(a));
        return;
    }
    const int32_t h = saturating_cast<int32_t>(120.0f * u);
    freeze_box(strict_sub(205, h), strict_add(205, h), strict_sub(256, w), strict_add(256, w), pulse, list);

    HudText title = push_number_text(s.race_position);
    const int32_t p = s.race_position;
    fdraw_append(title, fdraw_text(p == 1 ? "st" : p == 2 ? "nd" : p == 3 ? "rd" : "th"));
    title.push_back(' ');
    fdraw_append(title, menus::port_menu_text(context, 21056));
    fdraw_centred(context, list, title, 256, 110, p == 1 ? fdraw_green(a) : fdraw_red(a));

    // Level 16 has its own slot for the stored time and value; the other levels read slot 0.
    const size_t r = s.level == 16 ? 1 : 0;
    // Widening both sides to 64 bits compares them by value, with no sign conversion between them.
    if (int64_t{s.stored_times[r]} == int64_t{s.race_time}) {
        fdraw_message(context, list, 20643, 256, 148, fdraw_green(a));
        fdraw_centred(context, list, freeze_race_time_text(s.race_time, s.fifty_hz != 0), 256, 168, fdraw_green(a));
    } else {
        // Without a match one red line stands midway between the two green ones, at 158 between
        // 148 and 168; the value below does the same at 206.
        fdraw_message(context, list, 20642, 256, 158, fdraw_red(a));
    }
    // A stored value of 0 is excluded, or a result of 0 would match it.
    if (s.stored_values[r] != 0 && s.stored_values[r] == s.result_value) {
        fdraw_message(context, list, 20645, 256, 196, fdraw_green(a));
        fdraw_centred(context, list, push_number_text(s.result_value), 256, 216, fdraw_green(a));
    } else {
        fdraw_message(context, list, 20644, 256, 206, fdraw_red(a));
    }
    fdraw_message(context, list, 21065, 256, 254, fdraw_light_blue(a));
    fdraw_message(context, list, 21064, 256, 278, fdraw_light_blue(a));
}

void fdraw_three_lines(const FreezeScreen& s, const menus::MenuContext& context, uint64_t frame,
                       menus::MenuDrawList& list) {
    freeze_box(80, 156, 176, 336, freeze_pulse_colour(frame), list);
    // An id of 0 leaves its line out, and the other lines keep their places.
    if (s.text_1 != 0) fdraw_message(context, list, s.text_1, 256, 90, kFdrawYellow);
    if (s.text_2 != 0) fdraw_message(context, list, s.text_2, 256, 115, fdraw_pale_blue(128));
    if (s.text_3 != 0) fdraw_message(context, list, s.text_3, 256, 130, fdraw_pale_blue(128));
}

// What the card dialog shows for the card's step.
struct FdrawCardLines {
    HudText message;
    int32_t left = 0, right = 0;  // the answers (0: none)
    int32_t prompt = 0;           // instead of answers (0: none)
};

// Picks texts by step and flags. No path sets both answers and a prompt, which matters because
// fdraw_card_dialog puts them all at the same height.
FdrawCardLines fdraw_card_lines(const FreezeScreen& s, const menus::MenuContext& context,
                                const memcard::MemcardState& card) {
    FdrawCardLines out;
    const auto text = [&](int32_t id) { out.message = menus::port_menu_text(context, id); };
    const auto answers = [&] {
        out.left = 21070;
        out.right = 21067;
    };
    const bool go_on = (card.card_flags & 0x2u) != 0, check = (card.card_flags & 0x4u) != 0;
    const bool variant = card.prompt_variant != 0;
    switch (card.card_step) {
        case 2:
            text(20390);
            // The prompt waits until timer_a is 0, the moment the panel reaches full strength.
            if (s.timer_a == 0) out.prompt = 21066;
            break;
        case 3:
        case 4:
            if (go_on && variant) {
                text(20395);
                out.left = 21070;
                out.right = 21067;
            } else {
                text(20396);
                out.prompt = 20392;
            }
            break;
        case 10:
        case 11: text(20417); break;
        case 12:
            // Step 12 has two faces: the notice until flag 0x2 is set, which
            // front_end_card_dialog_answer does on Cross, and after that the question of step 13,
            // reached by falling through.
            if (!go_on) {
                text(20391);
                out.prompt = 20392;
                break;
            }
            [[fallthrough]];
        case 13:
            text(20397);
            out.left = 21071;
            out.right = 21067;
            break;
        case 14:
        case 15: text(20408); break;
        case 18:
            text(20412);
            out.prompt = 21066;
            break;
        case 19:
            // The folder check is tested first, so while it is pending its text takes the place of
            // both variants.
            if (check) {
                text(20391);
                out.prompt = 20392;
            } else if (variant) {
                out.message = two_part_text(context, 20393, 20394);
                answers();
            } else {
                out.message = copy_message_20393(context.tables);
                out.prompt = 20392;
            }
            break;
        case 20:
            text(20411);
            out.prompt = 21066;
            break;
        case 21:
            text(20413);
            out.prompt = 21066;
            break;
        case 24:
            out.message = two_part_text(context, 20398, 20394);
            answers();
            break;
        // Other steps leave the message empty; the dialog then measures a height of 0 and still
        // draws a panel, from 188 to 228.
        default: break;
    }
    return out;
}

void fdraw_card_dialog(const FreezeScreen& s, const menus::MenuContext& context, const memcard::MemcardState& card,
                       menus::MenuDrawList& list) {
    const float w = fdraw_fade(s.timer_a), v = fdraw_fade(s.timer_b);
    FdrawCardLines lines = fdraw_card_lines(s, context, card);
    // A provisional box for measuring: clip and y do not affect the height. Flags 5 and the later
    // 1 share bit 0, so the measured wrap width is also that of the drawn box.
    TextBox box = fdraw_box(0, 416, 104, 5);
    fdraw_measure(context, box, lines.message);
    const int32_t h = box.height;
    // The panel is the text plus 40 pixels, centred on 208: a height of 48 gives top 164 and
    // bottom 252, with the text at 168 and the answers at 232.
    const int32_t top = strict_sub(376, h) >> 1;
    const int32_t bottom = strict_add(strict_add(top, h), 40);
    box.clip_top = narrow<int16_t>(top);
    box.clip_bottom = narrow<int16_t>(bottom);
    box.y = narrow<int16_t>(strict_add(top, 4));
    box.flags = 1;
    fdraw_panel(list, top, bottom, fdraw_alpha(80.0f, w));
    // The message is moved out here, so measuring must be done by now; the ids used below are
    // unaffected.
    fdraw_text_box(list, std::move(lines.message), box, fdraw_pale_blue(fdraw_alpha(128.0f, w)));
    const int32_t y = strict_sub(bottom, 20);
    const uint32_t colour = fdraw_bright_yellow(fdraw_alpha(128.0f, v));
    if (lines.left != 0) fdraw_message(context, list, lines.left, 202, y, colour);
    if (lines.right != 0) fdraw_message(context, list, lines.right, 309, y, colour);
    if (lines.prompt != 0) fdraw_message(context, list, lines.prompt, 256, y, colour);
}

void fdraw_busy(const FreezeScreen& s, const menus::MenuContext& context, uint64_t frame, menus::MenuDrawList& list) {
    const float z = fdraw_fade(s.timer_a), y = fdraw_fade(s.timer_b);
    const uint32_t colour = fdraw_pale_blue(fdraw_alpha(128.0f, z));
    list.emplace_back(HudItem{hud_item::Rect{80, 340, 96, 416, fdraw_alpha(80.0f, z)}});
    const HudText message = menus::port_menu_text(context, 20011);
    // Splits the message at its first 0 or 1: the part before goes to the top of the panel, the
    // rest to the bottom. Without such a code the second part is empty.
    const auto cut = std::find_if(message.begin(), message.end(), [](uint8_t c) { return c < 2; });
    HudText first(message.begin(), cut);
    // Skips the code at the cut and any 1s after it, so blank lines between the parts do not add
    // to the measured height of the second.
    auto rest = cut == message.end() ? cut : cut + 1;
    while (rest != message.end() && *rest == 0x01) ++rest;
    HudText second(rest, message.end());

    TextBox one = fdraw_box(80, 340, 84, 1);
    fdraw_measure(context, one, first);
    const int32_t h1 = one.height;
    fdraw_text_box(list, std::move(first), one, colour);
    TextBox two = fdraw_box(80, 340, 84, 5);
    fdraw_measure(context, two, second);
    const int32_t h2 = two.height;
    // The second text is placed upwards from 310, so it ends there however many lines it has.
    two.y = narrow<int16_t>(strict_sub(310, h2));
    two.flags = 1;
    fdraw_text_box(list, std::move(second), two, colour);
    fdraw_message(context, list, 21066, 256, 320, fdraw_bright_yellow(fdraw_alpha(128.0f, y)));

    // Midway between the end of the first text, 84 + h1, and the start of the second, 310 - h2:
    // with heights 16 and 32 that is halfway from 100 to 278, so c is 189. The sprite and the
    // turning square share this centre.
    const int32_t c = strict_add(strict_add(strict_sub(310, h2), h1), 84) >> 1;
    list.emplace_back(HudItem{hud_item::Sprite{fdraw_image(context.tables, kBusyIconImage, 0), 224, strict_sub(c, 32),
                                               64, 64, 128, 0}});
    list.emplace_back(busy_spinner_square(fdraw_image(context.tables, kBusyIconImage, 1), 256, c, frame));
}

void fdraw_question(const FreezeScreen& s, const menus::MenuContext& context, menus::MenuDrawList& list) {
    const float a = fdraw_fade(s.timer_a);
    const int32_t text_alpha = fdraw_alpha(128.0f, a);
    fdraw_panel(list, 100, 300, fdraw_alpha(80.0f, a));
    int32_t question = 0;
    if (s.phase >= 0 && s.phase <= 2) {
        fdraw_message(context, list, 21070, 202, 280, fdraw_bright_yellow(text_alpha));
        fdraw_message(context, list, 21067, 309, 280, fdraw_bright_yellow(text_alpha));
        question = s.phase == 2 ? 21035 : 21034;
    } else if (s.phase == 3) {
        fdraw_message(context, list, 21066, 256, 280, fdraw_bright_yellow(text_alpha));
        question = 21036;
    } else {
        // A phase outside 0 to 3 shows the empty panel alone.
        return;
    }
    HudText text = menus::port_menu_text(context, question);
    TextBox box = fdraw_box(100, 300, 104, 1);
    fdraw_measure(context, box, text);
    fdraw_text_box(list, std::move(text), box, fdraw_pale_blue(text_alpha));
}

}  // namespace

uint32_t freeze_pulse_colour(uint64_t frame) {
    // The remainder is taken before the conversion, so a large frame number loses no precision.
    // The phase runs from about -pi to pi in 180 frames: near frame 45 k is 0 and the colour is
    // (96, 128, 224), near frame 135 k is 1 and it is (80, 96, 208).
    const float phi = static_cast<float>(frame % 180) / 180.0f * 6.28318f - 3.14159f;
    const float k = 0.5f + 0.5f * host::sin_f32(phi);
    const float j = 1.0f - k;
    const auto channel = [&](float hi, float lo) {
        return static_cast<uint32_t>(saturating_cast<uint8_t>(hi * k + lo * j));
    };
    return freeze_rgba(channel(80.0f, 96.0f), channel(96.0f, 128.0f), channel(208.0f, 224.0f), 128);
}

void freeze_box(int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour,
                menus::MenuDrawList& list) {
    struct Piece {
        int32_t x0_at, x0, y0_at, y0, x1_at, x1, y1_at, y1;  // *_at: 0 L, 1 R, 2 T, 3 B
    };
    constexpr int32_t L = 0, R = 1, T = 2, B = 3;
    constexpr std::array<Piece, 9> kPieces = {{
        {L, 0, T, 0, R, 0, B, 0},
        {L, 3, T, -1, R, 5, T, 1},
        {L, -1, T, -3, R, -3, T, -5},
        {L, -1, T, -5, L, 1, B, -3},
        {L, -3, T, 3, L, -5, B, 1},
        {L, -3, B, -1, R, -3, B, 1},
        {L, 3, B, 3, R, 1, B, 5},
        {R, -1, T, 3, R, 1, B, 3},
        {R, 3, T, 1, R, 5, B, -3},
    }};
    // The order must match the values of L, R, T and B, which index this array.
    const std::array<int32_t, 4> sides{left, right, top, bottom};
    const auto fine = [&](int32_t at_side, int32_t offset) {
        return strict_mul(strict_add(sides[static_cast<size_t>(at_side)], offset), 16);
    };
    // The first piece fills the inside; the other eight are strips 2 pixels thick, two a side,
    // reaching 5 pixels beyond the given edges. Corners are not sorted: the fifth piece runs from
    // L - 3 to L - 5.
    for (size_t k = 0; k < kPieces.size(); ++k) {
        const Piece& p = kPieces[k];
        // The fill keeps the alpha of the colour but is nearly black, so only the strips pulse.
        const uint32_t c = k == 0 ? (colour & 0xFF000000u) | 4u : colour;
        list.emplace_back(HudItem{hud_item::FineRect{fine(p.x0_at, p.x0), fine(p.y0_at, p.y0), fine(p.x1_at, p.x1),
                                                     fine(p.y1_at, p.y1), c}});
    }
}

md::LevelQuad busy_spinner_square(int64_t image, int32_t x, int32_t y, uint64_t frame) {
    // One full turn takes 55 frames, and the remainder makes it repeat without a jump.
    const float q = static_cast<float>(frame % 55) * -6.2831855f / 55.0f;
    const float s = 17.0f * host::sin_f32(q), k = 17.0f * host::cos_f32(q);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto at = [](float v) { return saturating_cast<int32_t>(fdraw_round(v)); };
    md::LevelQuad quad;
    quad.image = wrapping_cast<uint64_t>(image);
    // At frame 0 s is 0 and k is 17, so the corners lie 17 pixels from the centre in x and y:
    // around (256, 189) the first is (273, 172). The order must stay that of uv, or the picture
    // would be twisted.
    quad.corners = {{{at(fx - s + k), at(fy - k - s)},
                     {at(fx + s + k), at(fy + k - s)},
                     {at(fx - s - k), at(fy - k + s)},
                     {at(fx + s - k), at(fy + k + s)}}};
    quad.uv = {{{0, 0}, {64, 0}, {0, 64}, {64, 64}}};
    quad.colour = freeze_rgba(128, 128, 128, 128);
    return quad;
}

BusySpinner busy_spinner_items(int64_t first_image, int64_t second_image, uint64_t frame) {
    // The sprite at (50, 300) is 64 pixels wide and high, so the square's centre must be (82,
    // 332); move both together.
    return BusySpinner{HudItem{hud_item::Sprite{first_image, 50, 300, 64, 64, 128, 0}},
                       busy_spinner_square(second_image, 82, 332, frame)};
}

HudText two_part_text(const menus::MenuContext& context, int32_t a, int32_t b) {
    HudText out = menus::port_menu_text(context, a);
    // The first 0x01 ends the last line of a, and the second makes a blank line before b.
    out.push_back(0x01);
    out.push_back(0x01);
    fdraw_append(out, menus::port_menu_text(context, b));
    return out;
}

HudText copy_message_20393(const HudData& texts) {
    const std::span<const uint8_t> m = hud_message(texts, 20393u);
    return HudText(m.begin(), m.end());
}

HudText freeze_race_time_text(uint32_t frames, bool fifty_hz) {
    const uint64_t f = fifty_hz ? 50 : 60, m = fifty_hz ? 3000 : 3600;
    const uint64_t t = frames, rest = t % m;
    // Fractions are cut off, not rounded: 4000 frames at 60 Hz are 1 minute and 400 frames, which
    // gives 6 seconds, 40 frames and "1:06:66"; at 50 Hz they give "1:20:00".
    const uint64_t seconds = rest / f, hundredths = (rest - seconds * f) * 100 / f;
    const auto two = [](uint64_t v) {
        HudText out;
        out.push_back(static_cast<uint8_t>('0' + v / 10 % 10));
        out.push_back(static_cast<uint8_t>('0' + v % 10));
        return out;
    };
    HudText out = fdraw_text(std::to_string(t / m));
    out.push_back(':');
    fdraw_append(out, two(seconds));
    out.push_back(':');
    fdraw_append(out, two(hundredths));
    return out;
}

void freeze_menu_step(const FreezeScreen& screen, const menus::MenuContext& context,
                      const memcard::MemcardState& card, uint64_t frame, menus::MenuDrawList& list) {
    // Each branch appends and none clears the list. Any kind not named here is drawn as the box
    // with three lines.
    switch (screen.kind) {
        case freeze_kind::kRaceQuit: fdraw_race(screen, context, frame, list); break;
        case freeze_kind::kNotice:
            freeze_box(100, 160, 176, 336, freeze_pulse_colour(frame), list);
            if (screen.text_1 != 0) fdraw_message(context, list, screen.text_1, 256, 122, kFdrawYellow);
            break;
        case freeze_kind::kCardDialog: fdraw_card_dialog(screen, context, card, list); break;
        case freeze_kind::kTimedNotice: fdraw_busy(screen, context, frame, list); break;
        case freeze_kind::kSixtyHertz: fdraw_question(screen, context, list); break;
        default: fdraw_three_lines(screen, context, frame, list); break;
    }
}

void FreezeMenuDrawing::step(const FreezeScreen& screen, const memcard::MemcardState& card, uint64_t frame) {
    freeze_menu_step(screen, context_, card, frame, list_);
}

}  // namespace qz::game
