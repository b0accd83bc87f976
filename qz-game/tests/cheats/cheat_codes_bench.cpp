// A tick of the move codes (twelve codes of up to 16 symbols against the
// ring; target under 1 us a tick) and a frame of the button code entry
// that completes a code (145 codes judged; well inside a frame).
#include <benchmark/benchmark.h>

#include <random>

#include "qz-game/src/cheats/cheat_codes.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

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

// The same through the tick's routine: the ring read from and written back
// to the hero's cheat record, the level's twelve entries as the codes.
void BM_MoveCodeCheatStep(benchmark::State& bench) {
    std::mt19937 rng(7);
    std::vector<CheatEntry> cheats;
    for (uint32_t i = 0; i < 12; ++i) {
        CheatEntry e{std::vector<uint32_t>(16), i};
        for (uint32_t& s : e.buttons) s = 1 + rng() % 11;
        cheats.push_back(e);
    }
    std::array<CheatInputs, 3> inputs{};
    inputs[0].event_word = 15, inputs[0].phase = 4, inputs[0].state = 10;
    inputs[1].event_word = 15, inputs[1].phase = 4, inputs[1].state = 14;
    inputs[2].event_word = 60, inputs[2].state = 4;
    MoveCodeCheatRoutines routine;
    CheatRecord record;
    std::array<uint8_t, 12> progress{};
    size_t k = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(routine.cheat_step(record, 1, inputs[k++ % inputs.size()], cheats, progress));
    }
}
BENCHMARK(BM_MoveCodeCheatStep);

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
