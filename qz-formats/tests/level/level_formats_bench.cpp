// Level-load readers over level-sized synthetic inputs.
#include <benchmark/benchmark.h>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

// Throughput is counted in index bytes read, one per pixel, not in RGBA bytes written. The palette
// is built once, outside the timed loop.
void BM_IndexedToRgba(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> pixels(size_t{side} * side);
    // 31 is odd, so any 256 consecutive pixels use every palette index once; pixel 9 gives 279,
    // stored as 23.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
    std::vector<testing::Rgba> colours(256, testing::Rgba{1, 2, 3, 0x40});
    const auto palette = testing::console_palette(colours);
    for (auto _ : state) benchmark::DoNotOptimize(indexed_to_rgba(pixels, side, side, palette));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_IndexedToRgba)->Arg(64)->Arg(256)->Arg(1024);

// Items are cells, so the triangle rate is twice the reported figure. The mesh is packed before
// timing starts.
void BM_ReadCollision(benchmark::State& state) {
    // A floor of n x n cells, two triangles each.
    const int n = static_cast<int>(state.range(0));
    std::vector<testing::CollisionCellSpec> cells;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 0,
                             {testing::pack_collision_vertex(-32, -32, 0), testing::pack_collision_vertex(32, -32, 0),
                              testing::pack_collision_vertex(32, 32, 0), testing::pack_collision_vertex(-32, 32, 0)},
                             {{0, 1, 2, 3}},
                             {3}});
    const auto block = testing::collision_block(testing::collision_mesh(cells));
    for (auto _ : state) benchmark::DoNotOptimize(read_collision_block(block));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * n);
}
BENCHMARK(BM_ReadCollision)->Arg(64)->Arg(256);

// A level-sized code section of varied instruction words, shifted by one word
// in the second build.
LoadedOverlay synthetic_overlay(size_t words, uint32_t shift) {
    // The first shift words keep this fill value. The generator below starts from the same seed in
    // each build, so word i of the unshifted code equals word i + 1 of the code shifted by one.
    std::vector<uint32_t> code(words + shift, 0x27BDFFF0);
    uint32_t x = 12345;
    for (size_t i = shift; i < code.size(); ++i) {
        x = x * 1664525 + 1013904223;
        const uint32_t ops[] = {0x24000000, 0x8C000000, 0xAC000000, 0x3C000000, 0x0C000000, 0x00000021};
        // The top four bits of x pick the template and the bits above the lowest eight fill in the
        // operands: a top value of 9 selects ops[3].
        code[i] = ops[(x >> 28) % 6] | ((x >> 8) & 0x03FFFFFF);
    }
    std::vector<testing::OverlaySectionSpec> sections(7);
    sections[6] = {0x200000, testing::word_bytes(code), 1};
    return *load_level_overlay(testing::overlay_file(sections));
}

// Items are the words of the first build; the second holds one more.
void BM_CodeMatchNew(benchmark::State& state) {
    const auto a = synthetic_overlay(static_cast<size_t>(state.range(0)), 0);
    const auto b = synthetic_overlay(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) benchmark::DoNotOptimize(code_match_new(a, b));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CodeMatchNew)->Arg(1 << 16);

void BM_CodeMatchTranslate(benchmark::State& state) {
    const auto a = synthetic_overlay(1 << 16, 0);
    const auto b = synthetic_overlay(1 << 16, 1);
    std::vector<uint32_t> formed;
    // Takes the first 64 formed addresses in code order, which keeps the translation work bounded.
    for (const auto& n : normalize_mips_words(a.code))
        if (n.has_address && formed.size() < 64) formed.push_back(n.address);
    // The match is rebuilt in each pass, so the time covers construction plus the translations;
    // BM_CodeMatchNew at the same size gives the construction share.
    for (auto _ : state) {
        CodeMatch m = code_match_new(a, b);
        for (uint32_t d : formed) benchmark::DoNotOptimize(code_match_translate(m, d));
    }
}
BENCHMARK(BM_CodeMatchTranslate)->Unit(benchmark::kMillisecond);


// A reference routine of nothing but zero words against a loaded build with a
// long empty stretch: every window of the stretch is a candidate.
void BM_CodeMatchCandidatesOverAnEmptyStretch(benchmark::State& state) {
    auto a = synthetic_overlay(1 << 14, 0);
    auto b = synthetic_overlay(1 << 14, 1);
    a.code.insert(a.code.end(), 0x2000, 0u);
    // Inserting words does not move code_end, so it is recomputed here and again for b, before the
    // match is built from both.
    a.code_end = uint64_t{a.code_base} + 4 * a.code.size();
    // Address of the first appended zero word, just after the 1 << 14 generated ones; it is also
    // registered as an entry.
    const uint32_t routine = a.code_base + 4 * (1u << 14);
    a.entries.insert(routine);
    // A window of 0x2000 zero words fits into 58000 at 58000 - 8192 + 1 = 49809 positions.
    b.code.insert(b.code.begin() + 100, 58000, 0u);
    b.code_end = uint64_t{b.code_base} + 4 * b.code.size();
    // Built once outside the loop, so only the candidate search is timed.
    const CodeMatch m = code_match_new(a, b);
    for (auto _ : state) benchmark::DoNotOptimize(code_match_candidates(m, routine));
}
BENCHMARK(BM_CodeMatchCandidatesOverAnEmptyStretch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::formats
