// The zurorad flame (class 671): a standing fire of level 8 placed by the
// level data. It is drawn as a deformed, scrolling sheet (flame_sheet.hpp),
// throws off two kinds of particles (rising steam of type 43 and embers of
// type 22) and lights its surroundings through one of the game state's eight
// light slots. It has no collision or attack of its own.
//
// Each tick the update decides whether the flame is near enough to the
// camera to be shown, keeps or frees its light slot and, while shown, asks
// for its frame hook (kind 12, run at the start of the next moby run) and its
// draw list (kind 9, read by the effect drawing). The frame hook then steps
// the flicker values, emits the particle bursts and walks the light about
// the sheet; it runs at most once per update. A block shorter than 352 bytes
// leaves both idle. Geometry in plain single precision; the random draws and
// frame scaling are the console's.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/zurorad/flame_sheet.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZuroradFlameClass = 671;
// "U286 671 draw", whose calls run the frame hook and the draw list.
inline constexpr uint32_t kZuroradFlameLevel = 8;
inline constexpr uint32_t kZuroradFlameDrawAddress = 0x2F5E58;
inline constexpr uint8_t kZuroradFlameNoLight = 255;

// The fade of this tick for a flame `d` from the camera with draw distance
// `reach` and fade width `width`: 0 beyond the reach, falling from 1 to 0
// across the last `width` of it, 1 nearer.
float zurorad_flame_fade(float d, float reach, float width);

// The update routine of "U286 671".
void zurorad_flame_update(ServicesContext& ctx, uint64_t slot);

// The frame hook of "U286 671 draw" (kind 12).
void zurorad_flame_frame_hook(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
