// The test side's encoder of the moby formats: VIF lists, packets, classes,
// sequences, frames and skeletons, built from small descriptions so that each
// test states only what it is about.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::formats::test {

// ---- VIF lists

uint32_t vif_code(uint8_t cmd, uint8_t num, uint16_t imm = 0);
// An unpack code followed by `data`, padded with zeros to a multiple of 4.
void vif_unpack_to(ByteWriter& w, uint8_t cmd, uint8_t num, std::span<const uint8_t> data);

}  // namespace qz::formats::test
