// The entity store's hot paths, each beside a plain peer on the same data:
// every shape of query (one to three components held by every entity; two
// components with a Without filter, alone and 300 times a frame; a With
// filter; a join driven by a rare component, read, written, and written with
// gaps in the common store; Changed and Added filters; a Mut term written
// for a quarter of the entities; walks that carry a running sum or count
// over two and three components with a Without filter) against loops over std::vector with
// presence flags, tick arrays or index lists, at 1,000, 20,000 and 100,000
// entities; and the command buffer against direct edits and against a queue
// of heap-held closures. Each figure is a ratio to its peer, so run them
// interleaved: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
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
// Frozen. Vel's x is 1 for every fourth entity and 0 for the others.
// Components go in in a scrambled order, as a level's load and its despawns
// leave them, so the stores start out of entity order. The plain peer holds
// the same components in vectors indexed by entity, with presence flags.
struct Population {
    World world;
    std::vector<Entity> entities;
    std::vector<Pos> pos;
    std::vector<Vel> vel;
    std::vector<Mass> mass;
    std::vector<uint8_t> has_vel, frozen;
    std::vector<uint32_t> frozen_list;  // the Frozen entities, ascending

    explicit Population(size_t n) : pos(n), vel(n), mass(n), has_vel(n), frozen(n) {
        for (size_t i = 0; i < n; ++i) entities.push_back(world.spawn());
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k * 7919) % n;  // 7919 is prime: a permutation unless n is a multiple
            const Entity e = entities[i];
            world.insert(e, Pos{});
            has_vel[i] = i % 10 != 0;
            frozen[i] = i % 8 == 0;
            vel[i].x = i % 4 == 0 ? 1.0f : 0.0f;
            if (has_vel[i]) {
                world.insert(e, vel[i]);
                world.insert(e, Mass{});
            }
            if (frozen[i]) world.insert(e, Frozen{});
        }
        for (size_t i = 0; i < n; ++i)
            if (frozen[i]) frozen_list.push_back(uint32_t(i));
        // One walk restores entity order, as the first query of a frame does.
        world.each<const Pos>([](Entity, const Pos&) {});
        world.each<const Vel>([](Entity, const Vel&) {});
        world.each<const Mass>([](Entity, const Mass&) {});
        world.each<const Frozen>([](Entity, const Frozen&) {});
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

constexpr int64_t kSmall = 1000, kMid = 20'000, kLarge = 100'000;

