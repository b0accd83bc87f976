// The panel door of level 11 ("U363 1157", class 1157): 24 panels (class
// 1207) laid out around the door in four rows of six, every tick. When its
// controller moby raises its group-control byte to 1 the screen fades out,
// the hero is held at the controller, the camera moves from one level cuboid
// to another while the panels swing open, the screen fades back and the hero
// is released. A controller byte of 2 opens the door at once.
//
// States: 0 start (spawns the panels), 1 closed, 2 fading out, 3 camera move
// and opening, 4 fading back, 5 open. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_panel_door_pvar {
inline constexpr uint64_t kPanels = 0;  // 24 rows, 4 bytes each; -1 = none
inline constexpr uint64_t kController = 96;
inline constexpr uint64_t kCameraFrom = 100;
inline constexpr uint64_t kCameraTo = 104;
inline constexpr uint64_t kProgress = 108;
inline constexpr uint64_t kSpeed = 112;
inline constexpr uint64_t kLastProgress = 116;
inline constexpr uint64_t kFade = 120;
inline constexpr uint64_t kBlock = 124;
}  // namespace dadurude_panel_door_pvar

inline constexpr uint16_t kDadurudePanelDoorClass = 1157;
inline constexpr uint16_t kDadurudeDoorPanelClass = 1207;
inline constexpr uint64_t kDadurudeDoorPanels = 24;
// The hero's scripted-hold state while the camera moves.
inline constexpr uint32_t kDadurudeDoorHeroHold = 114;

void panel_door_update(ServicesContext& ctx, uint64_t row);
// Places the 24 panels around the door by its opening progress.
void panel_door_layout(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
