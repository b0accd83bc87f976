// Decoder speed on the movies' picture size: P pictures of 512 x 416 with a
// half-sample vector and a few coefficients in every block (the decoder
// thread has 33 ms per picture at 29.97 pictures a second), and one inverse
// transform of a dense block.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "qz-video/src/mpeg2.hpp"
#include "qz-video/src/mpeg2_slice.hpp"
#include "qz-video/src/vlc.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace {

using namespace qz::video;
using namespace qz::video::test;

// Both are multiples of 16, giving 32 x 26 = 832 macroblocks per picture with no cropped edge.
constexpr uint32_t kBenchWidth = 512, kBenchHeight = 416;
constexpr int kBenchPictures = 16;

std::vector<uint8_t> bench_stream() {
    SequenceSpec s;
    s.width = kBenchWidth;
    s.height = kBenchHeight;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    std::mt19937 rng(5);
    PictureSpec i_pic;
    std::vector<SliceSpec> intra;
    for (uint32_t row = 0; row < kBenchHeight / 16; ++row) {
        SliceSpec sl;
        sl.row = row;
        sl.quantiser_scale_code = 4;
        for (uint32_t col = 0; col < kBenchWidth / 16; ++col) {
            MacroblockSpec m;
            m.flags = kMbIntra;
            // Four luma and two chroma blocks, each with a first value from -4 to 4 and the same
            // five coefficients.
            for (int b = 0; b < 6; ++b)
                m.blocks.push_back({static_cast<int>(rng() % 9) - 4, {{0, 3}, {1, -2}, {2, 1}, {4, -1}, {6, 1}}});
            sl.macroblocks.push_back(m);
        }
        intra.push_back(sl);
    }
    w.picture(i_pic, intra);
    for (int k = 1; k <= kBenchPictures; ++k) {
        PictureSpec p;
        p.type = 2;
        p.temporal_reference = static_cast<uint32_t>(k);
        // The second pair, for backward vectors, is 15, the MPEG-2 value for a direction that is
        // not used.
        p.f_code = {{{3, 3}, {15, 15}}};
        std::vector<SliceSpec> slices;
        for (uint32_t row = 0; row < kBenchHeight / 16; ++row) {
            SliceSpec sl;
            sl.row = row;
            sl.quantiser_scale_code = 6;
            for (uint32_t col = 0; col < kBenchWidth / 16; ++col) {
                MacroblockSpec m;
                m.flags = kMbForward | kMbPattern;
                // Vectors are coded as differences from the previous macroblock, and the
                // prediction restarts with each slice. The first column therefore sets (3, -1) and
                // zero differences carry it along the row.
                m.delta[0][0] = {col == 0 ? 3 : 0, col == 0 ? -1 : 0};  // (3, -1): half samples both ways
                // All six bits are set, so exactly six blocks must follow.
                m.coded_block_pattern = 63;
                for (int b = 0; b < 6; ++b) m.blocks.push_back({0, {{0, 1}, {1, -2}, {3, 1}}});
                sl.macroblocks.push_back(m);
            }
            slices.push_back(sl);
        }
        w.picture(p, slices);
    }
    return w.bytes();
}

void BM_Mpeg2PPicture512x416(benchmark::State& state) {
    // Built once outside the timed loop. Each iteration makes a new decoder over the same shared
    // bytes, so decoder setup is part of the measured time.
    const auto stream = std::make_shared<const std::vector<uint8_t>>(bench_stream());
    for (auto _ : state) {
        Mpeg2Decoder d = decoder_new(stream);
        int n = 0;
        for (;;) {
            auto r = next_picture(d);
            // An error and the normal end both leave the loop; the count of 17 pictures below
            // tells them apart.
            if (!r.ok() || !r.value()) break;
            ++n;
        }
        if (n != kBenchPictures + 1) state.SkipWithError("the stream did not decode");
        benchmark::DoNotOptimize(n);
    }
    // items_per_second is pictures per second: 1000 / it is the time per picture in ms.
    state.SetItemsProcessed(state.iterations() * (kBenchPictures + 1));
}
BENCHMARK(BM_Mpeg2PPicture512x416)->Unit(benchmark::kMillisecond);

void BM_Idct8x8(benchmark::State& state) {
    std::mt19937 rng(9);
    std::vector<Block> blocks(256);
    for (auto& b : blocks)
        for (auto& v : b) v = static_cast<int32_t>(rng() % 512) - 256;
    std::size_t k = 0;
    for (auto _ : state) {
        // The transform works in place, so each round needs a fresh copy or it would transform
        // earlier output. The mask cycles through the blocks and depends on their number, 256,
        // being a power of two.
        Block b = blocks[k++ & 255];
        idct_8x8(b);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Idct8x8);

}  // namespace
