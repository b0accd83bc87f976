// One frame of the HUD build with one game tick (target: under 20 us, the
// step's own budget): the frame input from the play state, the counters,
// the step with the health, bolt and held-item meters open, and the draw
// list handed on.
#include <benchmark/benchmark.h>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"

namespace qz::engine {
namespace {

void BM_HudBuildFrame(benchmark::State& state) {
    platform::World w;
    w.insert_resource(HudRender{});
    w.insert_resource(HudFrameRuntime{});
    w.insert_resource(GameTicks{});
    w.insert_resource(gameplay::HudFeed{});
    LevelData level;
    HudLevelData hud;
    const std::vector<uint8_t> header = test_support::hud_level_header();
    hud.hud = formats::read_hud_banks(header, {}).value();
    for (formats::GlyphTable& t : hud.fonts.tables)
        for (size_t c = 0; c < formats::kGlyphCount; ++c) t[4 * c + 3] = 10;
    level.hud = std::move(hud);
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    w.insert_resource(std::move(play));
    gameplay::HeldWeapon held;
    held.shown = 1;
    held.item = 3;
    held.value = 40;
    w.insert_resource(held);
    hud_state_system(w);
    int32_t n = 0;
    for (auto _ : state) {
        gameplay::Play& p = w.res_mut<gameplay::Play>();
        p.game.tick.frame += 1;
        w.res_mut<GameTicks>().value += 1;
        // The health and the bolts change now and then: their meters open and stay.
        if (++n % 50 == 0) p.game.tick.hero.health = p.game.tick.hero.health == 4 ? 3 : 4;
        p.game.game.bolts = n / 7;
        hud_build_system(w);
        benchmark::DoNotOptimize(w.resource<HudRender>()->items.size());
    }
}
BENCHMARK(BM_HudBuildFrame);

}  // namespace
}  // namespace qz::engine
