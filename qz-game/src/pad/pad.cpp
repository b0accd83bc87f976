/*
 * Turns device frames into pad reports and decodes reports into PadState. Decoding applies
 * mirroring first, then adds stick directions, takes the edges, restores the physical copies,
 * applies a pending filter and finally records the history and flick. That order matters: edges
 * compare unfiltered masks, so a button held through a filtered tick is not newly pressed on the
 * next one. PadState carries the previous masks and the rings from tick to tick.
 */
#include "qz-game/src/pad/pad.hpp"

#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {
namespace {

constexpr Ps2Float kSeventySix = Ps2Float::from_bits(0x42980000u);
constexpr Ps2Float kInv255 = Ps2Float::from_bits(0x3b808081u);
// The flick's limits, compared with the words read as signed integers.
constexpr int32_t kFlickMagnitude = 0x3f666666;  // 0.9
constexpr int32_t kStillMagnitude = 0x3e800000;  // 0.25
constexpr int32_t kFlickTurn = 0x3f75bcd0;       // 0.9599123 radians

// Non-negative floats sort the same as their bit patterns read as integers, and a set sign bit
// makes the pattern negative, below each limit used here.
constexpr int32_t pattern(Ps2Float x) { return wrapping_cast<int32_t>(x.bits); }

// Left and Right exchanged: a value with Left held gets Right alone (so both
// held give Right), one with only Right gets Left.
constexpr uint32_t swap_left_right(uint32_t v) {
    if (v & pad::kLeft) return (v & 0x5fffu) | pad::kRight;
    if (v & pad::kRight) return (v & 0x5fffu) | pad::kLeft;
    return v;
}

// A report stick byte: 48 steps of dead zone either side of 127, full scale
// 76 steps beyond it.
Ps2Float stick_value(uint8_t b) {
    // Byte 176 is 49 steps out and gives 1/76, while 251 gives exactly 1. Byte 255 would give
    // 80/76 and is held to 1.
    const int32_t j = b < 127 ? 127 - b : b - 127;
    if (j < 48) return ps2::kZero;
    Ps2Float v = ps2_int_to_float(j - 48) / kSeventySix;
    if (pattern(v) >= pattern(ps2::kOne)) v = ps2::kOne;
    return b < 127 ? -v : v;
}

// Inverse of stick_value up to rounding: 0.5 becomes 86 steps and byte 213, which decodes to 38/76
// = 0.5 again.
uint8_t stick_byte(float v) {
    const float m = std::fabs(v);
    if (m < 0.0065789474f) return 127;
    const float clamped = m <= 1.0f ? m : 1.0f;  // a NaN counts as full deflection
    // Rounded to the nearest, halves away from zero: k lies in 48.5 .. 124,
    // where adding 0.5 is exact.
    const int32_t k = saturating_cast<int32_t>(host::trunc_f32(clamped * 76.0f + 48.0f + 0.5f));
    const int32_t byte = v >= 0.0f ? 127 + k : 127 - k;
    return narrow<uint8_t>(byte < 0 ? 0 : (byte > 255 ? 255 : byte));
}

// Indexed by button bit. The added 1 keeps 0 free for "none", since kPressRight is itself index 0.
constexpr uint32_t kPressureOf[16] = {
    // bit: pressure index + 1, 0 when the button has none
    pad::kPressL2 + 1, pad::kPressR2 + 1, pad::kPressL1 + 1, pad::kPressR1 + 1,
    pad::kPressTriangle + 1, pad::kPressCircle + 1, pad::kPressCross + 1, pad::kPressSquare + 1,
    0, 0, 0, 0,
    pad::kPressUp + 1, pad::kPressRight + 1, pad::kPressDown + 1, pad::kPressLeft + 1,
};

// The flick rule: the left stick is pushed out (beyond 0.9) and either came
// from the centre within the last few ticks or has turned by more than about
// 0.96 radians against one of the last four.
bool is_flick(const PadState& s, int pos, Ps2Float m, Ps2Float a) {
    if (pattern(m) <= kFlickMagnitude) return false;
    // Adding the ring size before the remainder keeps the index from going negative: three ticks
    // back from slot 1 is slot 28.
    auto back = [pos](int k) { return (pos - k + pad::kHistory) % pad::kHistory; };
    auto mag = [&s](int i) { return pattern(at(s.magnitude_history, narrow<size_t>(i))); };
    // Lengths of 0.1, 0.5, 0.6 and now 1.0 are a flick, as the stick was near the centre three
    // ticks ago. If it was already beyond 0.9 on the last tick, only a turn can count.
    if (mag(back(1)) <= kFlickMagnitude) {
        if (mag(back(1)) < kStillMagnitude) return true;
        if (mag(back(2)) <= kFlickMagnitude) {
            if (mag(back(2)) < kStillMagnitude) return true;
            if (mag(back(3)) < kStillMagnitude) return true;
        }
    }
    for (int k = 1; k <= 4; ++k) {
        Ps2Float d = ps2_abs(at(s.angle_history, narrow<size_t>(back(k))) - a);
        // Angles wrap, so 3.0 against -3.0 differs by 6.0 and folds to about 0.28, which is no
        // turn.
        if (pattern(d) >= pattern(ps2::kPi)) d = (ps2::kPi + ps2::kPi) - d;
        if (pattern(d) > kFlickTurn) return true;
    }
    return false;
}

}  // namespace

