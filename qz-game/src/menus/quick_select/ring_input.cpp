/*
 * Handles Triangle for one frame in two stages: the first opens a ring, the second counts taps
 * towards swapping the hand item. Both can act on the same press, so the result carries the
 * opening flags and the swap together. The two timers live in the ring and must survive between
 * frames.
 */
#include "qz-game/src/menus/quick_select/ring_input.hpp"

#include <algorithm>

#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kRingTriangle = 0x10;
constexpr int16_t kRingTapWindow = 20;

void ring_open_word(QuickSelect& ring) {
    ring.selection = -2;
    ring.arming = 30;
}

}  // namespace

void quick_select_count_use(QuickSelectGame& game) {
    if (game.uses != 0xFFFF) game.uses = static_cast<uint16_t>(game.uses + 1);
    // Adding 0.5 before the conversion guards against a tick count just under a whole number. 1500
    // ticks give mark 2, and the field keeps the highest mark, capped at 0xFFFF.
    const int32_t ticks = ps2_float_to_int(ps2_add(game.play_time, Ps2Float::from_host(0.5f)));
    const int32_t mark = ticks / 600;
    if (mark > game.time_mark) game.time_mark = narrow<uint16_t>(std::min<int32_t>(mark, 0xFFFF));
    game.level_mask |= (1u << (game.level % 32)) | 0x80000000u;
}

QuickSelectInput quick_select_open(QuickSelect& ring, const QuickSelectPad& pad, const QuickSelectHero& hero,
                                   QuickSelectGame& game, int32_t& hand_request) {
    QuickSelectInput r;
    if (hero.input_off != 0) return r;
    const uint8_t v = hero.variant;
    bool allowed = false, normal = false;
    if (hero.busy == 0 && hero.body != 2) {
        // The two blocking flags count only while item_lock is 0 and the variant is not 1.
        const bool f = hero.item_lock == 0 && v != 1;
        allowed = !(f && (hero.blocking_a != 0 || hero.blocking_b != 0));
        normal = allowed && (v == 0 || v == 3);
    }
    const bool t = ((pad.pressed | pad.raw_pressed) & kRingTriangle) != 0;
    if (allowed && t && v == 1 && ring.enabled != 0 && (ring.open == 0 || ring.mode == 0)) {
        ring.open = 1;
        ring.mode = 1;
        ring_open_word(ring);
        r.opened = 1;
    }
    if (normal && t) {
        // Chosen before release_timer counts down below, and refreshed by a press even when the
        // weapon ring is already open.
        ring.opening_delay = ring.release_timer > 0 ? 27 : 15;
        if (ring.open == 0 || ring.mode != 0) {
            ring.open = 1;
            ring.mode = 0;
            ring_open_word(ring);
            ring.open_counter = 0;
            for (size_t k = 0; k < ring.slots.size(); ++k) {
                const uint32_t item = game.slots[k];
                ring.slots[k].item = wrapping_cast<int32_t>(item);
                ring.slots[k].icon = item < ring.icon_table.size() ? int32_t{ring.icon_table[item]} : 0;
            }
            r.opened = 1;
        }
        r.consumed = 1;
    }
    // The tests below use the values from before the countdown, so a timer at 1 already counts as
    // expired.
    const int16_t first_before = ring.press_timer, second_before = ring.release_timer;
    if (ring.press_timer > 0) ring.press_timer = static_cast<int16_t>(ring.press_timer - 1);
    if (ring.release_timer > 0) ring.release_timer = static_cast<int16_t>(ring.release_timer - 1);
    if ((pad.pressed & kRingTriangle) != 0) {
        ring.press_timer = kRingTapWindow;
    } else if (first_before <= 1 && second_before <= 1) {
        return r;
    }
    if ((pad.previous & kRingTriangle) == 0) return r;
    if (second_before <= 1) {
        ring.release_timer = kRingTapWindow;
        return r;
    }
    const uint32_t h = hero.current_item;
    const uint32_t p = h == 8 ? game.previous_alternate : game.previous_item;
    // Leaving here keeps both timers running and counts no use.
    if (p == 0 || p == h) return r;
    quick_select_count_use(game);
    ring.press_timer = 0;
    ring.release_timer = 0;
    hand_request = wrapping_cast<int32_t>(p);
    return {1, p, r.opened, r.consumed};
}

}  // namespace qz::game
