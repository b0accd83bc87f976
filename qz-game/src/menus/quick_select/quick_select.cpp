/*
 * Runs one tick of an open ring and builds ring records and slot positions. quick_select_input
 * picks the weapon or command tick by mode. Both turn the stick into a length and an angle, let
 * qs_arm end the grace period, choose a slot, and then update the counters. While Triangle is held
 * open_counter climbs towards anim_length; once released it falls, and at 0 qs_close clears open.
 * The selection carries the state between ticks: negative values mean no slot, so code that
 * indexes the slot arrays checks the range first.
 */
#include "qz-game/src/menus/quick_select/quick_select.hpp"

#include <algorithm>
#include <limits>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float kQsPi{0x40490FDBu};
constexpr Ps2Float kQsHalfPi{0x3FC90FDBu};
constexpr Ps2Float kQsQuarterPi{0x3F490FDBu};
constexpr Ps2Float kQsEighthPi{0x3EC90FDBu};
constexpr Ps2Float kQsTwoPi{0x40C90FDBu};
constexpr Ps2Float kQsFourOverPi{0x3FA2F983u};
constexpr Ps2Float kQsTwoOverPi{0x3F22F983u};
// About 0.589, which is 3/16 of pi or 33.75 degrees. A slot's sector reaches 22.5 degrees from its
// centre, so a chosen slot holds on for 11.25 degrees beyond its own edge.
constexpr Ps2Float kQsHysteresis{0x3F16CBE5u};
constexpr uint32_t kQsSelectLength = 0x3F666666u;  // 0.9
constexpr uint32_t kQsDirections = 0xF000;
constexpr uint32_t kQsArmed = 0x010000FFu;

// Into [-pi, pi) with one step of two pi, each as two steps of pi.
Ps2Float qs_wrap_once(Ps2Float a) {
    if (a >= kQsPi) return ps2_sub(ps2_sub(a, kQsPi), kQsPi);
    if (a < ps2_neg(kQsPi)) return ps2_add(ps2_add(a, kQsPi), kQsPi);
    return a;
}

struct QsStick {
    Ps2Float len{};
    Ps2Float angle{};
};

QsStick qs_stick(const QuickSelectTickPad& pad) {
    Ps2Float x = pad.x, y = pad.y;
    const Ps2Float len = vec2_length(x, y);
    // Masking off the sign makes both +0 and -0 count as zero, so a centred stick skips the
    // division and keeps x and y as they are.
    if ((len.bits & ps2::kMagnitude) != 0) {
        x = ps2_div(x, len);
        y = ps2_div(y, len);
    }
    return {len, ps2_atan2(x, y)};
}

// The grace before the ring arms: a deflected stick counts the low byte
// down (arming when it was already 0); a centred stick or a D-pad press arms
// at once. `counting` off holds an unarmed ring as it is.
void qs_arm(QuickSelect& ring, const QsStick& stick, uint32_t pressed, bool counting) {
    // Once the top byte is set the ring stays armed, and later calls leave the selection alone.
    if ((ring.arming >> 24) != 0 || !counting) return;
    if (stick.len >= ps2::kHalf && (pressed & kQsDirections) == 0) {
        const uint32_t before = ring.arming;
        // With arming at 2 and the stick held over, the ticks go 2 to 1, 1 to 0, and the third
        // arms. On that third tick the subtraction wraps to 0xFFFFFFFF, which line order makes
        // harmless because the armed value overwrites it below.
        ring.arming = before - 1u;
        if (before != 0) return;
    }
    // Arming moves the selection to the centre, the state from which qs_dpad uses the entry table.
    // Before that a selection of -2 matches neither branch there.
    ring.selection = -1;
    ring.arming = kQsArmed;
}

int32_t qs_neighbour(const QuickSelectSlot& s, uint32_t bit) {
    switch (bit) {
        case kQuickSelectUp: return s.up;
        case kQuickSelectDown: return s.down;
        case kQuickSelectLeft: return s.left;
        default: return s.right;
    }
}

// Maps a direction to its place in the entry tables, which run Left, Right, Up, Down. This is not
// the order in which qs_dpad tests the bits.
size_t qs_entry_index(uint32_t bit) {
    switch (bit) {
        case kQuickSelectLeft: return 0;
        case kQuickSelectRight: return 1;
        case kQuickSelectUp: return 2;
        default: return 3;
    }
}

