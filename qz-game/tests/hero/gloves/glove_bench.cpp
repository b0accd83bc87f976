// A Vure Redar aim over 300 targets: the start point, the arc and the
// target search (no world, so no sight line test), the velocity written
// into the bomb.
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/gloves/glove_throw.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

Ps2Float bench_f(float v) { return Ps2Float::from_host(v); }

void BM_BombGloveAimOver300Targets(benchmark::State& state) {
    HeroRecord hero = hero_record_default();
    hero.position = {bench_f(0), bench_f(0), bench_f(0), {}};
    hero.equipment.aim.aim_vector = {bench_f(1), bench_f(0), bench_f(0)};
    MobyArray mobys;
    std::vector<uint64_t> rows;
    for (int i = 0; i < 300; ++i) {
        MobyRecord m;
        m.state = 1;
        m.flags = 0x1020;
        // Spread over a fan ahead of the hero, nearer ones later in the list.
        const float a = static_cast<float>(i % 60) * 0.02f - 0.6f;
        const float d = 16.0f - static_cast<float>(i) * 0.045f;
        m.position = {bench_f(d * std::cos(a)), bench_f(d * std::sin(a)), bench_f(0), {}};
        m.pvars.assign(24, 0);
        m.pvars[0] = 4;
        mobys.records.push_back(m);
        rows.push_back(mobys.size() - 1);
    }
    MobyRecord bomb;
    bomb.class_id = kBombClass;
    mobys.records.push_back(bomb);
    const uint64_t object = mobys.size() - 1;
    PadState pad;
    ItemTickInfo tick;
    tick.env.pad = &pad;
    tick.env.target_rows = rows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bomb_glove_aim(hero, mobys, tick, object));
    }
    state.SetLabel(hero.equipment.gloves.bomb_locked != 0 ? "locked" : "no lock");
}
BENCHMARK(BM_BombGloveAimOver300Targets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
