// The ammunition pickups (kind 49, eleven classes): a pickup falls and comes
// to rest, fades in, and once the hero stands close with room for its
// ammunition it is collected, rises and flies to him, shrinking away; with
// no room while he stands inside it, it turns faint and pulses.
//
// The private block (grown to 48 bytes): 0 amount, 6 blocked timer (i16),
// 8 item, 12 spawner value, 16 velocity (3 floats), 32 wait (ticks before it
// can be collected), 36 rise, 40 home height. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// The velocity in the private block.
std::array<float, 3> ammo_pickup_velocity(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
