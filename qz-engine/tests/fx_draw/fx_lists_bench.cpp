// The effect-list drawing of one game tick with 128 items: 43 ships' glass
// (kind 2), 43 sprite units of four sprites (kind 8) and 42 batch units of
// four quads (kind 9), drawn through the two caches with the geometry
// changing every tick (budget 0.5 ms); beside it the list walk alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/src/camera.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/fx_draw/moby_fx_sources.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/fx_list_world.hpp"

namespace qz::engine::fx_lists_benches {
namespace {

using formats::Ps2Float;

// The glass of ship class 530 as the level's tables give it.
LevelFxMeshes bench_glass_tables() {
    ShipGlass glass;
    {
        // Sixteen points in a 4 by 4 grid on the x-z plane, numbered along x first. The normals
        // have w = 0, so the matrix's translation does not reach them.
        for (int i = 0; i < 16; ++i) {
            const float x = float(i % 4), z = float(i / 4);
            glass.points.push_back(test_support::fx_glass_point(x, 0, z, 1));
            glass.second_points.push_back(test_support::fx_glass_point(0.1f * x, -1, 0.1f * z, 0));
        }
        for (uint16_t q = 0; q < 9; ++q) {
            // The first corner of cell q in a 3 by 3 grid of quads. For q = 4 it is 1 + 4 * 1 = 5,
            // giving the quad 5, 6, 9, 10; the last column and row start no quad.
            const uint16_t a = uint16_t(q % 3 + 4 * (q / 3));
            glass.quads.push_back({a, uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)});
        }
        glass.word = 0x60808080u;
    }
    LevelFxMeshes out;
    out.ship_glass = std::vector<std::optional<FxMeshList>>{glass, std::nullopt, std::nullopt, std::nullopt};
    return out;
}

struct BenchWorld {
    platform::World w;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    BenchWorld() {
        // Has to run before the lines below, which fetch the Play resource and write to its
        // records.
        test_support::add_fx_list_world(w, hooks, {0, 4, 30}, 128, 0, 24);
        gameplay::Play& play = w.res_mut<gameplay::Play>();
        auto& g = play.game.game;
        for (uint64_t i = 0; i < 128; ++i) {
            game::MobyRecord& m = play.game.tick.mobys.records[i];
            m.class_id = 530;
            m.position = {Ps2Float::from_host(float(i)), Ps2Float::from_host(0), Ps2Float::from_host(0), {}};
            std::array<Ps2Float, 16> matrix{};
            // Sets the diagonal for an identity matrix; element 12 is the x of the translation
            // row, so the matrix agrees with the record's position.
            for (size_t k : {0, 5, 10, 15}) matrix[k] = Ps2Float::from_host(1.0f);
            matrix[12] = m.position.x;
            g.deferred.transforms[i] = matrix;
            // Remainders 0, 1 and 2 give kinds 2, 8 and 9, which makes 43, 43 and 42 of the 128
            // items. The first 64 go into one list and the rest into the other, so both lists hold
            // a mix.
            const uint8_t kind = i % 3 == 0 ? 2 : (i % 3 == 1 ? 8 : 9);
            const uint16_t record = kind == 8 ? 17 : 564;
            (i < 64 ? g.deferred.calls : g.deferred.second).push_back({kind, 0, record, 0, i});
        }
        w.res_mut<LevelData>().water.fx_meshes = bench_glass_tables();
    }
    // The next tick's items: the sprites and quads move a little.
    void next_tick(uint64_t t) {
        // Moves from 0 to 0.63 in steps of 0.01 and starts again after 64 ticks, so neighbouring
        // ticks differ while the shapes stay near their place.
        const float s = float(t % 64) * 0.01f;
        // Without clearing, four more sprites would pile up each tick and the measured work would
        // grow with the number of iterations.
        test_support::fx_sprites(hooks).clear();
        for (int k = 0; k < 4; ++k) {
            game::FxBillboard b;
            b.half_size = 0.3f;
            b.position = {float(k) + s, 1.0f, 2.0f};
            b.colour = 0x80808080u;
            test_support::fx_sprites(hooks).push_back(b);
        }
        game::FxPrimBatch batch;
        batch.texture = 5;
        for (int k = 0; k < 4; ++k) {
            game::FxPrim p;
            const float z = float(k) + s;
            p.corners = {{{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 1, z}}};
            p.colours = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
            batch.prims.push_back(p);
        }
        test_support::fx_batches(hooks) = {batch};
        w.res_mut<gameplay::Play>().game.tick.frame = t;
    }
};

void BM_DrawFx128Items(benchmark::State& state) {
    BenchWorld bench;
    uint64_t t = 1;
    for (auto _ : state) {
        // Building the next tick's sprites and batches is kept out of the measured time.
        state.PauseTiming();
        bench.next_tick(t++);
        state.ResumeTiming();
        draw_fx(bench.w);
        // Counted in the time on purpose of the loop: the commands queued by a draw are applied
        // before the next tick begins.
        bench.w.apply_commands();
    }
    // Reports a rate per list item, 128 to an iteration, so both benchmarks can be compared item
    // by item.
    state.SetItemsProcessed(int64_t(state.iterations()) * 128);
}
BENCHMARK(BM_DrawFx128Items)->Unit(benchmark::kMicrosecond);

void BM_FxListWalk128Items(benchmark::State& state) {
    BenchWorld bench;
    // The context below takes this table's address, so it must outlive the loop.
    const LevelFxMeshes glass = bench_glass_tables();
    MobyFxSources sources{MobyDrawSource{}};
    // Declared outside the loop so the reflection states last from tick to tick, as they need to
    // for freezing and blending.
    std::map<uint64_t, FxReflectionState> reflections;
    uint64_t t = 1;
    for (auto _ : state) {
        state.PauseTiming();
        bench.next_tick(t++);
        state.ResumeTiming();
        const gameplay::Play& play = bench.w.res<gameplay::Play>();
        const FxListContext c{play.game.tick.mobys, play.game.game, bench.hooks, sources, &glass, {0, -30, 4},
                              reflections};
        // New vectors each tick, so the cost of growing them is part of the measured walk.
        std::vector<FxPrimGroup> g1, g2;
        append_fx_list_groups(c, play.game.game.deferred.calls, g1);
        append_fx_list_groups(c, play.game.game.deferred.second, g2);
        // Keeps the optimiser from dropping the walk, whose results nothing else reads.
        benchmark::DoNotOptimize(g1.data());
        benchmark::DoNotOptimize(g2.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 128);
}
BENCHMARK(BM_FxListWalk128Items)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::fx_lists_benches
