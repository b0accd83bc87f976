// wad_decompress on any bytes: never a fault (ASan/UBSan watch every access),
// always the same answer as the byte-at-a-time unpacker, and any bytes packed
// by the fixture packer come back unchanged.
#include <cstdio>
#include <cstdlib>

#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/wad_reference.hpp"

namespace {

using qz::formats::Bytes;

void fail(const char* what) {
    std::fprintf(stderr, "wad fuzz: %s\n", what);
    std::abort();
}

void compare_with_reference(Bytes stream) {
    const auto fast = qz::formats::wad_decompress(stream);
    const auto slow = qz::formats::reference_wad_decompress(stream);
    if (fast.ok() != slow.ok()) fail("the unpackers disagree on success");
    if (fast.ok() && *fast != *slow) fail("the unpackers disagree on the output");
    if (!fast.ok() && !(fast.error() == slow.error())) fail("the unpackers disagree on the error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    const std::vector<uint8_t> input(data, data + size);
    compare_with_reference(input);
    // The input again as the packets of a stream with a valid header, so that
    // the packet walk is reached without first guessing the magic and the size.
    compare_with_reference(qz::formats::wad_stream(Bytes(input)));

    const auto packed = qz::formats::wad_pack(input);
    const auto back = qz::formats::wad_decompress(packed);
    if (!back.ok() || *back != input) fail("packed bytes did not come back");
    return 0;
}