PadReport pad_frame_to_ps2_report(const PadFrame& f) {
    PadReport r{};
    // A held button is a 0 bit in the report: Cross alone gives bytes 0xff and 0xbf, which
    // pad_update flips back to 0x0040.
    const uint16_t inverted = wrapping_cast<uint16_t>(~uint32_t(f.buttons));
    r[0] = wrapping_cast<uint8_t>(inverted >> 8);
    r[1] = wrapping_cast<uint8_t>(inverted);
    r[2] = f.right_x;
    r[3] = f.right_y;
    r[4] = f.left_x;
    r[5] = f.left_y;
    for (size_t i = 0; i < 12; ++i) r[6 + i] = f.pressure[i];
    return r;
}

PadFrame pad_frame_press(const PadFrame& frame, uint32_t mask) {
    PadFrame f = frame;
    // The pad has 16 buttons: bits above them (the flick) are not buttons.
    f.buttons = wrapping_cast<uint16_t>(f.buttons | mask);
    for (int bit = 0; bit < 16; ++bit) {
        const uint32_t p = at(kPressureOf, size_t(bit));
        if ((mask >> bit) & 1u && p != 0) at(f.pressure, p - 1) = 255;
    }
    return f;
}

PadFrame pad_frame_with_left_stick(const PadFrame& frame, float x, float y) {
    PadFrame f = frame;
    f.left_x = stick_byte(x);
    f.left_y = stick_byte(y);
    return f;
}

PadFrame pad_frame_with_right_stick(const PadFrame& frame, float x, float y) {
    PadFrame f = frame;
    f.right_x = stick_byte(x);
    f.right_y = stick_byte(y);
    return f;
}

