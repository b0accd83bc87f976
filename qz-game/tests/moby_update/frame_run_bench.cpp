// One per-frame moby run over 500 mobys whose class updates are the
// stand-ins: what remains is the run's own work, the update order, every
// moby's animation advance, bounds update and grid upkeep (target: under
// 0.3 ms per run).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

test::MobyRunLevel moby_run_level_of_500() {
    test::MobyRunLevel level = test::MobyRunLevel::plain(499, 0);
    for (uint64_t slot = 0; slot < level.table.size(); ++slot) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = uint16_t(100 + slot % 4);
        m.position = {Ps2Float::from_host(16.0f + float((slot * 37) % 960)),
                      Ps2Float::from_host(16.0f + float((slot * 53) % 960)), ps2::kOne, ps2::kOne};
        m.rotation.z = Ps2Float::from_host(float(slot % 7) * 0.5f);
        m.scale = ps2::kOne;
        m.priority = uint8_t(slot * 29 % 256);
        m.activation_distance = 255;
        m.kept_in_grid = 1;
        m.has_update = 1;
        m.routine_address = update_code_address(uint32_t(slot % 75));
        m.anim.speed = ps2::kOne;
        m.anim.step = Ps2Float::from_host(0.25f);
        m.anim.target_sequence = m.anim.current_sequence = uint8_t(slot % 2);
        moby_update_bounds(m, level.classes->class_data(m.class_id));
    }
    level.build_grid();
    return level;
}

void BM_MobyFrameRun500(benchmark::State& state) {
    test::MobyRunLevel level = moby_run_level_of_500();
    MobyRunHolder holder;
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = services_context_new(level.table, level.hero, level.seed, *level.classes, level.game,
                                                   frame++);
        benchmark::DoNotOptimize(moby_frame_run(holder, ctx));
        // The mobys drift, so that the grid upkeep moves cells now and then.
        for (MobyRecord& m : level.table.records) {
            m.position.x = m.position.x + Ps2Float::from_host(0.125f);
            if (m.position.x > Ps2Float::from_host(1000.0f)) m.position.x = Ps2Float::from_host(16.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(level.table.size()));
}
BENCHMARK(BM_MobyFrameRun500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
