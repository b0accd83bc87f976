// The entity store's hot paths, each beside a plain peer on the same data:
// queries of one to three components against loops over std::vector, the
// two-component query with a Without filter against vectors with presence
// flags (alone, and 300 times a frame), and the command buffer against
// direct edits and against a queue of heap-held closures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/src/world.hpp"

namespace qz::platform {
namespace {

struct Pos {
    float x = 0, y = 0, z = 0;
};
struct Vel {
    float x = 1, y = 2, z = 3;
};
struct Mass {
    float kg = 2;
};
struct Frozen {};

constexpr float kDt = 1.0f / 60.0f;

// Entity i has Pos; all but every tenth have Vel and Mass; every eighth is
// Frozen. Components go in in a scrambled order, as a level's load and its
// despawns leave them, so the stores start out of entity order.
struct Population {
    World world;
    std::vector<Entity> entities;
    std::vector<Pos> pos;
    std::vector<Vel> vel;
    std::vector<Mass> mass;
    std::vector<uint8_t> has_vel, frozen;

    explicit Population(size_t n) : pos(n), vel(n), mass(n), has_vel(n), frozen(n) {
        for (size_t i = 0; i < n; ++i) entities.push_back(world.spawn());
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k * 7919) % n;  // 7919 is prime: a permutation unless n is a multiple
            const Entity e = entities[i];
            world.insert(e, Pos{});
            has_vel[i] = i % 10 != 0;
            frozen[i] = i % 8 == 0;
            if (has_vel[i]) {
                world.insert(e, Vel{});
                world.insert(e, Mass{});
            }
            if (frozen[i]) world.insert(e, Frozen{});
        }
        // One walk restores entity order, as the first query of a frame does.
        world.each<const Pos>([](Entity, const Pos&) {});
        world.each<const Vel>([](Entity, const Vel&) {});
        world.each<const Mass>([](Entity, const Mass&) {});
    }

    void query() {
        world.each<Pos, const Vel>(
            [](Entity, Pos& p, const Vel& v) {
                p.x += v.x * kDt;
                p.y += v.y * kDt;
                p.z += v.z * kDt;
            },
            Without<Frozen>{});
    }
    void plain() {
        const size_t n = pos.size();
        for (size_t i = 0; i < n; ++i) {
            if (!has_vel[i] || frozen[i]) continue;
            pos[i].x += vel[i].x * kDt;
            pos[i].y += vel[i].y * kDt;
            pos[i].z += vel[i].z * kDt;
        }
    }
};

// The target case: two components and a Without filter.
void BM_QueryTwoWithout(benchmark::State& state) {
    Population p(size_t(state.range(0)));
    for (auto _ : state) {
        p.query();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_QueryTwoWithout_PlainPeer(benchmark::State& state) {
    Population p(size_t(state.range(0)));
    for (auto _ : state) {
        p.plain();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QueryTwoWithout)->Arg(1000)->Arg(10'000)->Arg(20'000);
BENCHMARK(BM_QueryTwoWithout_PlainPeer)->Arg(1000)->Arg(10'000)->Arg(20'000);

// 300 such queries a frame over 20,000 entities.
void BM_Frame300Queries(benchmark::State& state) {
    Population p(20'000);
    for (auto _ : state) {
        for (int q = 0; q < 300; ++q) p.query();
        benchmark::ClobberMemory();
    }
    state.SetLabel("one frame");
}
void BM_Frame300Queries_PlainPeer(benchmark::State& state) {
    Population p(20'000);
    for (auto _ : state) {
        for (int q = 0; q < 300; ++q) p.plain();
        benchmark::ClobberMemory();
    }
    state.SetLabel("one frame");
}
BENCHMARK(BM_Frame300Queries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame300Queries_PlainPeer)->Unit(benchmark::kMillisecond);

// One, two and three components (every entity has all three) against
// loops over std::vector of the same components.
template <int N>
void BM_QueryComponents(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    World w;
    for (size_t i = 0; i < n; ++i) {
        const Entity e = w.spawn();
        w.insert(e, Pos{});
        w.insert(e, Vel{});
        w.insert(e, Mass{});
    }
    for (auto _ : state) {
        if constexpr (N == 1) {
            w.each<Pos>([](Entity, Pos& p) { p.x += kDt; });
        } else if constexpr (N == 2) {
            w.each<Pos, const Vel>([](Entity, Pos& p, const Vel& v) { p.x += v.x * kDt; });
        } else {
            w.each<Pos, const Vel, const Mass>(
                [](Entity, Pos& p, const Vel& v, const Mass& m) { p.x += v.x * m.kg * kDt; });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
template <int N>
void BM_QueryComponents_VectorPeer(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<Pos> pos(n);
    std::vector<Vel> vel(n);
    std::vector<Mass> mass(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (N == 1) pos[i].x += kDt;
            else if constexpr (N == 2) pos[i].x += vel[i].x * kDt;
            else pos[i].x += vel[i].x * mass[i].kg * kDt;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QueryComponents<1>)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_QueryComponents_VectorPeer<1>)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_QueryComponents<2>)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_QueryComponents_VectorPeer<2>)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_QueryComponents<3>)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_QueryComponents_VectorPeer<3>)->Arg(1000)->Arg(10'000)->Arg(100'000);

// 10,000 edits through Commands, applied: an insertion into every entity,
// then half of them removed again; the peer makes the same edits directly.
void BM_Commands10000Edits(benchmark::State& state) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 10'000; ++i) es.push_back(w.spawn());
    for (auto _ : state) {
        Commands& cmd = w.commands();
        for (int i = 0; i < 10'000; ++i) {
            if (w.has<Vel>(es[size_t(i)])) cmd.remove<Vel>(es[size_t(i)]);
            else cmd.insert(es[size_t(i)], Vel{float(i), 0, 0});
        }
        w.apply_commands();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10'000);
}
void BM_Commands10000Edits_DirectPeer(benchmark::State& state) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 10'000; ++i) es.push_back(w.spawn());
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i) {
            if (w.has<Vel>(es[size_t(i)])) w.remove<Vel>(es[size_t(i)]);
            else w.insert(es[size_t(i)], Vel{float(i), 0, 0});
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10'000);
}
// The same edits queued as closures, each value on the heap (a
// std::function holding a shared_ptr), as a queue of arbitrary edits would.
void BM_Commands10000Edits_ClosureQueuePeer(benchmark::State& state) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 10'000; ++i) es.push_back(w.spawn());
    std::vector<std::function<void(World&)>> queue;
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i) {
            const Entity e = es[size_t(i)];
            if (w.has<Vel>(e)) {
                queue.push_back([e](World& world) { world.remove<Vel>(e); });
            } else {
                queue.push_back([e, v = std::make_shared<Vel>(Vel{float(i), 0, 0})](World& world) {
                    if (world.alive(e)) world.insert(e, *v);
                });
            }
        }
        for (auto& edit : queue) edit(w);
        queue.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10'000);
}
BENCHMARK(BM_Commands10000Edits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Commands10000Edits_DirectPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Commands10000Edits_ClosureQueuePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::platform
