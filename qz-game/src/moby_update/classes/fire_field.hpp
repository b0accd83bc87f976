// The fire field (class 760) and its manager (class 809). A field reserves a
// run of flame and ember cells in the game state's fire-cell table, places
// them at random points of its level cuboid, throws up rising flame
// particles while the hero is near and has its cells stepped through a
// deferred call each tick; the manager sets the cells' shared timings and
// scrolls the shared texture offset. Plain single precision; frame counts
// through the frame-time factor.
//
// Field private block (the field does nothing with fewer than 96 bytes):
//   0 first cell (i16)  2 flame count (i16)  4 cuboid (i32, -1 removes it)
//   8, 12 scroll speed range   16, 20 size a range   24, 28 size b range
//  32 particle rise per second  36, 40 particle size range
//  44, 46 particle alpha range (i16)  48, 52 particle life range (i32)
//  56 colour (from the bytes at 60, 61, 62)  64 ember count (i16)
//  66 particles on (i16)  68 ember size a  72 half extent  76 ember size b
//  80 half height
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace fire_field_pvar {
inline constexpr uint64_t kFirstCell = 0, kFlames = 2, kCuboid = 4, kScrollRange = 8, kSizeARange = 16,
                          kSizeBRange = 24, kRise = 32, kParticleSize = 36, kParticleAlpha = 44,
                          kParticleLife = 48, kColour = 56, kColourBytes = 60, kEmbers = 64, kParticlesOn = 66,
                          kEmberA = 68, kHalfExtent = 72, kEmberB = 76, kHalfHeight = 80, kBlock = 96;
}  // namespace fire_field_pvar

inline constexpr int32_t kFireCellCount = 1200;  // cells 0 to 1199 are stored
inline constexpr float kFireParticleReach = 128.0f;

// Kind 31.
void fire_field_update(ServicesContext& ctx, uint64_t slot);
// Kind 32.
void fire_field_manager_update(ServicesContext& ctx, uint64_t slot);

// The deferred call of code 0: one step of every stored cell of the field.
void fire_field_cells_step(ServicesContext& ctx, uint64_t slot);

// A flame cell placed anew (jitter, sizes and scroll speed drawn; the fade-in
// started; its hold (k + 1) steps for the field's k-th cell) and an ember
// cell made. The draws are made for every index; only cells 0 to 1199 are
// stored, the table grown with zero cells to hold them.
void fire_cell_place(ServicesContext& ctx, uint64_t field, int32_t cell);
void fire_cell_ember(ServicesContext& ctx, uint64_t field, int32_t cell);

}  // namespace qz::game
