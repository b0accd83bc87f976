// The energy film of the dodiv shimmer panel: six layers, each two textured
// quads in the panel's frame (the film and, above it, a strip fading to
// black), stacked 0.1 apart and scrolled by two slow waves of the frame
// number. The panel asks for it every tick; the effect pass builds the
// layers here. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

inline constexpr uint64_t kDodivAirlockTexture = 44;
inline constexpr uint32_t kDodivAirlockLayers = 6;

using DodivAirlockRow = std::array<float, 3>;
struct DodivAirlockFrame {
    std::array<DodivAirlockRow, 3> rows{};  // the panel's matrix rows r0, r1, r2
    DodivAirlockRow position{};
};

// The local corner in world space: x' = x width, y' = y + offset,
// z' = z height; position + (z' r2 + (y' r1 + x' r0)), lane by lane.
DodivAirlockRow dodiv_airlock_corner(const DodivAirlockRow& local, const DodivAirlockFrame& frame, float width,
                                     float height, float offset);

// One wave of a layer at the frame number: the frame modulo the period's
// 360 multiple (truncated, at least 1), as an angle from -pi; its sine or
// cosine.
float dodiv_airlock_wave(uint64_t frame_number, float period, bool sine);

// The draw lists of layers [first, end) in order, two quads each; layers
// past the sixth give nothing.
std::vector<FxPrimBatch> dodiv_airlock_shimmer(uint64_t frame_number, const DodivAirlockFrame& frame, float width,
                                               float height, uint32_t first, uint32_t end);

}  // namespace qz::game
