// The level-1 water current (class 613): an invisible object that carries
// the swimming hero along a course through the water. It never moves him
// itself: it builds up a drift along the course toward its top speed (and
// with centring a pull toward the course line) and writes it as the push
// velocity of this frame's hero snapshot, which his movement adds. Of two
// currents the nearer claims the hero each frame. Past the course's end the
// drift dies away, and faster once he has jumped out of the water. Plain
// single precision; no random draws.
//
// Private block (at least 48 bytes, else nothing happens): 0 drift (vec4,
// kept from tick to tick), 32 course (i32, a region table entry: an open
// polyline), 36 top speed (f32), 40 width (f32: the hero is carried while
// nearer than this to the course in x and y), 44 centring (u16), 46
// prepared (u16).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace water_current_pvar {
inline constexpr uint64_t kDrift = 0, kCourse = 32, kTopSpeed = 36, kWidth = 40, kCentring = 44, kPrepared = 46,
                          kBlock = 48;
}  // namespace water_current_pvar

inline constexpr uint16_t kWaterCurrentClass = 613;

// The unit's update ("U50 613").
void water_current_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
