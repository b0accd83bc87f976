// The whole frame on the demo level, on one thread: the program's plug-ins
// as main assembles them, headless, one fixed step a frame (the game tick
// with the hero walking to and fro under a script, the moby run and the
// renderers' per-frame systems), then the render extraction: the world read
// into draw items and each active camera's list keyed and sorted. Target:
// under 2 ms of CPU a frame. The second case leaves the extraction out.
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/default_plugins.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/draw_list.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/app/start.hpp"
#include "qz-engine/src/app/start_up_load.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// A pad script for `ticks` ticks: two seconds east, two seconds west, with
// a jump in each leg.
std::string to_and_fro(uint64_t ticks) {
    std::string s;
    for (uint64_t t = 0; t + 120 <= ticks; t += 240) {
        s += fmt::format("{}{}-{}:stick 0 -127, {}-{}:press x, {}-{}:stick 0 127", s.empty() ? "" : ", ", t, t + 119,
                         t + 60, t + 63, t + 120, t + 239);
    }
    return s;
}

struct DemoFrame {
    std::unique_ptr<ScopedEnv> env;
    App app;
    ManualClock clock;
    DrawCaches caches;
    std::vector<DrawItem> items;
    DrawList list;
    std::string error;

    bool set_up() {
        const fs::path data = fs::path(QZ_TEST_TMP) / "bench" / "demo";
        write_demo_folder(data);
        env = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const char*, std::optional<std::string>>>{
            {"QZ_DATA_DIR", data.string()},
            {"QZ_LEVEL", "1"},
            {"QZ_SETTINGS_FILE", "0"},
            {"QZ_THREADS", "1"},
            {"QZ_DETERMINISTIC", "1"},
            {"QZ_PLAY_TRACE", std::nullopt},
            {"QZ_PLAY_SCRIPT", to_and_fro(200'000)}});
        QuietOutput quiet;
        auto load = load_start_up(DataFolder::at(data));
        if (!load.ok()) return error = load.error().debug(), false;
        DefaultPluginsConfig config;
        config.headless = true;
        config.threads = 1;
        config.asset_folder = QZ_BUILD_ASSET_DIR;
        app.add_plugin<DefaultPlugins>(config);
        if (auto added = add_program_plugins(app, *load, false, [] { return Res<void>{}; }); !added.ok())
            return error = added.error().debug(), false;
        app.set_clock(clock.clock());
        // Level start, the load pass and the first ticks.
        for (int i = 0; i < 30; ++i) frame(true);
        return true;
    }

    void frame(bool extract) {
        clock.advance(std::chrono::microseconds(16'667));
        app.update();
        if (!extract) return;
        World& w = app.world();
        extract_draws(w, caches, items);
        std::vector<std::pair<int32_t, Entity>> cameras;
        w.each<const Camera>([&](Entity e, const Camera& c) {
            if (c.active) cameras.push_back({c.order, e});
        });
        std::stable_sort(cameras.begin(), cameras.end());
        for (const auto& [order, e] : cameras) {
            ViewSetup view;
            const Transform* t = w.get<Transform>(e);
            view.view_from_world = (t ? t->matrix() : Mat4::identity()).inverse();
            const RenderLayers* layers = w.get<RenderLayers>(e);
            view.layers = layers ? *layers : RenderLayers{};
            list.build(items, view);
            benchmark::DoNotOptimize(list.entries().data());
        }
        w.end_system();
    }
};

void run(benchmark::State& state, bool extract) {
    DemoFrame f;
    if (!f.set_up()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const gameplay::Play* play = f.app.world().resource<gameplay::Play>();
    if (!play) {
        state.SkipWithError("no play state: the level did not start");
        return;
    }
    const uint64_t before = play->tick();
    const float x0 = play->game.tick.hero.position.x.to_host();
    float farthest = 0;
    {
        QuietOutput quiet;
        for (auto _ : state) {
            f.frame(extract);
            farthest = std::max(farthest, std::abs(play->game.tick.hero.position.x.to_host() - x0));
        }
    }
    const uint64_t ticks = f.app.world().res<gameplay::Play>().tick() - before;
    if (ticks != uint64_t(state.iterations())) state.SkipWithError("not one tick per frame");
    if (state.iterations() > 240 && farthest < 1.0f) state.SkipWithError("the hero does not walk");
    state.counters["walked"] = double(farthest);
    state.counters["items"] = double(f.items.size());
    state.counters["mobys"] = double(f.app.world().res<gameplay::Play>().game.tick.mobys.size());
}

void BM_DemoLevelFrame(benchmark::State& state) { run(state, true); }
void BM_DemoLevelFrameWithoutExtraction(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_DemoLevelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoLevelFrameWithoutExtraction)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
