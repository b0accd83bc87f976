// One playing frame of a cut-scene with 16 actors: a camera evaluation, 16
// key blends and the subtitle lookup. Target: under 10 us a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"

namespace qz::game {
namespace {

// Times scene_player_step alone: loading and chunk building stay outside the loop. The restart
// copy inside it is timed too, but runs just once per 185 steps.
void BM_ScenePlayerStep16Actors(benchmark::State& bench) {
    using namespace formats::testing;
    std::vector<SceneChunkSpec> chunks;
    for (uint64_t i = 0; i < 2; ++i) {
        SceneChunkSpec c = scene_chunk_of(190, i, formats::SceneRegion::Ntsc, {7, 33});
        // 49 keys cover a full 96-frame chunk: a key stands on every second frame, so chunk frame
        // 95 blends keys 47 and 48.
        for (uint32_t a = 0; a < 16; ++a) c.actors.push_back(scene_track_actor(a * 10, 49));
        c.subtitles = {{static_cast<int16_t>(96 * i), static_cast<int16_t>(96 * i + 90), {std::string("line")}}};
        chunks.push_back(c);
    }
    auto loaded = formats::load_scene_lump(scene_lump_of(chunks), 1, formats::SceneRegion::Ntsc);
    if (!loaded.ok()) {
        bench.SkipWithError("scene did not load");
        return;
    }
    const auto scene = std::make_shared<const formats::CutScene>(std::move(*loaded));
    ScenePlayer start;
    start.scene = scene;
    start.phase = kScenePlaying;
    start.subtitles_on = 1;
    ScenePlayer p = start;
    size_t keys = 0;
    for (auto _ : bench) {
        // Restarts before the scene's end at frame 190, so the ending, fade-out and finished
        // frames, which do less work, don't lower the average.
        if (p.frame >= 185) p = start;
        const SceneFrame f = scene_player_step(p, 0);
        keys = f.actor_keys.size();
        benchmark::DoNotOptimize(f.actor_keys.data());
    }
    // Reports the key count of the last step; 16 shows that the timed frames really blended all
    // actors.
    bench.counters["actors"] = static_cast<double>(keys);
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()));
}
BENCHMARK(BM_ScenePlayerStep16Actors);

}  // namespace
}  // namespace qz::game
