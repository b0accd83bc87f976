// A tick of the move codes (twelve codes of up to 16 symbols against the
// ring; target under 1 us a tick) and a frame of the button code entry
// that completes a code (145 codes judged; well inside a frame).
#include <benchmark/benchmark.h>

#include <random>

#include "qz-game/src/cheats/cheat_codes.hpp"

namespace qz::game {
namespace {

void BM_MoveCodeStep(benchmark::State& bench) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> codes;
    for (size_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> code(16);
        for (uint8_t& s : code) s = static_cast<uint8_t>(1 + rng() % 11);
        codes.push_back(code);
    }
    const std::array<MoveAction, 3> actions = {{{15, 4, 10, 0, 0, false}, {15, 4, 14, 0, 0, false},
                                                {60, 0, 4, 0, 0, false}}};
    MoveRing ring;
    const std::array<uint8_t, 12> switches{};
    size_t k = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(move_code_step(ring, true, actions[k++ % actions.size()], codes, switches));
    }
}
BENCHMARK(BM_MoveCodeStep);

void BM_ButtonCodeJudged(benchmark::State& bench) {
    std::vector<uint8_t> table(256);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7 % 6);
    ButtonCodeEntry full;
    full.count = 19;  // the last code's symbols but one: every code is compared
    for (uint32_t k = 1; k <= 19; ++k) full.symbols[k - 1] = button_code_symbol(table, 144, k);
    for (auto _ : bench) {
        ButtonCodeEntry entry = full;
        benchmark::DoNotOptimize(button_code_step(entry, 0x0003, 0x0020, table));
    }
}
BENCHMARK(BM_ButtonCodeJudged);

}  // namespace
}  // namespace qz::game
