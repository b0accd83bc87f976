#include "qz-formats/src/containers/wad.hpp"

#include <algorithm>
#include <cstring>

namespace qz::formats {
namespace {

constexpr size_t kHeaderSize = 16;
// The most one packet can append (a medium match of 255 + 31 + 2 bytes and a
// 3-byte literal behind it) plus what the word-sized copies below may write
// past it. Checked once a packet, so the copies need no checks of their own.
constexpr size_t kPacketRoom = 512;
// The output array's size runs this far ahead of the output: each step is
// zero-filled just before it is written, while it is still in the cache.
constexpr size_t kStep = size_t{1} << 18;

enum class WadFault { None, ReadPastEnd, LiteralPastEnd, AdjacentLiterals, SourceBeforeStart };

FormatError fault_error(WadFault f) {
    switch (f) {
        case WadFault::ReadPastEnd:
            return FormatError::msg("WAD: read past end of stream");
        case WadFault::LiteralPastEnd:
            return FormatError::msg("WAD: literal runs past end of stream");
        case WadFault::AdjacentLiterals:
            return FormatError::msg("WAD: adjacent literal packets");
        case WadFault::SourceBeforeStart:
        case WadFault::None:
            break;
    }
    return FormatError::msg("WAD: match source before start of output");
}

inline void copy8(uint8_t* dst, const uint8_t* src) {
    uint64_t w;
    std::memcpy(&w, src, 8);
    std::memcpy(dst, &w, 8);
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
    uint8_t w[16];
    std::memcpy(w, src, 16);
    std::memcpy(dst, w, 16);
}

// Appends `len` bytes, each copied from `dist` bytes back of `dst`. The
// result is always that of a byte-by-byte copy: every group copied at once
// reads only bytes that are already final (the distance is at least the
// group's size), a distance of 1 is a run of one byte, and the other short
// distances go byte by byte. May write up to 15 bytes past the end.
inline void copy_match(uint8_t* dst, size_t dist, size_t len) {
    const uint8_t* src = dst - dist;
    if (dist >= 16) {
        copy16(dst, src);
        for (size_t i = 16; i < len; i += 16) copy16(dst + i, src + i);
    } else if (dist >= 8) {
        copy8(dst, src);
        for (size_t i = 8; i < len; i += 8) copy8(dst + i, src + i);
    } else if (dist == 1) {
        std::memset(dst, src[0], len);
    } else {
        for (size_t i = 0; i < len; ++i) dst[i] = src[i];
    }
}

// The output array, written through a raw cursor. Room for twice the packed
// size is reserved at the start; the array's size runs ahead of the output.
class Output {
public:
    Output(size_t reserve, size_t packet_bytes) : packet_bytes_(packet_bytes) {
        buf_.reserve(std::max(reserve, 2 * kPacketRoom));
    }

    bool has_room(size_t n) const { return buf_.size() - n >= kPacketRoom; }

    // Makes room for one more packet at output length n, after `read` packet
    // bytes; gives the (possibly moved) start of the array. When the reserve
    // runs out, it grows to the size that the stream's ratio so far predicts
    // for the whole stream: by half at least, fourfold at most.
    uint8_t* room(size_t n, size_t read) {
        const size_t need = n + kPacketRoom;
        if (need > buf_.capacity()) {
            const size_t cap = buf_.capacity();
            const double ratio = read ? static_cast<double>(n) / static_cast<double>(read) : 2.0;
            const double predicted =
                std::min(ratio * static_cast<double>(packet_bytes_) * 1.0625, 4.0 * static_cast<double>(cap));
            buf_.reserve(std::max({static_cast<size_t>(predicted), cap + cap / 2, need}));
        }
        buf_.resize(std::max(need, std::min(buf_.capacity(), buf_.size() + kStep)));
        return buf_.data();
    }

