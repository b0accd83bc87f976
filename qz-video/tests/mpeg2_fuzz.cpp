// The decoder on any bytes: next_picture either hands out pictures of the
// sequence's size, ends, or stops with one of its own "mpeg2 at 0x..: " errors;
// never a fault, and the work per input is bounded by its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "qz-video/src/mpeg2.hpp"

namespace {

void mpeg2_fuzz_fail(const char* what) {
    std::fprintf(stderr, "mpeg2 fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    qz::video::Mpeg2Decoder d = qz::video::decoder_new(stream);
    // Every picture needs at least its own start code, so the loop ends.
    for (size_t pictures = 0; pictures <= size; ++pictures) {
        auto r = qz::video::next_picture(d);
        if (!r) {
            if (std::string_view(r.error()).substr(0, 11) != "mpeg2 at 0x") mpeg2_fuzz_fail("error without its position");
            return 0;
        }
        if (!r.value()) return 0;
        const qz::video::Picture& p = **r.value();
        if (!d.sequence || p.width != d.sequence->width || p.height != d.sequence->height)
            mpeg2_fuzz_fail("picture size differs from the sequence");
        if (p.y.size() != size_t{p.width} * p.height || p.cb.size() != p.y.size() / 4 || p.cr.size() != p.y.size() / 4)
            mpeg2_fuzz_fail("plane sizes");
    }
    mpeg2_fuzz_fail("more pictures than bytes");
    return 0;
}
