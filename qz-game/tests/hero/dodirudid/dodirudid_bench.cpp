// A firing tick of the flame thrower with all 15 slots burning: the slots'
// step, the four flames, the smoke and the glows (each tick starts from the
// same slots, so every slot steps).
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"

namespace qz::game {
namespace {

void BM_DodirudidFiringTick15Slots(benchmark::State& state) {
    std::array<FlameSlot, kFlameSlots> slots{};
    for (size_t i = 0; i < kFlameSlots; ++i) {
        FlameSlot& s = slots[i];
        const float x = 50.0f + 0.7f * static_cast<float>(i);
        s.position = {Ps2Float::from_host(x), Ps2Float::from_host(40.0f), Ps2Float::from_host(21.0f)};
        s.velocity = {Ps2Float::from_host(0.2f), Ps2Float::from_host(0.01f), Ps2Float::from_host(0.0f)};
        s.travel = Ps2Float::from_host(12.0f - 0.7f * static_cast<float>(i));
        s.size = Ps2Float::from_host(52500.0f);
        s.life = narrow<int16_t>(10 + 4 * i);
        s.life_max = 80;
        s.flags = i % 3 == 0 ? 5 : 4;
        s.state = 0;
    }
    DodirudidState dd;
    std::vector<DodirudidFlame> flames;
    std::vector<DodirudidSmoke> smoke;
    std::vector<DodirudidGlow> glows;
    uint32_t seed = 12345;
    uint64_t frame = 0;
    for (auto _ : state) {
        dd.flame_slots = slots;
        dd.smoke_timer = 0;
        flames.clear();
        smoke.clear();
        glows.clear();
        dodirudid_step_slots(dd.flame_slots, 0);
        dodirudid_send_flames(dd.flame_slots, seed, frame, {50, 40, 21}, {12.75f, 0, 0}, {12.0f, 0.26666668f}, 12.0f,
                              false, 0, flames);
        dodirudid_smoke(dd, seed, {50, 40, 21}, {0.26666668f, 0, 0}, 0, smoke);
        dodirudid_slot_glows(dd.flame_slots, seed, glows);
        benchmark::DoNotOptimize(dd);
        benchmark::DoNotOptimize(glows.data());
        frame += 4;
    }
}
BENCHMARK(BM_DodirudidFiringTick15Slots)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