    std::vector<uint8_t> take(size_t n) && {
        buf_.resize(n);
        return std::move(buf_);
    }

private:
    std::vector<uint8_t> buf_;
    size_t packet_bytes_;
};

// Unpacks the packet data `data` (`e` bytes) into `output`; gives the output
// length, or the first fault.
WadFault unpack(const uint8_t* data, size_t e, Output& output, size_t& produced) {
    size_t n = 0;  // output bytes so far
    size_t p = 0;
    uint8_t* out = output.room(0, 0);
    // Appends the `count` (0-3) literal bytes at data[p] and steps past them.
    auto trailing = [&](size_t count) {
        if (e - p < count) return false;
        if (e - p >= 4) {
            std::memcpy(out + n, data + p, 4);
        } else {
            std::memcpy(out + n, data + p, count);
        }
        n += count;
        p += count;
        return true;
    };
    while (p < e) {
        if (!output.has_room(n)) out = output.room(n, p);
        const uint32_t op = data[p];
        size_t len;
        size_t dist;
        size_t trail;
        if (op >= 0x40) {  // short match
            if (p + 1 >= e) return WadFault::ReadPastEnd;
            len = (op >> 5) + 1;
            dist = ((op >> 2) & 7) + 8 * size_t{data[p + 1]} + 1;
            trail = op & 3;
            p += 2;
        } else if (op >= 0x10) {  // medium match; far match or control
            const bool medium = op >= 0x20;
            const size_t field = medium ? 31 : 7;
            size_t len_field = op & field;
            size_t q = p + 1;
            if (len_field == 0) {
                if (q >= e) return WadFault::ReadPastEnd;
                len_field = size_t{data[q]} + field;
                ++q;
            }
            if (q + 1 >= e) return WadFault::ReadPastEnd;
            const uint32_t b0 = data[q];
            const size_t d = (b0 >> 2) + 64 * size_t{data[q + 1]};
            trail = b0 & 3;
            len = len_field + 2;
            p = q + 2;
            if (medium) {
                dist = d + 1;
            } else if ((op & 8) != 0 || d != 0) {
                dist = d + ((op & 8) ? 32768 : 16384);
            } else if (len_field == 1) {  // op 0x11: a literal of 0-3 bytes
                if (!trailing(trail)) return WadFault::LiteralPastEnd;
                continue;
            } else {  // skip the padding up to the next 4096-byte boundary
                p = (q + 4097) / 4096 * 4096;
                continue;
            }
        } else {  // literal run, never followed directly by another
            size_t start = p + 1;
            size_t count = op + 3;
            if (op == 0) {
                if (p + 1 >= e) return WadFault::ReadPastEnd;
                count = size_t{data[p + 1]} + 18;
                start = p + 2;
            }
            if (e - start < count) return WadFault::LiteralPastEnd;
            if (count <= 16 && e - start >= 16) {
                copy16(out + n, data + start);
            } else {
                std::memcpy(out + n, data + start, count);
            }
            n += count;
            p = start + count;
            if (p < e && data[p] < 0x10) return WadFault::AdjacentLiterals;
            continue;
        }

        if (dist > n) return WadFault::SourceBeforeStart;
        copy_match(out + n, dist, len);
        n += len;
        if (!trailing(trail)) return WadFault::LiteralPastEnd;
    }
    produced = n;
    return WadFault::None;
}

}  // namespace

bool is_wad(Bytes buf) { return buf.size() >= kHeaderSize && std::memcmp(buf.data(), "WAD", 3) == 0; }

FResult<std::vector<uint8_t>> wad_decompress(Bytes buf) {
    if (!is_wad(buf)) return FormatError::msg("not a WAD stream");
    QZ_TRY(const uint64_t packed, read_u32_at(buf, 3));
    if (packed < kHeaderSize || packed > buf.size()) return FormatError::msg("WAD: compressed size exceeds buffer");

    const size_t e = packed - kHeaderSize;
    Output output(2 * packed, e);
    size_t size = 0;
    if (WadFault f = unpack(buf.data() + kHeaderSize, e, output, size); f != WadFault::None) return fault_error(f);
    return std::move(output).take(size);
}

FResult<std::vector<uint8_t>> wad_decompress_if_packed(Bytes buf) {
    if (!is_wad(buf)) return std::vector<uint8_t>(buf.begin(), buf.end());
    return wad_decompress(buf);
}

}  // namespace qz::formats
