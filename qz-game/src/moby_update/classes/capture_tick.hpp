// The captured creature's side of the Dora Dezeri, once a tick while it is
// held: turned toward the vortex, lifted, drawn into the mouth while it
// shrinks and turns, stored, flown as a homing and bouncing shot after it
// was fired, or dropped; the capture ends with a burst, a landing or the
// creature's removal. Plain single precision.
//
// The vortex fields in the game state's names: the vortex is out while the
// held block is active; the mouth and axes are its mouth and axes; the
// cannon slots its slots; the stored count its held count; the creatures
// stored while the vortex is out its status word; the feedback bytes status
// a and b; the upgrade its extra slots; a creature near the mouth status c.
// A moby's primitive mask is its rig word; the hero's item frame its
// equipment rows; a template's grid default and class word its kept-in-grid
// byte and kind word.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

// 1 on the tick a dropped creature lands (its class update takes over), else 0.
uint32_t capture_tick(ServicesContext& ctx, uint64_t row, uint64_t turn_block);
void capture_keepalive(ServicesContext& ctx, uint64_t row, uint64_t record);
uint32_t capture_absorb(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& at);
uint32_t capture_store(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& at);
void capture_end(ServicesContext& ctx, uint64_t row, uint64_t record, bool burst);
void capture_burst(ServicesContext& ctx, uint64_t row);
void capture_hand_over(ServicesContext& ctx, uint64_t row);

// The rotation rows become euler_to_matrix(angles) x the vortex axes while
// the vortex is out; flag 0x4 is set and the grid cell refreshed.
void vortex_orient_moby(ServicesContext& ctx, uint64_t row, float ax, float ay, float az);

}  // namespace qz::game
