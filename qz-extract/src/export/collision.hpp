// A level's collision as a glTF pair, levels/NN/collision.gltf and .bin: one
// mesh "collision" whose primitives group the triangles by surface byte, each
// with a flat material coloured from the byte and extras that decode it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/gltf.hpp"
#include "qz-formats/src/level/collision.hpp"

namespace qz::extract {

// The triangles of one surface byte: positions and indices only, every
// corner a vertex of its own; a quad's two halves count as one face.
struct SurfaceMesh {
    MeshStreams streams;
    uint64_t faces = 0;
};
// By surface byte, ascending.
using SurfaceMap = std::map<uint8_t, SurfaceMesh>;
SurfaceMap collision_surface_map(std::span<const formats::CollisionTriangle> triangles);

// The base colour (R, G, B) of surface byte `b`: the bytes of b * 0x9e3779b1,
// low byte first, each 0.25 + byte / 400 in single precision.
std::array<float, 3> surface_colour(uint8_t b);
// {"surface", "surface_id" (-1 for none), "sound_class", "high_bit", "faces"}.
JsonValue surface_extras(uint8_t b, uint64_t faces);

// The collision item of one level.
XResult<void> export_collision(const fs::path& data, ExportContext& ctx, uint32_t level);

}  // namespace qz::extract