// Runs `body` on a population of range(0) entities, once per iteration,
// after `setup`.
template <class Body, class Setup = void (*)(Population&)>
void over_population(benchmark::State& state, Body body, Setup setup = [](Population&) {}) {
    Population p(size_t(state.range(0)));
    setup(p);
    for (auto _ : state) {
        body(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Two components and a Without filter.
void BM_QueryTwoWithout(benchmark::State& state) {
    over_population(state, [](Population& p) { p.query(); });
}
void BM_QueryTwoWithout_PlainPeer(benchmark::State& state) {
    over_population(state, [](Population& p) { p.plain(); });
}
BENCHMARK(BM_QueryTwoWithout)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryTwoWithout_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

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

// One component, the entities of another store only: the smaller With
// store drives the walk.
void BM_QueryWith(benchmark::State& state) {
    over_population(state, [](Population& p) { p.world.each<Pos>([](Entity, Pos& q) { q.y += kDt; }, With<Vel>{}); });
}
void BM_QueryWith_PlainPeer(benchmark::State& state) {
    over_population(state, [](Population& p) {
        const size_t n = p.pos.size();
        for (size_t i = 0; i < n; ++i)
            if (p.has_vel[i]) p.pos[i].y += kDt;
    });
}
BENCHMARK(BM_QueryWith)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryWith_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

// A rare component (an eighth of the entities) joined to a common one: the
// rare store drives, the common one is looked up. The peers walk a list of
// the rare entities' indexes. Read, as the engine's camera queries do;
// written, each write counting as a change; and written where the common
// store has gaps (every hundredth entity has no Pos), so that it is not one
// run of consecutive entities.
void BM_QueryRareJoin(benchmark::State& state) {
    over_population(state, [](Population& p) {
        float sum = 0;
        p.world.each<const Pos, const Frozen>([&](Entity, const Pos& q, const Frozen&) { sum += q.z; });
        benchmark::DoNotOptimize(sum);
    });
}
void BM_QueryRareJoin_PlainPeer(benchmark::State& state) {
    over_population(state, [](Population& p) {
        float sum = 0;
        for (const uint32_t i : p.frozen_list) sum += p.pos[i].z;
        benchmark::DoNotOptimize(sum);
    });
}
void write_rare(Population& p) {
    p.world.each<Pos, const Frozen>([](Entity, Pos& q, const Frozen&) { q.z += kDt; });
}
void write_rare_plain(Population& p) {
    for (const uint32_t i : p.frozen_list) p.pos[i].z += kDt;
}
void BM_QueryRareJoinWrite(benchmark::State& state) { over_population(state, write_rare); }
void BM_QueryRareJoinWrite_PlainPeer(benchmark::State& state) { over_population(state, write_rare_plain); }
void with_gaps(Population& p) {
    for (size_t i = 5; i < p.entities.size(); i += 100)
        if (!p.frozen[i]) p.world.remove<Pos>(p.entities[i]);
    p.world.each<const Pos>([](Entity, const Pos&) {});
}
void BM_QueryRareJoinGaps(benchmark::State& state) {
    over_population(state, write_rare, with_gaps);
}
void BM_QueryRareJoinGaps_PlainPeer(benchmark::State& state) {
    over_population(state, write_rare_plain, with_gaps);
}
BENCHMARK(BM_QueryRareJoin)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRareJoin_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRareJoinWrite)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRareJoinWrite_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRareJoinGaps)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRareJoinGaps_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

// A Mut term written where Vel's x is set (a quarter of the entities with
// Vel), read elsewhere; the peer makes the same writes.
void BM_QueryMutSome(benchmark::State& state) {
    over_population(state, [](Population& p) {
        p.world.each<Mut<Pos>, const Vel>([](Entity, Mut<Pos> q, const Vel& v) {
            if (v.x != 0) q->x += v.x * kDt;
        });
    });
}
void BM_QueryMutSome_PlainPeer(benchmark::State& state) {
    over_population(state, [](Population& p) {
        const size_t n = p.pos.size();
        for (size_t i = 0; i < n; ++i)
            if (p.has_vel[i] && p.vel[i].x != 0) p.pos[i].x += p.vel[i].x * kDt;
    });
}
BENCHMARK(BM_QueryMutSome)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryMutSome_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

// Changed and Added filters as a system sees them: every sixteenth entity's
// Vel written (Changed) or inserted anew (Added) after the reading system's
// last run. The reader sums Pos and Vel of those; the peer keeps a tick per
// entity and compares it with the same last run.
struct TickedPopulation : Population {
    uint32_t last_run = 0;
    std::vector<uint32_t> ticks;  // the peer's: the tick of each entity's Vel

    TickedPopulation(size_t n, bool reinsert) : Population(n), ticks(n, world.change_tick()) {
        world.end_system();
        last_run = world.last_run_tick();
        world.end_system();
        for (size_t i = 0; i < n; i += 16) {
            if (!has_vel[i]) continue;
            if (reinsert) {
                world.remove<Vel>(entities[i]);
                world.insert(entities[i], vel[i]);
            } else {
                world.get_mut<Vel>(entities[i])->x = vel[i].x;
            }
            ticks[i] = world.change_tick();
        }
        world.end_system();
        world.each<const Vel>([](Entity, const Vel&) {});
    }
    template <class Filter>
    float query(Filter filter) {
        world.restore_last_run_tick(last_run);
        float sum = 0;
        world.each<const Pos, const Vel>([&](Entity, const Pos& q, const Vel& v) { sum += q.x + v.y; }, filter);
        return sum;
    }
    float plain() {
        const uint32_t now = world.change_tick();
        float sum = 0;
        const size_t n = pos.size();
        for (size_t i = 0; i < n; ++i)
            if (has_vel[i] && detail::newer(ticks[i], last_run, now)) sum += pos[i].x + vel[i].y;
        return sum;
    }
};
template <class Body>
void over_ticked(benchmark::State& state, bool reinsert, Body body) {
    TickedPopulation p(size_t(state.range(0)), reinsert);
    for (auto _ : state) benchmark::DoNotOptimize(body(p));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_QueryChanged(benchmark::State& state) {
    over_ticked(state, false, [](TickedPopulation& p) { return p.query(Changed<Vel>{}); });
}
void BM_QueryChanged_PlainPeer(benchmark::State& state) {
    over_ticked(state, false, [](TickedPopulation& p) { return p.plain(); });
}
void BM_QueryAdded(benchmark::State& state) {
    over_ticked(state, true, [](TickedPopulation& p) { return p.query(Added<Vel>{}); });
}
void BM_QueryAdded_PlainPeer(benchmark::State& state) {
    over_ticked(state, true, [](TickedPopulation& p) { return p.plain(); });
}
BENCHMARK(BM_QueryChanged)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryChanged_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryAdded)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryAdded_PlainPeer)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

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
BENCHMARK(BM_QueryComponents<1>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryComponents_VectorPeer<1>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryComponents<2>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryComponents_VectorPeer<2>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryComponents<3>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryComponents_VectorPeer<3>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

// Walks that carry a running result: a sum and a count over a filtered
// two-component walk, and a sum over a filtered three-component one. Every
// entity has Pos; every second has Vel and Mass; every seventh is Tagged.
// The peers are plain loops over arrays indexed by entity, with presence
// flags of the same membership, keeping their result in a local as the
// walks' callers do.
struct Tag {};
struct RunningPopulation {
    World world;
    std::vector<Pos> pos;
    std::vector<Vel> vel;
    std::vector<Mass> mass;
    std::vector<uint8_t> has_vel, tagged;
    explicit RunningPopulation(size_t n) : pos(n), vel(n), mass(n), has_vel(n), tagged(n) {
        for (size_t i = 0; i < n; ++i) {
            const Entity e = world.spawn();
            world.insert(e, Pos{});
            has_vel[i] = i % 2 == 0;
            tagged[i] = i % 7 == 0;
            if (has_vel[i]) {
                world.insert(e, Vel{});
                world.insert(e, Mass{});
            }
            if (tagged[i]) world.insert(e, Tag{});
        }
    }
};
enum class Running { kSum, kCount, kSum3 };
template <Running R>
void BM_QueryRunning(benchmark::State& state) {
    RunningPopulation p(size_t(state.range(0)));
    for (auto _ : state) {
        if constexpr (R == Running::kSum) {
            float sink = 0;
            p.world.each<Pos, const Vel>(
                [&](Entity, Pos& q, const Vel& v) {
                    q.x += v.x;
                    sink += q.x;
                },
                Without<Tag>{});
            benchmark::DoNotOptimize(sink);
        } else if constexpr (R == Running::kCount) {
            uint32_t count = 0;
            p.world.each<Pos, const Vel>(
                [&](Entity, Pos& q, const Vel& v) {
                    q.x += v.x;
                    ++count;
                },
                Without<Tag>{});
            benchmark::DoNotOptimize(count);
        } else {
            float sink = 0;
            p.world.each<Pos, const Vel, const Mass>(
                [&](Entity, Pos& q, const Vel& v, const Mass& m) {
                    q.x += v.x * m.kg;
                    sink += q.x;
                },
                Without<Tag>{});
            benchmark::DoNotOptimize(sink);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
template <Running R>
void BM_QueryRunning_PlainPeer(benchmark::State& state) {
    RunningPopulation p(size_t(state.range(0)));
    const size_t n = p.pos.size();
    for (auto _ : state) {
        float sink = 0;
        uint32_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!p.has_vel[i] || p.tagged[i]) continue;
            if constexpr (R == Running::kSum3) p.pos[i].x += p.vel[i].x * p.mass[i].kg;
            else p.pos[i].x += p.vel[i].x;
            if constexpr (R == Running::kCount) ++count;
            else sink += p.pos[i].x;
        }
        benchmark::DoNotOptimize(sink);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QueryRunning<Running::kSum>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRunning_PlainPeer<Running::kSum>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRunning<Running::kCount>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRunning_PlainPeer<Running::kCount>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRunning<Running::kSum3>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);
BENCHMARK(BM_QueryRunning_PlainPeer<Running::kSum3>)->Arg(kSmall)->Arg(kMid)->Arg(kLarge);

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
