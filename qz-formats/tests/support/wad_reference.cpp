/*
 * Unpacks a WAD stream in one pass, with p as the read position in the packet data and out as both
 * the result and the history that matches copy from. After the header check, each turn of the loop
 * decodes one packet by the range of its first byte. Literal and control packets finish in their
 * own branch, while the three match classes only set length, distance and trailing and share the
 * copy at the bottom.
 */
#include "qz-formats/tests/support/wad_reference.hpp"

namespace qz::formats {
namespace {

// Reads byte `at` of the packet data `data`, failing with `message` when it
// lies at or beyond the end.
FResult<uint32_t> packet_byte(Bytes data, uint64_t at, const char* message) {
    auto r = read_u8_at(data, at);
    if (!r.ok()) return FormatError::msg(message);
    return uint32_t{*r};
}

constexpr const char* kReadPast = "WAD: read past end of stream";
constexpr const char* kLiteralPast = "WAD: literal runs past end of stream";

// Moves p only after all bytes were read. A count of 0 succeeds even at the end of the data, which
// a final match with nothing trailing relies on.
FResult<void> append_literal(Bytes data, uint64_t& p, uint64_t count, std::vector<uint8_t>& out) {
    for (uint64_t k = 0; k < count; ++k) {
        QZ_TRY(uint32_t b, packet_byte(data, p + k, kLiteralPast));
        out.push_back(static_cast<uint8_t>(b));
    }
    p += count;
    return {};
}

}  // namespace

FResult<std::vector<uint8_t>> reference_wad_decompress(Bytes buf, WadPacketCounts* counts) {
    WadPacketCounts local;
    // Counts are added to what the caller's struct already holds, and after a failure they cover
    // the packets met so far.
    WadPacketCounts& c = counts ? *counts : local;
    if (buf.size() < 16 || buf[0] != 'W' || buf[1] != 'A' || buf[2] != 'D') return FormatError::msg("not a WAD stream");
    QZ_TRY(uint64_t size, read_u32_at(buf, 3));
    // The stored size includes the 16 header bytes. The buffer may be longer; what lies behind the
    // stored size is ignored.
    if (size < 16 || size > buf.size()) return FormatError::msg("WAD: compressed size exceeds buffer");
    const Bytes data = buf.subspan(16, size - 16);

    std::vector<uint8_t> out;
    uint64_t p = 0;
    while (p < data.size()) {
        const uint32_t op = data[p];
        uint64_t length = 0;
        uint64_t distance = 0;
        uint64_t trailing = 0;
        if (op < 0x10) {
            uint64_t count = op + 3;
            uint64_t from = p + 1;
            if (op == 0) {
                QZ_TRY(uint32_t x, packet_byte(data, p + 1, kReadPast));
                count = x + 18;
                from = p + 2;
                ++c.long_literal_runs;
            } else {
                ++c.literal_runs;
            }
            p = from;
            QZ_CHECK(append_literal(data, p, count, out));
            if (p < data.size() && data[p] < 0x10) return FormatError::msg("WAD: adjacent literal packets");
            continue;
        }
        if (op >= 0x40) {
            QZ_TRY(uint32_t b1, packet_byte(data, p + 1, kReadPast));
            length = (op >> 5) + 1;
            distance = ((op >> 2) & 7) + 8 * b1 + 1;
            trailing = op & 3;
            p += 2;
            ++c.short_matches;
        } else {
            const bool medium = op >= 0x20;
            const uint32_t field_mask = medium ? 31 : 7;
            uint64_t n = op & field_mask;
            uint64_t q = p + 1;
            // A zero field means one more length byte: op 0x20 with x = 1 gives n = 32 and length
            // 34.
            if (n == 0) {
                QZ_TRY(uint32_t x, packet_byte(data, q, kReadPast));
                n = x + field_mask;
                ++q;
            }
            QZ_TRY(uint32_t b0, packet_byte(data, q, kReadPast));
            QZ_TRY(uint32_t b1, packet_byte(data, q + 1, kReadPast));
            const uint64_t d = (b0 >> 2) + 64 * uint64_t{b1};
            trailing = b0 & 3;
            length = n + 2;
            p = q + 2;
            if (medium) {
                distance = d + 1;
                ++c.medium_matches;
            } else if ((op & 8) != 0 || d != 0) {
                // Bit 3 alone is enough for a match, so distance 32768 has d = 0. Without it, d =
                // 0 would mean 16384, which the medium class already covers, and that pattern
                // carries the control packets.
                distance = d + ((op & 8) ? 32768 : 16384);
                ++c.far_matches;
            } else if (n == 1) {
                // n is 1 only for op 0x11; the extended form of op 0x10 gives at least 7 and lands
                // with the skips.
                ++c.short_literals;
                QZ_CHECK(append_literal(data, p, trailing, out));
                continue;
            } else {
                ++c.skips;
                // The first multiple of 4096 at or after the position just past b1.
                p = (p + 4095) / 4096 * 4096;
                // A jump beyond the data ends the loop without an error.
                continue;
            }
        }
        if (distance > out.size()) return FormatError::msg("WAD: match source before start of output");
        if (distance < length) ++c.overlapping_matches;
        if (trailing != 0) ++c.trailing_literals;
        // The source is taken from the growing end, so distance 1 with length 9 repeats the last
        // byte nine times.
        for (uint64_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        QZ_CHECK(append_literal(data, p, trailing, out));
    }
    return out;
}

}  // namespace qz::formats
