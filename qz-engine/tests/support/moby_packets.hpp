// Small moby packets for the render tests, written field by field.
#pragma once

#include <cstdint>

#include "qz-formats/src/moby/moby_packet.hpp"

namespace qz::engine::test_support {

// A vertex at (x, 0, z) on joint 0 alone, normal byte 0.
inline formats::MobyVertex moby_vertex_at(int16_t x, int16_t z = 0) {
    formats::MobyVertex v;
    const auto ux = static_cast<uint16_t>(x);
    v.position = {static_cast<uint8_t>(ux), static_cast<uint8_t>(ux >> 8), 0, 0};
    v.last_position = static_cast<uint16_t>(z);
    v.blend_kind = 1;
    v.weights = {256, 0, 0};
    return v;
}

}  // namespace qz::engine::test_support
