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

// The decoder's own error texts, up to their first placeholder.
constexpr std::string_view kMpeg2FuzzTexts[] = {
    "truncated sequence header", "frame_rate_code ", "unsupported picture size ", "picture size changes from ",
    "sequence extension before a sequence header", "size extension bits are set", "chroma_format ",
    "picture before a sequence header", "picture_coding_type ", "picture without slices", "picture_structure ",
    "concealment motion vectors not supported", "intra_dc_precision 11 bits not allowed at Main Profile",
    "start code 0x", "MPEG-1 picture (no picture coding extension)", "P picture without a reference frame",
    "slice row ", "quantiser_scale_code 0", "bad macroblock_address_increment", "skipped macroblock in an I picture",
    "skipped B macroblock after an intra macroblock", "skipped macroblocks past the picture", "macroblock address ",
    "bad macroblock_type in a ", "reserved frame_motion_type 0", "dual-prime prediction not supported",
    "bad coded_block_pattern", "coded_block_pattern 0 (4:2:2 code) in 4:2:0", "f_code ", "bad motion_code",
    "bad dct_dc_size", "bad DCT coefficient code ", "escape level ", "truncated quant matrix extension", "intra block coefficient index past 63",
    "non-intra block coefficient index past 63", "slice data runs past the next start code",
};

bool mpeg2_fuzz_known(std::string_view error) {
    if (error.substr(0, 11) != "mpeg2 at 0x") return false;
    const auto colon = error.find(": ");
    if (colon == std::string_view::npos) return false;
    const std::string_view text = error.substr(colon + 2);
    for (std::string_view known : kMpeg2FuzzTexts)
        if (text.substr(0, known.size()) == known) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    qz::video::Mpeg2Decoder d = qz::video::decoder_new(stream);
    // Every picture needs at least its own start code, so the loop ends.
    for (size_t pictures = 0; pictures <= size; ++pictures) {
        auto r = qz::video::next_picture(d);
        if (!r) {
            if (!mpeg2_fuzz_known(r.error())) {
                std::fprintf(stderr, "%s\n", r.error().c_str());
                mpeg2_fuzz_fail("an error that is not the decoder's own");
            }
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
