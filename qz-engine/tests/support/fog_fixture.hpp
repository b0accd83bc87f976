// The fog state's fixture: two fog zones (zone 0 sets the fog, zone 1 tints
// the hero), one glow circle over the floor with its cell list, the two-cell
// collision floor (x 0..8, y 0..4 at z 2, surface 0: the probe passes
// through every other surface) and a water body over it whose
// still surface is at z 2.5.
//
// Zone 0's box spans x 0..8, y 32..48, z -2..6 inside a circle of radius 10
// round (4, 40); zone 1's spans x 0..8, y 62..78 round (4, 70). Zone 0
// blends the fog from (near 2, near value 0, far 40, far value 0.5) on its -x
// face to (4, 0, 80, 0.7) on its +x face, colours (200, 100, 50) to
// (0, 100, 250). The glow circle has radius 4 round (4, 2), colour
// (0x80, 0x40, 0x20, 0).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-engine/src/fog_state.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::engine::test_support {

// The level fog of the fixture.
inline constexpr FogRecord kFixtureLevelFog{2048.0f, 65536.0f, 255.0f, 64.0f, {90, 100, 110}};
inline constexpr float kFixtureWaterSurface = 2.5f;
inline constexpr float kFixtureFloor = 2.0f;

// The collision block of the floor (surface 0).
std::vector<uint8_t> fog_fixture_collision_block();
// The gameplay file's two sections read back (fog zones, point lights), the
// collision block read back.
FogWorld fog_fixture_world();
// The water body over the floor.
game::WaterBodies fog_fixture_water();
// A zone circle and a zone record with an axis-aligned box.
formats::Record16 fog_zone_circle(float x, float y, float radius2);
formats::Record128 fog_zone_box(const std::array<float, 3>& centre, const std::array<float, 3>& half, uint32_t flags,
                                uint32_t colour_p, uint32_t colour_q, const std::array<float, 4>& at_minus_x,
                                const std::array<float, 4>& at_plus_x);

}  // namespace qz::engine::test_support
