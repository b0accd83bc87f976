// The engine glow of the player's ship (effect call 14): per emitter of the
// ship's variant a glow square facing along the ship's heading, sized and
// coloured by the moby's effect level; and the ship's readings that its
// shadow and trails share with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyRecord;
struct ServicesContext;

// Effect call 14: the engine glow items of the moby into the glow map, one
// random value drawn per emitter unless the moby's spread is 0.
void ship_glow_update(ServicesContext& ctx, uint64_t moby);
// The glow squares of the variant's emitters placed by `matrix`, sized and
// coloured by the moby's effect level plus each emitter's random value.
FxPrimBatch ship_glow_quads(const MobyRecord& ship, const std::array<Ps2Float, 16>& matrix, uint32_t variant,
                            std::span<const int32_t> values);
using GlowTemplate = std::array<std::array<float, 3>, 4>;
// A square of side 2 half facing along the matrix's row 0, around the
// emitter point (x, y, z in the matrix's rows) from the centre.
std::array<std::array<float, 3>, 4> glow_quad_corners(const GlowTemplate& corners,
                                                      const std::array<Ps2Float, 16>& matrix,
                                                      const std::array<float, 3>& centre, float half,
                                                      const std::array<float, 4>& emitter);

// The class of the half-red ship, whose glow and tint differ.
inline constexpr uint16_t kHalfRedShip = 533;
// The ship's variant (0..2): the game state's ship number, clamped.
uint32_t ship_variant(const GameState& g);
// The bounding sphere's centre in world units.
std::array<float, 3> ship_bounds_centre(const MobyRecord& m);
// Row `row` (0..2) of a moby matrix, x y z.
std::array<float, 3> ship_matrix_row(const std::array<Ps2Float, 16>& m, size_t row);
// The texture corners of the ship's squares.
inline constexpr std::array<std::array<float, 2>, 4> kShipQuadUv = {
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};

}  // namespace qz::game
