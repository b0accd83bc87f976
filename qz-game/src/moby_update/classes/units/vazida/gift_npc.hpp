// The gift character of level 16 ("U529 1377", class 1377): once the hero
// has talked to it inside its talk cuboid it puts him at a fixed spot,
// shows a help text and the pickup's text, sets pickup flag 33 and moves
// the respawn point to him. It also sets level values 112 (the hero in a
// second cuboid) and 113 (the hero in phase 15) once each, and turns head
// and body with the onlookers' joint tracking.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaGiftClass = 1377;
inline constexpr uint32_t kVazidaGiftPickup = 33;

namespace vazida_gift_pvar {
inline constexpr uint64_t kInteraction = 32;  // the interaction block
inline constexpr uint64_t kRange = 44;        // f32 20.0 from the start
inline constexpr uint64_t kHead = 96;         // head manipulator block
inline constexpr uint64_t kBody = 224;        // body manipulator block
inline constexpr uint64_t kTalkCuboid = 352;  // i32
inline constexpr uint64_t kValueCuboid = 356; // i32 the cuboid that sets level value 112
inline constexpr uint64_t kBlock = 384;
}  // namespace vazida_gift_pvar

namespace vazida_gift_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalked = 2, kDone = 3;
}

void vazida_gift_npc_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
