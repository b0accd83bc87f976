// What the particle system keeps for marks on the ground: the level's
// height grid (one byte per cell, 0 the highest height), a probe that finds
// where a short vertical segment meets the ground, and the reference point
// that fades marks with their distance. Grid and probe are shared with their
// owners; a mark being made holds its own references to them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct GroundHeightGrid {
    std::vector<uint8_t> bytes;  // row by row, `width` cells to a row
    uint32_t width = 0;
    formats::Ps2Float lowest{};
    formats::Ps2Float highest{};
};

struct GroundHit {
    bool hit = false;
    formats::Ps2Vec point{};
    friend bool operator==(const GroundHit&, const GroundHit&) = default;
};

// A segment query against the level's ground.
class GroundMarkProbe {
public:
    virtual ~GroundMarkProbe() = default;
    virtual GroundHit segment_hit(const formats::Ps2Vec& a, const formats::Ps2Vec& b) const = 0;
};

struct GroundMarkSource {
    std::shared_ptr<const GroundHeightGrid> height_grid;  // none: no marks
    std::shared_ptr<const GroundMarkProbe> probe;             // none: nothing is hit
    std::array<formats::Ps2Float, 3> reference{};
    friend bool operator==(const GroundMarkSource&, const GroundMarkSource&) = default;
};

}  // namespace qz::game
