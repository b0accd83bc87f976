/*
 * Checks the WAD unpacker against streams built packet by packet, streams from the test packer,
 * and a slower reference unpacker. A case pairs a stream with its expected output or error, and
 * expect_same_as_reference then compares both unpackers on the same bytes. Valid cases run again
 * through deep(), which puts other packets before and behind them, so the same packets are read
 * both near the stream's end and far from it. The packer is tested by unpacking what it made. The
 * last test compares both unpackers on 3000 streams damaged at random from a fixed seed.
 */
#include "qz-formats/src/containers/wad.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/wad_reference.hpp"

namespace qz::formats {
namespace {

using V = std::vector<uint8_t>;

V bytes(std::string_view s) { return V(s.begin(), s.end()); }

V concat(V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Distinct, incompressible bytes, so a match from the wrong place shows.
V noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    V out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The stream with another packed size written at byte 3.
V with_packed_size(V s, uint32_t size) {
    // Little-endian: 0x80000010 is stored as 10 00 00 80 in bytes 3 to 6. The index is not
    // checked, so s must hold at least 7 bytes.
    for (int i = 0; i < 4; ++i) s[3 + i] = static_cast<uint8_t>(size >> (8 * i));
    return s;
}

template <class Buffer>
std::string show(const FResult<Buffer>& r) {
    if (!r.ok()) return "error: " + r.error().message();
    return std::to_string(r->size()) + " bytes";
}

// The fast unpacker and the byte-at-a-time one must agree on every stream.
void expect_same_as_reference(const V& stream, const std::string& what) {
    // A failed ASSERT returns from this helper alone, not from the test that called it. A loop
    // that must stop at the first difference has to ask HasFatalFailure() itself.
    const auto fast = wad_decompress(stream);
    const auto slow = reference_wad_decompress(stream);
    ASSERT_EQ(fast.ok(), slow.ok()) << what << ": " << show(fast) << " vs " << show(slow);
    if (fast.ok()) {
        ASSERT_EQ(*fast, *slow) << what;
    } else {
        ASSERT_EQ(fast.error(), slow.error()) << what;
    }
}

// `prefix` as packets (a packed stream's packets) followed by more packets.
V after_prefix(const V& prefix, std::initializer_list<uint8_t> more) {
    const V packed = wad_pack(prefix);
    WadWriter w;
    w.raw(Bytes(packed).subspan(16));
    w.raw(more);
    return w.finish();
}

// The packets of a stream: its bytes from the header up to the packed size.
V packets_of(const V& stream) {
    // Read from the header and not from stream.size(), so bytes behind the packed size are
    // dropped. The packed size must lie between 16 and the real length, or the iterator range is
    // invalid.
    const size_t packed = stream[3] | (size_t{stream[4]} << 8) | (size_t{stream[5]} << 16) | (size_t{stream[6]} << 24);
    return V(stream.begin() + 16, stream.begin() + static_cast<std::ptrdiff_t>(packed));
}

// A stream's packets inside a longer stream, where the unpacker reads them
// without checking each read: behind packets that unpack to `prefix` and end
// with a skip to a 4096-byte boundary (so that the packets' own skips land
// where they did), and followed by a skip and a long literal run.
struct Deep {
    V stream;
    V expected;
};
// The second skip also keeps literal packets apart: a case ending in a literal run could not be
// followed directly by the trailer's long run, since adjacent literal packets are an error. When
// the case itself ends in a skip, such as 12 00 00 EE, that skip lands on the same boundary as the
// writer's, so the bytes between are not unpacked.
Deep deep(const V& stream, const V& expected, const V& prefix) {
    static const V trailer = noise(64, 99);
    WadWriter w;
    w.raw(packets_of(wad_pack(prefix)));
    w.skip();
    w.raw(packets_of(stream));
    w.skip();
    w.long_literal_run(trailer);
    return {w.finish(), concat(concat(prefix, expected), trailer)};
}

// Output before the packets under test: short enough that match sources are
// still checked against the start, and longer than any match can reach.
const V& near_prefix() {
    static const V p = level_like_data(1000, 21);
    return p;
}
// The longest distance a far match can express is 32768 + 16383 = 49151, so behind 60000 bytes of
// output no match can reach before the start. A prefix shorter than 49151 would lose that.
const V& far_prefix_output() {
    static const V p = level_like_data(60000, 22);
    return p;
}

// The expected outputs are written out or built by plain loops, and are checked before the
// reference is asked, so a mistake shared by both unpackers still shows.
TEST(WadDecompress, StreamsOfEachPacketForm) {
    const V far_prefix = noise(49151, 1);
    struct Case {
        const char* what;
        V stream;
        V expected;
    };
    std::vector<Case> cases;
    cases.push_back({"header only", wad_stream({}), {}});
    {
        WadWriter w;
        w.short_literal(bytes("A"));
        // Each copied byte is the source of the next, so one A and a match of 10 give 11.
        w.match(1, 10);
        cases.push_back({"distance 1, length 10 after one byte", w.finish(), bytes("AAAAAAAAAAA")});
    }
    {
        WadWriter w;
        w.literal_run(bytes("abcd"));
        cases.push_back({"literal run ending exactly at the end", w.finish(), bytes("abcd")});
    }
    {
        WadWriter w;
        // A length byte n after op 0x00 stands for n + 18 bytes, so 273 = 18 + 255 is the most one
        // packet holds. The short literal between the two long runs is needed, since literal runs
        // in a row are rejected.
        w.long_literal_run(bytes("0123456789abcdefghij"));
        w.short_literal(bytes("xyz"));
        w.long_literal_run(V(273, 'q'));
        cases.push_back({"long literal runs around a short literal", w.finish(),
                         concat(bytes("0123456789abcdefghijxyz"), V(273, 'q'))});
    }
    {
        WadWriter w;
        w.literal_run(bytes("abcd"));  // op at 0, the skip's op at 5 and b0 at 6
        w.skip();                      // pads with 0xEE, which would unpack as matches
        w.literal_run(bytes("wxyz"));
        EXPECT_EQ(w.packets().size(), 4096u + 5u);
        cases.push_back({"skip continues at 4096", w.finish(), bytes("abcdwxyz")});
    }
    {
        // The skip's last byte is the last before 4096, near the stream's end:
        // nothing is skipped, the next packet is read at 4096.
        WadWriter w;
        // The run takes 5 bytes and each of the 2044 short matches 2, which makes 4093. The skip's
        // own three bytes then fill 4093 to 4095 and nothing is padded. With one match fewer the
        // skip would need 2 bytes of padding and the case would no longer test the boundary.
        w.literal_run(bytes("abcd"));
        V expected = bytes("abcd");
        for (int k = 0; k < 2044; ++k) {
            w.match(4, 8, {}, MatchClass::Short);
            for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {'a', 'b', 'c', 'd'});
        }
        w.skip();
        EXPECT_EQ(w.packets().size(), 4096u);
        w.short_literal(bytes("ok"));
        expected.insert(expected.end(), {'o', 'k'});
        cases.push_back({"skip ending on the boundary skips nothing", w.finish(), expected});
    }
    // The last byte here, and the 0x40 in the next case, would be a short match lacking its
    // distance byte. Reading it would give an error, so a good result proves that the skip passed
    // over it.
    cases.push_back({"skip beyond the end ends the output", wad_stream({0x01, 'a', 'b', 'c', 'd', 0x12, 0, 0, 0xEE}),
                     bytes("abcd")});
    cases.push_back({"op 0x10 with a length byte is a skip too",
                     wad_stream({0x01, 'a', 'b', 'c', 'd', 0x10, 0x05, 0, 0, 0x40}), bytes("abcd")});
    // The low two bits of b0 count the literal bytes behind the packet. With op 0x11 and a zero
    // distance nothing is copied, so 02 00 adds just h and i.
    cases.push_back({"op 0x11 with b0 = 2 is a two-byte literal", wad_stream({0x11, 0x02, 0x00, 'h', 'i'}), bytes("hi")});
    cases.push_back({"op 0x11 with b0 = 0 appends nothing", wad_stream({0x11, 0x00, 0x00, 0x11, 0x01, 0x00, 'z'}),
                     bytes("z")});
    // Bit 3 of the op raises the base distance from 16384 to 32768, so zero distance bytes are a
    // real match here and not a skip. The low bits 001 give length 3, hence the first three prefix
    // bytes at the end.
    cases.push_back({"op 0x19 with zero distance bytes is a match from 32768 back",
                     after_prefix(V(far_prefix.begin(), far_prefix.begin() + 32768), {0x19, 0x00, 0x00}),
                     concat(V(far_prefix.begin(), far_prefix.begin() + 32768), V(far_prefix.begin(), far_prefix.begin() + 3))});
    {
        WadWriter w;
        w.literal_run(bytes("abcd"));
        w.match(4, 4);
        cases.push_back({"distance equal to the output copies from the first byte", w.finish(), bytes("abcdabcd")});
    }
    {
        WadWriter w;
        w.literal_run(bytes("abcdefgh"));
        // Copies abc from output position 8 - 8 = 0, which with the X makes 12 bytes. The next
        // match starts at 12 - 5 = 7 and repeats habcX.
        w.match(8, 3, bytes("X"), MatchClass::Short);
        w.match(5, 33, bytes("YZ"), MatchClass::Medium);
        w.match(2, 40, bytes("123"), MatchClass::Medium);
        V expected = bytes("abcdefghabcX");
        for (int i = 0; i < 33; ++i) expected.push_back(expected[expected.size() - 5]);
        expected.push_back('Y');
        expected.push_back('Z');
        for (int i = 0; i < 40; ++i) expected.push_back(expected[expected.size() - 2]);
        expected.insert(expected.end(), {'1', '2', '3'});
        cases.push_back({"short and medium matches with trailing literals", w.finish(), expected});
    }
    {
        // Far matches at both ends of the two distance ranges, short and long.
        const V& p = far_prefix;
        WadWriter w;
        w.raw(Bytes(wad_pack(p)).subspan(16));
        V expected = p;
        auto far = [&](uint32_t distance, uint32_t length, V trailing) {
            w.match(distance, length, trailing, MatchClass::Far);
            // Fixed before the loop, because expected grows with each push_back and the source
            // must advance with i alone.
            const size_t from = expected.size() - distance;
            for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[from + i]);
            expected.insert(expected.end(), trailing.begin(), trailing.end());
        };
        // The distance bytes hold 14 bits, at most 16383, added to a base of 16384 or 32768.
        // Adding 0 to the first base is no match, so the ranges are 16385 to 32767 and 32768 to
        // 49151. Lengths 3 to 9 fit in the op's three low bits; 10 and 264 need a length byte.
        far(16385, 3, {});
        far(32767, 9, bytes("a"));
        far(32768, 10, bytes("bc"));
        far(49151, 264, bytes("def"));
        cases.push_back({"far matches", w.finish(), expected});
    }
    {
        // The text is appended after the header was written, so the packed size still ends at the
        // two literal bytes.
        const V stream = concat(wad_stream({0x11, 0x02, 0x00, 'o', 'k'}), bytes("WAD garbage after S"));
        cases.push_back({"bytes beyond the packed size are ignored", stream, bytes("ok")});
    }
    for (const auto& c : cases) {
        const auto r = wad_decompress(c.stream);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_EQ(*r, c.expected) << c.what;
        expect_same_as_reference(c.stream, c.what);
        for (const V* prefix : {&near_prefix(), &far_prefix_output()}) {
            const Deep d = deep(c.stream, c.expected, *prefix);
            const std::string what = std::string(c.what) + ", after " + std::to_string(prefix->size()) + " bytes";
            const auto rd = wad_decompress(d.stream);
            ASSERT_TRUE(rd.ok()) << what << ": " << rd.error().message();
            EXPECT_EQ(*rd, d.expected) << what;
            expect_same_as_reference(d.stream, what);
        }
    }
}

TEST(WadDecompress, OverlappingMatchesRepeatTheLastBytes) {
    const V prefix = noise(20, 7);
    for (uint32_t distance = 1; distance <= 20; ++distance) {
        for (uint32_t length : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 100u, 288u}) {
            WadWriter w;
            w.long_literal_run(prefix);
            w.match(distance, length, {}, length <= 8 ? MatchClass::Short : MatchClass::Medium);
            V expected = prefix;
            // The source repeats with the distance: for distance 3 and length 7 the indices are
            // 17, 18, 19, 17, 18, 19, 17. Only the 20 original bytes are read, so the result does
            // not depend on a copying order.
            for (uint32_t i = 0; i < length; ++i) expected.push_back(prefix[20 - distance + i % distance]);
            const V stream = w.finish();
            const auto r = wad_decompress(stream);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, expected) << "distance " << distance << ", length " << length;
            // Inside this loop prefix means the output placed before the case, no longer the 20
            // bytes above; expected already holds those.
            for (const V* prefix : {&near_prefix(), &far_prefix_output()}) {
                const Deep d = deep(stream, expected, *prefix);
                const auto rd = wad_decompress(d.stream);
                ASSERT_TRUE(rd.ok());
                EXPECT_EQ(*rd, d.expected) << "distance " << distance << ", length " << length << ", after "
                                           << prefix->size() << " bytes";
            }
        }
    }
}


