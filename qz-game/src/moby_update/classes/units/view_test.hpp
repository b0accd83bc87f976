// Small geometric routines of the level units' effects: the corners of a
// square billboard facing a direction. They live in the units' own
// namespace: the effect renderer has routines of the same names with other
// records. Plain single precision.
#pragma once

#include <array>

namespace qz::game::units {

struct BillboardQuadIn {
    std::array<float, 3> centre{};
    float half_size = 0;
    std::array<float, 3> facing{};
};

// The 80-byte corner record: four corners, then the texture coordinates
// (0, 1), (0, 0), (1, 1), (1, 0).
struct BillboardQuadOut {
    std::array<std::array<float, 3>, 4> corners{};
    std::array<std::array<float, 2>, 4> uv{};
    friend bool operator==(const BillboardQuadOut&, const BillboardQuadOut&) = default;
};

// Corner k = centre + half size x (offset k less its part along the unit
// facing direction), for the offsets (1, -1, 0), (-1, -1, 0), (1, 1, 0) and
// (-1, 1, 0); a facing of zero length leaves the offsets whole.
void billboard_quad(BillboardQuadOut& out, const BillboardQuadIn& quad);

}  // namespace qz::game::units
