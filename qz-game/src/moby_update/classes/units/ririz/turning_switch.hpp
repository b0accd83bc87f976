// The turning switch of level 6 ("U244 1118", class 1118). It rests until
// something puts it into state 2, then turns up (spinning while its two
// linked mobys spin the other way), plays its sound 1 and marks level byte
// 34. Near it the hero is offered a message; on his press the screen fades,
// the camera cuts to the sweep cuboid and a sweep climbs from 0 to 2: each
// fire cuboid whose third angle the sweep angle (100 degrees per unit)
// passes bursts with eight fire sprites and a sound. At the end the hero is
// put at the end cuboid, the screen shakes, the sweep spins down and the next
// switch of the chain is put into state 2.
//
// Block (grown to 76 bytes every tick): 0x00 sweep camera cuboid; 0x04 end
// cuboid; 0x08..0x28 nine fire cuboids (negative: none); 0x2c spin value;
// 0x30 spin speed; 0x34 next switch row; 0x38, 0x3c linked rows; 0x40 fade
// timer; 0x44 scaled 3600 at the end; 0x48 -1 at start-up.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace turning_switch_pvar {
constexpr uint64_t kSweepCuboid = 0x00;
constexpr uint64_t kEndCuboid = 0x04;
constexpr uint64_t kFireCuboids = 0x08;  // nine i32
constexpr uint64_t kSpin = 0x2c;
constexpr uint64_t kSpinSpeed = 0x30;
constexpr uint64_t kNextSwitch = 0x34;
constexpr uint64_t kLinkA = 0x38;
constexpr uint64_t kLinkB = 0x3c;
constexpr uint64_t kFadeTimer = 0x40;
constexpr uint64_t kEndFrames = 0x44;
constexpr uint64_t kStartMark = 0x48;
constexpr uint64_t kBlock = 0x4c;
}  // namespace turning_switch_pvar

void ririz_turning_switch_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
