// The glass hook on pane 2: 864 quads, half of them with planes, drawn in
// both layers (target: under 0.2 ms a frame).
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"

namespace qz::game {
namespace {

// Times glass_pane_hook on a 36 by 24 grid of unit squares that share no corners, four positions
// and four uvs to a quad. The mesh, the list of three panes and the console words are built once
// before the loop, so an iteration pays for the hook and its batches alone.
void BM_GlassPaneHookPane2(benchmark::State& state) {
    constexpr uint32_t kQuads = 864;
    auto panes = std::make_shared<std::vector<OverlayMesh>>(3);
    OverlayMesh& pane = (*panes)[2];
    pane.extra.emplace();
    for (uint32_t k = 0; k < kQuads; ++k) {
        const float x = float(k % 36), z = float(k / 36);
        for (uint32_t c = 0; c < 4; ++c) {
            pane.positions.push_back({x + float(c & 1), 0.0f, z + float(c >> 1)});
            pane.uvs.push_back({0.01f * float(k), 0.02f * float(c)});
        }
        BubbleQuad q{};
        for (uint16_t c = 0; c < 4; ++c) q[c] = {uint16_t(4 * k + c), uint16_t(4 * k + c)};
        pane.quads.push_back(q);
        // The camera is at y -20 and the planes at y 0, so a +y normal points away from it and
        // hides its quad: of the 432 quads with planes, the 144 with k divisible by 3 drop out,
        // leaving 720 a layer.
        if (k < kQuads / 2) pane.extra->push_back({{x, 0.0f, z}, {0.0f, k % 3 == 0 ? 1.0f : -1.0f, 0.0f}});
    }
    GameState game;
    game.glass_meshes = panes;
    game.console_globals[glass_words::kCameraY] = std::bit_cast<uint32_t>(-20.0f);
    game.console_globals[glass_words::kAngleY] = std::bit_cast<uint32_t>(0.3f);
    game.console_globals[glass_words::kAngleZ] = std::bit_cast<uint32_t>(1.1f);
    for (auto _ : state) {
        auto batches = glass_pane_hook(game, kGlassPaneAddresses[2]);
        benchmark::DoNotOptimize(batches.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads * 2);
}
BENCHMARK(BM_GlassPaneHookPane2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
