/*
 * Turns plain bytes into WAD streams and makes repeatable plain data to feed them. In wad_pack,
 * Packer scans the input once, finds repeats through hash chains and passes matches and the
 * literals between them to a WadWriter, which encodes them into one growing packet buffer. finish
 * then puts a header in front of a copy of that buffer. The writer remembers whether a literal run
 * came last, because a second run may not follow directly, and Packer asks for that state before
 * it picks a packet. A call that breaks the writer's limits aborts the process instead of
 * returning an error.
 */
#include "qz-formats/tests/support/wad_pack.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace qz::formats {
namespace {

// Stays active in every build type, unlike assert, so a packet that cannot be encoded stops the
// test run at once.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "WadWriter misuse: %s\n", what);
        std::abort();
    }
}

// The limits follow from the bit fields that match fills. A short distance has 3 + 8 bits, so 2048
// values; a medium one has 6 + 8 bits, so 16384. Far distances add at most 16383 to a base of
// 16384 or 32768, which ends at 49151.
constexpr uint32_t kMaxShortDistance = 2048;
constexpr uint32_t kMaxMediumDistance = 16384;
constexpr uint32_t kMaxFarDistance = 49151;
// Longer lengths spend one extra byte of up to 255 on top of the largest value that the op's own
// field can express.
constexpr uint32_t kMaxMediumLength = 255 + 31 + 2;
constexpr uint32_t kMaxFarLength = 255 + 7 + 2;
constexpr uint32_t kMaxLiteralRun = 255 + 18;

}  // namespace

void WadWriter::literal_run(Bytes bytes) {
    require(bytes.size() >= 4 && bytes.size() <= kMaxLiteralRun, "literal run of 4 to 273 bytes");
    require(!last_literal_run_, "two literal runs in a row");
    // Op 0x00 marks the long form, so the short op must be 1 to 15: 4 bytes give 0x01 and 18 bytes
    // give 0x0F. Three bytes would give 0x00 and be read as a long run.
    if (bytes.size() > 18) return long_literal_run(bytes);
    packets_.push_back(static_cast<uint8_t>(bytes.size() - 3));
    packets_.insert(packets_.end(), bytes.begin(), bytes.end());
    last_literal_run_ = true;
}

void WadWriter::long_literal_run(Bytes bytes) {
    require(bytes.size() >= 18 && bytes.size() <= kMaxLiteralRun, "long literal run of 18 to 273 bytes");
    require(!last_literal_run_, "two literal runs in a row");
    packets_.push_back(0x00);
    packets_.push_back(static_cast<uint8_t>(bytes.size() - 18));
    packets_.insert(packets_.end(), bytes.begin(), bytes.end());
    last_literal_run_ = true;
}

void WadWriter::short_literal(Bytes bytes) {
    require(bytes.size() <= 3, "short literal of 0 to 3 bytes");
    // With a zero distance field this op would be a far match of distance 16384, which match
    // refuses to write in that class, so a reader can take it as control.
    packets_.push_back(0x11);
    packets_.push_back(static_cast<uint8_t>(bytes.size()));
    packets_.push_back(0x00);
    packets_.insert(packets_.end(), bytes.begin(), bytes.end());
    last_literal_run_ = false;
}

