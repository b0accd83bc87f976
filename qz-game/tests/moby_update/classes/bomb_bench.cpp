// A 30-step arc trace of the bomb over the creature arena's level
// collision, nothing hit on the way (target: under 15 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

void BM_BombArcTrace30(benchmark::State& state) {
    const formats::LevelCollision level = test::creature_arena_collision();
    BombArcWorld world;
    world.segment = [&level](const Ps2Vec& a, const Ps2Vec& b, uint32_t flags) {
        return collision_query_segment(level, nullptr, a, b, flags, 0, 0);
    };
    world.moby_position = [](uint64_t) { return Ps2Vec{}; };
    BombArcRequest q;
    q.start = test::vec(100, 100, 9);
    q.velocity = test::vec(0.01f, 0.01f, 0.2f);
    q.gravity = Ps2Float::from_host(0.0f);
    q.length = 31;
    for (auto _ : state) {
        BombArcResult r = bomb_arc_trace(q, world);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BombArcTrace30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
