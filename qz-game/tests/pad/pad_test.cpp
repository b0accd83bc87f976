// Pad input: the report, stick dead zones, pressures, mirroring, the filters,
// the history ring and the stick flick.
#include "qz-game/src/pad/pad.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

using formats::Ps2Float;

using formats::test::W;

// Builds pad frames, turns them into the byte report that the game decodes, runs pad_update on
// them and checks the PadState it leaves behind. A PadState carries the previous buttons, the
// history ring and a one-tick filter from call to call, so a test that reuses one state is playing
// consecutive ticks and the order of its calls matters. feed passes a frame through the report
// encoder, so both directions are exercised; tests that need odd lengths or odd bytes hand
// pad_update a report directly. The tables of cases play a short list of ticks through run and
// look only at the state after the last one.
PadFrame centred() { return PadFrame{}; }
PadFrame left_stick(float x, float y) { return pad_frame_with_left_stick(centred(), x, y); }

// The state is changed in place, so two feeds on one state are two successive ticks: edges and
// flicks in the second are measured against the first. Use pad_update with nullopt, not a centred
// frame, for a tick without a report.
void feed(PadState& s, const PadFrame& f, bool mirror = false) {
    const PadReport r = pad_frame_to_ps2_report(f);
    pad_update(s, std::span<const uint8_t>(r), mirror);
}

// A report with only the stick bytes set (buttons released).
PadReport sticks_report(uint8_t rx, uint8_t ry, uint8_t lx, uint8_t ly) {
    PadReport r{};
    // Button bits are active low: 0xff means released. Left at the zero of the initialiser, both
    // bytes would read as all sixteen buttons held.
    r[0] = r[1] = 0xff;
    r[2] = rx, r[3] = ry, r[4] = lx, r[5] = ly;
    return r;
}

TEST(Pad, StickDeadZone) {
    struct Case {
        uint8_t byte;
        uint32_t bits;
    };
    // 0x42980000 is 76.0, the number of byte steps between the dead zone and full deflection. The
    // quotient comes from ps2_div so that its last bit follows the same arithmetic as the decoder.
    const uint32_t one_76th = formats::ps2_div(formats::ps2::kOne, W(0x42980000)).bits;
    // The distance from 127 loses 48 and is divided by 76. Byte 176 is 49 away and gives (49 - 48)
    // / 76; byte 251 is 124 away and gives 76 / 76 = 1.0. Bytes further out saturate: 255 would be
    // 80 / 76 but stays at 1.0.
    const Case cases[] = {
        {127, 0x00000000}, {80, 0x00000000}, {174, 0x00000000},
        {79, 0x80000000},  // j = 48: a zero, negative on the low side
        {175, 0x00000000}, {176, one_76th}, {78, one_76th | 0x80000000},
        {3, 0xBF800000},   {251, 0x3F800000}, {0, 0xBF800000}, {2, 0xBF800000}, {252, 0x3F800000},
        {255, 0x3F800000},
    };
    for (const Case& c : cases) {
        PadState s;
        const PadReport r = sticks_report(c.byte, c.byte, c.byte, c.byte);
        pad_update(s, std::span<const uint8_t>(r), false);
        for (int i = 0; i < 4; ++i) {
            // Comparing bits rather than floats keeps +0.0 and -0.0 apart, which matters here
            // because the sign of a zero later decides the stick's angle. Without a mirror or
            // filter the game's sticks equal the physical ones.
            EXPECT_EQ(s.sticks[size_t(i)].bits, c.bits) << int(c.byte) << " stick " << i;
            EXPECT_EQ(s.game_sticks[size_t(i)].bits, c.bits) << int(c.byte) << " stick " << i;
        }
    }
}