template <size_t N>
void qs_dpad(int32_t& selection, uint32_t pressed, const std::array<QuickSelectSlot, N>& slots,
             const std::array<int32_t, 4>& entry) {
    // Directions pressed in the same tick are applied one after another, each from the slot the
    // last one reached. Up with Right from the centre takes the Up entry, then that slot's right
    // neighbour. Changing the order of the list changes where such presses land.
    for (const uint32_t bit : {kQuickSelectUp, kQuickSelectDown, kQuickSelectLeft, kQuickSelectRight}) {
        if ((pressed & bit) == 0) continue;
        if (selection == -1) {
            selection = entry[qs_entry_index(bit)];
        } else if (selection >= 0 && selection < static_cast<int32_t>(N)) {
            selection = qs_neighbour(slots[static_cast<size_t>(selection)], bit);
        }
    }
}

// The stick's choice among the eight slots; `step` is +1 when the stick
// points clockwise of the chosen slot's centre, -1 otherwise, 0 when the
// hysteresis kept the selection.
int32_t qs_stick_weapon(const QuickSelect& ring, const QsStick& stick, int& step) {
    // The two added pi keep the sum positive for angles from -pi to pi, so the remainder below is
    // not negative. The quarter turn puts slot 0 at the top and the eighth of pi centres each
    // sector on its slot. An angle of -pi/2 gives 2.125 pi, so t is 8.5 and k is 0, in the middle
    // of the sector.
    const Ps2Float s = ps2_add(ps2_add(ps2_add(ps2_add(stick.angle, kQsPi), kQsPi), kQsHalfPi), kQsEighthPi);
    const Ps2Float t = ps2_mul(s, kQsFourOverPi);
    int32_t selection = ring.selection;
    if (selection != -1) {
        const Ps2Float d = qs_wrap_once(ps2_sub(stick.angle, kQsHalfPi));
        const Ps2Float dir =
            ps2_sub(ps2_scale_down<3>(ps2_mul(ps2_int_to_float(selection), kQsTwoPi)), kQsPi);
        Ps2Float g = ps2_abs(ps2_sub(dir, d));
        // Takes the shorter way round the circle, so slot 0 and a stick just anticlockwise of it
        // count as close: a gap of 1.9 pi becomes 0.1 pi.
        if (g >= kQsPi) g = ps2_sub(ps2_add(kQsPi, kQsPi), g);
        if (g < kQsHysteresis) {
            step = 0;
            return selection;
        }
    }
    const int32_t m = ps2_float_to_int(t);
    const int32_t k = strict_rem(m, 8);
    // Odd sectors are the diagonals and are taken as they are. Even sectors give up a strip of
    // edge_band at each side to the diagonal next to them. With a band of 0.25 and k at 0, a
    // fraction of 0.9 picks slot 1, 0.1 picks slot 7 and 0.5 stays on slot 0.
    if (k % 2 != 0) {
        selection = k;
    } else {
        const Ps2Float f = ps2_sub(t, ps2_int_to_float(m));
        if (ps2_sub(ps2::kOne, ring.edge_band) < f) {
            selection = k + 1;
        } else if (f < ring.edge_band) {
            selection = k - 1;
        } else {
            selection = k;
        }
        // Turns the -1 reached from sector 0 into 7; the other values are already within 0 to 7.
        selection &= 7;
    }
    // Measures the stick against the centre of the slot finally picked, not of the sector it lies
    // in, so a slot chosen through the edge band gets a step back towards the stick.
    Ps2Float d = ps2_sub(s, ps2_add(ps2_mul(ps2_int_to_float(selection), kQsQuarterPi), kQsEighthPi));
    while (d >= kQsPi) d = ps2_sub(ps2_sub(d, kQsPi), kQsPi);
    while (d < ps2_neg(kQsPi)) d = ps2_add(ps2_add(d, kQsPi), kQsPi);
    step = d > ps2::kZero ? 1 : -1;
    return selection;
}

// Restarts the count when the selection changes, otherwise lets it climb to anim_length. The
// drawing fades the centre text in from this count, and the move to the centre on arming restarts
// it too.
void qs_count_selection(QuickSelect& ring, int32_t before) {
    if (ring.selection != before) {
        ring.selection_counter = 0;
    } else if (int32_t{ring.selection_counter} < ring.anim_length) {
        ring.selection_counter = static_cast<uint8_t>(ring.selection_counter + 1);
    }
}