// Near the start of the output a short distance repeats bytes from the very
// first one on, while fewer than 8 bytes are out: the pattern is read from
// those bytes only (the output beyond them is not written yet).
TEST(WadDecompress, OverlappingMatchesAtTheStartReadOnlyTheBytesOut) {
    const V prefix = noise(12, 3);
    for (uint32_t out = 1; out <= 12; ++out) {
        // A distance above out would point before the start and be an error, so it is capped
        // there. 8 and 9 are the first distances at which 8 copied bytes do not overlap their
        // source.
        for (uint32_t distance = 1; distance <= std::min(out, 9u); ++distance) {
            for (uint32_t length : {3u, 5u, 8u, 9u, 17u, 40u}) {
                WadWriter w;
                const Bytes first = Bytes(prefix).first(out);
                // The shortest literal run is op 0x01 with 4 bytes, so 1 to 3 bytes go out as a
                // short literal.
                if (out < 4) {
                    w.short_literal(first);
                } else {
                    w.literal_run(first);
                }
                w.match(distance, length);
                V expected(first.begin(), first.end());
                for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[out - distance + i % distance]);
                const auto r = wad_decompress(w.finish());
                ASSERT_TRUE(r.ok()) << show(r);
                EXPECT_EQ(*r, expected) << out << " bytes out, distance " << distance << ", length " << length;
            }
        }
    }
}
TEST(WadDecompress, DamagedStreamsGiveEachMessage) {
    // Cases must use these variables and not a fresh literal with the same text, because the later
    // check for adjacent and before_start compares pointers.
    const char* not_wad = "not a WAD stream";
    const char* too_big = "WAD: compressed size exceeds buffer";
    const char* read_past = "WAD: read past end of stream";
    const char* literal_past = "WAD: literal runs past end of stream";
    const char* adjacent = "WAD: adjacent literal packets";
    const char* before_start = "WAD: match source before start of output";

    auto with_size = [](uint32_t size, size_t length) {
        V s = wad_stream({});
        s.resize(length, 0);
        return with_packed_size(s, size);
    };
    // Puts out four bytes first, so distances 1 to 4 are valid and 5 is the first to fail.
    auto lit4 = [](std::initializer_list<uint8_t> more) {
        WadWriter w;
        w.literal_run(bytes("abcd"));
        w.raw(more);
        return w.finish();
    };
    V bad_magic = wad_stream({});
    bad_magic[2] = 'X';
    V fifteen = wad_stream({});
    fifteen.pop_back();
    // A length byte of 0 stands for 18 bytes; only 17 are supplied.
    V long_literal_short = {0x00, 0x00};
    long_literal_short.resize(2 + 17, 'x');
    // Here all 18 bytes are present, so the fault lies in the second run's op 0x0F. That op also
    // asks for more than the one byte behind it, so adjacency has to be checked before length.
    V long_then_literal = {0x00, 0x00};
    long_then_literal.resize(2 + 18, 'x');
    long_then_literal.insert(long_then_literal.end(), {0x0F, 'a'});
    // 16385 is the shortest far distance. With the whole prefix the match finds its source and
    // fails on the missing literal; with one byte removed the same distance points before the
    // start.
    const V far_prefix = noise(16385, 3);

    struct Case {
        const char* what;
        V stream;
        const char* message;
    };
    // Worked distances: 50 00 gives ((0x50 >> 2) & 7) + 1 = 5, and 21 10 00 gives (0x10 >> 2) + 1
    // = 5, each one more than the four bytes out. A size of 0x80000010 would pass as 16 if its top
    // bit were lost.
    const Case cases[] = {
        {"empty buffer", {}, not_wad},
        {"15 bytes", fifteen, not_wad},
        {"other magic", bad_magic, not_wad},
        {"packed size below the header", with_size(15, 16), too_big},
        {"packed size past the buffer", with_size(17, 16), too_big},
        {"packed size with the top bit set", with_size(0x80000010u, 16), too_big},
        {"long literal without its length byte", wad_stream({0x00}), read_past},
        {"short match without its distance byte", lit4({0x40}), read_past},
        {"medium match without its length byte", lit4({0x20}), read_past},
        {"medium match without b0", lit4({0x21}), read_past},
        {"medium match without b1", lit4({0x21, 0x00}), read_past},
        {"medium match with a length byte, without b1", lit4({0x20, 0x05, 0x00}), read_past},
        {"far match without its length byte", lit4({0x10}), read_past},
        {"far match without b1", lit4({0x19, 0x00}), read_past},
        {"control packet without b1", wad_stream({0x11, 0x01}), read_past},
        {"literal run one byte short", wad_stream({0x01, 'a', 'b', 'c'}), literal_past},
        {"long literal run one byte short", wad_stream(long_literal_short), literal_past},
        {"short match's trailing literal", lit4({0x43, 0x00, 'x', 'y'}), literal_past},
        {"medium match's trailing literal", lit4({0x21, 0x02, 0x00, 'x'}), literal_past},
        {"far match's trailing literal", after_prefix(far_prefix, {0x11, 0x05, 0x00}), literal_past},
        {"op 0x11 literal", wad_stream({0x11, 0x03, 0x00, 'a', 'b'}), literal_past},
        {"literal run after a literal run", wad_stream({0x01, 'a', 'b', 'c', 'd', 0x05, 'e'}), adjacent},
        {"long literal run after a long literal run", wad_stream(long_then_literal), adjacent},
        {"match into an empty output", wad_stream({0x40, 0x00}), before_start},
        {"short match one past the output", lit4({0x50, 0x00}), before_start},
        {"medium match one past the output", lit4({0x21, 0x10, 0x00}), before_start},
        {"far match one past the output", after_prefix(V(far_prefix.begin(), far_prefix.end() - 1), {0x11, 0x04, 0x00}),
         before_start},
        {"far match with op & 8", lit4({0x19, 0x00, 0x00}), before_start},
    };
    for (const auto& c : cases) {
        const auto r = wad_decompress(c.stream);
        ASSERT_FALSE(r.ok()) << c.what << ": unpacked " << r->size() << " bytes";
        EXPECT_EQ(r.error(), FormatError::msg(c.message)) << c.what << ": " << r.error().message();
        expect_same_as_reference(c.stream, c.what);
        // A fault inside a packet (not at the end of the stream) is found
        // the same way with more packets behind it.
        if (c.message == adjacent || c.message == before_start) {
            // Cut-off packets are left out of this check, since bytes added behind them would
            // complete them. The 0xFF bytes must not be reached; they give the packet under test
            // room.
            V packets = packets_of(c.stream);
            packets.resize(packets.size() + 64, 0xFF);
            const V longer = wad_stream(Bytes(packets));
            const auto rl = wad_decompress(longer);
            ASSERT_FALSE(rl.ok()) << c.what << ", with more packets behind";
            EXPECT_EQ(rl.error(), FormatError::msg(c.message)) << c.what << ", with more packets behind";
            expect_same_as_reference(longer, c.what);
        }
    }
}

