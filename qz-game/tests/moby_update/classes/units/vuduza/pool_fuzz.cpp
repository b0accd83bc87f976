// The pool records from any bytes and any range that lies inside them: the
// read gives exactly end - start records (none for a range that runs
// backward), each the eight little-endian halves of its 16 bytes, and never
// reads past the bytes. A range reaching past the bytes is the read's own
// stop and is not asked here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qz-game/src/moby_update/classes/units/vuduza/pool.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    if (size < 2) return 0;
    const std::span<const uint8_t> bytes(data + 2, size - 2);
    const uint64_t records = bytes.size() / 16;
    // Start and end anywhere in [0, records]: forward, empty or backward.
    const uint64_t start = records == 0 ? 0 : data[0] % (records + 1);
    const uint64_t end = records == 0 ? 0 : data[1] % (records + 1);
    const std::vector<PoolRecord> got = vuduza_pool_read_records(bytes, start, end);
    const uint64_t want = end > start ? end - start : 0;
    if (got.size() != want) std::abort();
    for (uint64_t k = 0; k < want; ++k)
        for (uint64_t i = 0; i < 8; ++i) {
            const uint64_t at = 16 * (start + k) + 2 * i;
            if (got[k][i] != uint16_t(bytes[at] | bytes[at + 1] << 8)) std::abort();
        }
    return 0;
}
