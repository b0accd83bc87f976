// What the water renderer draws of a body: its 17 x 17 surface vertices with
// their grey shading and environment-map coordinates, and the animated
// texture coordinates of its 46 texture points. The mesh is a pure function
// of the container and the camera; the texture step advances the body's
// scroll and phase words by one tick.
//
// Console arithmetic throughout; a result with the exponent 255 is handed on
// as the largest finite float of its sign.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

inline constexpr size_t kWaterMeshSide = 17;
inline constexpr size_t kWaterMeshVertices = kWaterMeshSide * kWaterMeshSide;  // 289
inline constexpr size_t kWaterTexturePoints = 46;

// Vertex v = 17 x row + column, rows along y.
struct WaterSurfaceMesh {
    std::vector<std::array<Ps2Float, 3>> positions;
    std::vector<uint32_t> colours;  // grey g as g x 0x010101
    std::vector<std::array<Ps2Float, 2>> env_uvs;
    friend bool operator==(const WaterSurfaceMesh&, const WaterSurfaceMesh&) = default;
};

// The mesh of body `body` from the shown height buffer, seen from `camera`.
// A body past the count stops the program.
WaterSurfaceMesh water_body_surface_mesh(const WaterBodies& w, uint64_t body, const std::array<Ps2Float, 3>& camera);
// The same mesh worked out vertex by vertex, or (`lanes`, on hosts that have
// them) four vertices at a time; the two give the same words.
WaterSurfaceMesh water_body_surface_mesh(const WaterBodies& w, uint64_t body, const std::array<Ps2Float, 3>& camera,
                                         bool lanes);

// Advances the body's scroll and phase words and returns its 46 texture
// points. Fewer than 46 texture points or flags stop the program.
std::array<std::array<Ps2Float, 2>, kWaterTexturePoints> water_body_uv_step(WaterBodies& w, uint64_t body);

// One environment coordinate of a reflection: (r[i] x 0.9) x 0.5 + 0.5, the
// 0.9 being the container's constant.
Ps2Float water_env_uv(const WaterBodies& w, const Ps2Vec& reflection, int component);

}  // namespace qz::game
