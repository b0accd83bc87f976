// The water at the size of a large level: the ripple tick of 48 live bodies
// (the step on one tick in eight, the blend on the others) and the step
// alone; and the water world's build on the synthetic program's moved build
// with every module in it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/mips_overlay.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/water/surface_mesh.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::game {
namespace {

// 48 bodies on a 8 x 6 block of tiles, linked to their neighbours, with
// waves in every grid.
WaterBodies forty_eight() {
    std::vector<WaterBodySource> sources;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            WaterBodySource s;
            s.origin_x = Ps2Float::from_host(16.0f * static_cast<float>(x));
            s.origin_y = Ps2Float::from_host(16.0f * static_cast<float>(y));
            s.block_mask = 0xFFFF;
            // Gives the index of the body dx, dy tiles away, counted row by row: from x = 1, y =
            // 2, at(0, -1) is 1 * 8 + 1 = 9. Past the block's edge it gives 255, no neighbour, so
            // a body in the last column is not linked to the first of the next row. The largest
            // index, 47, stays clear of 255.
            const auto at = [&](int dx, int dy) -> uint8_t {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= 8 || ny < 0 || ny >= 6) return 255;
                return static_cast<uint8_t>(ny * 8 + nx);
            };
            // The order is the byte order of the links: -y, -x, +y, +x, then the four corners.
            // Swapping two entries would couple the wrong edges.
            s.neighbours = {at(0, -1), at(-1, 0), at(0, 1), at(1, 0), at(-1, -1), at(1, -1), at(-1, 1), at(1, 1)};
            sources.push_back(s);
        }
    WaterBodies w = water_bodies_new(sources, formats::RippleTables{}, {ps2::kOne, ps2::kZero});
    // The tables passed above are default-made, so the threshold is set on the finished bodies.
    w.damping_threshold = Ps2Float::from_host(0.001f);
    // A fixed seed starts each benchmark from the same waves.
    uint32_t seed = 12345;
    water_bodies_agitate(w, seed);
    return w;
}

void BM_RippleTick48(benchmark::State& state) {
    // The same bodies run through the whole loop, so the reported time is the average over step
    // ticks and blend ticks.
    WaterBodies w = forty_eight();
    for (auto _ : state) {
        benchmark::DoNotOptimize(water_bodies_tick(w));
        benchmark::ClobberMemory();
    }
    state.SetLabel("target: 0.3 ms a tick");
}
BENCHMARK(BM_RippleTick48)->Unit(benchmark::kMicrosecond);

void BM_RippleStep48(benchmark::State& state) {
    // The waves carry on from one iteration to the next; with no blend ticks between, this is the
    // cost of the dear tick alone.
    WaterBodies w = forty_eight();
    for (auto _ : state) {
        water_ripple_step(w);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RippleStep48)->Unit(benchmark::kMicrosecond);

// What the renderer asks of every body once a frame: its surface mesh and
// its texture step.
void BM_SurfaceMeshes48(benchmark::State& state) {
    WaterBodies w = forty_eight();
    // Done before the timed loop, which itself never steps the water: each iteration meshes the
    // same heights from the same camera.
    for (int k = 0; k < 5; ++k) water_ripple_step(w);
    const std::array<Ps2Float, 3> camera{Ps2Float::from_host(40.0f), Ps2Float::from_host(-30.0f),
                                         Ps2Float::from_host(25.0f)};
    for (auto _ : state) {
        for (uint64_t b = 0; b < w.bodies.size(); ++b) {
            benchmark::DoNotOptimize(water_body_surface_mesh(w, b, camera));
            benchmark::DoNotOptimize(water_body_uv_step(w, b));
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel("target: 1 ms a frame");
}
BENCHMARK(BM_SurfaceMeshes48)->Unit(benchmark::kMicrosecond);

void BM_WaterWorldBuild(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "quelm_water_bench";
    std::filesystem::create_directories(dir);
    std::string error;
    const auto ref = formats::testing::build_overlay_program(dir, "reference",
                                                             formats::testing::water_reference_layout(), error);
    // The second program is built only if the first succeeded, so the error text below belongs to
    // the build that failed.
    const auto moved =
        ref ? formats::testing::build_overlay_program(dir, "moved", formats::testing::water_moved_layout(), error)
            : std::nullopt;
    if (!ref || !moved) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto reference = std::make_shared<const formats::LoadedOverlay>(formats::load_level_overlay(ref->overlay).value());
    const formats::LoadedOverlay loaded = formats::load_level_overlay(moved->overlay).value();
    formats::testing::GameplayWriter gw;
    std::vector<uint8_t> light(16 + 64, 0);
    light[0] = 1;
    gw.set_section("directional_lights", light);
    const std::vector<std::vector<uint8_t>> blocks = {std::vector<uint8_t>(8, 0)};
    formats::testing::set_pvar_sections(gw, blocks);
    const std::vector<uint8_t> gameplay = gw.bytes();
    // Hands out the one reference loaded above whatever it is asked for, which keeps file reading
    // out of the timed loop.
    const ReferenceProvider provider = [&](uint32_t) { return reference; };
    size_t lines = 0;
    for (auto _ : state) {
        // The log callback counts its messages and prints nothing, so console output does not
        // enter the time.
        auto world = water_world_build(moved->overlay, loaded, provider, gameplay, [&](const std::string&) { ++lines; });
        if (!world.ok()) {
            // After the skip is reported the loop has to be left at once, before the result is
            // read.
            state.SkipWithError(world.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(world->manager_data.size());
    }
    state.SetLabel("beside the level load");
}
BENCHMARK(BM_WaterWorldBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::game
