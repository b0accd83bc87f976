// The second game's global header (QZ2.HDR): nine size-prefixed blocks that
// say where things lie inside the disc's large archives. The header borrows
// the file bytes; every accessor reads through the recorded block offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats::kep2 {

inline constexpr uint32_t kHdrBlockCount = 9;
inline constexpr uint64_t kSectorBytes = 2048;

struct Kep2Header {
    std::vector<uint64_t> block_offsets;  // the size word of each block, from the file start
    Bytes file;                           // borrowed
};

// A sector range inside one of the disc's archives.
struct SectorRange {
    uint32_t start = 0;
    uint32_t count = 0;
    bool operator==(const SectorRange&) const = default;
};

// One movie of the movie directory (start sector, byte size).
struct Kep2MovieSlot {
    uint32_t start = 0;
    uint32_t size = 0;
    bool operator==(const Kep2MovieSlot&) const = default;
};
using Kep2MovieEntry = std::optional<Kep2MovieSlot>;

FResult<Kep2Header> parse_kep2_hdr(Bytes file);
// Block k with its size word; k must be below 9.
FResult<Bytes> kep2_hdr_block(const Kep2Header& header, uint8_t k);
// Entry k of the MISC.WAD directory (block 1).
FResult<SectorRange> kep2_hdr_misc_entry(const Kep2Header& header, uint32_t k);
// The GUI block inside HUD.WAD (block 2).
FResult<SectorRange> kep2_hdr_gui_block_range(const Kep2Header& header);
// Entry k of the movie directory (block 0); absent past the block or for a zero size.
FResult<Kep2MovieEntry> kep2_hdr_movie_entry(const Kep2Header& header, uint32_t k);
// The entries [first, end), in order; the first error ends the list.
FResult<std::vector<Kep2MovieEntry>> kep2_movie_directory(const Kep2Header& header, uint32_t first, uint32_t end);

}  // namespace qz::formats::kep2
