// The Rovudedevu's target search over 300 targets, the line tests faked.
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/hero/rovudedevu/rovudedevu.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

// Times one whole search per iteration. The moby table, target list and class table are built once
// before the timed loop, so their cost stays out of the result, while the line-test counter runs
// on from one search to the next.
void BM_RovudedevuTargetSearch300(benchmark::State& state) {
    MobyArray mobys;
    // Ids run from 1 to 300, so index 300 must exist; record 0 stays default and is not listed.
    mobys.records.resize(301);
    std::vector<uint64_t> targets;
    for (uint64_t i = 1; i <= 300; ++i) {
        MobyRecord& m = mobys.records[i];
        m.state = 1;
        m.flags = 0x1020;
        m.class_id = 500;
        m.always_active = 1;
        // 300 steps of 0.021 reach 6.3 radians, just over a full turn, while the radius cycles
        // through 5 to 44.
        const float a = static_cast<float>(i) * 0.021f;
        const float r = 5.0f + static_cast<float>(i % 40);
        m.position = {Ps2Float::from_host(r * std::cos(a)), Ps2Float::from_host(r * std::sin(a)),
                      Ps2Float::from_host(0.0f), {}};
        m.pvars.assign(40, 0);
        m.pvars[0] = 4;
        m.pvars[14] = 8;
        const uint32_t bits = Ps2Float::from_host(1.0f).bits;
        // Low byte first: 1.0f is 0x3F800000, so bytes 20 to 23 become 00 00 80 3F.
        for (size_t k = 0; k < 4; ++k) m.pvars[20 + k] = static_cast<uint8_t>(bits >> (8 * k));
        targets.push_back(i);
    }
    const std::vector<TargetClassEntry> classes{{500, 1, 5}};
    uint64_t tests = 0;
    // Calls 1 to 3 answer true and call 4 false (4 & 3 is 0), then the pattern repeats.
    const std::function<bool(const RvVec&)> clear = [&](const RvVec&) { return (++tests & 3) != 0; };
    for (auto _ : state) {
        const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {0, 0, 1}, 0.3f, 0.0f, 0.3f,
                                                         {0, 0, 0}, 0.8726646f, 0.0f, clear);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_RovudedevuTargetSearch300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
