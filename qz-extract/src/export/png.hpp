// The exporters' PNG writer: 8-bit images with one fixed-Huffman DEFLATE
// block of its own making, so the same pixels always give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-extract/src/error.hpp"

namespace qz::extract {

// One extra chunk written after IHDR: four ASCII letters and its data.
struct PngChunk {
    std::array<char, 4> type{};
    std::vector<uint8_t> data;
};

// Bits appended least significant first; whole bytes leave the buffer at once.
struct BitWriter {
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    uint32_t count = 0;

    // Appends the low `n` bits of `value` (n at most 32).
    void put(uint32_t value, uint32_t n) {
        bits |= uint64_t{value} << count;
        count += n;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
};

// A palette image: `pixels` holds width x height indices, top row first;
// `palette` 1 to 256 colours packed red in the low byte, alpha in the high.
XResult<std::vector<uint8_t>> write_png_indexed(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                                std::span<const uint32_t> palette);
// Any 8-bit image: signature, IHDR, `extra` in order, one IDAT, IEND.
XResult<std::vector<uint8_t>> write_png(uint32_t width, uint32_t height, uint8_t colour_type,
                                        uint32_t bytes_per_pixel, std::span<const uint8_t> pixels,
                                        std::span<const PngChunk> extra);
// 0x78 0x01, the DEFLATE block, the Adler-32 big-endian.
std::vector<uint8_t> zlib_stream(std::span<const uint8_t> data);
// One final fixed-Huffman block, greedy matches on a hash chain.
std::vector<uint8_t> deflate_compress(std::span<const uint8_t> data);
// Appends length, type, data and the CRC-32 of type and data.
void png_chunk_crc(std::vector<uint8_t>& out, std::array<char, 4> type, std::span<const uint8_t> data);
// Appends the fixed Huffman code of a literal/length symbol (0 to 287).
void deflate_put_symbol(BitWriter& w, uint32_t symbol);

// The PNG (ISO 3309) CRC-32 and the RFC 1950 Adler-32 of a byte block.
uint32_t png_crc32(std::span<const uint8_t> data);
uint32_t png_adler32(std::span<const uint8_t> data);

}  // namespace qz::extract
