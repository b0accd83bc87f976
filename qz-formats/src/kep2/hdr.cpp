/*
 * Walks the size-prefixed blocks of the global header once, then answers directory lookups from
 * the recorded offsets. parse_kep2_hdr must succeed first; the accessors fetch a block through
 * kep2_hdr_block and read at fixed positions inside it. The file bytes are borrowed and must
 * outlive the header and its slices.
 */
#include "qz-formats/src/kep2/hdr.hpp"

#include <fmt/format.h>

#include "core/src/fatal.hpp"

namespace qz::formats::kep2 {

FResult<Kep2Header> parse_kep2_hdr(Bytes file) {
    Kep2Header header;
    header.file = file;
    header.block_offsets.reserve(kHdrBlockCount);
    uint64_t at = 0;
    for (uint32_t k = 0; k < kHdrBlockCount; ++k) {
        QZ_TRY(const uint32_t word, read_u32_at(file, at));
        const auto size = static_cast<int32_t>(word);
        // The size includes its own 4-byte word, so the next block starts at at + size. Reading it
        // as signed makes values from 0x80000000 up negative, and they fail here too.
        if (size < 9 || !in_bounds(file.size(), at, static_cast<uint64_t>(size))) {
            return FormatError::msg(fmt::format("QZ2.HDR: global header {} at {:#x} has size {:#x}", k, at, word));
        }
        header.block_offsets.push_back(at);
        at += static_cast<uint64_t>(size);
    }
    return header;
}

FResult<Bytes> kep2_hdr_block(const Kep2Header& header, uint8_t k) {
    if (k >= kHdrBlockCount || k >= header.block_offsets.size()) {
        fatal("QZ2.HDR: block {} asked of a header with {} blocks", k, header.block_offsets.size());
    }
    const uint64_t at = header.block_offsets[k];
    QZ_TRY(const uint32_t size, read_u32_at(header.file, at));
    return sub_slice(header.file, at, size, "QZ2.HDR global header");
}

namespace {

FResult<SectorRange> hdr_sector_pair(const Kep2Header& header, uint8_t block, uint64_t at) {
    QZ_TRY(const Bytes b, kep2_hdr_block(header, block));
    QZ_TRY(const uint32_t start, read_u32_at(b, at));
    QZ_TRY(const uint32_t count, read_u32_at(b, at + 4));
    return SectorRange{start, count};
}

}  // namespace

FResult<SectorRange> kep2_hdr_misc_entry(const Kep2Header& header, uint32_t k) {
    // Entries are 8 bytes each after 8 leading bytes, so entry 3 is at byte 32 of the block. One
    // past the block is an error, unlike in the movie directory.
    return hdr_sector_pair(header, 1, 8 + 8 * uint64_t{k});
}

FResult<SectorRange> kep2_hdr_gui_block_range(const Kep2Header& header) { return hdr_sector_pair(header, 2, 4944); }

FResult<Kep2MovieEntry> kep2_hdr_movie_entry(const Kep2Header& header, uint32_t k) {
    QZ_TRY(const Bytes b, kep2_hdr_block(header, 0));
    const uint64_t at = 16 + 16 * uint64_t{k};
    if (at + 8 > b.size()) return Kep2MovieEntry{};
    const uint32_t start = load_le32(b.data() + at);
    const uint32_t size = load_le32(b.data() + at + 4);
    if (size == 0) return Kep2MovieEntry{};
    return Kep2MovieEntry{Kep2MovieSlot{start, size}};
}

FResult<std::vector<Kep2MovieEntry>> kep2_movie_directory(const Kep2Header& header, uint32_t first, uint32_t end) {
    std::vector<Kep2MovieEntry> out;
    // When first is not below end, the result is an empty list.
    for (uint32_t k = first; k < end; ++k) {
        QZ_TRY(Kep2MovieEntry e, kep2_hdr_movie_entry(header, k));
        out.push_back(e);
    }
    return out;
}

}  // namespace qz::formats::kep2
