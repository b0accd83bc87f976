/*
 * Turns an open ring into draw items for one frame, leaving the ring itself unchanged.
 * quick_select_step first works out the frame's opacities and text blend from the ring's two
 * counters and the frame number, then appends the background, the icons and the centre text, in
 * that order. Weapon and command rings share the helpers for sprites, icons and highlight but have
 * their own centre text. Item order matters: a highlight goes in before its icon and a shadow
 * before its text, so that they lie behind.
 */
#include "qz-game/src/menus/quick_select/ring_draw.hpp"

#include <bit>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

namespace {

// These two are a few last bits smaller than the pi constants of quick_select.cpp. Swapping in the
// others would change the inputs of the pulse.
constexpr Ps2Float kQdTwoPi{0x40C90FD0u};  // 6.28318
constexpr Ps2Float kQdPi{0x40490FD0u};     // 3.14159
constexpr Ps2Float kQd128{0x43000000u};
constexpr Ps2Float kQdSevenEighths{0x3F600000u};

// Frame f of the image id: first + f when the entry is there, is not the
// end entry and has more than f frames; else image 0.
int64_t qd_image(const HudData& data, int16_t id, int32_t f) {
    const HudSequence* s = hud_sequence(data, id);
    if (s == nullptr || s->id == -1 || f < 0 || f >= int32_t{s->count}) return 0;
    return int64_t{s->first} + f;
}

// Rounds down for negative values too, where plain division would round towards zero: -3 gives -2
// and -4 gives -2.
int32_t qd_floor_half(int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

void qd_sprite(menus::MenuDrawList& list, int64_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha) {
    list.emplace_back(HudItem{hud_item::Sprite{image, x, y, w, h, alpha, 0}});
}

void qd_text(menus::MenuDrawList& list, std::span<const uint8_t> text, int32_t x, int32_t y, uint32_t colour) {
    menus::push_menu_text_raw(list, 0, x, y, colour, text);
}

// Progress of a counter over the animation length, in [0, 1]; a length of
// 0 gives 1.
Ps2Float qd_progress(uint8_t counter, Ps2Float n) {
    // Tests for zero of either sign before dividing, so a ring without an animation counts as
    // fully open.
    if ((n.bits & ps2::kMagnitude) == 0) return ps2::kOne;
    const Ps2Float p = ps2_div(ps2_int_to_float(int32_t{counter}), n);
    if (p < ps2::kZero) return ps2::kZero;
    if (p > ps2::kOne) return ps2::kOne;
    return p;
}

struct QdLook {
    int32_t alpha = 0;      // of the ring
    int32_t highlight = 0;  // of the pulsing highlight
    int32_t dimmed = 0;     // of the slots not chosen
    float blend = 0.0f;     // of the centre texts' colours
};

QdLook qd_look(const QuickSelect& ring, uint64_t frame) {
    const Ps2Float n = ps2_int_to_float(ring.anim_length);
    const Ps2Float p = qd_progress(ring.open_counter, n);
    const Ps2Float s = qd_progress(ring.selection_counter, n);
    // A period below 2 becomes 1, which avoids a remainder by zero and holds the pulse at one
    // phase, since q is then 0 on each frame.
    const int32_t period = ring.pulse_period < 2 ? 1 : ring.pulse_period;
    const auto q = narrow<int32_t>(frame % static_cast<uint64_t>(period));
    // Spreads one period over a full turn starting at -pi. With a period of 60, frame 30 lies near
    // phase 0 and frame 45 near the peak of the sine.
    const Ps2Float phi =
        ps2_sub(ps2_mul(ps2_div(ps2_int_to_float(q), ps2_int_to_float(period)), kQdTwoPi), kQdPi);
    const Ps2Float sn = ps2_sincos(phi).sin;
    const Ps2Float p128 = ps2_mul(p, kQd128);
    QdLook look;
    look.alpha = ps2_float_to_int(p128);
    // An eighth of the sine around 7/8 swings between 3/4 and 1, so on a fully open ring the
    // highlight runs from about 96 to 128. It scales with the opening progress and fades along
    // with the ring.
    look.highlight = ps2_float_to_int(ps2_mul(ps2_add(ps2_scale_down<3>(sn), kQdSevenEighths), p128));
    look.dimmed = ps2_float_to_int(ps2_mul(ring.dim_factor, ps2_int_to_float(look.alpha)));
    // The product of both progresses: the centre text needs an open ring and a settled selection
    // to reach full colour, and it starts again from 0 when the selection changes.
    look.blend = ps2_mul(p, s).to_host();
    return look;
}

void qd_background(const QuickSelect& ring, const HudData& data, int32_t frame, int32_t alpha,
                   menus::MenuDrawList& list) {
    const int64_t image = qd_image(data, kRingBackgroundImage, frame);
    const int32_t w = ring.width, h = ring.height, hw = w / 2, hh = h / 2;
    // For a picture of 200 by 100 the top is 158, the right edge 220 and the bottom 258. The 20
    // and 208 are the same screen offsets that quick_select_slot_position adds.
    const int32_t top = strict_sub(208, hh), right = strict_add(w, 20), bottom = strict_add(strict_add(h, 208), -hh);
    qd_sprite(list, image, 20, top, hw, hh, alpha);
    // Negative sizes mirror the one quarter image, drawn back from the right or bottom edge, so a
    // single picture fills all four corners.
    qd_sprite(list, image, right, bottom, -hw, -hh, alpha);
    qd_sprite(list, image, right, top, -hw, hh, alpha);
    qd_sprite(list, image, 20, bottom, hw, -hh, alpha);
}

void qd_icon(const HudData& data, int32_t icon, int32_t frame, int32_t x, int32_t y, int32_t alpha,
             menus::MenuDrawList& list) {
    // Image ids are signed 16-bit here, so an icon of 59700 wraps to -5836, the same form as the
    // ring image constants.
    const int64_t image = qd_image(data, wrapping_cast<int16_t>(icon), frame);
    const HudFrameSize size = hud_frame_size(data, image);
    // Moves the icon up and left by half its own frame size, so that the slot position is its
    // centre whatever the size.
    qd_sprite(list, image, strict_sub(x, qd_floor_half(size.width)), strict_sub(y, qd_floor_half(size.height)),
              size.width, size.height, alpha);
}

void qd_highlight(const HudData& data, int32_t x, int32_t y, int32_t alpha, menus::MenuDrawList& list) {
    // The 19 is half of the 38-pixel square and has to change along with it.
    qd_sprite(list, qd_image(data, kRingHighlightImage, 0), strict_sub(x, 19), strict_sub(y, 19), 38, 38, alpha);
}

// An id outside 0 to 39 or beyond the flags given counts as not upgraded, so callers may pass a
// slot's item unchecked.
bool qd_upgraded(const QuickSelectDrawGame& game, int32_t item) {
    return item >= 0 && item <= 39 && static_cast<size_t>(item) < game.upgraded.size() &&
           game.upgraded[static_cast<size_t>(item)] != 0;
}

// One centred line and its shadow one pixel down and right.
void qd_centred(const HudData& data, std::span<const uint8_t> text, int32_t cx, int32_t y, uint32_t colour,
                uint32_t shadow, menus::MenuDrawList& list) {
    const int32_t x = strict_sub(cx, hud_text_width(data, kHudFontA, text) / 2);
    qd_text(list, text, strict_add(x, 1), strict_add(y, 1), shadow);
    qd_text(list, text, x, y, colour);
}

// Needs a selection from 0 to 7, which quick_select_step checks before the call. The ammunition
// line goes by the item in game.slots, while the name goes by the item in the ring's own slot.
void qd_weapon_centre(const QuickSelect& ring, const menus::MenuContext& context, const QuickSelectDrawGame& game,
                      float t, menus::MenuDrawList& list) {
    const HudData& data = context.tables;
    const int32_t cx = strict_add(ring.centre_x, 20);
    const int32_t cy = strict_add(strict_sub(208, ring.height / 2), ring.centre_y);
    const uint32_t shadow = colour_lerp(t, ring.shadow_colour_a, ring.shadow_colour_b);
    const auto sel = static_cast<size_t>(ring.selection);
    const int32_t shown = qz::at(game.slots, sel);
    bool ammo_line = false;
    if (shown >= 0 && static_cast<size_t>(shown) < ring.uses_ammo.size() &&
        ring.uses_ammo[static_cast<size_t>(shown)] == 1) {
        const auto k = static_cast<size_t>(shown);
        const int32_t count = qz::at(game.ammo, k);
        const std::vector<uint8_t> text = format_two_numbers(ring.ammo_format, count, qz::at(ring.max_ammo, k));
        // A count of 0 switches to the empty colours; both pairs blend by the same t as the rest
        // of the text.
        const uint32_t colour = count != 0 ? colour_lerp(t, ring.ammo_colour_a, ring.ammo_colour_b)
                                           : colour_lerp(t, ring.empty_ammo_colour_a, ring.empty_ammo_colour_b);
        const int32_t x = strict_sub(cx, hud_text_width(data, kHudFontA, text) / 2);
        qd_text(list, text, strict_add(x, 1), strict_add(cy, 13), shadow);
        qd_text(list, text, x, strict_add(cy, 12), colour);
        ammo_line = true;
    }
    const int32_t item = ring.slots[sel].item;
    const std::vector<uint16_t>& names = qd_upgraded(game, item) ? ring.upgraded_name_table : ring.name_table;
    // An item outside the name table falls back to text id 0. An empty text then ends the
    // function, leaving just the ammunition line if there was one.
    const int32_t id = item >= 0 && static_cast<size_t>(item) < names.size() ? names[static_cast<size_t>(item)] : 0;
    const HudText name = menus::port_menu_text(context, id);
    if (name.empty()) return;
    const std::span<const uint8_t> all(name);
    size_t split = 0, skip = 0;
    // A hyphen wins over a space wherever it stands, because its loop runs first. It stays on the
    // first line: "AB-CD E" becomes "AB-" and "CD E". Both loops start at 1, since a split of 0
    // means that none was found.
    for (size_t k = 1; k < all.size() && split == 0; ++k)
        if (all[k] == '-') split = k + 1;
    // The space itself is dropped through skip, so "AB CD" becomes "AB" and "CD". Just the first
    // break is used, and the rest stays on the second line.
    for (size_t k = 1; k < all.size() && split == 0; ++k)
        if (all[k] == ' ') split = k, skip = 1;
    const uint32_t colour = colour_lerp(t, ring.name_colour_a, ring.name_colour_b);
    if (split != 0) {
        // Below an ammunition line the name starts at the same offset with one line or two.
        // Without it each layout has an offset of its own.
        const int32_t y = strict_add(cy, ammo_line ? ring.name_offset_ammo : ring.name_offset_two_lines);
        qd_centred(data, all.first(split), cx, y, colour, shadow, list);
        qd_centred(data, all.subspan(split + skip), cx, strict_add(y, 16), colour, shadow, list);
    } else {
        const int32_t y = strict_add(cy, ammo_line ? ring.name_offset_ammo : ring.name_offset_one_line);
        qd_centred(data, all, cx, y, colour, shadow, list);
    }
}

// Needs a selection from 0 to 3, because it indexes command_texts directly; quick_select_step
// checks this first.
void qd_command_name(const QuickSelect& ring, const menus::MenuContext& context, float t, menus::MenuDrawList& list) {
    const HudText name = menus::port_menu_text(context, ring.command_texts[static_cast<size_t>(ring.selection)]);
    if (name.empty()) return;
    const int32_t half = hud_text_width(context.tables, kHudFontA, name) / 2;
    const int32_t y =
        strict_add(strict_add(strict_sub(208, ring.height / 2), ring.command_text_offset), ring.centre_y);
    // Black with the opacity in the top byte: a t of 0.5 gives 64, so 0x40000000, and a t of 1
    // gives 0x80000000.
    const uint32_t shadow = static_cast<uint32_t>(saturating_cast<int32_t>(128.0f * t)) << 24;
    // This shadow lies one pixel up and to the left, unlike the weapon texts, whose shadow lies
    // down and to the right.
    qd_text(list, name, strict_sub(strict_add(ring.centre_x, 19), half), strict_sub(y, 1), shadow);
    qd_text(list, name, strict_sub(strict_add(ring.centre_x, 20), half), y,
            colour_lerp(t, ring.command_colour_a, ring.command_colour_b));
}

}  // namespace

std::vector<uint8_t> format_two_numbers(std::span<const uint8_t> format, int32_t first, int32_t second) {
    std::vector<uint8_t> out;
    int placed = 0;
    for (size_t k = 0; k < format.size(); ++k) {
        // "%d/%d" with 5 and 20 gives "5/20". In "%%d" the first sign is copied and the second
        // starts a number. A sign at the very end is copied as well, because the length is tested
        // before the next byte is read.
        if (format[k] == '%' && k + 1 < format.size() && format[k + 1] == 'd') {
            const HudText n = push_number_text(placed == 0 ? first : placed == 1 ? second : 0);
            out.insert(out.end(), n.begin(), n.end());
            ++placed;
            ++k;
        } else {
            out.push_back(format[k]);
        }
    }
    return out;
}

void quick_select_step(const QuickSelect& ring, const menus::MenuContext& context, const QuickSelectDrawGame& game,
                       uint64_t frame, int32_t commands_enabled, menus::MenuDrawList& list) {
    if (ring.open == 0) return;
    if (ring.mode == 1 && ring.command_ring_present != 1) return;
    const HudData& data = context.tables;
    const QdLook look = qd_look(ring, frame);
    if (ring.mode == 1) {
        qd_background(ring, data, 1, look.alpha, list);
        for (int32_t i = 0; i < 4; ++i) {
            const QuickSelectSlot& slot = ring.command_slots[static_cast<size_t>(i)];
            if (slot.icon == 0) continue;
            const QuickSelectPoint at = quick_select_slot_position(ring, i, 4);
            const bool chosen = i == ring.selection;
            if (chosen) qd_highlight(data, at.x, at.y, look.highlight, list);
            if (commands_enabled != 0) {
                qd_icon(data, slot.icon, slot.frame, at.x, at.y, chosen ? look.alpha : look.dimmed, list);
            } else {
                // With commands disabled each icon uses the frame four further on, so frame 2
                // becomes 6, and is drawn at the ring's full opacity with no dimming.
                qd_icon(data, slot.icon, strict_add(slot.frame, 4), at.x, at.y, look.alpha, list);
            }
        }
        if (ring.selection >= 0 && ring.selection <= 3 &&
            ring.command_slots[static_cast<size_t>(ring.selection)].icon != 0)
            qd_command_name(ring, context, look.blend, list);
        return;
    }
    qd_background(ring, data, 0, look.alpha, list);
    for (int32_t i = 0; i < 8; ++i) {
        const QuickSelectSlot& slot = ring.slots[static_cast<size_t>(i)];
        if (slot.icon == 0) continue;
        const QuickSelectPoint at = quick_select_slot_position(ring, i, 8);
        const bool chosen = i == ring.selection;
        if (chosen) qd_highlight(data, at.x, at.y, look.highlight, list);
        // Weapon icons take frame 4 when upgraded and 0 otherwise; the slot's own frame field is
        // not used here, unlike in the command ring.
        qd_icon(data, slot.icon, qd_upgraded(game, slot.item) ? 4 : 0, at.x, at.y, chosen ? look.alpha : look.dimmed,
                list);
    }
    // The centre (-1) and a ring not yet armed (-2) stop here, before the selection is used as an
    // index. An empty slot shows no text either.
    if (ring.selection >= 0 && ring.selection <= 7 && ring.slots[static_cast<size_t>(ring.selection)].icon != 0)
        qd_weapon_centre(ring, context, game, look.blend, list);
}

}  // namespace qz::game
