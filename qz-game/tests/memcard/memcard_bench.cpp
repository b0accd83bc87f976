// The whole save of the save page, made inside one frame: the game state's
// every known section serialised into a file image (under 1 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/requests.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace {

namespace mc = qz::game::memcard;

// A game state whose tables hold every section the codec knows, with its
// levels entered and their fog and kill bits set.
qz::game::StartState memcard_bench_game() {
    qz::game::StartState s;
    uint32_t word = 0x100000;
    for (uint32_t scope : {qz::game::kGlobalScope, qz::game::kLevelScope}) {
        for (uint32_t id = 0; id < 5000; ++id) {
            const auto size = qz::game::known_section(scope, id);
            if (!size) continue;
            word += 0x100;
            (scope == qz::game::kGlobalScope ? s.global_sections : s.level_sections)
                .push_back(qz::game::SaveSectionEntry{word, *size, id});
        }
    }
    s.current_level = 4;
    s.bolts = 123456;
    for (size_t l = 0; l < s.levels.size(); ++l) {
        s.levels[l].state = 1;
        s.levels[l].area_3002.fill(static_cast<uint8_t>(0x5A + l));
        s.levels[l].killed_bits.fill(static_cast<uint8_t>(l));
    }
    return s;
}

void BM_MemcardPrepareWholeSave(benchmark::State& state) {
    qz::game::StartState game = memcard_bench_game();
    mc::MemcardState card = mc::memcard_state_new();
    mc::SaveProgress progress;
    progress.has_map_bits = 1;
    progress.map_bits.fill(0x33);
    for (auto _ : state) {
        card.task_request = -1;
        mc::memcard_prepare_whole_save(card, game, 1, progress);
        if (card.whole_save_bytes.empty()) state.SkipWithError("no save");
        benchmark::DoNotOptimize(card.whole_save_bytes.data());
    }
}
BENCHMARK(BM_MemcardPrepareWholeSave)->Unit(benchmark::kMicrosecond);

}  // namespace
