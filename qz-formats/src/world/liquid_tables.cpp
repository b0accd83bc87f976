/*
 * Copies the fixed tables beside a liquid grid and arrays of plain word or sound records into
 * owned storage. Both word readers share read_word_records, and all the record readers take a
 * half-open index range and check each field against the buffer as it is read. A failure discards
 * the records gathered so far.
 */
#include "qz-formats/src/world/liquid_tables.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {
namespace {

template <size_t N>
FResult<std::vector<std::array<uint32_t, N>>> read_word_records(Bytes buf, uint64_t first, uint64_t end) {
    std::vector<std::array<uint32_t, N>> out;
    for (uint64_t i = first; i < end; ++i) {
        // Guards the offset arithmetic: with i at most UINT64_MAX / (4 * N) - 1, even the last
        // word's offset 4 * N * i + 4 * w cannot wrap.
        if (i > UINT64_MAX / (4 * N) - 1) return FormatError::range("u32", UINT64_MAX, 4, buf.size());
        std::array<uint32_t, N> r{};
        for (uint64_t w = 0; w < N; ++w) {
            QZ_TRY(r[w], read_u32_at(buf, 4 * N * i + 4 * w));
        }
        out.push_back(r);
    }
    return out;
}

}  // namespace

FResult<LiquidGridTables> read_liquid_grid_tables(const EeImage& overlay, uint32_t address) {
    QZ_TRY(Bytes order, ee_slice(overlay, address - 256, 2 * kLiquidStripEntries));
    LiquidGridTables out;
    for (size_t j = 0; j < kLiquidStripEntries; ++j) {
        // The dereference cannot fail, since the slice holds exactly two bytes for each j.
        const uint16_t entry = *read_u16_at(order, 2 * j);
        // Accepts multiples of 8 up to 504, so the quotient is 0 to 63 with no remainder lost: 504
        // gives 63, while 12 is refused.
        if ((entry & 0x8007) != 0 || entry > 504)
            return FormatError::msg(fmt::format("liquid grid: strip order entry {} = {:#x}", j, entry));
        out.strip_order[j] = static_cast<uint8_t>(entry / 8);
    }
    QZ_TRY(Bytes data, ee_slice(overlay, address + 16, kLiquidDataSize));
    std::copy(data.begin(), data.end(), out.data.begin());
    return out;
}

FResult<std::vector<std::array<uint32_t, 2>>> read_word_pairs(Bytes buf, uint64_t first, uint64_t end) {
    return read_word_records<2>(buf, first, end);
}

FResult<std::vector<std::array<uint32_t, 4>>> read_four_word_records(Bytes buf, uint64_t first, uint64_t end) {
    return read_word_records<4>(buf, first, end);
}

FResult<std::vector<SoundRecord>> read_sound_records(Bytes buf, uint64_t base, uint64_t first, uint64_t end) {
    std::vector<SoundRecord> out;
    for (uint64_t i = first; i < end; ++i) {
        // Past the end of the address space nothing can be read.
        if (i > (UINT64_MAX - 64 - base) / 48) return FormatError::range("u32", UINT64_MAX, 4, buf.size());
        // Bytes 12 to 31 and 44 to 47 of a record are not kept, so the last record needs only 44
        // bytes of buffer.
        const uint64_t at = base + 48 * i + 16;
        SoundRecord r;
        QZ_TRY(r.w0, read_u32_at(buf, at));
        QZ_TRY(r.w4, read_u32_at(buf, at + 4));
        QZ_TRY(r.w8, read_u32_at(buf, at + 8));
        QZ_TRY(r.w32, read_u32_at(buf, at + 32));
        QZ_TRY(r.b36, read_u8_at(buf, at + 36));
        QZ_TRY(r.b37, read_u8_at(buf, at + 37));
        QZ_TRY(r.b38, read_u8_at(buf, at + 38));
        QZ_TRY(r.b39, read_u8_at(buf, at + 39));
        QZ_TRY(r.w40, read_u32_at(buf, at + 40));
        out.push_back(r);
    }
    return out;
}

}  // namespace qz::formats
