#include "qz-formats/src/level/sound_remap.hpp"

#include <fmt/format.h>

namespace qz::formats {

FResult<std::vector<uint16_t>> read_remap_table(Bytes bank, uint64_t base, int16_t offset, uint64_t count) {
    std::vector<uint16_t> out;
    for (uint64_t i = 0; i < count; ++i) {
        if (offset < 0) return FormatError::msg(fmt::format("negative remap offset {}", offset));
        // base comes from the caller's buffer position; a base near the top of
        // the range is simply past the end, never wrapped round to the start.
        const uint64_t rel = static_cast<uint64_t>(offset) + 4 * i;
        if (base > UINT64_MAX - rel) return FormatError::range("u16", UINT64_MAX, 2, bank.size());
        QZ_TRY(uint16_t v, read_u16_at(bank, base + rel));
        out.push_back(v);
    }
    return out;
}

}  // namespace qz::formats