void pad_update(PadState& s, std::optional<std::span<const uint8_t>> report, bool mirror) {
    s.buttons = 0;
    s.last_raw = s.raw;
    s.raw = 0;
    s.previous = s.next_previous;

    // Without a report the rings, next_previous and a pending filter stay untouched. The filter
    // waits for the next report, and a button held across the gap does not count as newly pressed
    // after it.
    if (!report) {
        s.sticks = {};
        s.pressures = {};
        s.pressures_copy = {};
        s.game_sticks = {};
        s.buttons = s.pressed = s.released = s.raw_pressed = s.raw_released = 0;
        s.physical_buttons = s.physical_pressed = s.physical_released = 0;
        s.no_buttons = 1;
        s.no_direction = 1;
        s.left_stick_active = 0;
        return;
    }
    const std::span<const uint8_t> bytes = *report;
    const uint32_t high = at(bytes, 0), low = at(bytes, 1);
    s.raw = s.buttons = ((high << 8) | low) ^ 0xffffu;

    std::array<Ps2Float, 4> sticks{};
    if (bytes.size() >= 6)
        for (size_t i = 0; i < 4; ++i) sticks[i] = stick_value(bytes[2 + i]);
    std::array<Ps2Float, 12> pressures{};
    if (bytes.size() >= 18)
        for (size_t i = 0; i < 12; ++i) pressures[i] = ps2_int_to_float(bytes[6 + i]) * kInv255;

    if (mirror) {
        sticks[0] = -sticks[0];
        sticks[2] = -sticks[2];
        // The swap comes before the stick directions are added; those come from the already
        // negated x, so buttons and stick agree on left and right.
        s.raw = s.buttons = swap_left_right(s.raw);
    }

    s.sticks = sticks;
    s.pressures = pressures;
    s.pressures_copy = pressures;
    s.game_sticks = sticks;

    const Ps2Float left_x = sticks[2], left_y = sticks[3];
    if (!left_x.is_zero()) {
        s.left_stick_active = 1;
        s.buttons |= left_x.negative() ? pad::kLeft : pad::kRight;
    } else {
        s.left_stick_active = left_y.is_zero() ? 0 : 1;
    }
    if (!left_y.is_zero()) s.buttons |= left_y.negative() ? pad::kUp : pad::kDown;

    s.pressed = s.buttons & ~s.previous;
    s.released = s.previous & ~s.buttons;
    s.no_direction = (s.buttons & pad::kDirections) == 0 ? 1 : 0;
    s.no_buttons = s.buttons == 0 ? 1 : 0;
    // Raw edges are checked against masks that include stick directions. A direction the stick
    // gave last tick is not newly pressed here, and one it still gives is not released.
    s.raw_pressed = s.raw & ~s.previous;
    s.raw_released = ~s.buttons & s.last_raw;
    s.physical_buttons = s.buttons;
    s.physical_pressed = s.pressed;
    s.physical_released = s.released;
    s.next_previous = s.buttons;

    // Undoes the mirroring for the player's own view only; game_sticks, buttons and raw stay
    // mirrored.
    if (mirror) {
        s.sticks[0] = -s.sticks[0];
        s.sticks[2] = -s.sticks[2];
        s.physical_buttons = swap_left_right(s.physical_buttons);
        s.physical_pressed = swap_left_right(s.physical_pressed);
        s.physical_released = swap_left_right(s.physical_released);
    }

    // Filters run after next_previous, no_buttons and the physical copies are set, so those keep
    // the unfiltered input.
    if (s.filter == pad::kFilterFaceButtons) {
        s.buttons &= 0xafcfu;
        s.pressed &= 0xafcfu;
        s.released &= 0xafcfu;
        s.game_sticks[0] = s.game_sticks[1] = ps2::kZero;
        s.filter = pad::kFilterNone;
    } else if (s.filter == pad::kFilterStartSelect) {
        s.buttons &= 0x900u;
        s.pressed &= 0x900u;
        s.released &= 0x900u;
        s.raw &= 0x900u;
        s.no_direction = 1;
        // The length stored below is then 0, so a stick still pushed beyond 0.9 on the next tick
        // counts as a flick.
        s.game_sticks[2] = s.game_sticks[3] = ps2::kZero;
        s.filter = pad::kFilterNone;
    }

    const Ps2Float m = vec2_length(s.game_sticks[2], s.game_sticks[3]);
    const Ps2Float a = ps2_atan2(s.game_sticks[2], s.game_sticks[3]);
    // A position outside the ring stops here, at the first store.
    const size_t pos = wrapping_cast<size_t>(s.ring_pos);
    at(s.magnitude_history, pos) = m;
    at(s.angle_history, pos) = a;
    // Added after physical_pressed was copied, so that mask lacks the flick, but before the
    // history store, so the ring includes it.
    if (is_flick(s, narrow<int>(pos), m, a)) s.pressed |= pad::kFlick;

    at(s.pressed_history, pos) = s.pressed;
    constexpr uint32_t kRing = pad::kHistory;
    s.frames_seen = s.frames_seen + 1 < kRing ? s.frames_seen + 1 : kRing;
    // Slot 29 is followed by 0. Between ticks ring_pos names the slot to be written next, and the
    // newest entry lies one before it.
    s.ring_pos = narrow<int16_t>((pos + 1) % kRing);
}

}  // namespace qz::game
