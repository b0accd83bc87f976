// Two units of one module: the light fixture of levels 5 and 14, and the
// swivel gun of level 13.
//
// The light fixture of levels 5 and 14 ("U207 1511" and "U472 1511", class
// 1511): a lamp whose beam follows the view while the camera is within 48.0
// (2-D) of it, full strength within 32.0 and fading to nothing at 48.0. The
// beam is drawn by the effect hook of the level-5 row, whichever level the
// fixture stands in: each tick the fixture queues that hook (a kind-9 call)
// with the beam's frame. Struck at its bulb (4.0 along the third row of its
// world matrix) it breaks: a sound event, a class-1514 stub left in its
// place, class-1517 and two class-1518 pieces, bolts, and 24 pieces of
// sparks and glass; then it is removed.
//
// Block (nothing under 116 bytes): 96 beam strength (i32, 0..255); 100..102
// the beam colour (red, green, blue); 104 the second colour (u32, built at
// the first tick from the bytes at 108..110); 111 the full beam strength.
// The beam frame is plain single precision; the pieces' yaw is a console
// product.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::game {

struct ServicesContext;

namespace light_fixture_pvar {
inline constexpr uint64_t kStrength = 96;
inline constexpr uint64_t kColour = 100;
inline constexpr uint64_t kSecondColour = 104;
inline constexpr uint64_t kSecondColourBytes = 108;
inline constexpr uint64_t kFullStrength = 111;
inline constexpr uint64_t kBlock = 116;
}  // namespace light_fixture_pvar

inline constexpr uint16_t kLightFixtureClass = 1511;
inline constexpr uint16_t kLightFixtureStubClass = 1514;
inline constexpr uint16_t kLightFixtureShellClass = 1517;
inline constexpr uint16_t kLightFixtureShardClass = 1518;
// The row whose effect hook draws every fixture's beam: level 5's.
inline constexpr uint32_t kLightFixtureBeamLevel = 5;
inline constexpr uint32_t kLightFixtureBeamAddress = 0x31c8e0;
// The hits a fixture takes, and the bit that breaks it wherever it lands.
inline constexpr uint32_t kLightFixtureHitMask = 0x810000;
inline constexpr uint32_t kLightFixtureBreakBit = 0x800000;

// "U207 1511" and "U472 1511".
void light_fixture_update(ServicesContext& ctx, uint64_t slot);

// The class-1514 stub the broken fixture leaves: its position, rotation,
// update and draw distances and colour words, visible; false when no moby
// could be spawned.
bool light_fixture_spawn_stub(ServicesContext& ctx, uint64_t slot);

// The bulb: the position plus 4.0 times the third row of the world matrix.
std::array<float, 3> light_fixture_bulb(const ServicesContext& ctx, uint64_t slot);

// The beam's frame from the bulb toward the view point: the unit direction
// d, d x (0, 0, 1) made unit, d x that made unit (each left as it is when
// its length is zero) and the origin bulb - 0.1 d with a fourth lane of 1.
MobyTransform light_fixture_beam_frame(const std::array<float, 3>& bulb, const std::array<float, 3>& view);

// ---- The gun emplacement ----------------------------------------------------------------
//
// The swivel gun of level 13 ("U407 29", class 29). It carries a head moby
// (class 36) and turns toward its target within an arc around its base
// heading (the heading it had at the first tick): idle (state 1) it faces
// the base heading; once it sees its target (within 20.0 and less than a
// right angle off the base heading, and, with a sight cuboid, the hero's
// aim point inside it) it tracks (state 3), firing a class-1238 shot on
// every even frame with a spread of 2.5 degrees at 20.0 growing to 7.5
// degrees at the gun, its shots' reach growing from 8.0 to 20.0 by 0.1 a
// tick. A lost or broken head shuts it down (state 5) and then it explodes
// and is removed (state 4). A group byte of 4 to 252 forces the state.
//
// Block (nothing under 128 bytes): 0..63 this tick's target record; 64
// target index + 1 (i32); 68 target mode; 80 sight cuboid (i32, -1 none); 84
// base heading; 92 head index + 1 (i32, 0 none); 96 angular speed; 100
// shut-down countdown (ticks); 104 shot range; 108 half-width of the firing
// arc in degrees. Plain single precision.

namespace gun_emplacement_pvar {
inline constexpr uint64_t kTarget = 0;
inline constexpr uint64_t kTargetIndex = 64;
inline constexpr uint64_t kTargetMode = 68;
inline constexpr uint64_t kSightCuboid = 80;
inline constexpr uint64_t kBaseHeading = 84;
inline constexpr uint64_t kHead = 92;
inline constexpr uint64_t kTurnSpeed = 96;
inline constexpr uint64_t kCountdown = 100;
inline constexpr uint64_t kShotRange = 104;
inline constexpr uint64_t kArc = 108;
inline constexpr uint64_t kHeadScale = 112;  // the head joint's manipulator block
inline constexpr uint64_t kBlock = 128;
}  // namespace gun_emplacement_pvar

namespace gun_emplacement_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kTracking = 3;
inline constexpr uint8_t kExploding = 4;
inline constexpr uint8_t kShutDown = 5;
}  // namespace gun_emplacement_state

inline constexpr uint16_t kGunEmplacementClass = 29;
inline constexpr uint16_t kGunHeadClass = 36;
inline constexpr uint16_t kGunShotClass = 1238;
inline constexpr uint64_t kGunShotBlock = 128;
inline constexpr uint64_t kGunHeadBlock = 116;

// "U407 29".
void gun_emplacement_update(ServicesContext& ctx, uint64_t slot);

// Whether the gun sees its target point: less than a right angle off the
// base heading (folded), within `range` (2-D; at it only when inclusive)
// and, with a sight cuboid, the hero's aim point inside it.
bool gun_emplacement_sees(const ServicesContext& ctx, uint64_t slot, float range, bool inclusive);

// A class-1238 shot from `start` along `velocity` (per tick) that flies
// `range`; false when no moby could be spawned.
bool gun_emplacement_fire(ServicesContext& ctx, float range, const std::array<float, 3>& start,
                          const std::array<float, 3>& velocity, uint64_t owner);

// The class-36 head at the gun, scaled by the two classes' template scales;
// its slot, none when no moby could be spawned.
std::optional<uint64_t> gun_emplacement_spawn_head(ServicesContext& ctx, uint64_t slot);

// Sequence 0 with a drawn blend unless it plays already; state 5 with a
// countdown of one tick.
void gun_emplacement_shut_down(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
