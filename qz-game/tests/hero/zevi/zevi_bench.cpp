// The rocket launcher's target pick over 300 homing targets on a grid round
// the hero (about half of them behind him, every fifth not lock-allowed), as the
// ready state runs it each tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/hero/zevi/zevi.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

MobyArray zevi_bench_targets(size_t n) {
    MobyArray mobys;
    for (size_t i = 0; i < n; ++i) {
        MobyRecord m;
        m.state = 1;
        m.class_id = static_cast<uint16_t>(500 + i % 3);
        m.flags = 0x20 | 0x1000;
        m.always_active = 1;
        m.lock_allowed = i % 5 == 0 ? 0 : 1;
        m.target_active = 1;
        // A 20 x 15 grid 5 apart round the hero.
        const float x = static_cast<float>(i % 20) * 5.0f - 47.5f, y = static_cast<float>(i / 20) * 5.0f - 35.0f;
        m.position = {Ps2Float::from_host(x), Ps2Float::from_host(y),
                      Ps2Float::from_host(static_cast<float>(i % 7) - 3.0f), {}};
        m.pvars.assign(40, 0);
        m.pvars[0] = 8;
        const uint32_t life = Ps2Float::from_host(1.0f).bits, height = Ps2Float::from_host(0.5f).bits;
        for (size_t k = 0; k < 4; ++k) {
            m.pvars[8 + k] = static_cast<uint8_t>(life >> (8 * k));
            m.pvars[24 + k] = static_cast<uint8_t>(height >> (8 * k));
        }
        mobys.records.push_back(m);
    }
    return mobys;
}

void BM_ZeviTargetPick300(benchmark::State& state) {
    const MobyArray mobys = zevi_bench_targets(300);
    std::vector<uint64_t> rows;
    for (uint64_t i = 0; i < mobys.size(); ++i) rows.push_back(i);
    const std::vector<TargetClassEntry> classes = {{500, 1, 5}, {501, 1, 5}, {502, 1, 4}};
    float yaw = 0.0f;
    for (auto _ : state) {
        const HomingPick p = homing_target_pick(mobys, rows, 1.6981616f, 1.6981616f, 80.0f, {0.5f, 0.0f, 1.0f}, yaw,
                                                0.1f, nullptr, classes, nullptr);
        benchmark::DoNotOptimize(p);
        yaw = yaw > 3.0f ? -3.0f : yaw + 0.01f;
    }
}
BENCHMARK(BM_ZeviTargetPick300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
