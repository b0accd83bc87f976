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

}  // namespace qz::game
