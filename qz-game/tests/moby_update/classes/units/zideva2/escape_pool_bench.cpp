// The pool's mesh draw on a pool of 1,000 quads, lifted and slid (target:
// under 50 us a call).
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/escape_pool.hpp"

namespace qz::game {
namespace {

// All set-up happens before the timed loop, so an iteration measures one hook call plus the
// freeing of the batch it returned.
void BM_EscapePoolMeshHook1000Quads(benchmark::State& state) {
    constexpr uint32_t kQuads = 1000, kRow = 40;
    auto meshes = std::make_shared<std::vector<OverlayMesh>>(3);
    OverlayMesh& pool = (*meshes)[1];
    // A grid of 41 x 26 corners, 40 x 25 quads.
    for (uint32_t j = 0; j <= 25; ++j)
        for (uint32_t i = 0; i <= 40; ++i) {
            pool.positions.push_back({float(i), float(j), 0.01f * float(i + j)});
            pool.uvs.push_back({0.025f * float(i), 0.04f * float(j)});
        }
    for (uint32_t q = 0; q < kQuads; ++q) {
        // Corner rows are 41 long, one more than the 40 quads across, so q = 41 (column 1, row 1)
        // gets a = 42, b = 43, c = 83, d = 84. The last quad, q = 999, ends at corner 1065 of
        // 1066, so no quad has an index past the lists and all 1,000 are drawn.
        const uint16_t a = uint16_t(q / 40 * 41 + q % 40);
        const uint16_t b = uint16_t(a + 1), c = uint16_t(a + 41), d = uint16_t(a + 42);
        pool.quads.push_back({BubbleCorner{a, a}, BubbleCorner{b, b}, BubbleCorner{c, c}, BubbleCorner{d, d}});
    }
    GameState game;
    game.pool_meshes = meshes;
    game.console_globals[kPoolWaveWord] = std::bit_cast<uint32_t>(0.3f);
    MobyArray table;
    table.records.resize(kRow + 1);
    table[kRow].position.z = Ps2Float::from_host(7.5f);
    // The block has to have its full length before the two writes below; z 7.5 over a low height
    // of 4 gives a lift of 3.5.
    table[kRow].pvars.assign(escape_pool_pvar::kBlock, 0);
    pvar_write_f32(table, kRow, escape_pool_pvar::kLow, Ps2Float::from_host(4.0f));
    pvar_write_u32(table, kRow, escape_pool_pvar::kMesh, 1);
    for (auto _ : state) {
        auto batch = ririz_escape_mesh_hook(table, game, kRow);
        benchmark::DoNotOptimize(batch->prims.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_EscapePoolMeshHook1000Quads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
