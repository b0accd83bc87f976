// The HUD build with 300 primitives on the main list (draw requests of the
// game): a still frame, whose mesh is not built again (target: under 30 us),
// and a changed one, whose mesh is (target: under 0.4 ms, 2.4 % of a 60 Hz
// frame). One HUD tick a frame in both.
#include <benchmark/benchmark.h>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/hud_source_fakes.hpp"

namespace qz::engine {
namespace {

// Times hud_build_system alone: the world, the requests and a first build are made before the
// loop, and `changed` decides whether a request is altered before each timed build.
void hud_frame_bench(benchmark::State& state, bool changed) {
    platform::World w;
    w.insert_resource(HudRender{});
    auto source = std::make_shared<RecordingHudSource>();
    for (int k = 0; k < 300; ++k) {
        HudDrawRequest r;
        r.kind = 1;
        // Images cycle through 0, 1 and 2, which are the three entries given to table_b below; a
        // higher index would have no slot there.
        r.image = uint64_t(k % 3);
        // A grid of 20 columns and 15 rows: request 299 starts at (456, 336) and ends at (476,
        // 356), so all stay inside the 512 x 416 HUD.
        const float x = float(k % 20) * 24, y = float(k / 20) * 24;
        r.corners = {{{x, y}, {x + 20, y}, {x, y + 20}, {x + 20, y + 20}}};
        r.uvs = {{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
        r.colour = 0x80808080u;
        source->requests.draws.push_back(r);
    }
    HudFrameRuntime rt;
    // The runtime shares this source, so edits to source->requests in the loop reach the next
    // build.
    rt.game = source;
    w.insert_resource(std::move(rt));
    w.insert_resource(GameTicks{});
    w.insert_resource(FrameNumber{});
    w.insert_resource(gameplay::HudFeed{});
    LevelData level;
    HudLevelData hud;
    hud.hud = formats::read_hud_banks(test_support::hud_level_header(), {}).value();
    for (formats::GlyphTable& t : hud.fonts.tables)
        for (size_t c = 0; c < formats::kGlyphCount; ++c) t[4 * c + 3] = 10;
    level.hud = std::move(hud);
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    w.insert_resource(std::move(play));
    w.insert_resource(platform::Meshes{});
    HudScene scene;
    for (auto& m : scene.meshes) m = w.res_mut<platform::Meshes>().add(hud_platform_mesh(empty_hud_mesh()));
    scene.table_b.assign(3, HudSlotRect{1, {0, 0, 64, 64}});
    w.insert_resource(std::move(scene));
    hud_state_system(w);
    // Fills the mesh once outside the timing, so the still case measures unchanged frames from its
    // first iteration.
    hud_build_system(w);
    uint64_t n = 0;
    for (auto _ : state) {
        w.res_mut<gameplay::Play>().game.tick.frame += 1;
        // One tick more than at the last build gives one HUD tick; an unmoved value would give
        // none.
        w.res_mut<GameTicks>().value += 1;
        // A request comes round again after 300 iterations with another x, as 300 % 7 is 6:
        // request 0 gets 0, then 6, then 5.
        if (changed) source->requests.draws[n % 300].corners[0][0] = float(n % 7);
        ++n;
        hud_build_system(w);
        benchmark::DoNotOptimize(w.resource<HudScene>()->prims.prims.size());
    }
    // An item is one frame, not one primitive.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_HudBuildSystem300Still(benchmark::State& state) { hud_frame_bench(state, false); }
void BM_HudBuildSystem300Changed(benchmark::State& state) { hud_frame_bench(state, true); }
BENCHMARK(BM_HudBuildSystem300Still);
BENCHMARK(BM_HudBuildSystem300Changed);

}  // namespace
}  // namespace qz::engine
