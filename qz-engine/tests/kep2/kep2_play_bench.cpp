// One running tick of the second game's play mode in the world (budget:
// 100 us, 0.6 % of the frame): the pad, the hero's own step on the demo
// level's floor, the camera turned by the right stick, the view handed on.
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/kep2/kep2_play_plugin.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::kep2 {
namespace {

void BM_Kep2TickOnTheDemoFloor(benchmark::State& state) {
    const auto dir = std::filesystem::path(QZ_TEST_TMP) / "bench" / "kep2_play_tick";
    std::filesystem::remove_all(dir);
    test_support::DemoVariant v;
    v.second_game = true;
    test_support::write_demo_folder(dir, v);
    const test_support::ScopedEnv env{{"QZ_PLAY_TRACE", std::nullopt}};
    const test_support::QuietOutput quiet;
    auto loaded = load_start_level(dir, 0, LevelEntry{});
    if (!loaded.ok()) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    platform::World w;
    w.insert_resource(std::move(loaded->data));
    w.insert_resource(game::pad_frame_with_right_stick(game::PadFrame{}, 0.6f, 0.4f));
    w.insert_resource(Kep2PadScript{});
    w.insert_resource(Kep2CameraMode{});
    kep2_tick(w);
    w.apply_commands();
    if (!w.has_resource<game2::Kep2PlayState>()) {
        state.SkipWithError("no play state");
        return;
    }
    for (auto _ : state) {
        kep2_tick(w);
        w.apply_commands();
        benchmark::DoNotOptimize(w.res<gameplay::PlayView>().view);
    }
}
BENCHMARK(BM_Kep2TickOnTheDemoFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::kep2
