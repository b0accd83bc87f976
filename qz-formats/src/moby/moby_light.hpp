// Moby lighting as the console's vector unit did it: the 128-byte light block
// of a moby (its light directions turned into the moby's frame, the light
// colours, back factors and ambient), the tinted single-light form, and the
// CPU vertex colours of a class's packets in the bind pose.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// Rows 0-2: x, y, z of the two turned directions; rows 3 and 4 the colours;
// row 5 zero; row 6 (back 1, back 2, 0.0, 1.0), the back factors as -|k|;
// row 7 the ambient accumulators.
struct MobyLightMatrices {
    std::array<Ps2Vec, 8> rows{};
    friend bool operator==(const MobyLightMatrices&, const MobyLightMatrices&) = default;
};
static_assert(sizeof(MobyLightMatrices) == 128);

// The moby's matrix: three groups of four floats (the fourth of each unread).
using MobyLightMatrix = std::array<Ps2Vec, 3>;

// word: byte 0 record A, byte 1 record B, byte 2 the blend amount; ambient:
// bytes 0-2 red, green, blue; alpha: the callers pass 128.
MobyLightMatrices light_matrices(const MobyLightMatrix& matrix, const DirectionalLights& lights, uint32_t word,
                                 uint32_t ambient, uint8_t alpha);
// The tinted form: one warm light whose strength follows the record's brightness.
MobyLightMatrices moby_light_setup(const MobyLightMatrix& matrix, const DirectionalLights& lights, uint32_t word,
                                   uint32_t ambient, uint8_t alpha);

// Lane l below `count`: a[l] * wa + b[l] * wb; at or above it a[l] unchanged.
Ps2Float light_blend_lanes(int count, const Ps2Vec& a, Ps2Float wa, const Ps2Vec& b, Ps2Float wb, int lane);
// The direction turned by the negated axis columns (X, Y, Z), then scaled by
// its inverse length.
Ps2Vec turn_light_direction(const std::array<Ps2Vec, 3>& columns, const Ps2Vec& direction);

// One vertex colour from the light block, the normal-table pair (i, j) and
// the packet's multiplier colour; joint: the three rows of the vertex's frame.
uint32_t moby_vertex_colour(const MobyLightMatrices& block, const NormalTable& normals,
                            const std::array<Ps2Vec, 3>& joint, uint8_t i, uint8_t j, uint32_t multiplier);
// The packet's multiplier colours (none for a metal packet).
std::vector<uint32_t> moby_packet_multipliers(const MobyPacket& packet);
// One colour list per packet, in packet order; duplicates take the colour of
// the vertex whose cache slot they copy, in this call.
std::vector<std::vector<uint32_t>> moby_cpu_vertex_colours(std::span<const MobyPacket> packets,
                                                           const MobyLightMatrices& block, const NormalTable& normals);

}  // namespace qz::formats
