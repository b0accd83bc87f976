// The memory-card dialog's drawing per frame: the message wrapped into its
// box, the panel, the text box and two answers (the create question, a
// two-part text on step 19). Target: under 20 us per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

namespace qz::game {
namespace {

menus::MenuContext freeze_bench_context() {
    menus::MenuContext c;
    c.tables.sequences.push_back({kBusyIconImage, 2, 500, 0});
    c.tables.sequences.push_back({-1, 0, 0, 0});
    for (auto& font : c.tables.fonts)
        for (size_t g = 0; g < formats::kGlyphCount; ++g) font[4 * g + 3] = 6;
    const std::string long_text = "There is no save data on the memory card. Do you want to create it now? It needs room.";
    for (const uint32_t id : {20393u, 20394u, 20397u, 21067u, 21070u, 21071u})
        c.tables.messages.push_back({std::vector<uint8_t>(long_text.begin(), long_text.end()), id, 0});
    return c;
}

void BM_FreezeCardDialog(benchmark::State& state) {
    const menus::MenuContext context = freeze_bench_context();
    memcard::MemcardState card = memcard::memcard_state_new();
    card.card_step = static_cast<int32_t>(state.range(0));
    card.prompt_variant = 1;
    FreezeScreen screen = freeze_screen_new(freeze_kind::kCardDialog, 0, 3);
    screen.timer_a = 10;
    menus::MenuDrawList list;
    uint64_t frame = 0;
    for (auto _ : state) {
        list.clear();
        freeze_menu_step(screen, context, card, frame++, list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_FreezeCardDialog)->Arg(13)->Arg(19);

}  // namespace
}  // namespace qz::game
