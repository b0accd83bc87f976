// The ships' glass tables, read from the level overlay: per ship its glass
// points, their second points and the quads over them, and one word. The
// effect renderer draws the ship's glass from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"

namespace qz::engine {

inline constexpr uint32_t kShipGlassMaxPoints = 256, kShipGlassMaxQuads = 256;

struct ShipGlass {
    std::vector<std::array<uint8_t, 16>> points, second_points;
    std::vector<std::array<uint16_t, 4>> quads;  // indexes into the points
    uint32_t word = 0;
    friend bool operator==(const ShipGlass&, const ShipGlass&) = default;
};

// The console addresses of the six per-ship tables, each an array of u32
// with one entry per ship.
struct ShipGlassTables {
    uint32_t point_counts = 0, quad_counts = 0, points = 0, second_points = 0, quads = 0, words = 0;
};

// The glass of ships first..last (both included), one entry per ship: none
// for a ship with more than 256 points or quads, a quad index past its
// points, or a read outside the overlay; the other ships are still read.
std::vector<std::optional<ShipGlass>> moby_class_fx_mesh(const ShipGlassTables& tables,
                                                         const formats::EeImage& overlay, uint32_t first,
                                                         uint32_t last);

}  // namespace qz::engine
