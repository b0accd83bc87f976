// Level 14's bomber drone: three drones hovering over their targets, with
// their exhaust, aiming and firing their bomb series, a tick at a time (the
// bombs, flashes and blasts they spawn are cleared each tick; target: under
// 30 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

// Sets up three drones in rows 1 to 3, flies them to their hover points untimed, then times one
// tick of all three. Their flight paths are 5 long, from (x, 5, 20) to (x, 10, 20) at x 20, 40 and
// 60.
void BM_VoruzizDroneThreeBombing(benchmark::State& state) {
    test::VoruzizLevel v;
    // Kept aside because assigning a new level on the next line replaces the whole game state,
    // this record with it.
    const auto record = v.level.game.shared_level_record;
    v.level = test::MobyRunLevel::plain(8, 32);
    v.level.game.current_level = test::kVoruzizLevel;
    v.level.game.shared_level_record = record;
    const int32_t region = v.add_path({{0, 0, 0}, {90, 0, 0}, {90, 90, 0}, {0, 90, 0}});
    const int32_t targets = v.add_path({{10, 60, 0}, {30, 60, 0}, {50, 60, 0}, {70, 60, 0}, {80, 60, 0}});
    const int32_t run = v.add_path({{20, 40, 20}, {60, 40, 20}});
    const std::vector<int16_t> six{0, 16, 32, 48, 64, 80};
    const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, six, 0.25f};
    v.level.classes->data[kVoruzizDroneClass] = test::encoded_class({seq, seq, seq});
    for (uint64_t r = 1; r <= 3; ++r) {
        const float x = 20.0f * static_cast<float>(r);
        const int32_t path = v.add_path({{x, 5, 20}, {x, 10, 20}});
        MobyRecord& m = v.moby(r);
        m.class_id = kVoruzizDroneClass;
        m.state = voruziz_drone_state::kStart;
        m.scale = Ps2Float::from_host(1.0f);
        m.anim.speed = Ps2Float::from_host(1.0f);
        // The block must have its full size before the values below are written into it by offset.
        m.pvars.assign(kVoruzizDroneBlockBytes, 0);
        test::put_f32(m, voruziz_drone_pvar::kHealth, 3.0f);
        test::put_i32(m, voruziz_drone_pvar::kPathA, path);
        test::put_i32(m, voruziz_drone_pvar::kPathB, path);
        test::put_i32(m, voruziz_drone_pvar::kRegion, region);
        test::put_i32(m, voruziz_drone_pvar::kTargets, targets);
        test::put_i32(m, voruziz_drone_pvar::kRun, run);
    }
    // Inside the 0 to 90 region, so the drones come out of hiding, and about 70 from the hover
    // points in y, so they stay there and bomb.
    v.put_hero(45, 80, 0);
    v.moby(0).position = v.level.hero.position;
    const auto tick = [&v] {
        ServicesContext ctx = v.context();
        for (uint64_t r = 1; r <= 3; ++r) {
            voruziz_drone_update(ctx, r);
            moby_anim_advance(ctx, r);
        }
        // The drones sit below first_dynamic, so this sweep removes just what they spawned;
        // without it the table would fill up as the benchmark runs.
        MobyArray& t = v.level.table;
        for (uint64_t r = t.first_dynamic; r < t.size(); ++r)
            if (t[r].state < 128) despawn_moby(ctx, r);
        v.level.game.moby_events.clear();
    };
    for (int i = 0; i < 200; ++i) tick();  // in place over the targets
    for (auto _ : state) {
        tick();
        // Makes the records count as used, so the compiler can't drop the work being timed.
        benchmark::DoNotOptimize(v.level.table.records.data());
    }
}
BENCHMARK(BM_VoruzizDroneThreeBombing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
