// The menu models' per-level set-up (target under 50 ms a level) on the
// demo level with its panel frames and hero page: the roster of the hero,
// his items and the Helpdesk girl, each part's pose and sequences, the five
// canvases, the hero's menu sequences and "hud_seqs" and the item table,
// from the data folder.
#include "qz_build_paths.hpp"

#include <benchmark/benchmark.h>

#include <optional>

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_models/menu_models.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::menu_models {
namespace {

void BM_MenuModelsSetupPerLevel(benchmark::State& state) {
    const std::filesystem::path data = test_support::fresh_dir("menu-models-setup-bench");
    const test_support::ScopedEnv env{{"QZ_DATA_DIR", data.string()}};
    test_support::write_demo_folder(data, {.hero_page = true});
    auto level = load_level_now(data, 1);
    if (!level) {
        state.SkipWithError("the demo level does not load");
        return;
    }
    platform::World w;
    w.insert_resource(std::move(*level));
    w.insert_resource(MenuModelsRun{});
    // The set-up's lines are not the report's.
    std::optional<test_support::QuietOutput> quiet{std::in_place};
    uint64_t generation = 1;
    size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A level as it starts: no canvases or pictures of the one before.
        w.remove_resource<PreviewRt>();
        w.apply_commands();
        w.insert_resource(screen_canvas::Canvases{});
        w.insert_resource(platform::Images{});
        w.insert_resource(LevelGeneration{generation++});
        state.ResumeTiming();
        menu_models_system(w);
        const PreviewRt* rt = w.resource<PreviewRt>();
        if (!rt) state.SkipWithError("no menu models were set up");
        else parts = rt->models.size();
    }
    quiet.reset();
    state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_MenuModelsSetupPerLevel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine::menu_models
