/*
 * Mirrors the unit direction from eye to point about the normal and projects it onto a sphere map.
 * Zero lengths are not tested on the way; their NaN is caught once at the end.
 */
#include "qz-game/src/water/sea/sphere_map.hpp"

#include <cmath>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

float sphere_map_length(float x, float y, float z) {
    const float xx = x * x, yy = y * y, zz = z * z;
    return host::sqrt_f32((xx + yy) + zz);
}

}  // namespace

std::array<float, 2> sphere_map_uv(const std::array<float, 3>& p, const std::array<float, 3>& n,
                                   const std::array<float, 3>& e, const std::array<float, 2>& offset, float s) {
    const float dx = p[0] - e[0], dy = p[1] - e[1], dz = p[2] - e[2];
    const float dl = sphere_map_length(dx, dy, dz);
    const float vx = dx / dl, vy = dy / dl, vz = dz / dl;
    const float nl = sphere_map_length(n[0], n[1], n[2]);
    const float mx = -n[0] / nl, my = -n[1] / nl, mz = -n[2] / nl;
    // The normal's sign cancels out, since m enters twice. With v and m both (0, 0, -1), twice is
    // 2, r is (0, 0, 1) and k is 4, which lands on the map's centre.
    const float twice = 2.0f * ((vx * mx + vy * my) + vz * mz);
    float rx = vx - twice * mx, ry = vy - twice * my, rz = vz - twice * mz;
    const float rl = sphere_map_length(rx, ry, rz);
    rx = rx / rl;
    ry = ry / rl;
    rz = rz / rl;
    const float k = 2.0f * sphere_map_length(rx, ry, rz + 1.0f);
    const float u = (rx / k + 0.5f) * s + offset[0];
    const float v = (ry / k + 0.5f) * s + offset[1];
    // Each case without a direction divides 0 by 0 on the way.
    if (std::isnan(u) || std::isnan(v)) return {0.5f * s + offset[0], 0.5f * s + offset[1]};
    return {u, v};
}

}  // namespace qz::game
