// Gameplay files and global tables holding message text blocks, for the text
// export's tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::extract::testing {

// A gameplay file whose language slots point at these blocks; a slot without
// one points at an empty block (no messages).
std::vector<uint8_t> text_fixture_gameplay(
    const std::array<std::optional<std::vector<uint8_t>>, 8>& slot_blocks);
// The message 48 69 0A 5C (id 7, help audio -1) and "Go!" (id 0x10, audio 3).
std::vector<uint8_t> text_fixture_block();

}  // namespace qz::extract::testing
