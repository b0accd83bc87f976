// The search for the talk tables in a level overlay of 1.5 MiB, the tables in
// its last section (target: under 30 ms).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/tests/support/talk_fixtures.hpp"

namespace qz::game {
namespace {

std::vector<formats::OverlaySection> large_overlay() {
    std::vector<formats::OverlaySection> sections;
    uint32_t x = 1;
    for (uint32_t k = 0; k < 6; ++k) {
        std::vector<uint32_t> words(0x10000 - 512);  // 255 KiB each
        for (uint32_t& w : words) {
            x = x * 1103515245u + 12345u;
            w = x;
        }
        formats::OverlaySection s;
        s.address = 0x400000 + 0x40000 * k;
        s.word = 1;
        s.data = formats::testing::word_bytes(words);
        sections.push_back(std::move(s));
    }
    for (auto& s : test::talk_sections(test::talk_data())) sections.push_back(std::move(s));
    return sections;
}

void BM_TalkTablesFromOverlay(benchmark::State& state) {
    const auto sections = large_overlay();
    uint64_t bytes = 0;
    for (const auto& s : sections) bytes += s.data.size();
    for (auto _ : state) benchmark::DoNotOptimize(talk_tables_from_overlay(sections));
    state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_TalkTablesFromOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::game
