// The menus frame driver in the pause mode over hubs that do no work of
// their own beyond filling the layer list as a pause page does (target
// under 20 us a run of the 16.7 ms step).
#include <benchmark/benchmark.h>

#include "qz-engine/src/menu_render/menus_frame.hpp"

namespace qz::engine::menu_render {
namespace {

class BenchMenusHubs final : public MenusFrameHubs {
public:
    explicit BenchMenusHubs(MenuRt& rt) : rt_(rt) {}
    uint64_t pads = 0;
    bool front_end_active() override { return false; }
    bool front_end_movie_busy() override { return false; }
    void step_pad(uint64_t frame) override { pads += frame; }
    void front_end() override {}
    void watch() override {}
    void pause_frame() override {
        // A page's worth of items: panels, texts and a dimmed snapshot.
        for (int32_t k = 0; k < 48; ++k) rt_.draw_list.push_back(game::menus::menu_draw::Dim{k});
    }
    void freeze_frame() override {}
    void vendor_frame() override {}
    void slideshow() override {}
    void hud_feed_sync() override {}
    bool take_freeze_request() override { return false; }
    bool take_card_dialog_request() override { return false; }
    void mode_freeze_init(int32_t, int32_t) override {}

private:
    MenuRt& rt_;
};

void BM_MenusFrameRunPauseMode(benchmark::State& state) {
    gameplay::MenuMode mode{.mode = kMenuModePause};
    MenuRt rt;
    rt.mode = kMenuModePause;
    BenchMenusHubs hubs(rt);
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(menus_frame_run(mode, rt, ++tick, hubs));
        benchmark::DoNotOptimize(rt.draw_list.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["layers"] = static_cast<double>(rt.draw_list.size());
}
BENCHMARK(BM_MenusFrameRunPauseMode);

}  // namespace
}  // namespace qz::engine::menu_render