void WadWriter::match(uint32_t distance, uint32_t length, Bytes trailing, MatchClass cls) {
    require(trailing.size() <= 3, "0 to 3 trailing bytes");
    require(distance >= 1 && length >= 3, "match distance of 1 or more, length of 3 or more");
    // The count goes into the low two bits of a packet byte, so at most three bytes can trail, and
    // they must be known when the match is written.
    const auto t = static_cast<uint32_t>(trailing.size());
    // Length matters here only to rule out the short class: distance 100 with length 9 becomes
    // medium. A length above the chosen class's limit aborts below; it is not split.
    if (cls == MatchClass::Auto) {
        cls = distance <= kMaxShortDistance && length <= 8 ? MatchClass::Short
              : distance <= kMaxMediumDistance            ? MatchClass::Medium
                                                          : MatchClass::Far;
    }
    auto push = [&](uint32_t b) { packets_.push_back(static_cast<uint8_t>(b)); };
    switch (cls) {
        case MatchClass::Short: {
            require(distance <= kMaxShortDistance && length <= 8, "short match: distance up to 2048, length up to 8");
            const uint32_t d = distance - 1;
            // Length 3 gives 2 << 5 = 0x40, the lowest short op. Distance 10, length 4 and one
            // trailing byte give d = 9, so the bytes are 0x60 | 0x04 | 0x01 = 0x65 and 9 >> 3 = 1.
            push(((length - 1) << 5) | ((d & 7) << 2) | t);
            push(d >> 3);
            break;
        }
        case MatchClass::Medium: {
            require(distance <= kMaxMediumDistance && length <= kMaxMediumLength,
                    "medium match: distance up to 16384, length up to 288");
            const uint32_t d = distance - 1;
            // The five-bit field holds 1 to 31, and zero announces an extra byte. Length 33 still
            // fits as 0x3F, while length 34 becomes 0x20 followed by 1.
            if (length <= 33) {
                push(0x20 | (length - 2));
            } else {
                push(0x20);
                push(length - 33);
            }
            push(((d & 63) << 2) | t);
            push(d >> 6);
            break;
        }
        case MatchClass::Far: {
            // Distance 16384 has to stay out: d and the high bit would both be zero, which an
            // unpacker reads as a control packet.
            require(distance > kMaxMediumDistance && distance <= kMaxFarDistance && length <= kMaxFarLength,
                    "far match: distance 16385 to 49151, length up to 264");
            // Bit 3 of the op selects the base, which keeps d within 14 bits: distance 40000 gives
            // high = 8 and d = 7232.
            const uint32_t high = distance >= 32768 ? 8 : 0;
            const uint32_t d = distance - (high ? 32768 : 16384);
            if (length <= 9) {
                push(0x10 | high | (length - 2));
            } else {
                push(0x10 | high);
                push(length - 9);
            }
            push(((d & 63) << 2) | t);
            push(d >> 6);
            break;
        }
        case MatchClass::Auto:
            break;
    }
    packets_.insert(packets_.end(), trailing.begin(), trailing.end());
    last_literal_run_ = false;
}

void WadWriter::skip() {
    // Index of the byte after the op. The packet ends at b0 + 2, and the resize rounds that up to
    // a multiple of 4096, counted from the start of the packet data without the stream header.
    // With 100 bytes written the buffer grows to 4096; with 4093 written the packet ends exactly
    // on the boundary and gets no padding.
    const size_t b0 = packets_.size() + 1;
    packets_.insert(packets_.end(), {0x12, 0x00, 0x00});
    packets_.resize((b0 + 4097) / 4096 * 4096, 0xEE);
    last_literal_run_ = false;
}

void WadWriter::raw(std::initializer_list<uint8_t> bytes) { raw(Bytes(bytes.begin(), bytes.size())); }

void WadWriter::raw(Bytes bytes) {
    packets_.insert(packets_.end(), bytes.begin(), bytes.end());
    // Cleared whatever the bytes hold, so a literal run is accepted next even when the raw bytes
    // end in one.
    last_literal_run_ = false;
}

std::vector<uint8_t> WadWriter::finish() const { return wad_stream(packets_); }

std::vector<uint8_t> wad_stream(std::initializer_list<uint8_t> packets) {
    return wad_stream(Bytes(packets.begin(), packets.size()));
}

std::vector<uint8_t> wad_stream(Bytes packets) {
    // The stored size counts the header too: 300 packet bytes store 316, low byte first as 3C 01
    // 00 00.
    const uint64_t size = 16 + packets.size();
    require(size <= UINT32_MAX, "stream below 4 GiB");
    std::vector<uint8_t> out = {'W', 'A', 'D'};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.resize(16, 0);
    out.insert(out.end(), packets.begin(), packets.end());
    return out;
}

namespace {

// Packs one buffer and is meant for a single run. A found match is held in pending_ until the
// literals behind it are known, since up to three of them are counted inside the match packet.
class Packer {
public:
    Packer(Bytes plain, const WadPackOptions& options)
        : in_(plain),
          options_(options),
          head_(kHashSize, -1),
          // A position's slot is its value while the data is shorter than
          // the slots: a table of the data's length gives the same chains.
          prev_(std::min(kWindowSlots, plain.size()), -1) {
        require(plain.size() < (size_t{1} << 31), "data below 2 GiB");
    }

    std::vector<uint8_t> run() {
        size_t pos = 0;
        size_t literal_start = 0;
        while (pos < in_.size()) {
            const auto found = longest_match(pos);
            if (!found) {
                insert(pos++);
                continue;
            }
            // Writes the previous match, if one waits, with the literals found since. This must
            // come before pending_ is replaced, or the earlier match would be lost.
            flush(in_.subspan(literal_start, pos - literal_start));
            pending_ = found;
            // Positions inside the match are indexed too, so later data can match from its middle;
            // the loop also moves pos past the match.
            for (size_t end = pos + found->length; pos < end; ++pos) insert(pos);
            literal_start = pos;
        }
        // The last match is still waiting here, even when no literal follows it. Ten bytes 'a'
        // become 11 01 00 61 for the first one and 27 00 00 for a match of distance 1 and length
        // 9. Empty input yields the bare header.
        flush(in_.subspan(literal_start));
        return w_.finish();
    }

private:
    static constexpr size_t kHashSize = size_t{1} << 16;
    static constexpr size_t kWindowSlots = size_t{1} << 16;  // more than the 49151-byte window
    static constexpr int kChainDepth = 16;

