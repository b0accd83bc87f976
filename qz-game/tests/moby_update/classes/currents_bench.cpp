// The currents over long courses: the flow current with 24 splines of 50
// points around a hero in phase 16 (target: under 60 us per tick) and the
// water current over a course of 50 points with the hero swimming along it
// (target: under 20 us per tick).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/flow.hpp"
#include "qz-game/src/moby_update/classes/units/water_current.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Point i of a wavy course k: along x, offset in y by k.
std::array<float, 3> bench_course_point(int k, int i) {
    const float x = 2.0f * static_cast<float>(i);
    return {x, static_cast<float>(k) * 1.5f + host::sin_f32(0.3f * x), 2.0f};
}

void BM_FlowUpdate24Splines(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    level.game.current_level = 1;
    for (int k = 0; k < 24; ++k) {
        std::vector<SplinePoint> s;
        for (int i = 0; i < 50; ++i) {
            const auto p = bench_course_point(k, i);
            s.push_back({p[0], p[1], p[2], 0.0f});
        }
        level.game.splines.push_back(s);
    }
    MobyArray& t = level.table;
    t.records[1].pvars.assign(flow_pvar::kBlock, 0);
    for (uint32_t k = 0; k < 24; ++k) pvar_write_u32(t, 1, 4 * k, k);
    pvar_write_u32(t, 1, flow_pvar::kCount, 24);
    pvar_write_f32(t, 1, flow_pvar::kTargetSpeed, f(0.1f));
    pvar_write_f32(t, 1, flow_pvar::kCapture, f(3.0f));
    level.hero.state_kind = kFlowHeroKind;
    uint64_t frame = 1;
    for (auto _ : state) {
        const float x = static_cast<float>(frame % 90);
        level.hero.position = {f(x), f(17.0f), f(2.0f), f(1.0f)};
        ServicesContext ctx = level.context(frame++);
        flow_update(ctx, 1);
        benchmark::DoNotOptimize(level.game.hero_snapshot_cache);
    }
}
BENCHMARK(BM_FlowUpdate24Splines)->Unit(benchmark::kMicrosecond);

void BM_WaterCurrentUpdate(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    PathPoints course;
    for (int i = 0; i < 50; ++i) {
        const auto p = bench_course_point(0, i);
        course.push_back({f(p[0]), f(p[1]), f(p[2]), f(0.0f)});
    }
    level.game.path_table = {course};
    MobyArray& t = level.table;
    t.records[1].pvars.assign(water_current_pvar::kBlock, 0);
    pvar_write_f32(t, 1, water_current_pvar::kTopSpeed, f(0.05f));
    pvar_write_f32(t, 1, water_current_pvar::kWidth, f(4.0f));
    pvar_write_u16(t, 1, water_current_pvar::kCentring, 1);
    level.hero.state_kind = 17;
    uint64_t frame = 1;
    for (auto _ : state) {
        const float x = static_cast<float>(frame % 90);
        level.hero.position = {f(x), f(0.5f), f(2.0f), f(1.0f)};
        ServicesContext ctx = level.context(frame++);
        water_current_update(ctx, 1);
        benchmark::DoNotOptimize(level.game.hero_snapshot_cache);
    }
}
BENCHMARK(BM_WaterCurrentUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
