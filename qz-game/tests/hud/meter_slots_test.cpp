/*
 * Drives single meter slots of the HUD through a request, a start, timed frames, fades, counting
 * and removal, and checks the slot's fields after each stage. Tests of a whole life go through
 * meter_request and then hud_update, so a request may wait as pending before it becomes the shown
 * key. The other tests set slot fields by hand and call one step directly, which lets them reach
 * exact edge values. Placement and count-up are compared with separate plain models kept here, so
 * a change of either rule must be made in the model too.
 */
#include "qz-game/src/hud/meters/meter_slots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/tests/support/hud_fixture.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using test::hud_fixture_state;

// Two calls with the same arguments build equal requests, which is what the identical-request test
// relies on. Changing only the id gives a different meter that competes for the same slot.
MeterRequest ms_counter_request(uint8_t slot, int32_t id = 1, uint32_t flags = 0) {
    return {{meter_kind::kCounter, 0, id}, flags, 9, 30005, slot};
}

// The slot's timer step and kind rule, as hud_update runs them.
void ms_frames(HudState& s, int n) {
    // The state's own input is passed each time, so a test that edits s.input between calls sees
    // the change from the next frame on.
    for (int i = 0; i < n; ++i) hud_update(s, s.input);
}

TEST(MeterRequest, AnIdenticalRequestKeepsItsHandle) {
    HudState s = hud_fixture_state();
    const int32_t h = meter_request(s, ms_counter_request(6));
    EXPECT_EQ(h, 1);
    ms_frames(s, 40);
    // A copy, not a reference: the second request must be compared with the slot as it was before
    // that request. A restart would show up as a timer set back to its starting value.
    const MeterSlot before = s.slots[6];
    EXPECT_EQ(meter_request(s, ms_counter_request(6)), h);
    EXPECT_EQ(s.slots[6].timer, before.timer);
    EXPECT_EQ(s.slots[6].fade_box, before.fade_box);
    // Only one handle was given out, so the counter has moved from 1 to 2 and no further.
    EXPECT_EQ(s.next_handle, 2u);
}

