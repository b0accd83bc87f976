// Extraction and sort of 10,000 draw items: the world read into items
// through the caches, then one view's list keyed and sorted, with every
// Transform unchanged since the last frame (the world's static geometry)
// and with every one changed (all of it moving); the sort alone beside
// std::stable_sort of the same entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "platform/src/draw_extract.hpp"

namespace qz::platform {
namespace {

// 10,000 mesh draws over 40 meshes and 60 materials (a fifth of them
// blended), spread through a 200-unit cube, and a few sprites.
struct DrawScene {
    World world;
    DrawCaches caches;
    std::vector<DrawItem> items;
    DrawList list;
    ViewSetup view;

    DrawScene() {
        world.insert_resource(Meshes{});
        world.insert_resource(Materials{});
        world.insert_resource(Images{});
        std::vector<Handle<Mesh>> meshes;
        std::vector<Handle<Material>> materials;
        for (int i = 0; i < 40; ++i) {
            Mesh m;
            m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            if (i % 2) m.uvs = {{0, 0}, {1, 0}, {0, 1}};
            meshes.push_back(world.resource_mut<Meshes>()->add(m));
        }
        for (int i = 0; i < 60; ++i) {
            Material m;
            m.shader = i % 3 ? "terrain" : "moby";
            m.defines = {i % 2 ? "FOG" : "NO_FOG"};
            m.blend = i % 5 == 0 ? BlendMode::Alpha : BlendMode::Opaque;
            materials.push_back(world.resource_mut<Materials>()->add(m));
        }
        uint32_t seed = 1;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        for (int i = 0; i < 9'990; ++i) {
            const Entity e = world.spawn();
            world.insert(e, MeshDraw{meshes[size_t(i) % meshes.size()], materials[size_t(i * 7) % materials.size()]});
            world.insert(e, Transform{{next() * 200 - 100, next() * 200 - 100, next() * 200 - 100},
                                      Quat::from_euler_yxz(next() * 6, 0, 0), {1, 1, 1}});
            if (i % 50 == 0) world.insert(e, RenderLayers::layer(1).with(0));
        }
        const ImageHandle img = world.resource_mut<Images>()->add(Image{});
        for (int i = 0; i < 10; ++i) {
            const Entity e = world.spawn();
            world.insert(e, Sprite{img, Vec2{8, 8}});
            world.insert(e, Transform::from_translation({float(i), 0, float(i % 3)}));
        }
        view.view_from_world = Transform{{5, 10, 150}, Quat::from_euler_yxz(0.3f, -0.2f, 0), {1, 1, 1}}.matrix().inverse();
        extract_draws(world, caches, items);  // the caches fill once, as on the first frame
        world.end_system();                   // and the frame's edits are older than the next one's
    }
};

// The entries as the list has them before its sort: in item order.
std::vector<DrawList::Entry> in_extraction_order(const DrawList& list) {
    std::vector<DrawList::Entry> out(list.entries().begin(), list.entries().end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.item < b.item; });
    return out;
}

void BM_ExtractAndSort10000Items(benchmark::State& state) {
    DrawScene s;
    for (auto _ : state) {
        extract_draws(s.world, s.caches, s.items);
        s.list.build(s.items, s.view);
        benchmark::DoNotOptimize(s.list.entries().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.items.size()));
}
BENCHMARK(BM_ExtractAndSort10000Items)->Unit(benchmark::kMicrosecond);

void BM_ExtractAndSort10000MovingItems(benchmark::State& state) {
    DrawScene s;
    for (auto _ : state) {
        s.world.each<Transform>([](Entity, Transform&) {});  // marks every Transform changed
        s.world.end_system();
        extract_draws(s.world, s.caches, s.items);
        s.list.build(s.items, s.view);
        benchmark::DoNotOptimize(s.list.entries().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.items.size()));
}
BENCHMARK(BM_ExtractAndSort10000MovingItems)->Unit(benchmark::kMicrosecond);

void BM_Sort10000Items(benchmark::State& state) {
    DrawScene s;
    s.list.build(s.items, s.view);
    const std::vector<DrawList::Entry> unsorted = in_extraction_order(s.list);
    std::vector<DrawList::Entry> entries;
    DrawList::Scratch scratch;
    for (auto _ : state) {
        entries = unsorted;
        sort_draw_entries(entries, scratch);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(unsorted.size()));
}
void BM_Sort10000Items_StableSortPeer(benchmark::State& state) {
    DrawScene s;
    s.list.build(s.items, s.view);
    const std::vector<DrawList::Entry> unsorted = in_extraction_order(s.list);
    std::vector<DrawList::Entry> entries;
    for (auto _ : state) {
        entries = unsorted;
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.key != b.key ? a.key < b.key : a.entity < b.entity;
        });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(unsorted.size()));
}
BENCHMARK(BM_Sort10000Items)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sort10000Items_StableSortPeer)->Unit(benchmark::kMicrosecond);

// The draws before the shadows: 2,000 transparent items of which every
// fourth is tagged with an order among 50 (a level's blended world draws
// among its other blended draws), sorted tagged first, the leading run
// taken out and put back, on the list as a frame builds it.
void BM_SortTaggedFirstAndStash2000Items(benchmark::State& state) {
    std::vector<DrawItem> items;
    EntitySet tagged;
    std::vector<DrawOrderWords> orders;
    for (uint32_t i = 0; i < 2'000; ++i) {
        DrawItem it;
        it.world_from_local = Mat4::from_scale_rotation_translation({1, 1, 1}, Quat{}, {0, 0, -float(i % 97)});
        it.entity = Entity{i, 0};
        it.phase = Phase::Transparent;
        items.push_back(it);
        if (i % 4 == 0) {
            tagged.insert(it.entity, uint32_t(orders.size()));
            orders.push_back({i % 3, (i * 7) % 50, i, 0, 0});
        }
    }
    DrawList built, list;
    built.build(items, ViewSetup{});
    std::vector<DrawList::Entry> stash;
    for (auto _ : state) {
        // Each frame's list is built afresh, back to front.
        state.PauseTiming();
        list = built;
        stash.clear();
        state.ResumeTiming();
        if (list.sort_tagged_first(PassSlot::Main, items, tagged, orders))
            list.take_transparent(PassSlot::Main, items, tagged, stash, true);
        list.put_back(stash, items);
        benchmark::DoNotOptimize(stash.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.size()));
}
BENCHMARK(BM_SortTaggedFirstAndStash2000Items)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::platform
