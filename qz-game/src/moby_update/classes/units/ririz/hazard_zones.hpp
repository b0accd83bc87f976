// Three small units of the ririz level:
// - the hazard zone ("U216 1039"): two sets of 32 level cuboids. A hero of
//   the plain body inside a first-set cuboid falls to his death (hero state
//   119, once per tick); a hero in a robot body inside one, or any hero
//   inside a second-set cuboid, ends the body's run (a kind-3 level-flow
//   request and a kind-3 override). A hero mounted in a live class-69 moby
//   is left alone.
// - the floater ("U221"): scenery that bobs 3 units round its base height
//   over 600 frames, held still while a cut-scene holds the hero, and in
//   state 2 drifts away (its velocity slowing by 0.985 a tick while its
//   fourth word exceeds 1) and is removed unless the hold is active.
// - the slider ("U204"): in state 2 slides between its start and its end
//   (11 units along its own y axis) toward a target progress that other
//   units set, back in state 1 once there.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace ririz_hazard_zone_pvar {
inline constexpr uint64_t kFirstSet = 0x00, kSecondSet = 0x80, kSetSize = 32;
inline constexpr uint64_t kMinBlock = 256;
}  // namespace ririz_hazard_zone_pvar

namespace ririz_floater_pvar {
inline constexpr uint64_t kVelocity = 0x00, kBaseHeight = 0x0c, kSpin = 0x10;
inline constexpr uint64_t kMinBlock = 32;
}  // namespace ririz_floater_pvar

namespace ririz_slider_pvar {
inline constexpr uint64_t kStart = 0x00, kEnd = 0x10, kProgress = 0x20, kSpeed = 0x24, kTarget = 0x28;
inline constexpr uint64_t kMinBlock = 44;
}  // namespace ririz_slider_pvar

inline constexpr uint16_t kRirizHazardZoneClass = 1039, kRirizSliderClass = 367;
// The hero state of the death fall, of riding a mount, and of a
// cut-scene's hold; the class of the mount the zones leave alone.
inline constexpr uint32_t kHazardDeathFallState = 119, kHazardMountedState = 50, kFloaterHoldState = 114;
inline constexpr uint16_t kHazardMountClass = 69;

void ririz_hazard_zone_update(ServicesContext& ctx, uint64_t slot);
void ririz_floater_update(ServicesContext& ctx, uint64_t slot);
void ririz_slider_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