// Data that is not WAD passes through unchanged. A stream with the magic and a full header but a
// bad size still counts as WAD, so it gives an error and not its raw bytes.
TEST(WadDecompress, IsWadAndUnpackIfPacked) {
    const V packed = wad_stream({0x11, 0x02, 0x00, 'o', 'k'});
    V header_only_magic = bytes("WADxxxxxxxxxxxx");  // 15 bytes: too short to be a stream
    struct Case {
        const char* what;
        V input;
        bool wad;
        FResult<V> unpacked;
    };
    const Case cases[] = {
        {"packed", packed, true, bytes("ok")},
        {"plain text", bytes("plain bytes, more than sixteen"), false, bytes("plain bytes, more than sixteen")},
        {"magic but 15 bytes", header_only_magic, false, header_only_magic},
        {"empty", {}, false, V{}},
        {"damaged stream", with_packed_size(packed, 99), true, FormatError::msg("WAD: compressed size exceeds buffer")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_wad(c.input), c.wad) << c.what;
        const auto r = wad_decompress_if_packed(c.input);
        ASSERT_EQ(r.ok(), c.unpacked.ok()) << c.what;
        if (r.ok()) {
            EXPECT_EQ(*r, *c.unpacked) << c.what;
        } else {
            EXPECT_EQ(r.error(), c.unpacked.error()) << c.what;
        }
    }
}

