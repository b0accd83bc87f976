// Effect hooks of level 1 whose records have no update of their own: what
// the effect pass draws for the mobys that queue them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct BlobShadow;
struct GameState;
struct MobyArray;

inline constexpr uint16_t kBlobShadowRecord = 254;  // "blob shadow"
inline constexpr uint16_t kGlowQuadRecord = 255;    // "1510 glow"
inline constexpr uint16_t kRingBeamRecord = 266;    // "U85 1135 beam"

// The band's height factor for a ring of radius r: 0.1 from 1.15 on, else
// clamp(2 (1.15 - r), 0, 1) + 0.1 (so 1.1 at 0.65 and below).
float ring_beam_height(float r);

// "U85 1135 beam": a growing ring about the moby, its radius the float at
// private offset 52; the 32 quads of the band (ring_quad with the moby's
// matrix rows and position), effect texture 19, mode 1. None for a row
// outside the table or a block under 56 bytes.
FxBatch ring_beam_hook(const MobyArray& table, const GameState& game, uint64_t row);

// One blob shadow's quad: a square of half side `size` about (x, y) at the
// entry's height, uvs (0, 1), (0, 0), (1, 1), (1, 0), grey (128, 128, 128,
// 64) at every corner.
FxPrim blob_shadow_quad(const BlobShadow& shadow);

// The quads of the entries of `row`, in list order.
std::vector<FxPrim> blob_shadow_prims_of(std::span<const BlobShadow> shadows, uint64_t row);

// "blob shadow": one group (effect texture 0, mode 0) of the quads of the
// frame's blob-shadow entries for the row; none when it has no entry or the
// row is outside the table.
FxBatch blob_shadow_hook(const MobyArray& table, const GameState& game, uint64_t row);

// "1510 glow": one quad whose four corners the owning unit keeps as twelve
// floats at private offsets 40 to 87, uvs (0, 0) (0, 1) (1, 0) (1, 1), red
// (255, 32, 32, 32) at every corner; effect texture 11, mode 1. None for a
// row outside the table or a block of 87 bytes or less.
FxBatch glow_quad_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
