/*
 * Drives quick_select_open and checks when a Triangle press opens the ring, in which variant, and
 * when two quick taps ask for the previous item. The ring keeps two countdown windows between
 * calls, press_timer and release_timer, so the double-tap tests feed it runs of frames through
 * RingRun. Such a run needs one call per frame, with the pad also telling what was held in the
 * frame before. The use statistics that a swap updates are tested directly as well.
 */
#include "qz-game/src/menus/quick_select/ring_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace qz::game {
namespace {

constexpr uint32_t kRingTri = 0x10;

QuickSelectGame ring_game() {
    QuickSelectGame g;
    // Item 40 lies outside the ten-entry icon table of ring_record, so slot 3 must load with icon
    // 0 and still keep its item number.
    g.slots = {3, 5, 0, 40, 2, 9, 1, 7};
    return g;
}
// A ring whose icon table gives item k the icon 100 + k, for items 0 to 9.
QuickSelect ring_record() {
    QuickSelect r;
    for (uint16_t k = 0; k < 10; ++k) r.icon_table.push_back(static_cast<uint16_t>(100 + k));
    return r;
}

// Opening, by the hero's context and the ring's state, on a Triangle press.
TEST(QuickSelectOpen, TriangleOpensTheRingInItsVariant) {
    // want holds, in order, the double tap, the item asked for, opened and consumed. loaded is
    // separate from opened because the held variant opens the ring without refreshing its slots or
    // open_counter.
    struct Case {
        const char* label;
        std::function<void(QuickSelect&, QuickSelectHero&, QuickSelectPad&)> set;
        QuickSelectInput want;
        uint8_t open, mode;
        bool loaded;
    };
    // Variant 1 opens mode 1, leaves the press unconsumed and needs enabled to be set. Being
    // blocked stops the normal variant unless item_lock is set, but does not stop variant 1. A
    // ring open in the other mode is opened again in the new one.
    const std::vector<Case> cases = {
        {"normal variant", [](auto&, auto&, auto&) {}, {0, 0, 1, 1}, 1, 0, true},
        {"variant 3 is normal", [](auto&, auto& h, auto&) { h.variant = 3; }, {0, 0, 1, 1}, 1, 0, true},
        {"a raw press counts", [](auto&, auto&, auto& p) { p.pressed = 0; p.raw_pressed = kRingTri; }, {0, 0, 1, 1}, 1, 0,
         true},
        {"no Triangle", [](auto&, auto&, auto& p) { p.pressed = 0x40; }, {}, 0, 0, false},
        {"input off", [](auto&, auto& h, auto&) { h.input_off = 1; }, {}, 0, 0, false},
        {"busy", [](auto&, auto& h, auto&) { h.busy = 1; }, {}, 0, 0, false},
        {"Giant Zinko", [](auto&, auto& h, auto&) { h.body = 2; }, {}, 0, 0, false},
        {"blocked with no item lock", [](auto&, auto& h, auto&) { h.blocking_b = 1; }, {}, 0, 0, false},
        {"the item lock lets a blocked hero open", [](auto&, auto& h, auto&) { h.blocking_a = 1; h.item_lock = 1; },
         {0, 0, 1, 1}, 1, 0, true},
        {"open already: consumed, not loaded", [](auto& r, auto&, auto&) { r.open = 1; }, {0, 0, 0, 1}, 1, 0, false},
        {"open in the held variant: reopened", [](auto& r, auto&, auto&) { r.open = 1; r.mode = 1; },
         {0, 0, 1, 1}, 1, 0, true},
        {"held variant", [](auto&, auto& h, auto&) { h.variant = 1; }, {0, 0, 1, 0}, 1, 1, false},
        {"held variant, blocked: the variant is never refused", [](auto&, auto& h, auto&) { h.variant = 1; h.blocking_a = 1; },
         {0, 0, 1, 0}, 1, 1, false},
        {"held variant without the ring set up", [](auto& r, auto& h, auto&) { h.variant = 1; r.enabled = 0; }, {}, 0, 0,
         false},
        {"held variant open in it", [](auto& r, auto& h, auto&) { h.variant = 1; r.open = 1; r.mode = 1; }, {}, 1, 1,
         false},
        {"held variant open normally", [](auto& r, auto& h, auto&) { h.variant = 1; r.open = 1; }, {0, 0, 1, 0}, 1, 1,
         false},
        {"variant 2 opens nothing", [](auto&, auto& h, auto&) { h.variant = 2; }, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        QuickSelect ring = ring_record();
        ring.enabled = 1;
        // 77 is a marker: loading must reset it to 0, and a path that does not load must leave it
        // alone.
        ring.open_counter = 77;
        QuickSelectHero hero;
        QuickSelectPad pad{kRingTri, 0, 0};
        c.set(ring, hero, pad);
        QuickSelectGame game = ring_game();
        int32_t hand = -1;
        const QuickSelect before = ring;
        EXPECT_EQ(quick_select_open(ring, pad, hero, game, hand), c.want) << c.label;
        EXPECT_EQ(ring.open, c.open) << c.label;
        EXPECT_EQ(ring.mode, c.mode) << c.label;
        if (c.want.opened) {
            EXPECT_EQ(ring.selection, -2) << c.label;
            EXPECT_EQ(ring.arming, 30u) << c.label;
        }
        if (c.loaded) {
            EXPECT_EQ(ring.open_counter, 0) << c.label;
            EXPECT_EQ(ring.slots[0], (QuickSelectSlot{103, 0, 0, 0, 0, 0, 3})) << c.label;
            EXPECT_EQ(ring.slots[3], (QuickSelectSlot{0, 0, 0, 0, 0, 0, 40})) << c.label << ": outside the table";
            EXPECT_EQ(ring.slots[7], (QuickSelectSlot{107, 0, 0, 0, 0, 0, 7})) << c.label;
        } else {
            EXPECT_EQ(ring.slots, before.slots) << c.label;
            EXPECT_EQ(ring.open_counter, 77) << c.label;
        }
        // The delay goes with the consumed press, not with the opening: it is also set when the
        // ring was open already.
        if (c.want.consumed) {
            EXPECT_EQ(ring.opening_delay, 15) << c.label;
        }
        EXPECT_EQ(hand, -1) << c.label;
    }
}

TEST(QuickSelectOpen, TheSecondTapWindowLengthensTheRingAnimation) {
    // A release_timer of 1 still counts as running and gives the long delay of 27, just as 9 does.
    for (const int16_t second : {int16_t{0}, int16_t{1}, int16_t{9}}) {
        QuickSelect ring = ring_record();
        ring.release_timer = second;
        QuickSelectGame game = ring_game();
        int32_t hand = -1;
        quick_select_open(ring, {kRingTri, 0, 0}, QuickSelectHero{}, game, hand);
        EXPECT_EQ(ring.opening_delay, second > 0 ? 27 : 15) << second;
    }
}

// Carries the ring, the game state and the buttons from one frame to the next, since a double tap
// depends on what earlier calls left behind.
struct RingRun {
    QuickSelect ring = ring_record();
    QuickSelectHero hero;
    QuickSelectGame game = ring_game();
    int32_t hand = -1;
    uint32_t held = 0;
    // One frame with Triangle held or not.
    QuickSelectInput frame(bool triangle) {
        const uint32_t now = triangle ? kRingTri : 0u;
        // A press is a bit that is down now and was up in the frame before. held may be
        // overwritten only after the pad is built, or no press would ever show.
        const QuickSelectPad pad{now & ~held, now & ~held, held};
        held = now;
        return quick_select_open(ring, pad, hero, game, hand);
    }
};

// Tap, release, tap again within the windows: on the frame after the second
// press (Triangle held in the frame before, the second window running) the
// hand asks for the previous item and both windows close.
TEST(QuickSelectOpen, ADoubleTapSwapsBackToThePreviousItem) {
    struct Case {
        const char* label;
        uint32_t current, previous, alternate;
        int gap;  // frames released between the release of the first tap and the second press
        int32_t want_hand;
    };
    // The second window starts at 20 on the first release and loses 1 a frame. After a gap of 17
    // it is at 3, the second press leaves 2, and the next frame still swaps; after 18 it is at 1
    // by then, too late. Where 6 and 9 are both on offer, 9 is expected. A previous item that is 0
    // or already current leaves the hand at -1.
    const Case cases[] = {
        {"the previous item", 4, 6, 0, 3, 6},
        {"the alternate item's previous", 8, 6, 9, 3, 9},
        {"no previous item", 4, 0, 0, 3, -1},
        {"the previous item is the current one", 4, 4, 0, 3, -1},
        {"the second tap 17 frames on", 4, 6, 0, 17, 6},
        {"the second tap too late", 4, 6, 0, 18, -1},
    };
    for (const Case& c : cases) {
        RingRun run;
        run.ring.enabled = 1;
        run.hero.current_item = c.current;
        run.game.previous_item = c.previous;
        run.game.previous_alternate = c.alternate;
        run.game.play_time = Ps2Float::from_host(6599.4f);
        run.game.level = 33;
        EXPECT_EQ(run.frame(true).double_tap, 0u) << c.label;
        EXPECT_EQ(run.ring.press_timer, 20) << c.label;
        EXPECT_EQ(run.frame(false).double_tap, 0u) << c.label;
        EXPECT_EQ(run.ring.release_timer, 20) << c.label << ": released after the first press";
        for (int k = 0; k < c.gap; ++k) EXPECT_EQ(run.frame(false).double_tap, 0u) << c.label;
        EXPECT_EQ(run.frame(true).double_tap, 0u) << c.label << ": the press itself";
        const QuickSelectInput r = run.frame(false);
        EXPECT_EQ(run.hand, c.want_hand) << c.label;
        if (c.want_hand >= 0) {
            EXPECT_EQ(r, (QuickSelectInput{1, static_cast<uint32_t>(c.want_hand), 0, 0})) << c.label;
            EXPECT_EQ(run.ring.press_timer, 0) << c.label;
            EXPECT_EQ(run.ring.release_timer, 0) << c.label;
            EXPECT_EQ(run.game.uses, 1) << c.label;
            EXPECT_EQ(run.game.time_mark, 10) << c.label << ": 6599.4 + 0.5 truncated, over 600";
            // Level 33 sets bit 1, as 33 - 32 = 1, and bit 31 is set as well.
            EXPECT_EQ(run.game.level_mask, 0x80000002u) << c.label;
        } else {
            EXPECT_EQ(r.double_tap, 0u) << c.label;
            EXPECT_EQ(run.game.uses, 0) << c.label;
        }
    }
    // With no previous item the windows run on: tap, release, press again
    // and hold; when the first window is at 2 and the second at 1 the held
    // Triangle opens the second window again.
    RingRun on;
    on.ring.enabled = 1;
    on.hero.current_item = 4;
    on.frame(true);
    on.frame(false);
    // The first of these frames is a new press and puts the first window back to 20; the 18 after
    // it bring it down to 2. The second window falls from 20 through all 19 frames, to 1.
    for (int k = 0; k < 19; ++k) on.frame(true);
    EXPECT_EQ(on.ring.press_timer, 2);
    EXPECT_EQ(on.ring.release_timer, 1);
    on.frame(false);
    EXPECT_EQ(on.ring.release_timer, 20);
    EXPECT_EQ(on.ring.press_timer, 1);
    // With both windows at 1 or less, a release opens nothing (each window
    // at exactly 1 is the border); idle frames run both windows down to 0,
    // never below.
    const std::array<std::array<int16_t, 2>, 3> late_windows = {{{1, 0}, {1, 1}, {0, 1}}};
    for (const auto& [first, second] : late_windows) {
        RingRun late;
        late.ring.enabled = 1;
        late.hero.current_item = 4;
        late.frame(true);
        // The windows are written after the press frame, so the single frame that follows sees
        // exactly these values with Triangle held before it.
        late.ring.press_timer = first;
        late.ring.release_timer = second;
        late.frame(false);
        EXPECT_EQ(late.ring.release_timer, 0) << "windows " << first << ", " << second;
        EXPECT_EQ(late.ring.press_timer, 0) << "windows " << first << ", " << second;
    }
    // 25 frames outlast the 20 of a fresh window, so a countdown that ran past 0 would show up as
    // a negative number.
    for (int k = 0; k < 25; ++k) on.frame(false);
    EXPECT_EQ(on.ring.press_timer, 0);
    EXPECT_EQ(on.ring.release_timer, 0);

    // Held for a third frame, one press counts as two taps: the rule reads
    // only the frame before and the second window.
    RingRun held;
    held.ring.enabled = 1;
    held.hero.current_item = 4;
    held.game.previous_item = 6;
    // This frame opens the first window. The next finds Triangle held and opens the second, and
    // the third finds it held with that window running, so it swaps to item 6 with no release in
    // between.
    held.frame(true);
    EXPECT_EQ(held.frame(true).double_tap, 0u);
    EXPECT_EQ(held.frame(true).double_tap, 1u);
    EXPECT_EQ(held.hand, 6);
}

TEST(QuickSelectOpen, TheUseStatistics) {
    QuickSelectGame g;
    // One short of the limit: the first use reaches 0xFFFF and the second has to stay there
    // instead of wrapping to 0.
    g.uses = 0xFFFE;
    g.time_mark = 12;
    // 1799.5 + 0.5 = 1800, and over 600 that is 3. The mark of 12 must not be lowered by it.
    g.play_time = Ps2Float::from_host(1799.5f);
    g.level = 31;
    quick_select_count_use(g);
    EXPECT_EQ(g.uses, 0xFFFF);
    EXPECT_EQ(g.time_mark, 12) << "3 is below the mark";
    EXPECT_EQ(g.level_mask, 0x80000000u);
    quick_select_count_use(g);
    EXPECT_EQ(g.uses, 0xFFFF) << "stops";
    // 8399.5 + 0.5 = 8400, over 600 gives 14, so now the mark rises. Level 2 stands for bit 2,
    // value 4, and bit 31 is still set.
    g.play_time = Ps2Float::from_host(8399.5f);
    g.level = 2;
    quick_select_count_use(g);
    EXPECT_EQ(g.time_mark, 14);
    EXPECT_EQ(g.level_mask, 0x80000004u);
}

}  // namespace
}  // namespace qz::game
