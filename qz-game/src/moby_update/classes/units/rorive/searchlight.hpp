// Two effect pieces of level 5 that hand a beam transform to an effect hook
// through the deferred block's transform map.
//
// The searchlight ("U180 823", class 823): its head (joint 0) pans up to 30
// degrees either side of its level heading and tilts between 0 and 60
// degrees on two sine waves whose speeds and directions are drawn at
// start-up. Every tick it publishes the beam's transform for its row (rows
// b, f, a and the joint's world position, a the head's forward row, b = a x e
// with e the unit vector to the camera, f = b x a) with a kind-9 draw request
// of its own record; a full call queue takes neither.
//
// Block (grown to 84 bytes, zero-filled, every tick): 0x00 the head's
// joint-manipulator record; 0x40 the level heading; 0x44 the pan phase; 0x48
// the tilt phase; 0x4c the pan phase step; 0x50 the tilt phase step.
// Plain single precision but for the console random draws and the head's
// rotation rows.
//
// The light fixture's glow (the batch hook of "U207 1511"): one glow square
// about the centre of the row's published transform, spanned by its second
// and third rows scaled by the fixture's half-size, in the fixture's colour
// with its beam strength as alpha.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace searchlight_pvar {
inline constexpr uint64_t kHead = 0x00;
inline constexpr uint64_t kHeading = 0x40;
inline constexpr uint64_t kPanPhase = 0x44;
inline constexpr uint64_t kTiltPhase = 0x48;
inline constexpr uint64_t kPanStep = 0x4c;
inline constexpr uint64_t kTiltStep = 0x50;
inline constexpr uint64_t kBlock = 84;
}  // namespace searchlight_pvar

// The words of the fixture's block the glow reads.
namespace light_fixture_glow_pvar {
inline constexpr uint64_t kAlpha = light_fixture_pvar::kStrength;  // u32, its low byte the alpha
inline constexpr uint64_t kColour = light_fixture_pvar::kSecondColour;  // u32, red in the lowest byte
inline constexpr uint64_t kHalfSize = 0x70;
inline constexpr uint64_t kBlock = light_fixture_pvar::kBlock;
}  // namespace light_fixture_glow_pvar

inline constexpr uint16_t kSearchlightClass = 823;
// The record whose hook draws the searchlight's beam.
inline constexpr uint32_t kSearchlightBeamLevel = 5;
inline constexpr uint32_t kSearchlightBeamAddress = 0x30c0a8;
inline constexpr float kSearchlightSwing = 0.5235988f;  // 30 degrees
inline constexpr uint64_t kLightFixtureGlowTexture = 11;

// "U180 823".
void rorive_searchlight_update(ServicesContext& ctx, uint64_t slot);

// The glow of "U207 1511": nothing for a row outside the table, a block under
// 116 bytes or a row without a published transform.
FxBatch light_fixture_beam(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
