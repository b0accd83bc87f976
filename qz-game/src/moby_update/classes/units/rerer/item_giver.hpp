// The item giver of level 12 ("U398 328", class 328): a character with two
// props (classes 1217 and 406) who can be spoken to while the hero does not
// own item 4. A conversation that ends with the answer 2 hands over item 4,
// shows message 12006 and queues the level flow's next step. Once
// interaction value 70 is set the props go and the character plays its
// other idle sequence. States: 0 start, 1 waiting, 2 talking.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rerer_item_giver_pvar {
inline constexpr uint64_t kInteraction = 32;  // the 64-byte interaction block
inline constexpr uint64_t kAnswer = 36;       // u16, the conversation's answer
inline constexpr uint64_t kTalkRadius = 44;   // f32
inline constexpr uint64_t kOwnedMark = 86;    // u16, 0xffff when item 4 was owned at start
inline constexpr uint64_t kLook = 96;         // head 96, body 224, glance 368, countdowns 388 and 392
inline constexpr uint64_t kCheckpoint = 352;  // i32 level cuboid, negative none
inline constexpr uint64_t kFirstProp = 356;   // u32 row + 1, 0 none
inline constexpr uint64_t kSecondProp = 360;  // u32 row + 1, 0 none
inline constexpr uint64_t kBlock = 400;
}  // namespace rerer_item_giver_pvar

inline constexpr uint16_t kRererItemGiverClass = 328;
inline constexpr uint16_t kRererItemGiverFirstPropClass = 1217;
inline constexpr uint16_t kRererItemGiverSecondPropClass = 406;
inline constexpr uint32_t kRererItemGiverItem = 4;
inline constexpr uint64_t kRererItemGiverDoneValue = 70;  // the interaction value that ends the props
inline constexpr int32_t kRererItemGiverMessage = 12006;

void rerer_item_giver_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