void qs_close(QuickSelect& ring, int32_t caller_value, QuickSelectResult& r) {
    ring.result = {1, ring.arming, ring.selection, caller_value};
    ring.open = 0;
    r.closed = 1;
}

// Called on each tick with Triangle up, so it repeats while the ring winds down. A selection
// outside the slots or a slot with item 0 leaves usage, hand and ammunition untouched.
void qs_commit_weapon(QuickSelect& ring, int32_t hand_item, QuickSelectUsage& usage, std::span<int32_t> ammo,
                      HandRequest& hand, QuickSelectResult& r) {
    if (ring.selection < 0 || ring.selection > 7) return;
    const int32_t item = ring.slots[static_cast<size_t>(ring.selection)].item;
    if (item == 0) return;
    // Choosing the item already in hand is not counted as a use, and the count stays at 65535
    // rather than wrapping to 0.
    if (item != hand_item && usage.uses != 0xFFFF) usage.uses = static_cast<uint16_t>(usage.uses + 1);
    const float ticks = static_cast<float>(usage.play_ticks) + 0.5f;
    // The division drops the remainder: 1799 play ticks give a mark of 2, and 1800 give 3.
    const int32_t mark = saturating_cast<int32_t>(ticks) / 600;
    usage.latest = static_cast<uint16_t>(wrapping_cast<uint32_t>(std::max<int32_t>(usage.latest, mark)) & 0xFFFFu);
    // Sets the level's bit together with the top bit. Level numbers repeat after 32, so level 33
    // sets bit 1.
    usage.level_mask |= (1u << (usage.level % 32)) | 0x80000000u;
    r.item_chosen = 1;
    // The drone device is launched, not held: hand.item keeps its value and the result reports
    // that item instead.
    if (item == kDroneDevice) {
        r.drones = 1;
        hand.drone_launch = 1;
        r.item = hand.item;
    } else {
        hand.item = item;
        r.item = item;
    }
    const auto id = static_cast<size_t>(item);
    // Lowers a count that is above its maximum and adds nothing to one below it. The bounds are
    // tested before each lookup except the maximum's, where qz::at does the checking.
    if (item > 0 && id < ring.uses_ammo.size() && ring.uses_ammo[id] == 1 && id < ammo.size()) {
        const int32_t most = qz::at(ring.max_ammo, id);
        if (ammo[id] > most) ammo[id] = most;
    }
}

QuickSelectResult qs_weapon_tick(QuickSelect& ring, const QuickSelectTickPad& pad, int32_t hand_item,
                                 QuickSelectUsage& usage, std::span<int32_t> ammo, HandRequest& hand,
                                 int32_t caller_value) {
    QuickSelectResult r;
    // Raising the delay to at least 1 before subtracting sends a negative delay to 0 instead of
    // further down.
    if (ring.opening_delay != 0) ring.opening_delay = static_cast<int16_t>(std::max<int16_t>(ring.opening_delay, 1) - 1);
    if (ring.opening_delay == 0) r.shown = 1;
    const int32_t before = ring.selection;
    const QsStick stick = qs_stick(pad);
    qs_arm(ring, stick, pad.pressed, true);
    // The choice moves only while Triangle is held, so the release tick of an armed ring commits
    // the slot picked before it.
    if ((ring.arming >> 24) == 1 && (pad.held & kQuickSelectTriangle) != 0) {
        int step = 0;
        // Comparing raw bits works because a length is not negative, and such floats sort like
        // their bit patterns. Exactly 0.9 does not select.
        if (stick.len.bits > kQsSelectLength) {
            ring.selection = qs_stick_weapon(ring, stick, step);
        } else if (pad.deflected == 0 && (pad.pressed & kQsDirections) != 0) {
            qs_dpad(ring.selection, pad.pressed, ring.slots, ring.weapon_entry);
        }
        // An empty slot passes the choice to the neighbour on the stick's side. Slot 7 with +1
        // gives 0. Slot 0 with -1 gives -1, since the remainder keeps its sign, and that stands
        // for the centre if it may be selected. If neither case applies, the empty slot stays
        // selected.
        if (step != 0 && ring.selection >= 0 && ring.selection <= 7 &&
            ring.slots[static_cast<size_t>(ring.selection)].icon == 0) {
            const int32_t w = (ring.selection + step) % 8;
            if (w >= 0 && w <= 7 && ring.slots[static_cast<size_t>(w)].icon != 0) {
                ring.selection = w;
            } else if (w == -1 && ring.centre_selectable != 0) {
                ring.selection = -1;
            }
        }
    }
    qs_count_selection(ring, before);
    if ((pad.held & kQuickSelectTriangle) != 0) {
        if (int32_t{ring.open_counter} < ring.anim_length) ring.open_counter = static_cast<uint8_t>(ring.open_counter + 1);
        // With an anim_length of 0 the counter never leaves 0, so the ring closes on this tick
        // even with Triangle held.
        if (ring.open_counter != 0) return r;
    } else {
        qs_commit_weapon(ring, hand_item, usage, ammo, hand, r);
        // Closing takes as many ticks as the counter had climbed: a ring let go at 3 closes on the
        // third tick. Pressing Triangle again before then makes it climb once more.
        if (ring.open_counter != 0) ring.open_counter = static_cast<uint8_t>(ring.open_counter - 1);
    }
    if (ring.open_counter == 0) qs_close(ring, caller_value, r);
    return r;
}

