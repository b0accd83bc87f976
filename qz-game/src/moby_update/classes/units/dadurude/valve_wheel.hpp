// The valve wheel of level 11 ("U390 1180", class 1180): it turns by 60
// degrees once its linked moby of class 1179 reaches state 2, marking entry
// 91 of the per-level byte table as it starts. A link already in state 2
// during the level's first ticks (frames 0 to 10) snaps the wheel to its
// end heading, with no turn and no mark. State 0 start, 1 waiting for the
// link, 2 turning, 3 done; any other state does nothing. A block of 11
// bytes or fewer does nothing.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_valve_wheel_pvar {
inline constexpr uint64_t kLink = 0;   // i32 row of the linked moby (a plain row, not a link)
inline constexpr uint64_t kSpeed = 4;  // f32 turn speed, radians a tick
inline constexpr uint64_t kStart = 8;  // f32 heading at the start
inline constexpr uint64_t kBlock = 12;
}  // namespace dadurude_valve_wheel_pvar

inline constexpr uint16_t kDadurudeValveWheelClass = 1180;
inline constexpr uint16_t kDadurudeValveWheelLinkClass = 1179;
inline constexpr uint8_t kDadurudeValveWheelLinkState = 2;
inline constexpr uint64_t kDadurudeValveWheelEntry = 91;
inline constexpr uint8_t kDadurudeValveWheelWaiting = 1;
inline constexpr uint8_t kDadurudeValveWheelTurning = 2;
inline constexpr uint8_t kDadurudeValveWheelDone = 3;

void dadurude_valve_wheel_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
