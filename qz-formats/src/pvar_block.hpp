// A moby or camera's private-variable block, read out of the gameplay file
// through its pvar table (header words at 84 and 88).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/bytes.hpp"

namespace qz::formats {

// Nothing when the file has no pvar table or data, or the index is negative;
// else a copy of the entry's bytes. A negative table entry fails with
// "pvar {}: negative table entry".
FResult<std::optional<std::vector<uint8_t>>> read_pvar_block(Bytes gameplay, int32_t index);

}  // namespace qz::formats