TEST(MeterRequest, ASecondRequestWaitsForTheFirstToClose) {
    HudState s = hud_fixture_state();
    meter_request(s, ms_counter_request(6, 1));
    ms_frames(s, 40);
    // An empty slot rests at show -6 and gains one a frame while open, so 36 frames reach the top
    // value 30 and 40 leave a few to spare.
    ASSERT_EQ(s.slots[6].show, 30);
    const int32_t second = meter_request(s, ms_counter_request(6, 2));
    EXPECT_EQ(second, 2);
    EXPECT_EQ(s.slots[6].pending, 1);
    EXPECT_EQ(s.slots[6].shown_key.id, 1);
    EXPECT_FALSE(meter_extend(s, second, 100));  // pending
    int frames = 0;
    // The second key takes over only once the first meter is gone. If the first lost one a frame
    // from 150 it would still have about 110 left here, so the limit of 100 frames also shows that
    // a waiting request cuts that time short.
    while (s.slots[6].shown_key.id != 2 && frames < 100) {
        ms_frames(s, 1);
        ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(s.slots[6].timer, 150);
    // Extending works now that the handle is the shown one. It only ever raises the timer: 400
    // replaces 150, while the later 10 leaves 400 in place and still returns true.
    EXPECT_TRUE(meter_extend(s, second, 400));
    EXPECT_EQ(s.slots[6].timer, 400);
    EXPECT_TRUE(meter_extend(s, second, 10));
    EXPECT_EQ(s.slots[6].timer, 400);
}

TEST(MeterRequest, StartAtOnceNeedsTheFlagOnBothSides) {
    HudState s = hud_fixture_state();
    meter_request(s, ms_counter_request(6, 1, 0x20));
    EXPECT_EQ(s.slots[6].pending, 1);  // the slot's active flags lack 0x20
    // One frame moves the first request into the empty slot and makes its flags the active ones.
    // Only then can a second request carrying 0x20 replace it without a frame in between.
    ms_frames(s, 1);
    ASSERT_EQ(s.slots[6].flags, 0x20u);
    meter_request(s, ms_counter_request(6, 2, 0x20));
    EXPECT_EQ(s.slots[6].pending, 0);
    EXPECT_EQ(s.slots[6].shown_key.id, 2);
}

TEST(MeterTimer, HeldMetersNeverCloseAndReleaseRunsOutFromNine) {
    HudState s = hud_fixture_state();
    const int32_t h = meter_request(s, ms_counter_request(6, 1, 0x10));
    // With 0x10 set the timer still runs down from its start value but stops at 9, so the result
    // is the same for any long enough run.
    ms_frames(s, 500);
    EXPECT_EQ(s.slots[6].timer, 9);
    EXPECT_EQ(s.slots[6].show, 30);
    meter_set_flags(s, h, 0);
    EXPECT_EQ(s.slots[6].flags, 0u);
    ms_frames(s, 4);
    EXPECT_EQ(s.slots[6].timer, 5);
    // The timer needs 5 more frames to reach 0, and show already drops in the fifth. From 30 down
    // to -6 is 36 drops, so the meter is closed after 40 of these 60 frames.
    ms_frames(s, 60);
    EXPECT_EQ(s.slots[6].show, -6);
}

TEST(MeterTimer, HoldAllKeepsEverySlotsShowRising) {
    HudState s = hud_fixture_state();
    s.hold_all = 1;
    ms_frames(s, 40);
    // No slot was given a request, so the hold acts on empty slots as well and keeps their timers
    // at 9, as flag 0x10 does for one slot.
    for (const MeterSlot& m : s.slots) {
        EXPECT_EQ(m.show, 30);
        EXPECT_EQ(m.timer, 9);
    }
}

TEST(MeterTimer, TheStepsOfOneSlot) {
    struct Row {
        uint32_t flags;
        int32_t timer, show;
        int32_t timer_after, show_after;
    };
    // Show follows the timer's value after its step: timer 1 with show 4 ends at 0 and 3, while
    // timer 2 with show 29 ends at 1 and 30. The held rows give the larger of timer - 1 and 9, so
    // 3 is lifted to 9 and 11 becomes 10. The rows with show 30 and -6 pin both ends of the range.
    const Row rows[] = {
        {0x10, 3, 0, 9, 1},   {0x10, 11, 0, 10, 1}, {0x10, 40, 30, 39, 30}, {0, 5, 4, 4, 5},
        {0, 1, 4, 0, 3},      {0, 0, 4, 0, 3},      {0, 0, -6, 0, -6},      {0, 2, 29, 1, 30},
    };
    for (const Row& r : rows) {
        HudState s = hud_fixture_state();
        s.slots[3].flags = r.flags;
        s.slots[3].timer = r.timer;
        s.slots[3].show = r.show;
        meter_timer_step(s, 3);
        EXPECT_EQ(s.slots[3].timer, r.timer_after) << r.flags << " " << r.timer << " " << r.show;
        EXPECT_EQ(s.slots[3].show, r.show_after) << r.flags << " " << r.timer << " " << r.show;
    }
}

TEST(MeterSlotReset, KeepsTheBoxAndTheRemainder) {
    // Every field set below differs from its reset value, except that the box size and carry are
    // meant to survive. A new field that a reset must clear needs a value here and a check below.
    MeterSlot m;
    m.shown_key = {3, 2, 1};
    m.requested_key = {3, 2, 1};
    m.requested_flags = 0x10;
    m.requested_cap = 40;
    m.requested_tag = 7;
    m.requested_slot = 4;
    m.flags = 0x30;
    m.cap = 40;
    m.handle = 9;
    m.icon_dx = m.icon_dy = 3;
    m.show = 30;
    m.fade_box = m.fade_content = 8;
    m.shown = m.target = m.timer = 12;
    m.width = 42;
    m.height = 192;
    m.tag = 7;
    m.pending = 1;
    m.carry = 1;
    meter_slot_reset(m);
    EXPECT_EQ(m.requested_key, MeterKey{});
    EXPECT_EQ(m.requested_cap, 1);
    EXPECT_EQ(m.requested_tag, -1);
    EXPECT_EQ(m.requested_slot, 0);
    EXPECT_EQ(m.cap, 1);
    EXPECT_EQ(m.tag, -1);
    EXPECT_EQ(m.handle, 0);
    EXPECT_EQ(m.icon_dx, 0);
    EXPECT_EQ(m.show, -6);
    EXPECT_EQ(m.fade_box + m.fade_content + m.shown + m.target + m.timer + m.pending, 0);
    EXPECT_EQ(m.flags | m.requested_flags, 0u);
    EXPECT_EQ(m.width, 42);
    EXPECT_EQ(m.height, 192);
    EXPECT_EQ(m.carry, 1);
}

TEST(MeterFades, OpenCloseAndCloseWithoutHiding) {
    MeterSlot m;
    // The two fades run in sequence: the box needs 8 steps to fill before the content starts, and
    // closing empties the content before the box begins to fall.
    for (int i = 0; i < 8; ++i) meter_open(m);
    EXPECT_EQ(m.fade_box, 8);
    EXPECT_EQ(m.fade_content, 0);
    meter_open(m);
    EXPECT_EQ(m.fade_content, 1);
    meter_close(m);
    EXPECT_EQ(m.fade_content, 0);
    EXPECT_EQ(m.show, 1);
    meter_close(m);
    EXPECT_EQ(m.fade_box, 7);
    MeterSlot empty;
    // 12 is neither the resting -6 nor the 1 seen after a fade step, so a write to show by
    // meter_close_keep would be noticed. With both fades at 0, only meter_close hides the slot.
    empty.show = 12;
    meter_close_keep(empty);
    EXPECT_EQ(empty.show, 12);
    meter_close(empty);
    EXPECT_EQ(empty.show, -6);
}

TEST(MeterRemove, EmptiesTheSlotAtOnce) {
    HudState s = hud_fixture_state();
    const int32_t h = meter_request(s, ms_counter_request(7));
    ms_frames(s, 20);
    EXPECT_TRUE(meter_remove(s, h));
    EXPECT_EQ(s.slots[7].shown_key.kind, 0);
    EXPECT_EQ(s.slots[7].show, -6);
    EXPECT_EQ(s.slots[7].pending, 0);
    // The handle went with the slot's contents, so a second removal fails just as one for a handle
    // that was never given out.
    EXPECT_FALSE(meter_remove(s, h));
    EXPECT_FALSE(meter_remove(s, 777));
    // Slot 0 and a kind-1 meter are found as well.
    const int32_t first = meter_request(s, hud_requests::held_item(2, 30));
    const int32_t health = meter_request(s, hud_requests::health());
    ms_frames(s, 5);
    EXPECT_TRUE(meter_remove(s, first));
    EXPECT_EQ(s.slots[0].shown_key.kind, 0);
    EXPECT_TRUE(meter_remove(s, health));
    EXPECT_EQ(s.slots[1].shown_key.kind, 0);
}

TEST(MeterRemove, EmptiesItsSlotWhileRequestsAreLimited) {
    HudState s = hud_fixture_state();
    const int32_t h = meter_request(s, ms_counter_request(7));
    ms_frames(s, 20);
    s.input.hide_message = 5;
    EXPECT_TRUE(meter_remove(s, h));
    EXPECT_EQ(s.slots[7].shown_key.kind, 0);
    // The requested key must be emptied along with the shown one, or the slot would still hold a
    // request for the meter just removed.
    EXPECT_EQ(s.slots[7].requested_key.kind, 0);
    EXPECT_EQ(s.slots[7].show, -6);
}

TEST(MeterStart, TimersOffsetsAndBoxesByKind) {
    struct Row {
        int16_t kind;
        uint8_t slot;
        int32_t timer, dx, w, h;
    };
    const Row rows[] = {
        {1, 1, 210, 32, 0, 0},  {2, 2, 150, 7, 0, 0},    {3, 0, 150, 7, 0, 0},   {4, 12, 40, 0, 180, 66},
        {5, 4, 210, 0, 0, 0},   {8, 8, 210, 0, 0, 0},    {11, 6, 150, 7, 74, 32}, {11, 3, 150, 7, 32, 68},
        {12, 5, 210, 0, 128, 128}, {13, 5, 210, 0, 128, 128}, {7, 4, 210, 0, 0, 0}, {14, 1, 210, 0, 0, 0},
    };
    for (const Row& r : rows) {
        HudState s = hud_fixture_state();
        // The odd value 7 tells apart the kinds that leave the offset alone (2, 3 and 11) from
        // kind 1, which sets 32, and the rest, which clear it. Kind 11 appears twice since its box
        // depends on the slot: 74 by 32 in slot 6, but 32 by 68 in slot 3.
        s.slots[r.slot].icon_dx = 7;
        s.slots[r.slot].requested_key = {r.kind, 0, 0};
        s.slots[r.slot].requested_cap = 999;  // three digits
        meter_start(s, r.slot);
        EXPECT_EQ(s.slots[r.slot].timer, r.timer) << r.kind;
        EXPECT_EQ(s.slots[r.slot].icon_dx, r.dx) << r.kind;
        EXPECT_EQ(s.slots[r.slot].width, r.w) << r.kind;
        EXPECT_EQ(s.slots[r.slot].height, r.h) << r.kind;
    }
}

TEST(MeterStart, CounterBoxesCountTheCapsDigitsWithoutItsSign) {
    // The width is 46 for one digit plus 14 for each further one, so 10 and -10 both give 60. The
    // smallest int32 has ten digits and gives 172; it has no positive int32 counterpart, so its
    // digits can't be counted by plain negation.
    for (const auto& [cap, width] : {std::pair{-9, 46}, std::pair{9, 46}, std::pair{10, 60}, std::pair{-10, 60},
                                     std::pair{std::numeric_limits<int32_t>::min(), 46 + 14 * 9}}) {
        HudState s = hud_fixture_state();
        s.slots[6].requested_key = {meter_kind::kCounter, 0, 0};
        s.slots[6].requested_cap = cap;
        meter_start(s, 6);
        EXPECT_EQ(s.slots[6].width, width) << cap;
    }
}

TEST(MeterStart, StartValuesAreTheCappedValueOr99999) {
    HudState s = hud_fixture_state();
    s.input.bolts = 123;
    s.slots[2].requested_key = {2, 0, 0};
    s.slots[2].requested_cap = 100;
    meter_start(s, 2);
    EXPECT_EQ(s.slots[2].shown, 100);
    EXPECT_EQ(s.slots[2].target, 100);
    s.slots[12].requested_key = {4, 0, 0};
    // The cap of 1048576 lies above 99999, so it can't be what limits the banner's start value.
    s.slots[12].requested_cap = 1 << 20;
    meter_start(s, 12);
    EXPECT_EQ(s.slots[12].shown, 99999);  // the banner has no value
}

// The slide factors, as decimals.
const float kMsOvershoot[24] = {
    1,         0.957596f,  0.90875f,   0.853279f,  0.791096f,  0.722174f,  0.646476f, 0.56387f,
    0.474073f, 0.376748f,  0.272031f,  0.161896f,  0.052884f,  -0.039985f, -0.091372f, -0.076514f,
    -0.008668f, 0.029499f, -0.005316f, -0.000594f, -0.001614f, 0.001462f,  0.000536f,  -0.000162f};
// This curve stays positive down to its end, while the one above drops below 0 from index 13 and
// so carries a meter past its resting place before it settles. A nonzero timer selects the other
// curve, a timer of 0 this one.
const float kMsEase[24] = {
    1,         0.957629f, 0.90895f,  0.853955f, 0.792884f, 0.726271f, 0.654988f, 0.58027f,
    0.503702f, 0.427172f, 0.352767f, 0.282629f, 0.218757f, 0.162805f, 0.11588f,  0.078408f,
    0.050092f, 0.029985f, 0.016673f, 0.008528f, 0.003969f, 0.00166f,  0.000616f, 0.000199f};

// The placement, written out plainly.
// The placement, written out plainly.
MeterPoint ms_model_position(int32_t slot, int32_t inset, int32_t w, int32_t h, int32_t timer, int32_t show) {
    // The anchor is the box's left edge, middle or right edge for hor -1, 0 and 1, and the inset
    // pushes the side columns outward. A slide offset is then added. Slot 0 with inset 0 and a box
    // 45 by 85 at show 0 moves up by trunc(137 * 1 + 0.5) = 137, from y 15 to -122; at show 23 the
    // offset is 0 and y is 15.
    static const int bx[13] = {20, 256, 492, 20, 492, 20, 256, 492, 492, 492, 492, 492, 142};
    static const int by[13] = {15, 32, 15, 208, 208, 376, 376, 376, 208, 208, 208, 208, 50};
    static const int hor[13] = {-1, 0, 1, -1, 1, -1, 0, 1, 1, 1, 1, 1, 0};
    int x = bx[slot], y = by[slot];
    if (hor[slot] == -1) x -= inset;
    if (hor[slot] == 1) x = x + inset - w;
    if (hor[slot] == 0) x -= w >> 1;
    if (slot == 3 || slot == 4 || slot == 12) y -= h / 2;
    // Show runs past both ends of the 24 factors, from -6 to 30, so it is clamped: everything
    // below 0 is fully out and everything from 23 on is at rest.
    const int idx = show < 0 ? 0 : show > 23 ? 23 : show;
    const float f = timer != 0 ? kMsOvershoot[idx] : kMsEase[idx];
    // Truncation goes toward zero, which matters where the factor is negative. At index 14 a
    // travel of 137 gives -12.52 + 0.5 = -12.02 and so -12, where a floor would give -13.
    const auto t = [](float v) { return static_cast<int32_t>(std::trunc(v)); };
    // Top slots leave upward, bottom slots downward, and slots 3 and 4 to their own sides. Slot 12
    // matches none of these lines, so it doesn't slide at all.
    if (slot <= 2 || (slot >= 8 && slot <= 11)) y -= t(static_cast<float>(h + 52) * f + 0.5f);
    if (slot >= 5 && slot <= 7) y += t(static_cast<float>(h + 52) * f + 0.5f);
    if (slot == 3) x -= t(static_cast<float>(w + 20) * f + 0.5f);
    if (slot == 4) x += t(static_cast<float>(w + 20) * f + 0.5f);
    return {x, y};
}

TEST(MeterPosition, EverySlotAgainstAPlainModel) {
    HudState s = hud_fixture_state();
    int checked = 0;
    for (int32_t slot = 0; slot < 13; ++slot)
        for (int32_t inset : {0, 53})
            for (int32_t size : {0, 42, 131})
                for (int32_t timer : {0, 1})
                    for (int32_t show = -7; show <= 31; ++show) {
                        s.side_inset = inset;
                        MeterSlot& m = s.slots[slot];
                        // Heights come out odd (1, 85, 263) and widths both odd and even, so the
                        // halving in the centred slots has to drop its remainder in the same way
                        // as the model.
                        m.width = size + 3;
                        m.height = size * 2 + 1;
                        m.timer = timer;
                        m.show = show;
                        EXPECT_EQ(meter_position(s, slot), ms_model_position(slot, inset, m.width, m.height, timer, show))
                            << slot << " " << inset << " " << size << " " << timer << " " << show;
                        ++checked;
                    }
    // 6084 cases; the 39 is show from -7 to 31, one step beyond each end of its real range.
    EXPECT_EQ(checked, 13 * 2 * 3 * 2 * 39);
}

TEST(MeterPosition, TheCurvesAreTheNearestFloats) {
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(kMeterSlideOvershoot[i]), std::bit_cast<uint32_t>(kMsOvershoot[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(kMeterSlideEase[i]), std::bit_cast<uint32_t>(kMsEase[i])) << i;
    }
}

// The count-up written out plainly: (shown, carry) after one step.
void ms_model_count(int32_t& shown, uint8_t& carry, int32_t target) {
    // The step is the larger of a fifth of the distance and about its square root, kept within 1
    // to 121. Carry collects steps in half units and moves the value once it exceeds 2. From 1000
    // to 0 the step is 121, so shown drops by 60 and carry keeps 1; the next step makes 122, drops
    // 61 and leaves 0.
    if (target == shown) return;
    // The distance between two int32 values can need 33 bits, so it is taken in 64.
    const int64_t d = std::llabs(int64_t{target} - shown);
    int64_t step = std::max<int64_t>(d / 5, static_cast<int64_t>(std::sqrt(static_cast<float>(d) / 25.0f) * 5.0f));
    step = std::min<int64_t>(std::max<int64_t>(step, 1), 121);
    carry = static_cast<uint8_t>(carry + step);
    if (carry > 2) {
        shown += (target > shown ? 1 : -1) * (carry / 2);
        // The odd half stays for the next step. Carry is at most 2 between steps and so at most
        // 123 after adding, which fits its byte.
        carry &= 1;
    }
}

TEST(MeterCountStep, CountsDownFrom1000AgainstAPlainModel) {
    // 250000 stays at the step limit for nearly its whole run of some 4100 frames, while 7 and 1
    // use the small steps. From 1 the carry goes 1, 2, 3, so the value first moves on the third
    // frame.
    for (int32_t start : {1000, 7, 1, 250000}) {
        HudState s = hud_fixture_state();
        MeterSlot& m = s.slots[1];
        m.shown_key = {meter_kind::kPilotBar, 0, 0};
        m.cap = 1 << 30;
        m.show = 30;
        m.shown = start;
        s.input.pilot_value = 0;
        int32_t shown = start;
        uint8_t carry = 0;
        int frames = 0;
        int first_move = -1;
        while (shown != 0 && frames < 10000) {
            ms_model_count(shown, carry, 0);
            meter_count_step(s, 1);
            ASSERT_EQ(m.shown, shown) << start << " frame " << frames;
            ASSERT_EQ(m.carry, carry) << start << " frame " << frames;
            // The timer is renewed on every frame with a distance left to count, even one where
            // carry grows and shown stands still.
            EXPECT_EQ(m.timer, 180);
            // -1 marks an unset value because a first step may rightly move by 0, as it does from
            // 1.
            if (first_move < 0) first_move = start - shown;
            ++frames;
        }
        EXPECT_EQ(shown, 0) << start;
        if (start == 1000) { EXPECT_EQ(first_move, 60); }  // a step of 121, half of it shown
    }
}

TEST(MeterCountStep, AFarNegativeShownValueCountsWithoutOverflow) {
    HudState s = hud_fixture_state();
    MeterSlot& m = s.slots[1];
    m.shown_key = {meter_kind::kPilotBar, 0, 0};
    m.cap = std::numeric_limits<int32_t>::max();
    m.show = 30;
    // The distance is 4294967295, beyond int32; the step is still held to 121, half of which moves
    // the value by 60.
    m.shown = std::numeric_limits<int32_t>::min();
    s.input.pilot_value = std::numeric_limits<int32_t>::max();
    meter_count_step(s, 1);
    EXPECT_EQ(m.shown, std::numeric_limits<int32_t>::min() + 60);
}

TEST(MeterCountStep, NoCountBelowShow24AndTheCloseWithoutHiding) {
    HudState s = hud_fixture_state();
    MeterSlot& m = s.slots[1];
    m.shown_key = {meter_kind::kPilotBar, 0, 0};
    m.cap = 200;
    m.show = 23;
    m.shown = 100;
    s.input.pilot_value = 0;
    meter_count_step(s, 1);
    EXPECT_EQ(m.shown, 100);
    EXPECT_EQ(m.fade_box, 1);
    // With the value equal to shown nothing is left to count, so the timers set by hand below
    // decide between the fades: 4 closes, 5 opens.
    s.input.pilot_value = 100;
    m.timer = 4;
    meter_count_step(s, 1);
    EXPECT_EQ(m.fade_box, 0);
    meter_count_step(s, 1);
    EXPECT_EQ(m.show, 1);  // both fades at 0: nothing changes
    m.timer = 5;
    meter_count_step(s, 1);
    EXPECT_EQ(m.fade_box, 1);
}

TEST(MeterBubbles, SeedingTakesEightDrawsPerBubbleInTheirOrder) {
    HudState s = hud_fixture_state();
    meter_seed_bubbles(s);
    EXPECT_EQ(test::steps_between(1, s.bubble_seed), 800);
    // A second run from the same starting seed repeats the draws in order: x, y, then three
    // velocity pairs. Swapping any two calls shifts every later value.
    uint32_t seed = 1;
    for (size_t i = 0; i < kHudBubbles; ++i) {
        // The margin to the walls shrinks with the index group. For 6 the range is -11 to 11
        // across and -110 to 110 down, the latter cut into six bands that successive bubbles take
        // in turn.
        const float m = i < 10 ? 6.0f : i < 20 ? 4.5f : 3.0f;
        const float x = rand_float_host(seed, m - 17.0f, 17.0f - m);
        const float band = (232.0f - 2.0f * m) / 6.0f;
        const float y0 = static_cast<float>(i % 6) * band + (m - 116.0f);
        const float y = rand_float_host(seed, y0, y0 + band);
        float r[6];
        for (int k = 0; k < 6; ++k) r[k] = rand_float_host(seed, k % 2 == 0 ? -0.4f : -0.6f, k % 2 == 0 ? 0.4f : 0.6f);
        const HudBubble& b = s.bubbles[i];
        EXPECT_EQ(std::bit_cast<uint32_t>(b.x), std::bit_cast<uint32_t>(x)) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(b.y), std::bit_cast<uint32_t>(y)) << i;
        // The order of the additions is part of the check, since float sums grouped differently
        // can differ in the last bit.
        EXPECT_EQ(std::bit_cast<uint32_t>(b.vx), std::bit_cast<uint32_t>(r[4] + (r[2] + r[0]))) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(b.vy), std::bit_cast<uint32_t>(r[5] + (r[3] + r[1]))) << i;
    }
}