QuickSelectResult qs_command_tick(QuickSelect& ring, const QuickSelectTickPad& pad, int32_t caller_value,
                                  int32_t commands_enabled) {
    QuickSelectResult r;
    r.shown = 1;
    if (ring.command_ring_present != 1) return r;
    const int32_t before = ring.selection;
    const QsStick stick = qs_stick(pad);
    // With commands disabled an unarmed ring cannot arm, so neither stick nor D-pad changes its
    // selection.
    qs_arm(ring, stick, pad.pressed, commands_enabled != 0);
    if ((ring.arming >> 24) == 1) {
        if (stick.len.bits > kQsSelectLength) {
            const Ps2Float s =
                ps2_add(ps2_add(ps2_add(ps2_add(stick.angle, kQsPi), kQsPi), kQsHalfPi), kQsQuarterPi);
            // Four sectors of 90 degrees, with no hysteresis or edge band. An angle of -pi/2 gives
            // 2.25 pi, then 4.5, and 4 % 4 is slot 0.
            ring.selection = ps2_float_to_int(ps2_mul(s, kQsTwoOverPi)) % 4;
        }
        // Runs after the stick and without asking for Triangle, so a press moves on from the slot
        // the stick has just chosen, even while the ring winds down.
        qs_dpad(ring.selection, pad.pressed, ring.command_slots, ring.command_entry);
    }
    qs_count_selection(ring, before);
    if ((pad.held & kQuickSelectTriangle) != 0) {
        if (int32_t{ring.open_counter} < ring.anim_length) ring.open_counter = static_cast<uint8_t>(ring.open_counter + 1);
        if (ring.open_counter != 0) return r;
    } else {
        r.command_chosen = 1;
        const int32_t s = ring.selection;
        // A ring that never armed reports weapon slot 6's item, as the
        // console game reads the command two slots before the first.
        r.command = s >= 0 && s <= 3 ? ring.command_slots[static_cast<size_t>(s)].item
                    : s == -2        ? ring.slots[6].item
                                     : 0;
        if (ring.open_counter != 0) ring.open_counter = static_cast<uint8_t>(ring.open_counter - 1);
    }
    if (ring.open_counter == 0) qs_close(ring, caller_value, r);
    return r;
}

}  // namespace

QuickSelectResult quick_select_input(QuickSelect& ring, const QuickSelectTickPad& pad, int32_t hand_item,
                                     QuickSelectUsage& usage, std::span<int32_t> ammo, HandRequest& hand,
                                     int32_t caller_value, int32_t commands_enabled) {
    if (ring.open == 0) return {};
    if (ring.mode == 1) return qs_command_tick(ring, pad, caller_value, commands_enabled);
    return qs_weapon_tick(ring, pad, hand_item, usage, ammo, hand, caller_value);
}

