// The health pickup (kind 50, class 806; health_pickup.cpp): an orb of eight
// particles circling a centre. Carried by its holder (state 1), it falls and
// rests or rides (2); once the hero is near, in sight and short of health,
// its particles fly to him along arcs and the first to arrive gives a point
// of health (3); the pickup then goes, except the leader (the first set up),
// which keeps turning the eight orbit vectors all pickups share (4).
//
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

struct GameState;
struct MobyArray;
struct ServicesContext;

// The health pickup's private block (grown to 128 bytes).
namespace health_pickup_pvar {
inline constexpr uint64_t kBlock = 128;
inline constexpr uint64_t kBob = 0, kBobPhase = 4, kCleared = 8, kRiding = 10, kHolder = 12, kCentre = 16,
                          kTiltAxis = 32, kTiltAngle = 44, kOrb = 48, kFallSpeed = 80, kCollectTimer = 84,
                          kHealthGiven = 86, kSparkleTimer = 88, kSparkleSpin = 96, kRideOffset = 112,
                          kPending = 124;
}  // namespace health_pickup_pvar

// What the pickup keeps in the spare words of its type-62 particles: an orb
// circling holds its radius and pulse phase, an orb flying to the hero its
// arc's control offset, start point, length and timer, all past the glow's
// own step and kind (+32, +34: the kind 1 keeps the system from aging the
// orb); a trail particle the moby it is attached to (index + 1) and its
// offset from it, where the glow reads them to follow its moby.
namespace orb_particle {
inline constexpr uint32_t kRadius = 36, kPhase = 40;
inline constexpr uint32_t kControl = 36, kStart = 48, kFlightLength = 60, kFlightTimer = 62;
inline constexpr uint32_t kAttached = 36, kAttachOffset = 48;
}  // namespace orb_particle

// k (k . v) + c v - (k x v) with k the axis made a unit (zero for a zero
// axis) and c = -4.371139e-8: v turned a quarter turn about the axis.
std::array<float, 3> rotate_quarter_turn(const std::array<float, 3>& v, const std::array<float, 3>& axis);
// Each shared orbit vector turned 4 degrees about its axis, kept at length 0.25.
void pickup_spin_orbits(GameState& game);

// The velocity in the private block.
std::array<float, 3> ammo_pickup_velocity(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
