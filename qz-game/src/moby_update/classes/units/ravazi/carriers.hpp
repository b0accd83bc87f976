// The carriers of level 3: the carrier ("L03 914", class 914), a standing
// machine the hero talks to, and the train car ("U126 1210", class 1210)
// that the train engine pulls.
//
// The carrier: every conversation sets level event flag 25 and puts the
// hero's respawn placement 2.7 in front of it; with interaction mode 2 the
// tick after the conversation also commits the respawn checkpoint of its
// level cuboid. A hit of hit type 3 wrecks it for good: it explodes, raises
// story flag 5, is recorded destroyed and stands from then on as a smoking
// wreck (ten draws and a one-in-three chance step every tick). A carrier
// already recorded destroyed starts wrecked, without the blast.
//
// The car keeps its block's header words, its coupling distance and its
// platform motion record while no engine pulls it (an engine sets the
// skip-update flag on every car it pulls).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kCarrierClass = 914;

namespace carriers_field {
// The carrier's block (grown to 80 bytes every tick).
inline constexpr uint64_t kInteraction = 0;   // the 64-byte interaction block
inline constexpr uint64_t kMode = 4;          // u16, 2: a conversation commits the checkpoint
inline constexpr uint64_t kDialog = 54;       // u16 the dialog entry
inline constexpr uint64_t kCheckpointCuboid = 76;  // i32 level cuboid, -1 none
inline constexpr uint64_t kCarrierBlock = 80;
// The car's header words (its block must hold 200 bytes).
inline constexpr uint64_t kCarMark = 92;      // u32 3
inline constexpr uint64_t kCarHeaderA = 96;   // u32 0
inline constexpr uint64_t kCarHeaderB = 100;  // u16 0
inline constexpr uint64_t kCarHeaderC = 104;  // u8 4
inline constexpr uint64_t kCarHeaderD = 126;  // u16 13
}  // namespace carriers_field

namespace carriers_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalked = 2, kWrecked = 3;
}

// The level event flag of a visit, the story flag of the wreck.
inline constexpr uint64_t kCarrierVisitFlag = 25;
inline constexpr uint32_t kCarrierStoryFlag = 5;
// The hit type that wrecks the carrier.
inline constexpr uint8_t kCarrierWreckHitType = 3;

// The carrier's blast: it hurts nobody.
inline constexpr ExplosionRecord kCarrierBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 1, 0, 1};

void carriers_update(ServicesContext& ctx, uint64_t slot);
void carriers_car_update(ServicesContext& ctx, uint64_t slot);

// One tick of the wreck's smoke: ten draws, the chance step, and on about
// one tick in three a puff with its life draw.
void carriers_wreck_smoke(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
