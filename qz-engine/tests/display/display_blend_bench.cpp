// Taking a frame's display effects out of a camera's transparent phase and
// putting them back: 300 effect items among 600 transparent ones (budget
// 20 us for both), beside the peer of a phase with no effect entity (the
// cost every camera pays), and the collection of the 300 marked entities.
#include <benchmark/benchmark.h>

#include "platform/src/draw_list.hpp"
#include "qz-engine/src/display/display_blend.hpp"

namespace qz::engine {
namespace {

struct StashBench {
    std::vector<platform::DrawItem> items;
    platform::DrawList list;
    platform::EntitySet effects;
    explicit StashBench(size_t effect_count) {
        for (uint32_t i = 0; i < 600; ++i) {
            platform::DrawItem it;
            it.entity = {i, 0};
            it.phase = platform::Phase::Transparent;
            it.world_from_local.m[3][2] = -float((i * 7919u) % 600);  // distances out of entity order
            items.push_back(it);
            if (i % 2 == 0 && effects.size() < effect_count) effects.insert(it.entity);
        }
        list.build(items, platform::ViewSetup{});
    }
};

void BM_StashAndRestore300EffectItems(benchmark::State& state) {
    StashBench b(300);
    std::vector<platform::DrawList::Entry> stash;
    stash.reserve(300);
    for (auto _ : state) {
        stash.clear();
        benchmark::DoNotOptimize(b.list.take_transparent(platform::PassSlot::Main, b.items, b.effects, stash));
        b.list.put_back(stash, b.items);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 300);
}
BENCHMARK(BM_StashAndRestore300EffectItems)->Unit(benchmark::kMicrosecond);

void BM_StashWithNoEffectEntity(benchmark::State& state) {
    StashBench b(0);
    std::vector<platform::DrawList::Entry> stash;
    for (auto _ : state) {
        stash.clear();
        benchmark::DoNotOptimize(b.list.take_transparent(platform::PassSlot::Main, b.items, b.effects, stash));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 600);
}
BENCHMARK(BM_StashWithNoEffectEntity)->Unit(benchmark::kMicrosecond);

void BM_CollectEffectEntities300(benchmark::State& state) {
    platform::World world;
    for (int i = 0; i < 600; ++i) {
        const platform::Entity e = world.spawn();
        if (i % 2 == 0) world.insert(e, DisplayEffect{});
    }
    collect_effect_entities(world);
    for (auto _ : state) collect_effect_entities(world);
    state.SetItemsProcessed(int64_t(state.iterations()) * 300);
}
BENCHMARK(BM_CollectEffectEntities300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
