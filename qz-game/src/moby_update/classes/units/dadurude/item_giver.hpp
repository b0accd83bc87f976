// The two talking characters of level 11 that hand the hero an item when a
// conversation ends with the answer 2: the item giver ("U363 90", class 90,
// item 3), who talks only while the hero stands in its cuboid, and the guide
// ("U365 298", class 298, item 35), who also offers a hint and sends its
// respawn group's request when the hero comes close. Both keep their
// interaction block at 0 and turn head and body toward the hero.
//
// States: 0 start, 1 waiting to be spoken to, 2 talking; the item giver's 3:
// done, item 3 was owned at start.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_item_giver_pvar {
inline constexpr uint64_t kInteraction = 0;  // the 64-byte interaction block
inline constexpr uint64_t kAnswer = 4;       // u16, the conversation's answer
inline constexpr uint64_t kRange = 12;       // f32, the talk range
inline constexpr uint64_t kCuboid = 64;      // i32, the cuboid the hero talks from (negative never)
inline constexpr uint64_t kLook = 112;       // head 112, body 240, glance 368, countdowns 388 and 392
inline constexpr uint64_t kBlock = 400;
}  // namespace dadurude_item_giver_pvar

namespace dadurude_guide_pvar {
inline constexpr uint64_t kInteraction = 0;
inline constexpr uint64_t kAnswer = 4;
inline constexpr uint64_t kRange = 12;
inline constexpr uint64_t kCheckpoint = 72;  // i32, the cuboid committed when the hero comes close (negative none)
inline constexpr uint64_t kLook = 80;        // head 80, body 208, glance 336, countdowns 352 and 356
inline constexpr uint64_t kBlock = 368;
}  // namespace dadurude_guide_pvar

inline constexpr uint16_t kDadurudeItemGiverClass = 90;
inline constexpr uint16_t kDadurudeGuideClass = 298;
inline constexpr uint32_t kDadurudeItemGiverItem = 3;
inline constexpr uint32_t kDadurudeGuideItem = 35;

void dadurude_item_giver_update(ServicesContext& ctx, uint64_t row);
void dadurude_guide_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
