// 50 scene glows and checkpoint boxes of levels 12 and 13 together, the glows
// emitting during a pending scene and the checkpoints testing the hero against
// their boxes (target: under 30 us a tick).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/scene_glow.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// Times one tick of 50 rows in which odd k are checkpoints and even k are glows, split between two
// glow classes by k % 4. All 50 updates are called on every tick, while the flow mode switches
// between ticks to decide which kind has its work to do. The reported time is therefore an average
// over the two kinds of tick. The setup and the timed loop repeat the same tests on k and must
// stay in step.
Ps2Float glow_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_RererGlowsAndCheckpoints50(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(52, 4);
    level.game.current_level = 12;
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(10.0f, 10.0f, 0.0f), test::cuboid_at(30.0f, 10.0f, 0.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    level.game.level_bytes.assign(128, 0);
    std::vector<SceneActor> actors;
    // Three actors 3 apart along x, at 0, 3 and 6, give the scene its cast.
    for (int k = 0; k < 3; ++k)
        actors.push_back(test::scene_test_actor(100, std::nullopt, {3.0f * float(k), 5.0f, 1.0f}, 2, 1));
    level.play_scene(1, 0, actors);
    level.hero.position = {glow_bench_w(50), glow_bench_w(50), glow_bench_w(5), glow_bench_w(1)};
    for (uint64_t k = 0; k < 50; ++k) {
        MobyRecord& m = level.table.records[1 + k];
        m.state = 0;
        // This gives 13 glows of the first class, 12 of the second and 25 checkpoints.
        if (k % 2 == 0) {
            m.class_id = k % 4 == 0 ? kRererSceneGlowClass : kZidediSceneGlowClass;
        } else {
            m.class_id = kRererCheckpointClass;
            // The block is sized and zeroed before the three fields are written into it.
            m.pvars.assign(rerer_checkpoint_pvar::kBlock, 0);
            pvar_write_u32(level.table, 1 + k, rerer_checkpoint_pvar::kCuboid, uint32_t(k % 2));
            // The number is k itself, so no two checkpoints share one.
            pvar_write_u32(level.table, 1 + k, rerer_checkpoint_pvar::kNumber, uint32_t(k));
            pvar_write_u32(level.table, 1 + k, rerer_checkpoint_pvar::kRequest, 0xffffffffu);
        }
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        // The frame is raised first, so the opening tick has frame 2, an even one that goes to the
        // checkpoints.
        ServicesContext ctx = level.context(++frame);
        // Glows on odd ticks (a pending scene), checkpoints on even ones.
        level.game.flow_mode = frame % 2 == 0 ? 0 : 2;
        for (uint64_t k = 0; k < 50; ++k) {
            const uint64_t row = 1 + k;
            // The update is chosen from k and not from class_id, so it must match the classes
            // given out in the setup.
            if (k % 2 == 1) rerer_checkpoint_update(ctx, row);
            else if (k % 4 == 0) rerer_scene_glow_update(ctx, row);
            else zidedi_scene_glow_update(ctx, row);
        }
        // Makes the compiler treat the records as used, so the updates' writes are not optimized
        // away.
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_RererGlowsAndCheckpoints50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
