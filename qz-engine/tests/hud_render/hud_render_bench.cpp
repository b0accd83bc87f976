// The HUD's per-frame and per-level CPU work. Targets: build_hud_mesh of
// 2,000 primitives under 0.5 ms; hud_images_get under 1 us for a resident
// picture and under 2 ms for a 512 x 512 upload; pack_hud_atlas of 300
// images under 5 ms.
#include <benchmark/benchmark.h>

#include <random>

#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {
namespace {

// Times three parts of the HUD's CPU work: building the mesh from primitives, packing the level's
// images into an atlas, and looking up or uploading pictures. Inputs come from generators with
// fixed seeds, or are constant, and are made before the timed loop, so runs are comparable. Each
// result goes through DoNotOptimize, which keeps the compiler from dropping the measured call. The
// two picture benchmarks share a rig holding an asset collection and an atlas with room for
// dynamic pictures.
std::vector<HudPrim> bench_hud_prims(size_t n) {
    std::mt19937 rng(7);
    std::vector<HudPrim> prims(n);
    for (HudPrim& p : prims) {
        const int32_t x = int32_t(rng() % 500), y = int32_t(rng() % 400);
        p.kind = rng() % 3;
        p.index = rng() % 8;
        p.corners = {{{x, y}, {x + 16, y}, {x, y + 16}, {x + 16, y + 16}}};
        p.uvs = {{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
        p.colour = 0x80808080;
    }
    return prims;
}

void BM_BuildHudMesh2000(benchmark::State& bench) {
    const std::vector<HudPrim> prims = bench_hud_prims(2000);
    std::vector<HudOverride> overrides;
    // Keys are primitive numbers in rising order: 0, 7, ... 1995 make 286 overrides, and the step
    // of 5 below gives 400 additive primitives. Some, such as 0 and 35, are in both lists.
    for (uint64_t k = 0; k < 2000; k += 7) overrides.push_back({k, prims[k].corners});
    std::vector<uint64_t> additive;
    for (uint64_t k = 0; k < 2000; k += 5) additive.push_back(k);
    // Eight entries in both tables, because the primitives' index is drawn as rng() % 8.
    const std::vector<HudRect> a(8, HudRect{0, 0, 16, 16});
    const std::vector<HudSlotRect> b(8, HudSlotRect{1, {0, 0, 16, 16}});
    const HudTableC c{};
    for (auto _ : bench) {
        HudMeshData m = build_hud_mesh(prims, overrides, additive, a, b, c, 85);
        benchmark::DoNotOptimize(m.positions.data());
    }
}
BENCHMARK(BM_BuildHudMesh2000)->Unit(benchmark::kMicrosecond);

void BM_PackHudAtlas300(benchmark::State& bench) {
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> pixels(300);
    std::vector<HudAtlasImage> images;
    for (auto& p : pixels) {
        // Sides are 8, 16, 32 or 64, chosen separately, so the packer gets mixed shapes.
        const uint32_t w = 8u << (rng() % 4), h = 8u << (rng() % 4);
        p.assign(size_t(w) * h * 4, 0x55);
        images.push_back({&p, w, h});
    }
    std::vector<std::optional<uint64_t>> fx = {0, 1, std::nullopt, 3};
    for (auto _ : bench) {
        HudAtlas atlas = pack_hud_atlas(images, fx);
        benchmark::DoNotOptimize(atlas.rgba.data());
    }
}
BENCHMARK(BM_PackHudAtlas300)->Unit(benchmark::kMicrosecond);

struct BenchHudImages {
    platform::Images assets;
    HudImages images;
    BenchHudImages() {
        platform::Image atlas;
        atlas.width = kHudAtlasWidth;
        atlas.height = 1 + 1024;
        atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
        images.atlas = assets.add(std::move(atlas));
        // Must equal the packed rows counted in the atlas height above: one row, then 1024 dynamic
        // ones.
        images.base_row = 1;
    }
};

void BM_HudImagesGetHit(benchmark::State& bench) {
    BenchHudImages rig;
    const formats::RgbaPicture picture{std::vector<uint8_t>(64 * 64 * 4, 3), 64, 64};
    // Puts the picture in first, so the loop times hits alone.
    hud_images_get(rig.images, {-1, 1}, rig.assets, &picture);
    for (auto _ : bench) benchmark::DoNotOptimize(hud_images_get(rig.images, {-1, 1}, rig.assets, &picture));
}
BENCHMARK(BM_HudImagesGetHit)->Unit(benchmark::kNanosecond);

void BM_HudImagesUpload512(benchmark::State& bench) {
    BenchHudImages rig;
    const formats::RgbaPicture picture{std::vector<uint8_t>(512 * 512 * 4, 3), 512, 512};
    uint64_t id = 0;
    for (auto _ : bench) {
        rig.images.stamp += 1;  // every slot free to replace
        // A new id on every pass means no request can find its picture already resident.
        benchmark::DoNotOptimize(hud_images_get(rig.images, {-1, id++}, rig.assets, &picture));
    }
}
BENCHMARK(BM_HudImagesUpload512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
