// Shape records for the tests of the shape and joint services.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/paths.hpp"

namespace qz::game::test {

// The float's bytes at the record's offset.
inline void put_shape_float(formats::ShapeRecord& r, size_t at, float v) {
    const uint32_t w = std::bit_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i) r.bytes.at(at + i) = uint8_t(w >> (8 * i));
}

// A cuboid record: the identity inverse rows around the centre (cx, cy, cz),
// scaled by 1/2 (a box of half-size 2).
inline formats::ShapeRecord cuboid_at(float cx, float cy, float cz) {
    formats::ShapeRecord r{};
    auto put = [&](size_t at, float v) { put_shape_float(r, at, v); };
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(64, 0.5f);
    put(84, 0.5f);
    put(104, 0.5f);
    return r;
}

}  // namespace qz::game::test
