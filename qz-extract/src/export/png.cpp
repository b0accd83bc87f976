/*
 * Turns raw 8-bit pixels into the bytes of a PNG held in memory. write_png_indexed packs a palette
 * into chunks and hands on to write_png, which checks the buffer size, puts a filter byte before
 * each row and passes the rows through zlib_stream. That wraps the output of deflate_compress, a
 * single block of fixed Huffman codes, between a two-byte header and a checksum of the
 * uncompressed rows. The code tables are worked out at compile time from the base and extra-bit
 * arrays, and no state lives on between calls.
 */
#include "qz-extract/src/export/png.hpp"

#include <algorithm>
#include <cstring>

namespace qz::extract {
namespace {

// Entry n is the CRC register after the byte n has been shifted out bit by bit, low bit first,
// with the bit-reversed form of the polynomial. For n = 128 seven shifts leave 1, and the eighth
// gives 0xEDB88320.
constexpr std::array<uint32_t, 256> make_png_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kPngCrcTable = make_png_crc_table();

// Works on the raw register: neither the all-ones start nor the final inversion happens here, so
// calls can be chained over separate pieces, as png_chunk_crc does with type and data.
uint32_t png_crc_update(uint32_t crc, std::span<const uint8_t> data) {
    for (const uint8_t b : data) crc = kPngCrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// PNG integers and the zlib trailer are big-endian, unlike the bit stream that BitWriter produces.
void png_put_u32be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// RFC 1951 3.2.5: base values and extra-bit counts of the length and distance codes.
constexpr std::array<uint16_t, 29> kDeflateLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Code 27 (base 227, 5 extra bits) could reach 258, but that length has code 28 of its own with no
// extra bits. Both arrays must stay index for index in step.
constexpr std::array<uint8_t, 29> kDeflateLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// A distance is sent as a code plus the offset from its base: 100 is code 13 (base 97) with the
// value 3 in 5 extra bits.
constexpr std::array<uint16_t, 30> kDeflateDistBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDeflateDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The farthest distance the last code can express: 24577 plus 8191 from 13 extra bits. It is also
// the size of the head and chain tables and must remain a power of two, because positions are
// masked with it.
constexpr uint32_t kDeflateWindow = 32768;
// Bounds the work per position on repetitive input. Changing it changes which matches are found,
// and so the bytes written.
constexpr uint32_t kDeflateChainLimit = 48;
constexpr uint32_t kDeflateMaxMatch = 258;

// Reads three bytes, so callers check that three remain. The shift by 17 leaves 15 bits, an index
// from 0 to 32767 that fits the head table exactly. Different triples can share a slot, which is
// why the search compares the real bytes.
inline uint32_t deflate_hash(const uint8_t* p) {
    const uint32_t h = (uint32_t{p[0]} << 10) ^ (uint32_t{p[1]} << 5) ^ uint32_t{p[2]};
    return (h * 0x9E3779B1u) >> 17;
}

// memcpy allows a load from an address of any alignment; four bytes must be readable at p.
inline uint32_t deflate_load32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t deflate_load64(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

// Equal bytes of a and b from the start, at most `limit`.
inline size_t deflate_match_length(const uint8_t* a, const uint8_t* b, size_t limit) {
    // Eight bytes are compared at a time only while eight remain below the limit, so neither
    // pointer is read past it; the byte loop finishes the tail. The ranges may overlap, since they
    // are only read.
    size_t k = 0;
    while (k + 8 <= limit) {
        const uint64_t x = deflate_load64(a + k);
        const uint64_t y = deflate_load64(b + k);
        if (x != y) {
            // Little-endian loads: the lowest differing byte is the first one.
            return k + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
        }
        k += 8;
    }
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

// The fixed literal/length codes (RFC 1951 3.2.6), already reversed: Huffman
// codes go most significant bit first into the LSB-first stream.
struct DeflateCode {
    uint16_t bits = 0;
    uint8_t length = 0;
};
// The four ranges have lengths 8, 9, 7 and 8. The literal 65 has the code 0x30 + 65 = 0x71 in 8
// bits, stored reversed as 0x8E; symbol 256, the end of the block, is seven zero bits.
constexpr std::array<DeflateCode, 288> make_deflate_fixed_codes() {
    std::array<DeflateCode, 288> t{};
    for (uint32_t s = 0; s < 288; ++s) {
        uint32_t code = 0;
        uint32_t len = 0;
        if (s < 144) {
            code = 0x30 + s;
            len = 8;
        } else if (s < 256) {
            code = 0x190 + (s - 144);
            len = 9;
        } else if (s < 280) {
            code = s - 256;
            len = 7;
        } else {
            code = 0xC0 + (s - 280);
            len = 8;
        }
        uint32_t reversed = 0;
        for (uint32_t k = 0; k < len; ++k) reversed |= ((code >> k) & 1u) << (len - 1 - k);
        t[s] = {static_cast<uint16_t>(reversed), static_cast<uint8_t>(len)};
    }
    return t;
}
constexpr std::array<DeflateCode, 288> kDeflateFixedCodes = make_deflate_fixed_codes();

// The length code index of every match length 3..258, and the distance code
// of distances 1..256 and of (distance - 1) >> 7 above (as zlib lays it out).
constexpr std::array<uint8_t, 259> make_deflate_length_codes() {
    std::array<uint8_t, 259> t{};
    // Lengths rise through the loop, so c never has to go back. Length 257 gives code 27 and 258
    // gives code 28. Entries 0 to 2 stay 0 and are not looked up, as matches shorter than 3 are
    // not written.
    size_t c = 0;
    for (uint32_t l = 3; l <= 258; ++l) {
        while (c + 1 < kDeflateLengthBase.size() && kDeflateLengthBase[c + 1] <= l) ++c;
        t[l] = static_cast<uint8_t>(c);
    }
    return t;
}
constexpr std::array<uint8_t, 259> kDeflateLengthCode = make_deflate_length_codes();
// The last code whose base does not exceed d, for d from 1 up. It serves to fill the table below.
constexpr uint8_t deflate_dist_code_slow(uint32_t d) {
    size_t c = 0;
    while (c + 1 < kDeflateDistBase.size() && kDeflateDistBase[c + 1] <= d) ++c;
    return static_cast<uint8_t>(c);
}
constexpr std::array<uint8_t, 512> make_deflate_dist_codes() {
    // Distance 300 looks up slot 256 + (299 >> 7) = 258, filled from distance 257, which is code
    // 16. Slots 256 and 257 stay unused, since a distance above 256 shifts to at least 2; 32768
    // reaches the last slot, 511.
    std::array<uint8_t, 512> t{};
    for (uint32_t d = 1; d <= 256; ++d) t[d - 1] = deflate_dist_code_slow(d);
    // Above 256 every code spans a multiple of 128 distances from base + 0.
    for (uint32_t k = 2; k < 256; ++k) t[256 + k] = deflate_dist_code_slow((k << 7) + 1);
    return t;
}
constexpr std::array<uint8_t, 512> kDeflateDistCode = make_deflate_dist_codes();
inline size_t deflate_dist_index(uint32_t d) {
    return d <= 256 ? kDeflateDistCode[d - 1] : kDeflateDistCode[256 + ((d - 1) >> 7)];
}

// The 5-bit distance code goes most significant bit first.
inline uint32_t deflate_reverse5(uint32_t c) {
    // Code 13 is 01101 and becomes 10110, or 22.
    return ((c & 1u) << 4) | ((c & 2u) << 2) | (c & 4u) | ((c & 8u) >> 2) | ((c & 16u) >> 4);
}

}  // namespace

uint32_t png_crc32(std::span<const uint8_t> data) { return png_crc_update(0xFFFFFFFFu, data) ^ 0xFFFFFFFFu; }

// Both sums are reduced once per run rather than per byte. Because a starts at 1, empty input
// gives 1; the single byte 97 gives 0x00620062.
uint32_t png_adler32(std::span<const uint8_t> data) {
    constexpr uint32_t kMod = 65521;
    constexpr size_t kRun = 5552;  // the longest run whose sums cannot overflow 32 bits
    uint32_t a = 1;
    uint32_t b = 0;
    size_t i = 0;
    while (i < data.size()) {
        const size_t end = std::min(data.size(), i + kRun);
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= kMod;
        b %= kMod;
    }
    return (b << 16) | a;
}

// The length field counts the data alone, while the CRC covers the type as well.
void png_chunk_crc(std::vector<uint8_t>& out, std::array<char, 4> type, std::span<const uint8_t> data) {
    png_put_u32be(out, static_cast<uint32_t>(data.size()));
    std::array<uint8_t, 4> type_bytes{};
    for (size_t k = 0; k < 4; ++k) type_bytes[k] = static_cast<uint8_t>(type[k]);
    out.insert(out.end(), type_bytes.begin(), type_bytes.end());
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = png_crc_update(png_crc_update(0xFFFFFFFFu, type_bytes), data) ^ 0xFFFFFFFFu;
    png_put_u32be(out, crc);
}

void deflate_put_symbol(BitWriter& w, uint32_t symbol) {
    // The clamp keeps the index inside the 288 entries.
    const DeflateCode c = kDeflateFixedCodes[std::min<uint32_t>(symbol, 287)];
    w.put(c.bits, c.length);
}

namespace {

// The compressor over positions of type P in the head table: 32 bits for
// every input shorter than 4 GiB, 64 beyond; all-ones is the empty marker,
// above every position. The chain keeps each position's distance back to its
// predecessor of the same hash, 0 for none or one beyond the window (the walk
// would stop there on the distance), in 16 bits: the tables stay in cache.
template <class P>
std::vector<uint8_t> deflate_compress_with(std::span<const uint8_t> data) {
    // At each position the search runs first and the position is inserted afterwards. Inserted
    // earlier, it would be its own head entry, fail the test cand < i and hide every older
    // candidate.
    BitWriter w;
    w.out.reserve(data.size() / 2 + 16);
    w.put(1, 1);  // BFINAL
    w.put(1, 2);  // BTYPE 01, fixed codes
    constexpr P kNoPos = static_cast<P>(~P{0});
    std::vector<P> head(kDeflateWindow, kNoPos);
    std::vector<uint16_t> chain(kDeflateWindow, 0);
    const uint8_t* d = data.data();
    const size_t len = data.size();
    // Needs three readable bytes at p. The test prev < p also rejects the empty marker, and a
    // distance of 32768 still fits 16 bits. Slots are reused every 32768 positions, so an entry is
    // valid only for a position inside the window.
    const auto insert = [&](size_t p) {
        const uint32_t h = deflate_hash(d + p);
        const size_t prev = head[h];
        chain[p & (kDeflateWindow - 1)] = prev < p && p - prev <= kDeflateWindow ? static_cast<uint16_t>(p - prev) : 0;
        head[h] = static_cast<P>(p);
    };
    size_t i = 0;
    while (i < len) {
        if (i + 3 <= len) {
            size_t cand = head[deflate_hash(d + i)];
            if (cand < i) {
                // Capping at the bytes left keeps the comparison inside the input.
                const size_t max_len = std::min<size_t>(kDeflateMaxMatch, len - i);
                size_t best_len = 0;
                size_t best_dist = 0;
                uint32_t candidates = 0;
                for (;;) {
                    const size_t dist = i - cand;
                    // Each step back is at least 1, so the distance grows until the window, the
                    // candidate limit or the end of the chain stops the walk.
                    if (dist > kDeflateWindow || candidates >= kDeflateChainLimit) break;
                    const size_t probe = std::min(best_len, max_len - 1);
                    // Only a longer match counts: one whose bytes up to `probe`
                    // all agree, the last eight or four of them read at once.
                    bool may_be_longer = false;
                    // With best_len 10 the load compares bytes 3 to 10, where any match of 11 or
                    // more must agree. This is a cheap filter; the full length is still measured
                    // below.
                    if (probe >= 7) {
                        may_be_longer = deflate_load64(d + cand + probe - 7) == deflate_load64(d + i + probe - 7);
                    } else if (probe >= 3) {
                        may_be_longer = deflate_load32(d + cand + probe - 3) == deflate_load32(d + i + probe - 3);
                    } else {
                        may_be_longer = d[cand + probe] == d[i + probe];
                    }
                    if (may_be_longer) {
                        const size_t l = deflate_match_length(d + cand, d + i, max_len);
                        // A tie keeps the earlier find, which is the nearer one and needs no more
                        // distance bits.
                        if (l > best_len) {
                            best_len = l;
                            best_dist = dist;
                            if (l == max_len) break;
                        }
                    }
                    ++candidates;
                    const uint16_t back = chain[cand & (kDeflateWindow - 1)];
                    if (back == 0) break;
                    cand -= back;
                }
                if (best_len >= 3) {
                    const auto l = static_cast<uint32_t>(best_len);
                    const size_t lc = kDeflateLengthCode[l];
                    // A match of 20 at distance 100 writes symbol 269, the value 1 in 2 extra
                    // bits, code 13 reversed, then 3 in 5 bits. Unlike the codes, extra bits are
                    // not reversed.
                    deflate_put_symbol(w, 257 + static_cast<uint32_t>(lc));
                    if (kDeflateLengthExtra[lc] != 0) w.put(l - kDeflateLengthBase[lc], kDeflateLengthExtra[lc]);
                    const auto dv = static_cast<uint32_t>(best_dist);
                    const size_t dc = deflate_dist_index(dv);
                    w.put(deflate_reverse5(static_cast<uint32_t>(dc)), 5);
                    if (kDeflateDistExtra[dc] != 0) w.put(dv - kDeflateDistBase[dc], kDeflateDistExtra[dc]);
                    const size_t end = i + best_len;
                    // Positions inside the match are inserted too, so later matches can start
                    // there.
                    for (size_t p = i; p < end && p + 3 <= len; ++p) insert(p);
                    i = end;
                    continue;
                }
            }
        }
        deflate_put_symbol(w, d[i]);
        if (i + 3 <= len) insert(i);
        ++i;
    }
    deflate_put_symbol(w, 256);
    // After put fewer than 8 bits are pending; zeros fill up the last byte.
    if (w.count > 0) w.put(0, 8 - w.count);
    return std::move(w.out);
}

}  // namespace

std::vector<uint8_t> deflate_compress(std::span<const uint8_t> data) {
    // The largest position here is 0xFFFFFFFD, below the 32-bit empty marker.
    if (data.size() < 0xFFFFFFFFu) return deflate_compress_with<uint32_t>(data);
    return deflate_compress_with<uint64_t>(data);
}

std::vector<uint8_t> zlib_stream(std::span<const uint8_t> data) {
    // 0x78 names DEFLATE with a 32 KiB window; 0x01 makes the pair, read as 0x7801, a multiple of
    // 31 as zlib requires.
    std::vector<uint8_t> out = {0x78, 0x01};
    const std::vector<uint8_t> block = deflate_compress(data);
    out.reserve(block.size() + 6);
    out.insert(out.end(), block.begin(), block.end());
    png_put_u32be(out, png_adler32(data));
    return out;
}

XResult<std::vector<uint8_t>> write_png(uint32_t width, uint32_t height, uint8_t colour_type,
                                        uint32_t bytes_per_pixel, std::span<const uint8_t> pixels,
                                        std::span<const PngChunk> extra) {
    // The size is formed in 64 bits (a product that wraps in 32 could match a short
    // buffer), and one that overflows even those is refused.
    const uint64_t row_bytes = uint64_t{width} * bytes_per_pixel;
    const uint64_t want = row_bytes * height;
    // The zero tests come first, so the division that detects an overflowed product never divides
    // by zero.
    if (width == 0 || height == 0 || want / height != row_bytes || pixels.size() != want) {
        return xerr("png: pixel buffer size", kInternal);
    }
    std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    png_put_u32be(ihdr, width);
    png_put_u32be(ihdr, height);
    // Bit depth 8, the colour type, then compression, filter and interlace methods, all 0.
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
    png_chunk_crc(out, {'I', 'H', 'D', 'R'}, ihdr);
    // These land before IDAT, where a palette has to be; their order among themselves is the
    // caller's.
    for (const PngChunk& c : extra) png_chunk_crc(out, c.type, c.data);

    const auto row = static_cast<size_t>(row_bytes);
    std::vector<uint8_t> scanlines;
    scanlines.reserve(static_cast<size_t>(height) * (row + 1));
    for (uint32_t y = 0; y < height; ++y) {
        // Filter type 0: the row follows unfiltered.
        scanlines.push_back(0);
        const auto first = pixels.subspan(static_cast<size_t>(y) * row, row);
        scanlines.insert(scanlines.end(), first.begin(), first.end());
    }
    png_chunk_crc(out, {'I', 'D', 'A', 'T'}, zlib_stream(scanlines));
    png_chunk_crc(out, {'I', 'E', 'N', 'D'}, {});
    return out;
}

XResult<std::vector<uint8_t>> write_png_indexed(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                                std::span<const uint32_t> palette) {
    if (palette.empty() || palette.size() > 256) return xerr("png: palette size", kInternal);
    std::vector<PngChunk> chunks;
    PngChunk plte{{'P', 'L', 'T', 'E'}, {}};
    plte.data.reserve(palette.size() * 3);
    std::vector<uint8_t> alphas;
    alphas.reserve(palette.size());
    // 0x80FF0010 is red 0x10, green 0, blue 0xFF and alpha 0x80.
    for (const uint32_t c : palette) {
        plte.data.push_back(static_cast<uint8_t>(c));
        plte.data.push_back(static_cast<uint8_t>(c >> 8));
        plte.data.push_back(static_cast<uint8_t>(c >> 16));
        alphas.push_back(static_cast<uint8_t>(c >> 24));
    }
    chunks.push_back(std::move(plte));
    while (!alphas.empty() && alphas.back() == 255) alphas.pop_back();
    // PNG takes palette entries beyond the end of tRNS as opaque, so trailing 255s can go: alphas
    // 0, 255, 128, 255 shrink to 0, 255, 128. An opaque palette writes no tRNS. The chunk has to
    // follow PLTE.
    if (!alphas.empty()) chunks.push_back(PngChunk{{'t', 'R', 'N', 'S'}, std::move(alphas)});
    return write_png(width, height, 3, 1, pixels, chunks);
}

}  // namespace qz::extract
