// One level-15 jet bot with its jets on, hunting the circling hero: its
// senses and its jets (240 draws, 40 exhaust puffs, the jet sound) for one
// tick (target: under 40 us per tick). Without a particle system each puff
// only advances the seed, as the game does then.
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_RaroviJetBotJetsOn(benchmark::State& state) {
    test::RaroviArena field(2);
    field.ctx.hero.active_body = 2;
    field.animated(kRaroviJetBotClass);
    field.jet_bot(1, 120, 120, 10, rarovi_jet_bot_state::kPathFlight);
    uint64_t tick = 0;
    for (auto _ : state) {
        field.ctx.frame = ++tick;
        const float a = 0.01f * static_cast<float>(tick % 628);
        field.hero_at(120 + 20 * std::cos(a), 120 + 20 * std::sin(a));
        rarovi_jet_bot_sense(field.ctx, 1);
        rarovi_jet_bot_jets(field.ctx, 1, true);
        benchmark::DoNotOptimize(field.ctx.seed);
    }
}
BENCHMARK(BM_RaroviJetBotJetsOn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
