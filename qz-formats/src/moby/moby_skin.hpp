// The skinning slots of a moby packet group: a model of the vector unit's
// small memory in which each vertex stored, blended and used joint matrices.
// Replaying the per-vertex commands on it tells which joints move a vertex
// and with which weights.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// The joints of one vertex: kind 1 single joint (w1 = 256), 2 two-way blend,
// 3 three-way blend; unused joints and weights are 0. Weights sum to 256.
struct JointBlend {
    uint8_t kind = 0;
    uint8_t j1 = 0, j2 = 0, j3 = 0;
    uint16_t w1 = 0, w2 = 0, w3 = 0;

    static JointBlend single(uint8_t joint) { return JointBlend{1, joint, 0, 0, 256, 0, 0}; }
    friend bool operator==(const JointBlend&, const JointBlend&) = default;
};

// 256 byte addresses of which only multiples of 4 are used; 244 and above are
// the sink/constant area, which can be stored to but not loaded from.
struct SkinSlots {
    std::array<bool, 256> written{};
    std::array<JointBlend, 256> blends{};
};

FResult<void> skin_store(SkinSlots& slots, uint8_t address, const JointBlend& blend);
FResult<JointBlend> skin_load(const SkinSlots& slots, uint8_t address);

// One vertex's commands (bytes 0..7 of its record). `kind` is the vertex's
// place in the packet: 1 two-way blend vertices, 2 three-way, 3 main.
FResult<JointBlend> skin_vertex(SkinSlots& slots, uint8_t kind, const std::array<uint8_t, 8>& b);

// The explicit blend of a metal vertex (bytes 8..15 of its record).
FResult<JointBlend> metal_vertex_blend(const std::array<uint8_t, 8>& m);

}  // namespace qz::formats
