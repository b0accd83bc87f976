// The controller as the game logic reads it: once per tick an 18-byte pad
// report (the console pad's reply without its header) is decoded into held
// buttons, their edges, stick values with the console's dead zone, button
// pressures, a 30-tick history and the stick flick.
//
// The engine side builds a PadFrame from whatever device it has, turns it
// into a report with pad_frame_to_ps2_report and hands that to pad_update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// Button bits, in the console pad library's order; a set bit means held.
namespace pad {
inline constexpr uint32_t kL2 = 0x0001, kR2 = 0x0002, kL1 = 0x0004, kR1 = 0x0008;
inline constexpr uint32_t kTriangle = 0x0010, kCircle = 0x0020, kCross = 0x0040, kSquare = 0x0080;
inline constexpr uint32_t kSelect = 0x0100, kL3 = 0x0200, kR3 = 0x0400, kStart = 0x0800;
inline constexpr uint32_t kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
inline constexpr uint32_t kDirections = 0xf000;
// Only in the pressed mask: the left stick was flicked this tick.
inline constexpr uint32_t kFlick = 0x10000;

inline constexpr int kHistory = 30;
inline constexpr size_t kReportSize = 18;

// Pressure byte indices of a frame.
enum Pressure : uint8_t {
    kPressRight, kPressLeft, kPressUp, kPressDown, kPressTriangle, kPressCircle,
    kPressCross, kPressSquare, kPressL1, kPressR1, kPressL2, kPressR2,
};

// The one-shot input filters other game code sets for the next decoded tick.
inline constexpr uint32_t kFilterNone = 0;
// Up, Down, Triangle and Circle dropped, the right stick cleared.
inline constexpr uint32_t kFilterFaceButtons = 1;
// Only Start and Select kept, the left stick cleared.
inline constexpr uint32_t kFilterStartSelect = 2;
}  // namespace pad

// What a device gives for one tick. Stick bytes: 127 is the centre, 0 full
// left or up, 255 full right or down.
struct PadFrame {
    // 0 released .. 255 fully pressed, in pad::Pressure order.
    std::array<uint8_t, 12> pressure{};
    uint16_t buttons = 0;
    uint8_t right_x = 127, right_y = 127, left_x = 127, left_y = 127;
    friend constexpr bool operator==(const PadFrame&, const PadFrame&) = default;
};

using PadReport = std::array<uint8_t, pad::kReportSize>;

// Bytes 0-1: the inverted button mask, high byte first; 2-5 right x, right y,
// left x, left y; 6-17 the pressures.
PadReport pad_frame_to_ps2_report(const PadFrame& frame);

// The frame with mask held, and every analog button in it fully pressed
// (Select, L3, R3 and Start have no pressure byte).
PadFrame pad_frame_press(const PadFrame& frame, uint32_t mask);
// The frame with a stick at (x, y), each from -1 to 1: 127 within 0.5/76 of
// the centre, else 127 +- (48 + 76 min(|v|, 1)) rounded, so full deflection
// gives 251 or 3.
PadFrame pad_frame_with_left_stick(const PadFrame& frame, float x, float y);
PadFrame pad_frame_with_right_stick(const PadFrame& frame, float x, float y);

// The decoded pad, kept in the level's play state. Sticks are in the order
// right x, right y, left x, left y.
struct PadState {
    // As the player moved them (never mirrored).
    std::array<Ps2Float, 4> sticks{};
    // 0.0 .. 1.0, in pad::Pressure order, and a second copy.
    std::array<Ps2Float, 12> pressures{};
    std::array<Ps2Float, 12> pressures_copy{};
    // Rings indexed by ring_pos: the pressed mask, the left stick's angle and
    // its length per decoded tick.
    std::array<uint32_t, pad::kHistory> pressed_history{};
    std::array<Ps2Float, pad::kHistory> angle_history{};
    std::array<Ps2Float, pad::kHistory> magnitude_history{};
    // As the game sees them: mirrored when mirroring is on, cleared by filters.
    std::array<Ps2Float, 4> game_sticks{};
    // Held, including the directions the left stick gives.
    uint32_t buttons = 0;
    // Became held this tick (plus pad::kFlick), stopped being held this tick.
    uint32_t pressed = 0;
    uint32_t released = 0;
    // buttons of the tick before.
    uint32_t previous = 0;
    // Decoded from the report alone (no stick directions), its edges and the
    // value of the tick before.
    uint32_t raw = 0;
    uint32_t raw_pressed = 0;
    uint32_t raw_released = 0;
    uint32_t last_raw = 0;
    // buttons, pressed and released with Left and Right as the player held
    // them when mirroring is on.
    uint32_t physical_buttons = 0;
    uint32_t physical_pressed = 0;
    uint32_t physical_released = 0;
    // One of pad::kFilter*, cleared by the tick that applies it.
    uint32_t filter = 0;
    // Decoded ticks, up to 30.
    uint32_t frames_seen = 0;
    uint32_t next_previous = 0;
    int16_t ring_pos = 0;
    uint8_t no_buttons = 0;
    uint8_t no_direction = 0;
    uint8_t left_stick_active = 0;
    friend constexpr bool operator==(const PadState&, const PadState&) = default;
};

// One tick: decodes the report (absent when the device gave none) into
// state. With mirror set the game sees the world left-right mirrored: x
// sticks negated and Left and Right exchanged, the physical copies kept as
// held. A report shorter than 2 bytes stops the program; one shorter than 6
// (18) leaves the sticks (pressures) at 0.0.
void pad_update(PadState& state, std::optional<std::span<const uint8_t>> report, bool mirror);

}  // namespace qz::game
