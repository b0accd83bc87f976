// The cache's readers of its own files on any bytes: a lump trailer check and
// the stamp parser never fault, accept only what they should, and a parsed
// stamp written out again parses to the same record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine-cache/src/cache.hpp"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "cache files fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::cache;
    const std::vector<uint8_t> file(data, data + size);

    const auto lump = check_lump(file);
    if (lump.ok()) {
        if (size < kTrailerSize || lump->payload_length != size - kTrailerSize) fail("a lump of the wrong length passed");
        if (lump->payload_hash != xxh64(qz::formats::Bytes(file).first(lump->payload_length)))
            fail("a lump with the wrong hash passed");
        if (std::memcmp(file.data() + lump->payload_length, "QZWLUMP1", 8) != 0) fail("a lump without magic passed");
    }

    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (const auto stamp = parse_stamp(text)) {
        const auto again = parse_stamp(stamp_text(*stamp));
        if (!again || !(*again == *stamp)) fail("a parsed stamp did not survive writing");
    }
    return 0;
}
