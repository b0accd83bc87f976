// SHA-1 (FIPS 180-4) with a portable block function and, where the processor
// has the SHA extensions, one built on them, chosen once at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qz-extract/src/error.hpp"

namespace qz::extract {

struct PoolState;
class MappedFile;

using Sha1Digest = std::array<uint8_t, 20>;

// Processes whole 64-byte blocks into the five chaining words.
using Sha1BlockFn = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);
void sha1_blocks_portable(uint32_t state[5], const uint8_t* blocks, size_t count);
// The SHA-extension path, or null when this processor (or build) has none.
Sha1BlockFn sha1_blocks_accelerated();
// Whole blocks of two streams at once, `count` of each.
using Sha1PairBlockFn = void (*)(uint32_t a[5], uint32_t b[5], const uint8_t* blocks_a, const uint8_t* blocks_b,
                                 size_t count);
// The SHA-extension path for two streams side by side (one core does nearly
// twice the work of one stream), or null where sha1_blocks_accelerated is.
Sha1PairBlockFn sha1_pair_blocks_accelerated();

struct Sha1 {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint8_t buf[64] = {};
    size_t fill = 0;
    uint64_t total = 0;
    Sha1BlockFn blocks;

    Sha1();
    explicit Sha1(Sha1BlockFn fn) : blocks(fn) {}
};

void sha1_update(Sha1& s, std::span<const uint8_t> bytes);
// sha1_update(a, bytes_a) and sha1_update(b, bytes_b), with the whole blocks
// the two have in common hashed side by side when both streams run on the
// accelerated path and neither holds a partial block.
void sha1_update_pair(Sha1& a, std::span<const uint8_t> bytes_a, Sha1& b, std::span<const uint8_t> bytes_b);
Sha1Digest sha1_finish(Sha1& s);
Sha1Digest sha1_digest(std::span<const uint8_t> bytes);
inline Sha1Digest sha1_digest(std::string_view s) {
    return sha1_digest(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}
std::string hex_lower(std::span<const uint8_t> bytes);

// Reads exactly the next `n` bytes of the open file descriptor into `buffer`
// piece by piece, hashes them, and adds each piece to the pool's progress.
// Fails with "cancelled" (99) when the pool stops, or with the system's error
// text (40) when a read fails or the file ends early.
XResult<Sha1Digest> sha1_file_range(int fd, uint64_t n, std::span<uint8_t> buffer, PoolState& state);
// Two files at once, each as sha1_file_range reads and hashes it, in the two
// halves of `buffer`, their streams side by side (sha1_update_pair). Each
// file has its own outcome: when one fails or is done the other goes on
// alone; when the pool stops, both that are not done are "cancelled".
std::array<XResult<Sha1Digest>, 2> sha1_file_pair(const std::array<int, 2>& fd, const std::array<uint64_t, 2>& n,
                                                  std::span<uint8_t> buffer, PoolState& state);
// Up to two mapped files (a null one is skipped) hashed side by side as
// sha1_file_pair hashes what it reads, in pieces of `piece` bytes of each,
// each piece added to the pool's progress. A page that cannot be read fails
// its file alone with the error that reading it would give: "failed to fill
// whole buffer" (40) when the file has become shorter than its mapping, else
// the system's text for an input/output error (40); the other file goes on.
// When the pool stops, both that are not done are "cancelled".
std::array<std::optional<XResult<Sha1Digest>>, 2> sha1_mapped_files(const std::array<const MappedFile*, 2>& files,
                                                                     size_t piece, PoolState& state);

}  // namespace qz::extract
