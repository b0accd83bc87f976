// One thruster flame build of the full table (196 strip points, two flame
// quads and the glow; budget 20 us): the scroll step under the cell's lock,
// the two attach points posed on the held model and the three groups.
#include <benchmark/benchmark.h>

#include <bit>

#include "qz-engine/src/thruster_render/flame_prims.hpp"
#include "qz-game/tests/support/item_rig.hpp"

namespace qz::engine::flame_prims_benches {
namespace {

using game::test::rf;

void BM_ThrusterFlamePrims(benchmark::State& state) {
    FlameTableCell cell;
    FlameTables t;
    for (size_t i = 0; i < kFlameTablePoints; ++i) {
        t.positions.push_back({rf(0.01f * float(i % 7)), rf(0.0f), rf(float(i) * 0.01f)});
        t.colours.push_back(0x80404040u);
        t.uvs.push_back({rf(float(i % 2)), rf(float(i) / 196.0f)});
        cell.scroll_uvs.push_back({float(i % 2), float(i) / 196.0f});
    }
    for (size_t r = 0; r < 4; ++r) {
        t.transform_a[r] = {rf(float(r & 1) - 0.5f), rf(float(r >> 1) - 0.5f), rf(1.0f)};
        t.transform_b[r] = {rf(0.5f - float(r & 1)), rf(float(r >> 1) - 0.5f), rf(1.0f)};
        t.word_pairs[r] = {std::bit_cast<uint32_t>(float(r & 1)), std::bit_cast<uint32_t>(float(r >> 1))};
    }
    cell.tables = t;
    game::MobyArray mobys;
    mobys.records.resize(1);
    mobys.records[0].pvars.assign(128, 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) mobys.records[0].pvars[at + i] = uint8_t(v >> (8 * i));
    };
    put(8, 1);
    put(4, 1);
    put(32, std::bit_cast<uint32_t>(1.5f));
    put(44, std::bit_cast<uint32_t>(0.5f));
    game::ItemModel model;
    game::ItemClassRecord thruster;
    thruster.class_id = kThrusterClass;
    thruster.pose = game::test::wrench_pose();
    thruster.attach_points = {{0}, {0, 1}, {0}, {0, 1}};
    thruster.scale = rf(1.0f);
    model.classes = std::make_shared<std::vector<game::ItemClassRecord>>(1, thruster);
    game::HeroRecord hero;
    game::HeldItem held;
    held.held_item_class = kThrusterClass;
    held.held_item_rows = {game::Ps2Vec{rf(1), {}, {}, {}}, game::Ps2Vec{{}, rf(1), {}, {}},
                           game::Ps2Vec{{}, {}, rf(1), {}}};
    hero.held_item = held;
    hero.held_item_tag = 2;  // in hand: without it the build stops before its first quad
    const ThrusterFlameView view{mobys, hero, &model, 3};
    if (thruster_flame_prims(cell, view, 0, {0.0f, -10.0f, 0.0f}).size() != 3) {
        state.SkipWithError("the flame draws nothing: the bench would time an early return");
        return;
    }
    for (auto _ : state) {
        std::vector<FxPrimGroup> groups = thruster_flame_prims(cell, view, 0, {0.0f, -10.0f, 0.0f});
        benchmark::DoNotOptimize(groups);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThrusterFlamePrims)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::flame_prims_benches