TEST(MeterBubbles, MotionByParityAndTheBounces) {
    HudState s = hud_fixture_state();
    // Only bubbles whose index has the frame count's parity move, so the odd ones are stepped
    // here.
    s.frame_count = 1;
    s.bubbles[0] = {10.5f, 0, 1, 0};
    // The full velocity is added and the result is clamped to the wall, where the velocity turns
    // round: 10.5 + 1 = 11.5 becomes 11, and 109 + 2 = 111 becomes 110. Bubble 11 has the wider
    // limits 12.5 and 111.5, and bubble 31 stops short of its limit 14 and keeps its velocity.
    s.bubbles[1] = {10.5f, 109, 1, 2};
    s.bubbles[11] = {-12, -111, -1, -1};
    s.bubbles[31] = {13.5f, 0, 0.25f, 0};
    meter_move_bubbles(s);
    EXPECT_EQ(s.bubbles[0].x, 10.5f);  // even: not this frame
    EXPECT_EQ(s.bubbles[1].x, 11.0f);
    EXPECT_EQ(s.bubbles[1].vx, -1.0f);
    EXPECT_EQ(s.bubbles[1].y, 110.0f);
    EXPECT_EQ(s.bubbles[1].vy, -2.0f);
    EXPECT_EQ(s.bubbles[11].x, -12.5f);
    EXPECT_EQ(s.bubbles[11].y, -111.5f);
    EXPECT_EQ(s.bubbles[11].vx, 1.0f);
    EXPECT_EQ(s.bubbles[31].x, 13.75f);
    EXPECT_EQ(s.bubbles[31].vx, 0.25f);
}

}  // namespace
}  // namespace qz::game
