/*
 * Copies water cuboids and plain word lists out of raw level bytes; a failed read ends the call
 * with its error, so no partial list is returned.
 */
#include "qz-formats/src/water.hpp"

namespace qz::formats {

FResult<std::vector<WaterCuboid>> read_water_cuboids(Bytes gameplay) {
    QZ_TRY(uint32_t s, read_u32_at(gameplay, 96));
    if (s == 0) return std::vector<WaterCuboid>{};
    QZ_TRY(uint32_t n, read_u32_at(gameplay, s));
    if (n > 65536) return FormatError::msg("implausible cuboid count");
    std::vector<WaterCuboid> out;
    for (uint64_t i = 0; i < n; ++i) {
        // Records start after 16 bytes: with s = 1000, cuboid 2 is at 1000 + 16 + 256 = 1272.
        const uint64_t at = uint64_t{s} + 16 + 128 * i;
        QZ_TRY(Bytes rec, sub_slice(gameplay, at, 128, "cuboid"));
        WaterCuboid c;
        for (size_t w = 0; w < 28; ++w) c.words[w] = *read_u32_at(rec, 4 * w);
        out.push_back(c);
    }
    return out;
}

FResult<std::vector<uint32_t>> read_u32_list(Bytes bytes, uint64_t count) {
    std::vector<uint32_t> out;
    for (uint64_t i = 0; i < count; ++i) {
        QZ_TRY(uint32_t v, read_u32_at(bytes, 4 * i));
        out.push_back(v);
    }
    return out;
}

}  // namespace qz::formats
