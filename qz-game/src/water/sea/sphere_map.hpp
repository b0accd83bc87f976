// The sphere-mapped texture coordinates of a reflective surface's point:
// the view direction mirrored about the surface normal and mapped onto a
// sphere map. Host single precision, each operation rounded once in order.
#pragma once

#include <array>

namespace qz::game {

// (u, v) of point p with normal n seen from eye e, the map scaled by s and
// offset by (ou, ov). A point at the eye, a zero normal or a reflection
// straight into -z has no direction: such a point gets the map's centre
// (0.5 s + ou, 0.5 s + ov).
std::array<float, 2> sphere_map_uv(const std::array<float, 3>& p, const std::array<float, 3>& n,
                                   const std::array<float, 3>& e, const std::array<float, 2>& offset, float s);

}  // namespace qz::game
