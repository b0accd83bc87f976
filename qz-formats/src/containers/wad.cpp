#include "qz-formats/src/containers/wad.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace qz::formats {
namespace {

constexpr size_t kHeaderSize = 16;
// The most one packet can append (a medium match of 255 + 31 + 2 bytes and a
// 3-byte literal behind it) plus what the word-sized copies below may write
// past it. Checked once a packet, so the copies need no checks of their own.
constexpr size_t kPacketRoom = 512;
// The output array's size runs this far ahead of the output (growing it
// leaves the bytes unset), so that the reserve is looked at again after every
// step of output.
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

inline void copy4(uint8_t* dst, const uint8_t* src) {
    uint32_t w;
    std::memcpy(&w, src, 4);
    std::memcpy(dst, &w, 4);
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

// For a distance d of 1-7: the multiplier that repeats d bytes across a
// word (a 1 every d bytes), and the largest multiple of d up to 8.
constexpr uint64_t kRepeat[8] = {0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
                                 0x0000000100000001, 0x0000010000000001, 0x0001000000000001, 0x0100000000000001};
constexpr uint8_t kStride[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// copy_match for a distance of 1-15, `dst` being `written` bytes into the
// output. Below 8 the bytes repeat the last `dist` ones: a word of them is
// written every whole number of periods. Only bytes already written are read:
// the last 8, shifted down to the last `dist`, or near the start those
// `dist` one by one. From 8 on, each group of 8 reads only bytes written
// before it.
inline void copy_near(uint8_t* dst, size_t dist, size_t len, size_t written) {
    const uint8_t* src = dst - dist;
    if (dist < 8) {
        uint64_t w = 0;
        if (written >= 8) [[likely]] {
            std::memcpy(&w, dst - 8, 8);
            w >>= 64 - 8 * dist;
        } else {
            for (size_t i = 0; i < dist; ++i) w |= uint64_t{src[i]} << (8 * i);
        }
        w *= kRepeat[dist];
        const size_t stride = kStride[dist];
        for (size_t i = 0; i < len; i += stride) std::memcpy(dst + i, &w, 8);
    } else {
        for (size_t i = 0; i < len; i += 8) copy8(dst + i, src + i);
    }
}

// Appends `len` bytes at `written` bytes into the output `out`, each copied
// from `dist` bytes back. The result is always that of a byte-by-byte copy:
// every group copied at once reads only bytes that are already final. May
// write up to 15 bytes past the end.
inline void copy_match(uint8_t* out, size_t written, size_t dist, size_t len) {
    uint8_t* dst = out + written;
    if (dist < 16) [[unlikely]] {
        copy_near(dst, dist, len, written);
        return;
    }
    const uint8_t* src = dst - dist;
    copy16(dst, src);
    if (len > 16) [[unlikely]] {
        for (size_t i = 16; i < len; i += 16) copy16(dst + i, src + i);
    }
}

// The output array, written through a raw cursor. Room for twice the packed
// size is reserved at the start; the array's size runs ahead of the output.
class Output {
public:
    Output(size_t reserve, size_t packet_bytes) : packet_bytes_(packet_bytes) {
        buf_.reserve(std::max(reserve, 2 * kPacketRoom));
    }

    // The output length up to which a packet may be appended without room().
    size_t room_end() const { return buf_.size() - kPacketRoom; }

    // Makes room for one more packet at output length n, after `read` packet
    // bytes; gives the (possibly moved) start of the array. Once a sixteenth
    // of the packets is read, and whenever the reserve runs out, the reserve
    // grows to the size that the stream's ratio so far predicts for the whole
    // stream: the first time while little output has to move, later by half
    // at least and fourfold at most.
    uint8_t* room(size_t n, size_t read) {
        const size_t need = n + kPacketRoom;
        const size_t cap = buf_.capacity();
        const bool early = !predicted_ && read >= packet_bytes_ / 16;
        if (need > cap || early) {
            predicted_ = true;
            const double ratio = read ? static_cast<double>(n) / static_cast<double>(read) : 2.0;
            const double predicted =
                std::min(ratio * static_cast<double>(packet_bytes_) * 1.0625, 4.0 * static_cast<double>(cap));
            if (need > cap) {
                grow(n, std::max({static_cast<size_t>(predicted), cap + cap / 2, need}));
            } else if (predicted > static_cast<double>(cap)) {
                grow(n, static_cast<size_t>(predicted));
            }
        }
        buf_.resize(std::max(need, std::min(buf_.capacity(), buf_.size() + kStep)));
        return buf_.data();
    }

    ByteBuffer take(size_t n) && {
        buf_.resize(n);
        return std::move(buf_);
    }

private:
    // Moves the first n bytes, the output so far, into an array of
    // `capacity` (the vector's own growth would copy them one at a time).
    void grow(size_t n, size_t capacity) {
        ByteBuffer grown;
        grown.reserve(capacity);
        grown.resize(n);
        if (n != 0) std::memcpy(grown.data(), buf_.data(), n);
        buf_.swap(grown);
    }

    ByteBuffer buf_;
    size_t packet_bytes_;
    bool predicted_ = false;
};

// Packets that start at least this far before the end of the packet data are
// read without checks of their own: the longest match packet with its
// trailing literal and the wide copies of a short literal run all stay inside.
constexpr size_t kUncheckedTail = 40;

// The farthest back a match can reach: once this much is output, no match
// source can lie before the start.
constexpr size_t kMaxDistance = 49151;

// How a match packet whose length is in its op is read, by op: the short
// match (0x40-0xFF) in two bytes, the medium one (0x21-0x3F) and the far one
// (0x11-0x17, 0x19-0x1F) in three. With `y` the packet's bytes from the
// second on, the distance is (((y & mask) * scale) >> 5) + base: the second
// byte times 8 plus the op's distance bits for a short match, the distance
// field (the second and third bytes less the trailing count) for the others.
// The other ops have a length of 0: literal runs and the long forms. One
// array a field, so that each is one load.
struct MatchForms {
    std::array<uint8_t, 256> len{};
    std::array<uint16_t, 256> mask{}, scale{}, base{};
};

constexpr uint16_t kFarBase = 16384;

constexpr MatchForms kForms = [] {
    MatchForms f;
    auto set = [&](uint32_t op, uint32_t len, uint16_t mask, uint16_t scale, uint32_t base) {
        f.len[op] = static_cast<uint8_t>(len);
        f.mask[op] = mask;
        f.scale[op] = scale;
        f.base[op] = static_cast<uint16_t>(base);
    };
    for (uint32_t op = 0x11; op < 0x100; ++op) {
        if (op >= 0x40) {
            set(op, (op >> 5) + 1, 0xFF, 256, ((op >> 2) & 7) + 1);
        } else if (op >= 0x21) {
            set(op, (op & 31) + 2, 0xFFFC, 8, 1);
        } else if ((op & 7) != 0 && op < 0x20) {
            // Ops 0x11-0x17 with a zero distance field are control packets:
            // their distance comes out as exactly kFarBase.
            set(op, (op & 7) + 2, 0xFFFC, 8, (op & 8) ? 2 * kFarBase : kFarBase);
        }
    }
    return f;
}();

// The cursor of an unpack: the output so far and the next packet.
struct Cursor {
    uint8_t* out;
    size_t room_end;  // the output length up to which a packet needs no room()
    size_t n = 0;     // output bytes so far
    size_t p = 0;     // packet bytes read
};

// Unpacks the packets that start at least kUncheckedTail bytes before the end
// `e` of the packet data, and while `kNearStart`, only those that start while
// the output is shorter than kMaxDistance, the only ones whose match source
// is checked. No read is checked. The matches with their length in the op,
// by far the most common packets, are read through one table without a
// branch between their forms. Stops early at a fault.
template <bool kNearStart>
WadFault unpack_unchecked(const uint8_t* data, size_t e, Output& output, Cursor& c) {
    uint8_t* out = c.out;
    size_t room_end = c.room_end;
    size_t n = c.n;
    size_t p = c.p;
    WadFault fault = WadFault::None;
    while (p + kUncheckedTail <= e && (!kNearStart || n < kMaxDistance)) {
        if (n > room_end) [[unlikely]] {
            out = output.room(n, p);
            room_end = output.room_end();
        }
        uint32_t w;
        std::memcpy(&w, data + p, 4);
        const uint32_t op = w & 0xFF;
        const size_t len = kForms.len[op];
        if (len != 0) [[likely]] {
            const uint32_t y = w >> 8;
            const size_t dist = (((y & kForms.mask[op]) * uint32_t{kForms.scale[op]}) >> 5) + kForms.base[op];
            uint32_t s = 0u - uint32_t{op >= 0x40};  // all ones for a short match
            // Hides the mask's origin, so that the selects are not turned
            // back into a branch, which the mix of the forms would mispredict.
            asm("" : "+r"(s));
            // A short match's trailing count is in its op, the others' in
            // their second byte.
            const size_t trail = ((w & s) | (y & ~s)) & 3;
            const uint8_t* lit = data + p + 3 - (s & 1);
            p += 3 - (s & 1) + trail;
            if (dist == kFarBase && op < 0x18) [[unlikely]] {
                if (op != 0x11) {  // skip the padding up to the next 4096-byte boundary
                    p = (p - trail + 4095) / 4096 * 4096;
                    continue;
                }
                // op 0x11: a literal of 0-3 bytes
            } else {
                if (kNearStart && dist > n) {
                    fault = WadFault::SourceBeforeStart;
                    break;
                }
                copy_match(out, n, dist, len);
                n += len;
            }
            copy4(out + n, lit);
            n += trail;
            continue;
        }
        if (op >= 0x10) {  // a medium or far match with a length byte
            const bool medium = op >= 0x20;
            const size_t field = medium ? 31 : 7;
            const size_t len = size_t{data[p + 1]} + field + 2;
            const uint32_t b0 = data[p + 2];
            const size_t d = (b0 >> 2) + 64 * size_t{data[p + 3]};
            const size_t trail = b0 & 3;
            p += 4;
            if (op == 0x10 && d == 0) {  // skip the padding up to the next 4096-byte boundary
                p = (p + 4095) / 4096 * 4096;
                continue;
            }
            const size_t dist = d + (medium ? 1 : op == 0x18 ? 2 * kFarBase : kFarBase);
            if (kNearStart && dist > n) {
                fault = WadFault::SourceBeforeStart;
                break;
            }
            copy_match(out, n, dist, len);
            n += len;
            copy4(out + n, data + p);
            n += trail;
            p += trail;
        } else if (op != 0) {  // literal run of 4-18 bytes
            copy16(out + n, data + p + 1);
            copy16(out + n + 16, data + p + 17);
            n += op + 3;
            p += op + 4;
            if (data[p] < 0x10) {
                fault = WadFault::AdjacentLiterals;
                break;
            }
        } else {  // literal run of 18-273 bytes
            const size_t count = size_t{data[p + 1]} + 18;
            const size_t start = p + 2;
            if (e - start < count) {
                fault = WadFault::LiteralPastEnd;
                break;
            }
            if (e - start >= count + 15) {
                for (size_t i = 0; i < count; i += 16) copy16(out + n + i, data + start + i);
            } else {
                std::memcpy(out + n, data + start, count);
            }
            n += count;
            p = start + count;
            if (p < e && data[p] < 0x10) {
                fault = WadFault::AdjacentLiterals;
                break;
            }
        }
    }
    c.out = out;
    c.room_end = room_end;
    c.n = n;
    c.p = p;
    return fault;
}

// Unpacks the packet data `data` (`e` bytes) into `output`; gives the output
// length, or the first fault.
WadFault unpack(const uint8_t* data, size_t e, Output& output, size_t& produced) {
    Cursor c{output.room(0, 0), output.room_end()};
    if (WadFault f = unpack_unchecked<true>(data, e, output, c); f != WadFault::None) return f;
    if (WadFault f = unpack_unchecked<false>(data, e, output, c); f != WadFault::None) return f;
    uint8_t* out = c.out;
    size_t room_end = c.room_end;
    size_t n = c.n;
    size_t p = c.p;

    // The last packets, every read checked.
    // Appends the `count` (0-3) literal bytes at data[p] and steps past them.
    auto trailing = [&](size_t count) {
        if (e - p < count) return false;
        if (e - p >= 4) {
            copy4(out + n, data + p);
        } else {
            std::memcpy(out + n, data + p, count);
        }
        n += count;
        p += count;
        return true;
    };
    while (p < e) {
        if (n > room_end) {
            out = output.room(n, p);
            room_end = output.room_end();
        }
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
            std::memcpy(out + n, data + start, count);
            n += count;
            p = start + count;
            if (p < e && data[p] < 0x10) return WadFault::AdjacentLiterals;
            continue;
        }

        if (dist > n) return WadFault::SourceBeforeStart;
        copy_match(out, n, dist, len);
        n += len;
        if (!trailing(trail)) return WadFault::LiteralPastEnd;
    }
    produced = n;
    return WadFault::None;
}

}  // namespace

bool is_wad(Bytes buf) { return buf.size() >= kHeaderSize && std::memcmp(buf.data(), "WAD", 3) == 0; }

FResult<ByteBuffer> wad_decompress(Bytes buf) {
    if (!is_wad(buf)) return FormatError::msg("not a WAD stream");
    QZ_TRY(const uint64_t packed, read_u32_at(buf, 3));
    if (packed < kHeaderSize || packed > buf.size()) return FormatError::msg("WAD: compressed size exceeds buffer");

    const size_t e = packed - kHeaderSize;
    Output output(2 * packed, e);
    size_t size = 0;
    if (WadFault f = unpack(buf.data() + kHeaderSize, e, output, size); f != WadFault::None) return fault_error(f);
    return std::move(output).take(size);
}

FResult<ByteBuffer> wad_decompress_if_packed(Bytes buf) {
    if (!is_wad(buf)) return ByteBuffer(buf.begin(), buf.end());
    return wad_decompress(buf);
}

}  // namespace qz::formats
