// Line breaking of a 400-byte game text (words of 3 to 9 letters, a colour
// code every few words) into a 300-pixel box. Target: under 20 us a call.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {
namespace {

void BM_WrapTextLines400(benchmark::State& bench) {
    formats::GlyphTable font{};
    for (size_t c = 0; c < formats::kGlyphCount; ++c) font[4 * c + 3] = static_cast<uint8_t>(6 + c % 7);
    std::vector<uint8_t> text;
    uint32_t seed = 7;
    while (text.size() < 400) {
        seed = seed * 1103515245u + 12345u;
        const size_t letters = 3 + (seed >> 16) % 7;
        for (size_t k = 0; k < letters; ++k) text.push_back(static_cast<uint8_t>('a' + (seed >> (k + 8)) % 26));
        if ((seed >> 24) % 5 == 0) text.push_back(static_cast<uint8_t>(8 + (seed >> 20) % 8));
        text.push_back(' ');
    }
    text.resize(400);
    size_t lines = 0;
    for (auto _ : bench) {
        TextBox box{0, 416, 100, 400, 100, 40, 0, 0, 14, 0, 0};
        const auto out = wrap_text_lines(box, text, -1, font, true);
        lines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    bench.counters["lines"] = static_cast<double>(lines);
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * 400);
}
BENCHMARK(BM_WrapTextLines400);

}  // namespace
}  // namespace qz::game
