// wad_decompress on any bytes: never a fault (ASan/UBSan watch every access),
// always the same answer as the byte-at-a-time unpacker, and any bytes packed
// by the fixture packer come back unchanged.
//
// The byte-at-a-time unpacker and the fixture packer are many times slower
// than the unpacker under test, so they run where they tell the most: the
// comparison on every stream whose output is small and on a fixed sample of
// the others, the packer on a fixed sample of the inputs. The packed streams
// that inputs edit are made once, so that every input still reaches the deep
// end of a valid stream.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/wad_reference.hpp"

namespace {

using qz::formats::Bytes;

// Outputs up to this size are always compared with the reference.
constexpr size_t kAlwaysCompared = 16384;

void fail(const char* what) {
    std::fprintf(stderr, "wad fuzz: %s\n", what);
    std::abort();
}

// A digest of the input (FNV-1a) that picks the sampled inputs, so that an
// input is compared, or packed, every time it runs: a crash reproduces.
uint64_t digest(Bytes b) {
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}
// One input in 2^bits, by the digest's bits from `from` on.
bool sampled(uint64_t h, int from, int bits) { return ((h >> from) & ((uint64_t{1} << bits) - 1)) == 0; }

void compare_with_reference(Bytes stream, bool sample) {
    const auto fast = qz::formats::wad_decompress(stream);
    if (!sample && (!fast.ok() || fast->size() > kAlwaysCompared)) return;
    const auto slow = qz::formats::reference_wad_decompress(stream);
    if (fast.ok() != slow.ok()) fail("the unpackers disagree on success");
    if (fast.ok() && *fast != *slow) fail("the unpackers disagree on the output");
    if (!fast.ok() && !(fast.error() == slow.error())) fail("the unpackers disagree on the error");
}

// Streams of the fixture packer: data shaped like a level's, of sizes that
// reach the short, medium and far matches, with and without skip packets.
struct Packed {
    std::vector<uint8_t> plain, stream;
};
const std::vector<Packed>& packed_streams() {
    static const std::vector<Packed> streams = [] {
        std::vector<Packed> out;
        for (const size_t size : {200, 6000, 20000})
            for (const uint32_t skip : {0u, 700u}) {
                Packed p;
                p.plain = qz::formats::level_like_data(size, size + skip);
                p.stream = qz::formats::wad_pack(p.plain, {skip});
                const auto back = qz::formats::wad_decompress(p.stream);
                if (!back.ok() || *back != p.plain) fail("a packed stream did not come back");
                out.push_back(std::move(p));
            }
        return out;
    }();
    return streams;
}

// A packed stream edited by the input: its first byte picks the stream and
// whether its packets are cut short (at the place its next two bytes give);
// each following pair of bytes overwrites one packet byte (at a place of the
// pair's first byte, spread over the stream) with the pair's second byte.
std::vector<uint8_t> edited_stream(Bytes input) {
    const auto& streams = packed_streams();
    const Packed& p = streams[input[0] % streams.size()];
    std::vector<uint8_t> packets(p.stream.begin() + 16, p.stream.end());
    size_t at = 1;
    if ((input[0] & 0x80) && input.size() >= 3) {
        packets.resize((input[1] | (size_t{input[2]} << 8)) % (packets.size() + 1));
        at = 3;
    }
    if (packets.empty()) return qz::formats::wad_stream(Bytes(packets));
    for (size_t step = 0; at + 1 < input.size(); at += 2, ++step) {
        const size_t place = (size_t{input[at]} * 257 + step * 7919) % packets.size();
        packets[place] = input[at + 1];
    }
    return qz::formats::wad_stream(Bytes(packets));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    packed_streams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    const std::vector<uint8_t> input(data, data + size);
    const uint64_t h = digest(input);
    compare_with_reference(input, sampled(h, 0, 3));
    // The input again as the packets of a stream with a valid header, so that
    // the packet walk is reached without first guessing the magic and the size.
    compare_with_reference(qz::formats::wad_stream(Bytes(input)), sampled(h, 3, 3));
    if (!input.empty()) compare_with_reference(edited_stream(input), sampled(h, 6, 3));

    if (sampled(h, 9, 4)) {
        const auto packed = qz::formats::wad_pack(input);
        const auto back = qz::formats::wad_decompress(packed);
        if (!back.ok() || *back != input) fail("packed bytes did not come back");
    }
    return 0;
}
