// The menus' per-level set-up on the demo level with its panel frames
// (target under 30 ms a level): texts, overlay, item tables, the pause
// menu's tables, the frame class and the menu layer, from the data folder.
#include "qz_build_paths.hpp"

#include <benchmark/benchmark.h>

#include <optional>

#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_layer.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::menu_render {
namespace {

void BM_MenusSetupPerLevel(benchmark::State& state) {
    const std::filesystem::path data = test_support::fresh_dir("menus-setup-bench");
    const test_support::ScopedEnv env{
        {"QZ_DATA_DIR", data.string()}, {"QZ_FRONTEND", "0"}, {"QZ_SETTINGS_PAGE", "0"}};
    test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent});
    auto level = load_level_now(data, 1);
    if (!level) {
        state.SkipWithError("the demo level does not load");
        return;
    }
    platform::World w;
    w.insert_resource(std::move(*level));
    w.insert_resource(MenuSetupRun{});
    w.insert_resource(platform::Images{});
    w.insert_resource(platform::PrimaryWindow{});
    // The set-up's lines are not the report's.
    std::optional<test_support::QuietOutput> quiet{std::in_place};
    uint64_t generation = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // The level before is left as the unload leaves it.
        if (const MenuRt* rt = w.resource<MenuRt>()) menu_layer_release(w, *rt);
        w.apply_commands();
        gameplay::Play play;
        play.level = 1;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = game::PauseMenu{};
        w.insert_resource(std::move(play));
        w.insert_resource(LevelGeneration{generation++});
        state.ResumeTiming();
        menus_setup_system(w);
        if (!w.resource<MenuRt>()) state.SkipWithError("no menus were set up");
    }
    quiet.reset();
}
BENCHMARK(BM_MenusSetupPerLevel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine::menu_render