TEST(Pad, ReportAndPressures) {
    PadFrame f = pad_frame_press(centred(), pad::kCross | pad::kStart | pad::kLeft);
    EXPECT_EQ(f.buttons, pad::kCross | pad::kStart | pad::kLeft);
    EXPECT_EQ(f.pressure[pad::kPressCross], 255);
    EXPECT_EQ(f.pressure[pad::kPressLeft], 255);
    // The list leaves out 1 and 6, the two entries that Cross and Left fill. Start is held too but
    // has no pressure of its own, so nothing else may be set.
    for (size_t i : {0, 2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_EQ(f.pressure[i], 0) << i;
    // Here the button is Start alone: the mask is set, the twelve pressures stay 0 and both sticks
    // stay at the centre byte 127.
    EXPECT_EQ(pad_frame_press(centred(), pad::kStart), (PadFrame{{}, uint16_t(pad::kStart), 127, 127, 127, 127}));
    PadFrame all = pad_frame_press(centred(), 0xffff);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(all.pressure[i], 255) << i;
    // The flick lies above the 16 buttons: it is neither a button nor a pressure.
    EXPECT_EQ(pad_frame_press(centred(), pad::kFlick | pad::kStart), pad_frame_press(centred(), pad::kStart));

    // Square gets a pressure without its button bit. The two travel in separate bytes, so the
    // decoded raw buttons below must still equal f.buttons.
    f.pressure[pad::kPressSquare] = 128;
    // Four different values make a swapped axis or stick visible: the report order is right x,
    // right y, left x, left y.
    f.right_x = 1, f.right_y = 2, f.left_x = 3, f.left_y = 4;
    const PadReport r = pad_frame_to_ps2_report(f);
    const uint16_t inv = uint16_t(~f.buttons);
    // Byte 0 carries the high half of the inverted mask and byte 1 the low half, followed by four
    // stick bytes and twelve pressures, 18 bytes in all.
    EXPECT_EQ(r[0], inv >> 8);
    EXPECT_EQ(r[1], inv & 0xff);
    EXPECT_EQ((std::array<uint8_t, 4>{r[2], r[3], r[4], r[5]}), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(r[6 + i], f.pressure[i]) << i;

    PadState s;
    pad_update(s, std::span<const uint8_t>(r), false);
    // The check is on raw and not on buttons, because left stick bytes 3 and 4 lie near full left
    // and up and would add those directions to buttons.
    EXPECT_EQ(s.raw, f.buttons);
    EXPECT_EQ(s.pressures[pad::kPressCross], formats::ps2::kOne);  // 255 gives exactly 1.0
    EXPECT_EQ(s.pressures[pad::kPressRight], W(0));
    // A pressure is the byte times a stored reciprocal of 255, not a division: 128.0 (0x43000000)
    // times 0x3b808081 is about 0.502. A true division could differ in the last bit.
    EXPECT_EQ(s.pressures[pad::kPressSquare], formats::ps2_mul(W(0x43000000), W(0x3b808081)));
    EXPECT_EQ(s.pressures_copy, s.pressures);

    // Bytes 0-1: nothing held, then Up.
    const uint8_t none[2] = {0xff, 0xff}, up[2] = {0xef, 0xff};
    pad_update(s, std::span<const uint8_t>(none), false);
    EXPECT_EQ(s.raw, 0u);
    // 0xef clears bit 4 of byte 0, which is the high half of the mask, so the decoded button is
    // bit 12, 0x1000.
    pad_update(s, std::span<const uint8_t>(up), false);
    EXPECT_EQ(s.raw, pad::kUp);
    // The earlier full report had the left stick pushed left and up. Left is absent here, so a
    // report too short for sticks clears them instead of keeping the old values.
    EXPECT_EQ(s.buttons, pad::kUp);
}

TEST(Pad, StickBuilders) {
    struct Case {
        float x, y;
        uint8_t bx, by;
    };
    // Outside the centre the builder undoes the decoder: k = 48 + 76 * |v|, rounded, is added to
    // or taken from 127. For 0.5 that is 48 + 38 = 86, giving 213 and 41. Input is clamped to 1
    // first, so 3.0 gives 251 as 1.0 does. The centre ends at 0.5 / 76, about 0.0065789.
    const Case cases[] = {
        {1.0f, -1.0f, 251, 3}, {0.005f, 0, 127, 127}, {-0.005f, 0.0065789f, 127, 127},
        // Just outside the centre k is 48.5, rounded away to 49: the builder
        // never gives 175 or 79.
        {0.006579f, -0.006579f, 176, 78},
        {0.0065789474f, -0.0065789474f, 176, 78},  // the bound itself is outside the centre
        {0.5f, -0.5f, 213, 41}, {3.0f, -7.0f, 251, 3},
    };
    for (const Case& c : cases) {
        const PadFrame l = left_stick(c.x, c.y);
        EXPECT_EQ(l.left_x, c.bx) << c.x;
        EXPECT_EQ(l.left_y, c.by) << c.y;
        // Setting one stick must leave the other at its centre byte.
        EXPECT_EQ(l.right_x, 127);
        const PadFrame r = pad_frame_with_right_stick(centred(), c.x, c.y);
        EXPECT_EQ(r.right_x, c.bx) << c.x;
        EXPECT_EQ(r.right_y, c.by) << c.y;
        EXPECT_EQ(r.left_x, 127);
    }
}

TEST(PadDeathTest, ShortReportsAndBadRing) {
    PadState s;
    const uint8_t one[1] = {0xff};
    // Both button bytes are required, so a one-byte report aborts when the second is read.
    // EXPECT_DEATH runs the statement in a child process, so s is unchanged for the checks that
    // follow.
    EXPECT_DEATH(pad_update(s, std::span<const uint8_t>(one), false), "index out of bounds");
    // A report that is present but empty is an error, unlike std::nullopt, which is the legal way
    // to say that no report came.
    EXPECT_DEATH(pad_update(s, std::span<const uint8_t>(one, size_t(0)), false), "index out of bounds");
    // Ring positions run from 0 to 29, so 30 and -1 are the nearest bad values on either side. The
    // report is complete here, leaving the ring index as the only thing that can fail.
    s.ring_pos = 30;
    const PadReport r = pad_frame_to_ps2_report(centred());
    EXPECT_DEATH(pad_update(s, std::span<const uint8_t>(r), false), "out of");
    s.ring_pos = -1;
    EXPECT_DEATH(pad_update(s, std::span<const uint8_t>(r), false), "out of");
}

TEST(Pad, ShortReportsLeaveSticksOrPressuresAtZero) {
    PadFrame f = pad_frame_press(left_stick(1, 1), pad::kCircle);
    const PadReport r = pad_frame_to_ps2_report(f);
    PadState s;
    // The sticks need bytes 2 to 5 together. With five bytes the left x byte, 251, is present but
    // is not decoded alone.
    pad_update(s, std::span<const uint8_t>(r.data(), 5), false);
    EXPECT_EQ(s.raw, pad::kCircle);
    EXPECT_EQ(s.sticks, (std::array<Ps2Float, 4>{}));
    EXPECT_EQ(s.buttons, pad::kCircle);  // no stick directions
    // Seventeen bytes hold both sticks and eleven of the twelve pressures. The pressures are also
    // taken all or none, so they stay at zero until the report has 18 bytes.
    pad_update(s, std::span<const uint8_t>(r.data(), 17), false);
    EXPECT_EQ(s.sticks[2], formats::ps2::kOne);
    EXPECT_EQ(s.pressures, (std::array<Ps2Float, 12>{}));
    pad_update(s, std::span<const uint8_t>(r.data(), 18), false);
    EXPECT_EQ(s.pressures[pad::kPressCircle], formats::ps2::kOne);
}

// ---- Sequences of ticks ---------------------------------------------------

struct Tick {
    std::optional<PadFrame> frame;  // none: no report this tick
    // The defaults let a case write only the frame, as in {held(X)}. Mirror is handed to
    // pad_update anew on each tick and is not remembered.
    bool mirror = false;
    uint32_t filter = pad::kFilterNone;  // set just before the tick
};

// Plays the ticks on one fresh state and returns it after the last. Expected edges are therefore
// those of the final tick alone; the earlier ticks only build up history.
PadState run(const std::vector<Tick>& ticks) {
    PadState s;
    for (const Tick& t : ticks) {
        // The filter must be set again before each tick, since pad_update puts it back to
        // kFilterNone when it has used it.
        s.filter = t.filter;
        if (t.frame) feed(s, *t.frame, t.mirror);
        else pad_update(s, std::nullopt, t.mirror);
    }
    return s;
}

// The sticks stay centred, so these buttons never bring a stick direction or a flick with them.
PadFrame held(uint32_t mask) { return pad_frame_press(centred(), mask); }

TEST(Pad, Sequences) {
    const PadFrame right = left_stick(1, 0), down = left_stick(0, 1), half = left_stick(0.5f, 0);
    PadFrame left_seam_up = left_stick(-1, 0), left_seam_down = left_seam_up;
    // Byte 79 is 48 below the centre, so y decodes to -0.0 while x stays at -1.0. The two frames
    // differ only in the sign of that zero.
    left_seam_down.left_y = 79;
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
        // buttons is what the game sees: mirrored, filtered, stick directions included. raw leaves
        // out the stick and is mirrored; filter 2 cuts it but filter 1 does not. The physical pair
        // is neither mirrored nor filtered and does include the stick.
        uint32_t buttons, pressed, released, raw, physical_buttons, physical_pressed;
        // previous is what this tick's edges were measured against. next_previous is what the next
        // tick will use: the mirrored but unfiltered buttons, or the old value when no report
        // came.
        uint32_t previous, next_previous;
    };
    const uint32_t L = pad::kLeft, R = pad::kRight, X = pad::kCross, F = pad::kFlick;
    // An empty history counts as a centred stick, so a single first tick at full deflection
    // already flicks, as the {down} row shows. F appears only in the pressed column: it is an
    // event of one tick and is never held, released or carried over as a previous button.
    const Case cases[] = {
        {"press", {{held(X)}}, X, X, 0, X, X, X, 0, X},
        {"hold", {{held(X)}, {held(X)}}, X, 0, 0, X, X, 0, X, X},
        {"release", {{held(X)}, {held(X)}, {centred()}}, 0, 0, X, 0, 0, 0, X, 0},
        {"no report: cleared, previous kept for the next tick", {{held(X)}, {std::nullopt}}, 0, 0, 0, 0, 0, 0, X, X},
        {"a report after no report: edges against the last decoded tick",
         {{held(X)}, {std::nullopt}, {held(X)}}, X, 0, 0, X, X, 0, X, X},
        {"mirror: Left is seen as Right, physically Left", {{held(L), true}}, R, R, 0, R, L, L, 0, R},
        {"mirror: Right is seen as Left", {{held(R), true}}, L, L, 0, L, R, R, 0, L},
        {"mirror: Left and Right both held give Right, physically Left", {{held(L | R), true}}, R, R, 0, R, L, L, 0, R},
        {"no mirror: Left and Right both held stay", {{held(L | R)}}, L | R, L | R, 0, L | R, L | R, L | R, 0, L | R},
        {"left stick adds its directions to buttons, not to raw", {{down}}, pad::kDown, pad::kDown | F, 0, 0,
         pad::kDown, pad::kDown, 0, pad::kDown},
        {"mirror turns the stick's direction too", {{right, true}}, L, L | F, 0, 0, R, R, 0, L},
        {"filter 1: Up, Down, Triangle, Circle dropped",
         {{held(pad::kUp | pad::kTriangle | X), false, pad::kFilterFaceButtons}}, X, X, 0,
         pad::kUp | pad::kTriangle | X, pad::kUp | pad::kTriangle | X, pad::kUp | pad::kTriangle | X, 0,
         pad::kUp | pad::kTriangle | X},
        {"filter 2: only Start and Select", {{held(pad::kStart | X | pad::kSelect), false, pad::kFilterStartSelect}},
         pad::kStart | pad::kSelect, pad::kStart | pad::kSelect, 0, pad::kStart | pad::kSelect,
         pad::kStart | X | pad::kSelect, pad::kStart | X | pad::kSelect, 0, pad::kStart | X | pad::kSelect},
        // The filtered tick still hands its unfiltered buttons on as the next
        // previous value: X held on does not count as pressed again.
        {"filter 1 drops the released edges too",
         {{held(pad::kTriangle | X)}, {held(X), false, pad::kFilterFaceButtons}}, X, 0, 0, X, X, 0,
         pad::kTriangle | X, X},
        {"filter 2 drops the released edges too", {{held(X | pad::kStart)}, {held(pad::kStart), false, pad::kFilterStartSelect}},
         pad::kStart, 0, 0, pad::kStart, pad::kStart, 0, X | pad::kStart, pad::kStart},
        {"a filter lasts one tick", {{held(X), false, pad::kFilterStartSelect}, {held(X)}}, X, 0, 0, X, X, 0, X, X},
        // The flick: pushed out from the centre, turned, or coming back from
        // a still stick within three ticks.
        {"flick: centre to the edge in one tick", {{centred()}, {right}}, R, R | F, 0, 0, R, R, 0, R},
        {"no flick while held", {{centred()}, {right}, {right}}, R, 0, 0, 0, R, 0, R, R},
        {"flick: a quarter turn at full deflection", {{centred()}, {right}, {right}, {down}}, pad::kDown,
         pad::kDown | F, R, 0, pad::kDown, pad::kDown, R, pad::kDown},
        {"flick: the turn still counts against the last four ticks",
         {{right}, {right}, {right}, {right}, {down}, {down}, {down}, {down}}, pad::kDown, F, 0, 0, pad::kDown, 0,
         pad::kDown, pad::kDown},
        {"no flick: four ticks after the turn", {{right}, {right}, {right}, {right}, {down}, {down}, {down}, {down}, {down}},
         pad::kDown, 0, 0, 0, pad::kDown, 0, pad::kDown, pad::kDown},
        {"no flick: half, after full, in the same direction", {{right}, {right}, {right}, {right}, {half}, {right}}, R,
         0, 0, 0, R, 0, R, R},
        {"flick: centre, half, full", {{right}, {right}, {right}, {centred()}, {half}, {right}}, R, F, 0, 0, R, 0, R, R},
        {"flick: centre, half, half, full", {{right}, {right}, {centred()}, {half}, {half}, {right}}, R, F, 0, 0, R, 0,
         R, R},
        {"no flick: half three times, then full", {{right}, {centred()}, {half}, {half}, {half}, {right}}, R, 0, 0, 0,
         R, 0, R, R},
        // Full left, then full left with the y byte at 79 (a negative zero):
        // the angle goes from +pi to -pi, no turn at all.
        {"no flick across the +-pi seam", {{left_seam_up}, {left_seam_up}, {left_seam_up}, {left_seam_up}, {left_seam_down}},
         L, 0, 0, 0, L, 0, L, L},
        {"no flick with filter 2: the stick counts as centred",
         {{centred()}, {right, false, pad::kFilterStartSelect}}, 0, 0, 0, 0, R, R, 0, R},
    };
    for (const Case& c : cases) {
        const PadState s = run(c.ticks);
        EXPECT_EQ(s.buttons, c.buttons) << c.what;
        EXPECT_EQ(s.pressed, c.pressed) << c.what;
        EXPECT_EQ(s.released, c.released) << c.what;
        EXPECT_EQ(s.raw, c.raw) << c.what;
        EXPECT_EQ(s.physical_buttons, c.physical_buttons) << c.what;
        EXPECT_EQ(s.physical_pressed, c.physical_pressed) << c.what;
        EXPECT_EQ(s.previous, c.previous) << c.what;
        EXPECT_EQ(s.next_previous, c.next_previous) << c.what;
        // This holds for rows whose last tick set a filter as well as for those that did not, so a
        // caller who wants lasting filtering has to set it every tick.
        EXPECT_EQ(s.filter, pad::kFilterNone) << c.what;
    }
}

TEST(Pad, RawEdges) {
    // Raw edges see the report's buttons only; raw released is measured
    // against the held buttons, stick directions included.
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
        // last_raw is the raw mask of the tick before the final one.
        uint32_t raw_pressed, raw_released, last_raw;
    };
    // In the third row Up leaves the report while the stick takes it over: last_raw has Up, but
    // buttons still has it, so nothing is released. In the last row the stick held Up first, so
    // previous already contains it and the button's arrival is no raw press.
    const Case cases[] = {
        {"pressed", {{centred()}, {held(pad::kUp)}}, pad::kUp, 0, 0},
        {"released", {{held(pad::kUp)}, {centred()}}, 0, pad::kUp, pad::kUp},
        {"released while the stick holds the same direction", {{held(pad::kUp)}, {left_stick(0, -1)}}, 0, 0,
         pad::kUp},
        {"a stick direction is never a raw press", {{centred()}, {left_stick(0, -1)}}, 0, 0, 0},
        {"held on after a stick direction: pressed against previous", {{left_stick(0, -1)}, {held(pad::kUp)}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PadState s = run(c.ticks);
        EXPECT_EQ(s.raw_pressed, c.raw_pressed) << c.what;
        EXPECT_EQ(s.raw_released, c.raw_released) << c.what;
        EXPECT_EQ(s.last_raw, c.last_raw) << c.what;
    }
}

TEST(Pad, MirrorKeepsThePhysicalSticks) {
    PadState s;
    // The sticks point opposite ways on both axes, so a mirror applied to the wrong stick or to y
    // would show.
    PadFrame f = pad_frame_with_right_stick(left_stick(1, -1), -1, 1);
    feed(s, f, true);
    // sticks: as moved; game sticks: x negated.
    EXPECT_EQ(s.sticks, (std::array<Ps2Float, 4>{W(0xBF800000), W(0x3F800000), W(0x3F800000), W(0xBF800000)}));
    EXPECT_EQ(s.game_sticks,
              (std::array<Ps2Float, 4>{W(0x3F800000), W(0x3F800000), W(0xBF800000), W(0xBF800000)}));
    // Directions come from the left stick alone. The right stick is deflected down as well, yet
    // Down is in neither mask.
    EXPECT_EQ(s.buttons, pad::kLeft | pad::kUp);
    EXPECT_EQ(s.physical_buttons, pad::kRight | pad::kUp);
    // Filter 1 clears the game's right stick only.
    s.filter = pad::kFilterFaceButtons;
    // The first feed has already consumed its filter, so this one applies to the second tick only.
    // It takes Up from buttons, while Left, the mirrored direction, stays.
    feed(s, f, true);
    EXPECT_EQ(s.game_sticks, (std::array<Ps2Float, 4>{W(0), W(0), W(0xBF800000), W(0xBF800000)}));
    EXPECT_EQ(s.buttons, pad::kLeft);
    EXPECT_EQ(s.sticks[0], W(0xBF800000));
}

TEST(Pad, NoReportClearsAndKeepsTheRing) {
    PadState s;
    feed(s, pad_frame_press(left_stick(1, 0), pad::kCross));
    // Two ticks put entries in the ring and a button in the previous values, so the checks for
    // kept state below compare against something other than a fresh PadState.
    feed(s, pad_frame_press(left_stick(1, 0), pad::kCross));
    const PadState before = s;
    pad_update(s, std::nullopt, false);
    EXPECT_EQ(s.sticks, (std::array<Ps2Float, 4>{}));
    EXPECT_EQ(s.game_sticks, (std::array<Ps2Float, 4>{}));
    EXPECT_EQ(s.pressures, (std::array<Ps2Float, 12>{}));
    EXPECT_EQ(s.pressures_copy, (std::array<Ps2Float, 12>{}));
    EXPECT_EQ(s.no_buttons, 1);
    EXPECT_EQ(s.no_direction, 1);
    EXPECT_EQ(s.left_stick_active, 0);
    EXPECT_EQ(s.raw_pressed | s.raw_released | s.physical_buttons | s.physical_pressed | s.physical_released, 0u);
    EXPECT_EQ(s.last_raw, before.raw);
    // A tick without a report writes no ring entry and does not advance the position, so flick
    // detection counts decoded ticks, not elapsed ones.
    EXPECT_EQ(s.ring_pos, before.ring_pos);
    EXPECT_EQ(s.frames_seen, before.frames_seen);
    EXPECT_EQ(s.magnitude_history, before.magnitude_history);
    EXPECT_EQ(s.pressed_history, before.pressed_history);
}

TEST(Pad, HistoryRing) {
    PadState s;
    // One tick more than the ring's 30 entries, so the last overwrites entry 0. Even ticks push
    // the stick up and odd ticks hold Cross, which makes the old and new entries easy to tell
    // apart.
    for (int i = 0; i < 31; ++i) {
        feed(s, i % 2 ? held(pad::kCross) : left_stick(0, -1));
        // The count of frames seen stops at 30, while the position wraps: after i = 29 it is 0,
        // after i = 30 it is 1.
        EXPECT_EQ(s.frames_seen, uint32_t(i + 1 < 30 ? i + 1 : 30)) << i;
        EXPECT_EQ(s.ring_pos, (i + 1) % 30) << i;
    }
    // Tick 30 (even) wrote entry 0: the stick up, 1.0 long at -pi/2, out of
    // the centre (a flick).
    EXPECT_EQ(s.magnitude_history[0], formats::ps2::kOne);
    EXPECT_NEAR(s.angle_history[0].to_host(), -1.5707964f, 1e-6);
    EXPECT_EQ(s.pressed_history[0], pad::kUp | pad::kFlick);
    // Entry 1 still holds tick 1, since only entry 0 has been written twice.
    EXPECT_EQ(s.pressed_history[1], pad::kCross);
    EXPECT_EQ(s.magnitude_history[1], W(0));
    EXPECT_EQ(s.left_stick_active, 1);
    EXPECT_EQ(s.no_direction, 0);
    // No button of the report is down in this tick; the stick's Up alone is enough to clear
    // no_buttons.
    EXPECT_EQ(s.no_buttons, 0);
    feed(s, centred());
    EXPECT_EQ(s.left_stick_active, 0);
    EXPECT_EQ(s.no_direction, 1);
    EXPECT_EQ(s.no_buttons, 1);
    EXPECT_EQ(s.raw_released, 0u);  // the stick's Up was never raw
    // Plain released edges do include stick directions, in contrast to the raw ones just above.
    EXPECT_EQ(s.released, pad::kUp);
}

}  // namespace
}  // namespace qz::game
