// The cut-scene frame system's cost of one fixed step without actors: the
// intake of an empty request list and one scene player step of a 90-tick
// scene, restarted from a queued request when it ends (the start and the
// end runs are part of the mean). Target: under 10 microseconds a step.
#include <benchmark/benchmark.h>

#include <span>

#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {
namespace {

void BM_SceneFrameStepWithoutActors(benchmark::State& state) {
    const formats::testing::SceneChunkSpec chunk =
        formats::testing::scene_chunk_of(90, 0, formats::SceneRegion::Ntsc);
    const std::vector<uint8_t> lump = formats::testing::scene_lump_of(std::span(&chunk, 1));
    auto loaded = formats::load_scene_lump(lump, 2, formats::SceneRegion::Ntsc);
    if (!loaded.ok()) {
        state.SkipWithError("the scene does not load");
        return;
    }
    const formats::CutScene scene = std::move(*loaded);
    const SceneLoader load = [&scene](uint32_t, uint64_t) -> Res<formats::CutScene> { return scene; };
    game::Play play;
    play.tick.frame = 10;
    play.tick.mobys.records.resize(64);
    SceneFrameState s;
    uint64_t steps = 0;
    for (auto _ : state) {
        if (!s.player) play.game.flow_requests.push_back({0, 0, 2});
        std::string out = scene_frame_run(s, play, 1, load);
        benchmark::DoNotOptimize(out);
        play.tick.forced_states.clear();
        ++steps;
    }
    state.SetItemsProcessed(static_cast<int64_t>(steps));
}
BENCHMARK(BM_SceneFrameStepWithoutActors);

}  // namespace
}  // namespace qz::engine::gameplay