    struct Found {
        uint32_t distance;
        uint32_t length;
    };

    // Needs three readable bytes at pos, which both callers check first. The product wraps at 32
    // bits and its top 16 bits are the index, so it stays below kHashSize.
    uint32_t hash(size_t pos) const {
        const uint32_t v = in_[pos] | (in_[pos + 1] << 8) | (in_[pos + 2] << 16);
        return (v * 2654435761u) >> 16;
    }

    void insert(size_t pos) {
        if (pos + 3 > in_.size()) return;
        const uint32_t h = hash(pos);
        prev_[pos % kWindowSlots] = head_[h];
        head_[h] = static_cast<int32_t>(pos);
    }

    // Follows the chain of positions with the same hash, newest first. Equal hashes do not prove
    // equal bytes, so each candidate is compared from its first byte. Only a strictly longer match
    // replaces the best one, so the nearest wins a tie.
    std::optional<Found> longest_match(size_t pos) const {
        if (pos + 3 > in_.size()) return std::nullopt;
        std::optional<Found> best;
        int32_t cand = head_[hash(pos)];
        for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth) {
            const size_t distance = pos - static_cast<size_t>(cand);
            if (distance > kMaxFarDistance) break;
            const size_t limit = std::min<size_t>(in_.size() - pos, distance > kMaxMediumDistance ? kMaxFarLength
                                                                                                  : kMaxMediumLength);
            // The comparison may run past pos and give a length above the distance. That is valid
            // because unpacking copies one byte at a time.
            size_t len = 0;
            while (len < limit && in_[cand + len] == in_[pos + len]) ++len;
            // A 3-byte match pays only in the 2-byte short form.
            const bool worth = len >= 4 || (len == 3 && distance <= kMaxShortDistance);
            if (worth && (!best || len > best->length))
                best = Found{static_cast<uint32_t>(distance), static_cast<uint32_t>(len)};
            const int32_t next = prev_[static_cast<size_t>(cand) % kWindowSlots];
            // A candidate is at most 49151 back while slots are reused after 65536 positions, so
            // its link is still its own. Each step must go backward, which also guarantees that
            // the walk ends.
            if (next >= cand) break;
            cand = next;
        }
        return best;
    }

    // Writes the match that waits for its trailing literal, then the literal
    // bytes found since: up to 3 ride behind the match, more become literal
    // runs separated, where a run would follow a run, by op 0x11 literals. A
    // skip that falls due goes between the match and its literal bytes.
    void flush(Bytes literal) {
        if (pending_) {
            const Found m = *pending_;
            pending_.reset();
            if (literal.size() <= 3 && !skip_due()) {
                w_.match(m.distance, m.length, literal);
                // A skip that this match makes due waits for the next flush, and is not written if
                // there is none.
                return;
            }
            w_.match(m.distance, m.length);
            maybe_skip();
        }
        while (!literal.empty()) {
            // With no skip due, 600 literal bytes after a match become packets of 273, 3, 273, 3
            // and 48 bytes.
            if (literal.size() >= 4 && !w_.last_was_literal_run()) {
                const size_t take = std::min<size_t>(literal.size(), kMaxLiteralRun);
                w_.literal_run(literal.first(take));
                literal = literal.subspan(take);
            } else {
                const size_t take = std::min<size_t>(literal.size(), 3);
                w_.short_literal(literal.first(take));
                literal = literal.subspan(take);
            }
            maybe_skip();
        }
    }

    bool skip_due() const {
        return options_.skip_every != 0 && w_.packets().size() - last_skip_ >= options_.skip_every;
    }

    void maybe_skip() {
        if (!skip_due()) return;
        w_.skip();
        // Taken after the padding, so the padding does not count as growth towards the next skip.
        last_skip_ = w_.packets().size();
    }

    Bytes in_;
    WadPackOptions options_;
    // Positions (the data is below 2 GiB), -1 for none: small tables, since
    // fixtures and the fuzz target pack many short buffers.
    std::vector<int32_t> head_;
    std::vector<int32_t> prev_;
    std::optional<Found> pending_;
    WadWriter w_;
    size_t last_skip_ = 0;
};

