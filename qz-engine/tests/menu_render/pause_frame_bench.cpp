// The menus frame driver in mode 3 running the pause menu's mode over hubs
// that do no work of their own beyond an update's record (a sound, the
// dialogue word) and a page's worth of drawn items; and the fade run of a
// post-action (target under 20 us a run of the 16.7 ms step).
#include <benchmark/benchmark.h>

#include <string>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-engine/tests/support/menus_frame_fakes.hpp"

namespace qz::engine::menu_render {
namespace {

class BenchPauseHubs final : public EmptyPauseFrameHubs {
public:
    bool has_pause() override { return true; }
    bool has_audio() override { return true; }
    PauseAction widget_update() override {
        PauseAction a;
        a.sounds = {1};
        a.dialogue.line_word = 1;
        return a;
    }
    void widget_draw(game::MenuDrawList& layers) override {
        for (int32_t k = 0; k < 48; ++k) layers.push_back(game::menus::menu_draw::Dim{k});
    }
};

void BM_PauseModeRunOfAnOpenPage(benchmark::State& state) {
    gameplay::MenuMode mode{.mode = kMenuModePause};
    MenuRt rt;
    rt.mode = kMenuModePause;
    gameplay::Play play;
    BenchPauseHubs pause;
    std::string out;
    RecordingMenusHubs hubs(mode, rt);
    hubs.keep_calls = false;
    hubs.bodies_draw = false;
    hubs.on_pause = [&] {
        pause_mode_run(rt, mode, play, 1, nullptr, pause, mode.frame, out);
        out.clear();
    };
    uint64_t tick = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(menus_frame_run(mode, rt, ++tick, hubs));
        benchmark::DoNotOptimize(rt.draw_list.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["layers"] = static_cast<double>(rt.draw_list.size());
}
BENCHMARK(BM_PauseModeRunOfAnOpenPage);

void BM_PauseModeFadeStep(benchmark::State& state) {
    gameplay::MenuMode mode{.mode = kMenuModePause};
    MenuRt rt;
    gameplay::Play play;
    EmptyPauseFrameHubs hubs;
    std::string out;
    uint32_t step = 0;
    for (auto _ : state) {
        // Steps 0..14: the cover drawn and the next step; the action never runs.
        rt.post_action = {{kPostActionMovie, 4, 5}, step, 0};
        rt.fade_layers.clear();
        post_action_fade_step(rt, mode, play, 1, hubs, 0, true, out);
        step = step == 14 ? 0 : step + 1;
        benchmark::DoNotOptimize(rt.fade_layers.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PauseModeFadeStep);

}  // namespace
}  // namespace qz::engine::menu_render
