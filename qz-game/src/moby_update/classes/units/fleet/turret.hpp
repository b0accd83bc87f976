// The fleet's gun turrets: what of them other units share. A turret, and the
// dadurude combat ship, launch the parked fighters of a moby group into the
// fight ahead of the hero's view.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The hero's aim the launch places a fighter by (pitch, yaw in radians).
struct FighterLaunchAim {
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// Walks the members of moby group `group` in order; each member of class
// `cls` parked in state 4 costs one draw, and a draw of 0 mod 10 launches it:
// placed ahead of the view at the aim (pitch clamped to 10 degrees), its
// block grown to 720 bytes with the hero's position at +176, hold byte 1,
// state 5, +108 = 1/3, +148 = 5.0 (+152 = 0 unless the class is 1843), its
// kept-in-grid byte from its class template and flag 0x01 cleared. True
// when one was launched; false for a group that does not fit a signed byte.
bool fleet_turret_launch_fighter(ServicesContext& ctx, int32_t group, uint16_t cls, const FighterLaunchAim& aim);

}  // namespace qz::game
