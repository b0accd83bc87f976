// The group watcher of level 11 ("U401 1350", class 1350): raises story flag
// 19 once the moby group it watches has no living member left, asking again
// every tick. A remove marker of -1 takes the watcher away on its first tick;
// a block shorter than 8 bytes leaves it inert.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_group_watch_pvar {
inline constexpr uint64_t kRemove = 0;  // -1 removes the watcher
inline constexpr uint64_t kGroup = 4;   // -1 none
inline constexpr uint64_t kBlock = 8;
}  // namespace dadurude_group_watch_pvar

inline constexpr uint16_t kDadurudeGroupWatchClass = 1350;
inline constexpr uint32_t kDadurudeGroupWatchFlag = 19;

void group_watch_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
