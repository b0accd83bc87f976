// A global/vendor.bin file: 16 offsets, each 0 or that of a sequence that
// follows the header (a given sequence is laid out after the one before it,
// 16-byte aligned), the whole WAD-packed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::test_support {

// The unpacked bytes; entries past 16 are ignored and missing ones are 0.
std::vector<uint8_t> vendor_bin_plain(const std::vector<std::optional<formats::test::SequenceSpec>>& sequences);
std::vector<uint8_t> vendor_bin_bytes(const std::vector<std::optional<formats::test::SequenceSpec>>& sequences);

}  // namespace qz::engine::test_support