QuickSelectPoint quick_select_slot_position(const QuickSelect& ring, int32_t i, int32_t n) {
    const Ps2Float fi = ps2_int_to_float(i);
    Ps2Float a = ps2_div(ps2_mul(ps2_add(fi, fi), kQsPi), ps2_int_to_float(n));
    // Slot 0 lands on -pi/2, straight up because y grows downward. For slot 2 of 8 the angle is 0,
    // so the offset is one scaled radius to the right. For i from 0 to n - 1 one wrap is enough.
    a = qs_wrap_once(ps2_add(ps2_sub(a, kQsPi), kQsHalfPi));
    const auto sc = ps2_sincos(a);
    const int32_t dx = ps2_float_to_int(ps2_mul(ps2_mul(ring.radius, sc.cos), ring.horizontal_scale));
    const int32_t dy = ps2_float_to_int(ps2_mul(ring.radius, sc.sin));
    return {strict_add(strict_add(ring.centre_x, dx), 20),
            strict_add(strict_add(strict_sub(ring.centre_y, ring.height / 2), dy), 208)};
}

QuickSelect quick_select_from_tables(const QuickSelectTables& tables) {
    QuickSelect q;
    q.enabled = 1;
    q.ammo_format = tables.header.name;
    const auto& w = tables.header.words;
    // Keeps the bits and changes only the type, so a stored 0xFFFFFFFF becomes -1, the value for
    // the centre.
    const auto i32 = [](uint32_t v) { return wrapping_cast<int32_t>(v); };
    q.width = i32(w[0]);
    q.height = i32(w[1]);
    q.centre_x = i32(w[2]);
    q.centre_y = i32(w[3]);
    q.name_colour_a = w[4];
    q.name_colour_b = w[5];
    q.shadow_colour_a = w[6];
    q.shadow_colour_b = w[7];
    q.empty_ammo_colour_a = w[8];
    q.empty_ammo_colour_b = w[9];
    q.ammo_colour_a = w[10];
    q.ammo_colour_b = w[11];
    q.anim_length = i32(w[12]);
    q.edge_band = Ps2Float::from_bits(w[13]);
    q.radius = Ps2Float::from_bits(w[14]);
    q.horizontal_scale = Ps2Float::from_bits(w[15]);
    q.dim_factor = Ps2Float::from_bits(w[16]);
    q.pulse_period = i32(w[17]);
    q.name_offset_ammo = i32(w[18]);
    q.name_offset_two_lines = i32(w[19]);
    q.name_offset_one_line = i32(w[20]);
    q.icon_table.assign(tables.items.def56.begin(), tables.items.def56.end());
    q.name_table.assign(tables.items.def70.begin(), tables.items.def70.end());
    q.upgraded_name_table.assign(tables.items.def72.begin(), tables.items.def72.end());
    q.uses_ammo.assign(tables.items.boot_flag.begin(), tables.items.boot_flag.end());
    q.max_ammo.assign(tables.items.boot14.begin(), tables.items.boot14.end());
    const auto& l = tables.layout.words;
    q.command_ring_present = tables.layout.present;
    for (size_t k = 0; k < 4; ++k) {
        // Each command slot takes seven words in the field order of QuickSelectSlot. Slot 3 ends
        // at word 27, and the entry slots and text ids follow from 28 and 32.
        const size_t b = k * 7;
        q.command_slots[k] = {i32(l[b]),     i32(l[b + 1]), i32(l[b + 2]), i32(l[b + 3]),
                              i32(l[b + 4]), i32(l[b + 5]), i32(l[b + 6])};
        q.command_entry[k] = i32(l[28 + k]);
        q.command_texts[k] = i32(l[32 + k]);
        q.weapon_entry[k] = i32(tables.slots.extra[k]);
    }
    q.command_colour_a = l[36];
    q.command_colour_b = l[37];
    q.command_text_offset = i32(l[38]);
    q.centre_selectable = i32(tables.slots.before);
    for (size_t k = 0; k < 8; ++k) {
        const auto& s = tables.slots.slots[k].words;
        // Icon and item start at 0, so until they are filled in the drawing skips the slot and a
        // release on it commits nothing.
        q.slots[k] = {0, i32(s[0]), i32(s[1]), i32(s[2]), i32(s[3]), i32(s[4]), 0};
    }
    q.selection = tables.minus_two;
    q.arming = wrapping_cast<uint32_t>(tables.zero_again);
    return q;
}

}  // namespace qz::game
