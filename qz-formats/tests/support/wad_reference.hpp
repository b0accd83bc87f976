// A byte-at-a-time WAD unpacker written straight from the format's rules,
// every read checked: the oracle that the fast unpacker is compared with.
// It also counts the packets of each class, so tests can see what a stream holds.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

struct WadPacketCounts {
    uint64_t literal_runs = 0;         // op 0x01-0x0F
    uint64_t long_literal_runs = 0;    // op 0x00
    uint64_t short_matches = 0;        // op 0x40-0xFF
    uint64_t medium_matches = 0;       // op 0x20-0x3F
    uint64_t far_matches = 0;          // op 0x10-0x1F with a distance
    uint64_t short_literals = 0;       // op 0x11 control
    uint64_t skips = 0;                // op 0x10, 0x12-0x17 control
    uint64_t overlapping_matches = 0;  // distance below length
    uint64_t trailing_literals = 0;    // matches followed by 1-3 literal bytes
};

FResult<std::vector<uint8_t>> reference_wad_decompress(Bytes buf, WadPacketCounts* counts = nullptr);

}  // namespace qz::formats
