// The trespasser lock of level 2: three concentric rings of twelve cells
// and twelve fixed lamps, drawn over the game picture as HUD quads on the
// 512 x 416 target (centre 256, 208). The drawing lights the pieces whose
// beam runs free across the dial to a lamp and marks the lamps they reach;
// the lock's update reads the lamps between two drawings.
//
// Private block (at least 288 bytes): 20/24/28 ring rotations, 32 + 48r +
// 4c the cells (0 empty, 2 piece, 3 lit this frame, other values fixed
// pieces), 176 + 4k the lamps (0 off, 1 on, 2 reached this frame), 224 the
// turning ring (1..3), 228 its turn angle (radians, 0 at rest), 236 the
// dial texture, and for the update: 0 the cooldown record, 16 the lock
// timer, 18 the stood-on flag, 232 the camera cuboid (-1 none), 240 the
// camera start point, 256 its start angles, 272 the camera blend and 276
// its speed, 284/286 the input flags. Plain single precision.
//
// The update ("U96", class 615): the hero stands on the lock's pad; with the
// Reruzurave (item 26) selected and fired the lock takes the hero (state
// 114) and the camera, the pad turns the selected ring by 6 degrees a tick
// (one cell in five ticks) and moves the selection, and the lock queues its
// drawing every tick. When every lamp is reached and the lock timer has run
// out it is solved and, on the hero's confirmation, opened for good.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTrespasserLockClass = 615;
inline constexpr uint64_t kTrespasserLockBlock = 288;
// The console global word that holds the dial texture.
inline constexpr uint32_t kLockDialTextureWord = 0x161b1c;
// The item that works the lock.
inline constexpr uint32_t kLockItem = 26;

// The unit's update ("U96").
void trespasser_lock_update(ServicesContext& ctx, uint64_t moby);

// Five quads of texture 16 from angle a to b between the two radii.
void lock_band_quads(std::vector<HudQuad>& out, float a, float b, float outer, float inner, uint32_t colour);
// The two quads of a beam at angle theta from radius a to b.
void lock_beam_quads(std::vector<HudQuad>& out, float theta, float a, float b, uint32_t colour, uint64_t frame);

// The lock's deferred drawing (call code 17): lights, lamps and quads.
void trespasser_lock_draw(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
