// The enter-and-leave trigger box of level 13 ("U448 6", class 6): an
// invisible box, one of the level's cuboids. When the hero enters it, it sets
// the states of up to four mobys and four groups and its own state and
// group-control byte; when he leaves, a second set of values. 255 leaves a
// value alone.
//
// Block (grown to 60 bytes every tick): 0 cuboid (i32, -1 removes the box),
// 4..16 target rows, 20..32 target groups, 36 / 40 the targets' states on
// entering / leaving, 44 / 48 the groups' states, 52 / 53 its own state, 54 /
// 55 its own group-control byte, 56 the hero-inside byte (any value but 0 or
// 1 from the level keeps the box from ever acting).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zidedi_trigger_box_pvar {
inline constexpr uint64_t kCuboid = 0;
inline constexpr uint64_t kTargets = 4;
inline constexpr uint64_t kGroups = 20;
inline constexpr uint64_t kEnterStates = 36;
inline constexpr uint64_t kLeaveStates = 40;
inline constexpr uint64_t kEnterGroupStates = 44;
inline constexpr uint64_t kLeaveGroupStates = 48;
inline constexpr uint64_t kEnterOwn = 52;
inline constexpr uint64_t kLeaveOwn = 53;
inline constexpr uint64_t kInside = 56;
inline constexpr uint64_t kBlock = 60;
}  // namespace zidedi_trigger_box_pvar

inline constexpr uint16_t kZidediTriggerBoxClass = 6;

// The four targets' states from the bytes at m, the four groups' from g, the
// box's own state from o and its group-control byte from o | 2. A target is
// set only while it is inside the moby table and not removed; a group only
// when it is not -1 and lies in -128..127.
void zidedi_trigger_box_apply(ServicesContext& ctx, uint64_t row, uint64_t m, uint64_t g, uint64_t o);

// "U448 6".
void zidedi_trigger_box_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