// Draws for the fixture data; the engine is fully specified, so the data is the same everywhere.
struct Mix {
    std::mt19937_64 engine;
    uint64_t next() { return engine(); }
    // Plain modulo rather than a standard distribution, whose results may differ between library
    // implementations. n must not be 0.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine() % n); }
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> wad_pack(Bytes plain, const WadPackOptions& options) { return Packer(plain, options).run(); }

// Appends randomly chosen blocks until the size is reached. All choices come from one engine, so
// adding, dropping or moving a single draw changes what a seed generates from there on.
std::vector<uint8_t> level_like_data(size_t size, uint64_t seed) {
    Mix rng{std::mt19937_64(seed)};
    std::vector<uint8_t> out;
    // A block adds at most 4095 bytes, so the spare room keeps the last one from forcing a
    // reallocation.
    out.reserve(size + 8192);
    static constexpr uint32_t palette[8] = {0x80808080, 0x80606060, 0x80404040, 0x80203040,
                                            0x80102030, 0x80706050, 0x80000000, 0x80FFFFFF};
    while (out.size() < size) {
        switch (rng.below(8)) {
            case 0:
            case 1:
            case 2: {  // vertex records of 16 bytes: strips that reuse recent positions
                uint32_t recent[16][3] = {};
                uint32_t x = rng.below(4096), y = rng.below(4096), z = rng.below(1024);
                const uint32_t flags = rng.below(2) ? 0x8000u : 0u;
                uint32_t colour = palette[rng.below(8)];
                const uint32_t n = 16 + rng.below(240);
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t* pos = recent[i % 16];
                    if (i >= 16 && rng.below(10) < 7) {
                        pos = recent[rng.below(16)];
                    } else {
                        x += 8 + rng.below(24);
                        y += rng.below(3) == 0 ? 8 : 0;
                        if (rng.below(4) == 0) z += rng.below(5);
                        pos[0] = x, pos[1] = y, pos[2] = z;
                    }
                    if (rng.below(16) == 0) colour = palette[rng.below(8)];
                    put16(out, pos[0]);
                    put16(out, pos[1]);
                    put16(out, pos[2]);
                    put16(out, flags);
                    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(colour >> (8 * b)));
                    put16(out, 0x100 * rng.below(4));
                    put16(out, 0x100 * rng.below(4));
                }
                break;
            }
            case 3: {  // index lists: strips of u16 with small jumps
                uint32_t idx = rng.below(2000);
                const uint32_t n = 32 + rng.below(480);
                for (uint32_t i = 0; i < n; ++i) {
                    idx += rng.below(4) == 0 ? rng.below(5) : 1;
                    put16(out, idx);
                }
                break;
            }
            case 4: {  // indexed pixels: runs of a few colours with dither
                const uint32_t n = 256 + rng.below(3840);
                uint8_t c = static_cast<uint8_t>(rng.below(16));
                for (uint32_t i = 0; i < n; ++i) {
                    if (rng.below(6) == 0) c = static_cast<uint8_t>(rng.below(16));
                    out.push_back(static_cast<uint8_t>(c + (rng.below(16) == 0 ? 1 : 0)));
                }
                break;
            }
            case 5: {  // padding to 16 bytes, now and then a longer zero block
                out.resize((out.size() + 15) / 16 * 16, 0);
                if (rng.below(4) == 0) out.resize(out.size() + 16 * (1 + rng.below(32)), 0);
                break;
            }
            case 6: {  // a copy of an earlier block, near or far, with a few edits
                if (out.size() < 1024) break;
                // back is at most out.size() - 1, so the source starts inside the data, and at
                // most 48063, so it lies within the packer's window.
                const size_t back = 64 + rng.below(static_cast<uint32_t>(std::min<size_t>(out.size() - 64, 48000)));
                const size_t len = std::min<size_t>(back, 64 + rng.below(960));
                const size_t from = out.size() - back;
                for (size_t i = 0; i < len; ++i) {
                    const uint8_t b = out[from + i];
                    out.push_back(rng.below(40) == 0 ? static_cast<uint8_t>(rng.next()) : b);
                }
                break;
            }
            default: {  // headers and small tables: words with little structure
                const uint32_t n = 4 + rng.below(28);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t v = rng.below(3) == 0 ? static_cast<uint32_t>(rng.next()) : rng.below(256);
                    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
                }
                break;
            }
        }
    }
    // The last block may overshoot and is cut at the exact size, even in the middle of a record.
    out.resize(size);
    return out;
}

}  // namespace qz::formats