TEST(WadPack, RoundTripsAndUsesEveryPacketClass) {
    struct Case {
        const char* what;
        V plain;
        WadPackOptions options;
    };
    V periodic;
    for (int i = 0; i < 5000; ++i) periodic.push_back(static_cast<uint8_t>("abcdefg"[i % (2 + i / 1000)]));
    V far_repeats = noise(20000, 5);
    // The repeat starts at 20000 + 15000 = 35000 and copies from 0, so it needs distance 35000, in
    // the upper far range. Both arguments are built before the assignment replaces the vector.
    far_repeats = concat(concat(far_repeats, noise(15000, 6)), V(far_repeats.begin(), far_repeats.begin() + 3000));
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", bytes("x"), {}},
        {"three bytes", bytes("xyz"), {}},
        {"incompressible", noise(70000, 4), {}},
        {"zeros", V(100000, 0), {}},
        {"short periods", periodic, {}},
        {"far repeats", far_repeats, {}},
        {"level-like with skips", level_like_data(300000, 9), WadPackOptions{8192}},
        {"level-like", level_like_data(300000, 10), {}},
    };
    for (const auto& c : cases) {
        const V packed = wad_pack(c.plain, c.options);
        const auto r = wad_decompress(packed);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_EQ(*r, c.plain) << c.what;
        expect_same_as_reference(packed, c.what);
    }

    // Same data and options as the case with skips above, so the counts describe a stream whose
    // round trip was already checked.
    WadPacketCounts n;
    const V packed = wad_pack(level_like_data(300000, 9), WadPackOptions{8192});
    ASSERT_TRUE(reference_wad_decompress(packed, &n).ok());
    const std::pair<const char*, uint64_t> classes[] = {
        {"literal runs", n.literal_runs},       {"long literal runs", n.long_literal_runs},
        {"short matches", n.short_matches},     {"medium matches", n.medium_matches},
        {"far matches", n.far_matches},         {"op 0x11 literals", n.short_literals},
        {"skips", n.skips},                     {"overlapping matches", n.overlapping_matches},
        {"trailing literals", n.trailing_literals},
    };
    for (const auto& [name, count] : classes) EXPECT_GT(count, 0u) << name;
    // Level-like data packs mostly into short matches, as the benchmark assumes.
    EXPECT_GT(n.short_matches, n.medium_matches + n.far_matches);
    EXPECT_LT(packed.size(), 300000u * 2 / 3);
}

TEST(WadDecompress, AgreesWithByteAtATimeUnpackerOnDamagedStreams) {
    const V base = wad_pack(level_like_data(6000, 11), WadPackOptions{2048});
    std::mt19937 rng(12);
    for (int i = 0; i < 3000; ++i) {
        V s = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Edits start at 16 and leave the header alone, since a damaged magic would be rejected
        // before the packets are read.
        for (int k = 0; k < edits; ++k) s[16 + rng() % (s.size() - 16)] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) s.resize(16 + rng() % (s.size() - 16));  // cut short, S still says more
        // Has to come after the cut: S then matches the shortened length, and unpacking goes on
        // into the packets instead of stopping at the size check.
        if (rng() % 4 == 0) s = with_packed_size(s, static_cast<uint32_t>(s.size()));  // ends mid-packet
        expect_same_as_reference(s, "damaged stream " + std::to_string(i));
        // Stops at the first stream that differs; its index in the message and the fixed seed lead
        // back to it.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace qz::formats
