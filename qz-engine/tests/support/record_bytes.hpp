// Reading the little-endian words of a built record in a test.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine::test_support {

// The 32-bit float at byte `at` of `b`.
inline float f32_at(std::span<const uint8_t> b, size_t at) {
    return std::bit_cast<float>(formats::load_le32(b.data() + at));
}

}  // namespace qz::engine::test_support
