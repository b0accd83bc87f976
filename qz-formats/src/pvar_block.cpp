#include "qz-formats/src/pvar_block.hpp"

#include <fmt/format.h>

namespace qz::formats {

FResult<std::optional<std::vector<uint8_t>>> read_pvar_block(Bytes gameplay, int32_t index) {
    // Both header words are read before anything is decided, so a short file
    // fails on the first of them that does not fit.
    QZ_TRY(const uint32_t table, read_u32_at(gameplay, 84));
    QZ_TRY(const uint32_t data, read_u32_at(gameplay, 88));
    if (table == 0 || data == 0 || index < 0) return std::optional<std::vector<uint8_t>>{};
    const uint64_t entry = uint64_t{table} + 8 * uint64_t(index);
    QZ_TRY(const int32_t offset, read_i32_at(gameplay, entry));
    QZ_TRY(const int32_t size, read_i32_at(gameplay, entry + 4));
    if (offset < 0 || size < 0) return FormatError::msg(fmt::format("pvar {}: negative table entry", index));
    QZ_TRY(const Bytes block, sub_slice(gameplay, uint64_t{data} + uint64_t(offset), uint64_t(size), "pvar block"));
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(block.begin(), block.end()));
}

}  // namespace qz::formats
