// The zuvovuzaz host of level 16 ("U538 1455", class 1455): a character the
// hero talks to. After the dialog whose outcome is step 4 it starts a
// level-flow sequence and, when that is over, hands the hero item 31. It
// switches the level between two arrangements of moby groups, moves the
// hero to two fixed points when other units of the level set its unit byte,
// keeps the level's death height (115, or 100 during the high jump), offers
// a hint near itself while the hero lacks item 30, and turns head and body
// toward the hero moving about in front of it or toward random points.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kZuvovuzazHostClass = 1455;

namespace zuvovuzaz_host_pvar {
inline constexpr uint64_t kInteraction = 32;   // the 64-byte interaction block
inline constexpr uint64_t kPreviousStep = 36;  // u16 the dialog step before the current one
inline constexpr uint64_t kDialogFlag = 40;    // byte
inline constexpr uint64_t kReach = 44;         // f32 3.7 from the start
inline constexpr uint64_t kCurrentStep = 86;   // u16
inline constexpr uint64_t kStepFrame = 88;     // u32 the frame of the last step change
inline constexpr uint64_t kFirstGroups = 96;   // i32 x 16
inline constexpr uint64_t kSecondGroups = 160; // i32 x 8
inline constexpr uint64_t kStartHeading = 196; // f32
inline constexpr uint64_t kWatch = 200;        // i32 frames left of looking at the hero
inline constexpr uint64_t kGlanceTimer = 204;  // i32 frames until the next look point
inline constexpr uint64_t kGlance = 208;       // vec4 the look point
inline constexpr uint64_t kHead = 224;         // head manipulator block
inline constexpr uint64_t kBody = 352;         // body manipulator block
inline constexpr uint64_t kBlock = 480;
}  // namespace zuvovuzaz_host_pvar

namespace zuvovuzaz_host_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kAfterDialog = 2, kMoved = 3, kAfterSequence = 4;
}

inline constexpr uint32_t kZuvovuzazItem = 31;
inline constexpr uint32_t kZuvovuzazHintItem = 30;

// The previous step takes the current one; the current becomes `step`,
// stamped with the frame.
void vazida_host_set_dialog_step(MobyArray& table, uint64_t slot, uint16_t step, uint64_t frame);
// A: the first set of groups on (update, shown, grid), the second off, the
// death height 74 also held in the hero snapshot, the value 76, voice 2 <- 6.
void vazida_host_arrangement_a(ServicesContext& ctx, uint64_t slot);
// B: the first set off, the second on (out of the grid), the value 100,
// voice 0 <- 8.
void vazida_host_arrangement_b(ServicesContext& ctx, uint64_t slot);

void vazida_zuvovuzaz_host_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
