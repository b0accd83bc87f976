// Small geometric routines of the level units' effects: how much of a
// sphere the view sees, and the corners of a square billboard facing a
// direction. They live in the units' own namespace: the effect renderer has
// routines of the same names with other records. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {
struct ViewRecord;
}  // namespace qz::game

namespace qz::game::units {

// The sphere (centre x, y, z and radius, world units) against the view:
// -1 when the view's cull test with `margin` as its far limit rejects it,
// 1 when it lies whole inside a cone a little narrower than the view's (its
// edges moved in by the radius times the mean of sqrt(16 tan^2 + 1) / sec
// over the two axes), beyond the near plane at 32/1024 of a unit and short
// of 728 units, else 0.
int32_t view_sphere_visible(const ViewRecord& view, float margin, const std::array<float, 4>& sphere);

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
