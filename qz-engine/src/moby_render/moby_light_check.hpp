// The light check: the vertex shader's lighting formula replayed on the CPU
// in plain 32-bit floats, in the shader's order of operations, and measured
// against the console-exact colours of the level load (QZ_MOBY_LIGHT_CHECK).
// It changes nothing that is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"
#include "qz-formats/src/world/lights.hpp"

namespace qz::engine {

// What the check found over some colour sets.
struct MobyLightCheckTotals {
    uint64_t vertices = 0;   // compared
    uint64_t over_one = 0;   // largest channel difference above 1
    uint32_t largest = 0;    // largest channel difference
    uint64_t differ = 0;     // any difference
    void add(const MobyLightCheckTotals& more);
    friend bool operator==(const MobyLightCheckTotals&, const MobyLightCheckTotals&) = default;
};

// The shader's colour of one vertex: the normal of the table pair
// (azimuth, elevation) through an identity joint, the three lights with
// their back factors, the ambient words and the base colour (RGBA bytes).
uint32_t moby_light_replica_vertex(const formats::NormalTable& normals, const formats::MobyLightMatrices& setup,
                                   uint8_t azimuth, uint8_t elevation, uint32_t base);
// The same for four vertices at once, lane by lane; equal to four calls of
// the one-vertex form.
std::array<uint32_t, 4> moby_light_replica_vertices4(const formats::NormalTable& normals,
                                                     const formats::MobyLightMatrices& setup,
                                                     const std::array<uint8_t, 4>& azimuth,
                                                     const std::array<uint8_t, 4>& elevation,
                                                     const std::array<uint32_t, 4>& base);

// One class's colour set against the replica: per packet up to the shortest
// of its vertices, its base colours and the set's colours (the packets up to
// the shortest of the three lists), four vertices at a time.
MobyLightCheckTotals compare_moby_light_replica(const formats::NormalTable& normals,
                                                std::span<const formats::MobyPacket> packets,
                                                const formats::MobyLightMatrices& setup,
                                                const std::vector<std::vector<uint32_t>>& colours);
// The same, one vertex at a time (the benchmark's reference).
MobyLightCheckTotals compare_moby_light_replica_one_by_one(const formats::NormalTable& normals,
                                                           std::span<const formats::MobyPacket> packets,
                                                           const formats::MobyLightMatrices& setup,
                                                           const std::vector<std::vector<uint32_t>>& colours);

// "moby light check (identity palette, {} distinct colour sets): … differ at all\n".
std::string moby_light_check_line(size_t colour_sets, const MobyLightCheckTotals& totals);

}  // namespace qz::engine
