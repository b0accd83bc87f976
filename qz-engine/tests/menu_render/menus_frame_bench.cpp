// The menus frame driver in the pause mode over hubs that do no work of
// their own beyond filling the layer list as a pause page does (target
// under 20 us a run of the 16.7 ms step).
#include <benchmark/benchmark.h>

#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/tests/support/menus_frame_fakes.hpp"

namespace qz::engine::menu_render {
namespace {

void BM_MenusFrameRunPauseMode(benchmark::State& state) {
    gameplay::MenuMode mode{.mode = kMenuModePause};
    MenuRt rt;
    rt.mode = kMenuModePause;
    RecordingMenusHubs hubs(mode, rt);
    hubs.keep_calls = false;
    hubs.bodies_draw = false;
    uint64_t pads = 0;
    hubs.on_step_pad = [&pads](uint64_t frame) { pads += frame; };
    hubs.on_pause = [&rt] {
        // A page's worth of items: panels, texts and a dimmed snapshot.
        for (int32_t k = 0; k < 48; ++k) rt.draw_list.push_back(game::menus::menu_draw::Dim{k});
    };
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(menus_frame_run(mode, rt, ++tick, hubs));
        benchmark::DoNotOptimize(rt.draw_list.data());
    }
    benchmark::DoNotOptimize(pads);
    state.SetItemsProcessed(state.iterations());
    state.counters["layers"] = static_cast<double>(rt.draw_list.size());
}
BENCHMARK(BM_MenusFrameRunPauseMode);

}  // namespace
}  // namespace qz::engine::menu_render
