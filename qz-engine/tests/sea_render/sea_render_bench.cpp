// The sea's per-frame work: one animated texture's blend into its image
// (budget 20 us) and the block meshes of a 60 x 60-square liquid grid, 81
// blocks of 124 vertices all within reach (a part of the sea draw's 0.5 ms
// frame budget), beside the plain copy of the same vertex count as a peer;
// and the whole draw_sea of one game frame (budget 0.5 ms, 3 % of a frame):
// that grid with its animated texture, a pool and the three strip sets of a
// pool overlay.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/src/camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/sea_render/draw_sea.hpp"
#include "qz-engine/src/sea_render/liquid_grid.hpp"
#include "qz-engine/src/sea_render/sea_fx.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::engine {
namespace {

void BM_UpdateFxTexture(benchmark::State& state) {
    SeaFxBank bank;
    const FxAnimKey key = FxAnimKey::of(0, 4, 5);
    std::vector<FxFrame> frames(4);
    for (size_t f = 0; f < frames.size(); ++f) {
        for (size_t j = 0; j < kFxFramePixels; ++j) frames[f].pixels[j] = static_cast<uint8_t>(j * 7 + f);
        for (size_t j = 0; j < kFxPaletteBytes; ++j) frames[f].palette[j] = static_cast<uint8_t>(j * 3 + f);
    }
    bank[key] = frames;
    SeaFxImages images_state;
    platform::Images images;
    uint64_t frame = 0;
    for (auto _ : state) {
        SeaFxRun run{{}, &bank, frame++};
        benchmark::DoNotOptimize(update_fx_texture(run, key, images_state, images));
        images.update_events();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFxFramePixels));
}
BENCHMARK(BM_UpdateFxTexture)->Unit(benchmark::kMicrosecond);

formats::LiquidGrid bench_grid() {
    formats::LiquidGrid g;
    g.cell_size = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(4.0f)};
    g.size = 60u | 60u << 16;
    g.visibility = formats::Ps2Float::from_host(1e9f);
    g.block_map.assign(81, 1);
    g.blocks.resize(81);
    for (auto& b : g.blocks)
        for (size_t j = 0; j < b.size(); ++j) b[j] = 0x80406080u + uint32_t(j);
    return g;
}

void BM_PushLiquidGridBlocks81(benchmark::State& state) {
    const formats::LiquidGrid g = bench_grid();
    formats::LiquidGridTables t;
    for (size_t j = 0; j < 124; ++j) t.strip_order[j] = static_cast<uint8_t>(j % 64);
    for (auto _ : state) {
        MeshBuffers b;
        push_liquid_grid_blocks(b, g, t, 0.6666667f, 10.0f, 96, {100.0f, 100.0f, 30.0f});
        benchmark::DoNotOptimize(b.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 81 * 124);
}
BENCHMARK(BM_PushLiquidGridBlocks81)->Unit(benchmark::kMicrosecond);

void BM_CopyVertices81Blocks(benchmark::State& state) {
    MeshBuffers src;
    for (uint32_t k = 0; k < 81 * 124; ++k) push_vertex(src, {float(k), 1.0f, 2.0f}, {0.5f, 0.5f}, 0x80808080u);
    for (uint32_t k = 0; k + 2 < 81 * 124; ++k) src.indices.insert(src.indices.end(), {k, k + 1, k + 2});
    for (auto _ : state) {
        MeshBuffers copy = src;
        benchmark::DoNotOptimize(copy.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 81 * 124);
}
BENCHMARK(BM_CopyVertices81Blocks)->Unit(benchmark::kMicrosecond);

// ---- The whole sea draw of one game frame --------------------------------------------

constexpr FxAnimKey kSeaBenchKey = FxAnimKey::of(0, 4, 4);

// A strip of `points` vertices along x at height z.
formats::LiquidStrip sea_bench_strip(uint32_t points, float z) {
    formats::LiquidStrip s;
    for (uint32_t i = 0; i < points; ++i) {
        s.positions.push_back({std::bit_cast<uint32_t>(float(i)), std::bit_cast<uint32_t>(float(i % 2)),
                               std::bit_cast<uint32_t>(z)});
        s.colours.push_back(0x80406080u);
        s.pairs.push_back({std::bit_cast<uint32_t>(0.125f * float(i)), std::bit_cast<uint32_t>(float(i % 2))});
    }
    return s;
}

// The level: the sea of row 1 (the 60 x 60-square grid of 81 blocks,
// within reach of the camera), the pool of row 7 and the pool overlay of
// row 13 (three strip sets, drawn from outside its cuboids); mobys 1, 2
// and 3 request them from both lists.
struct SeaBenchWorld {
    platform::World w;
    SeaBenchWorld() {
        const platform::Entity camera = w.spawn();
        w.insert(camera, platform::Camera{});
        w.insert(camera, platform::Camera3d{});
        w.insert(camera, platform::Transform::from_translation({120, 40, -120}));
        auto world = std::make_shared<game::WaterWorld>();
        game::SeaGrid g;
        g.state = bench_grid();
        g.state.half_60 = kSeaBenchKey.first();
        g.state.byte_62 = kSeaBenchKey.count();
        g.state.bytes_48[3] = kSeaBenchKey.ticks();
        g.state.floats_32 = {formats::Ps2Float::from_host(0.0f), formats::Ps2Float::from_host(1000.0f),
                             formats::Ps2Float::from_host(0.0f), formats::Ps2Float::from_host(1.0f)};
        world->sea_records.push_back(game::SeaRecord{0, std::move(g), 1});
        game::SeaRererLiquid pool;
        for (int k = 0; k < 4; ++k) {
            pool.set_a.push_back(sea_bench_strip(24, float(k)));
            pool.set_b.push_back(sea_bench_strip(24, float(k) + 0.5f));
        }
        pool.byte = 60;
        world->sea_records.push_back(game::SeaRecord{2, std::move(pool), 7});
        game::SeaPoolOverlay overlay;
        for (auto& set : overlay.sets)
            for (int k = 0; k < 4; ++k) set.push_back(sea_bench_strip(24, 2.0f + float(k)));
        world->sea_records.push_back(game::SeaRecord{5, std::move(overlay), 13});
        gameplay::Play play;
        play.game.tick.mobys.records.resize(4);
        for (auto& m : play.game.tick.mobys.records) m.pvars.assign(16, 0xFF);
        play.game.game.water_state.water_world = world;
        play.game.game.water_state.sea_slots[1].style = 64;
        play.game.game.water_state.sea_slots[1].height = 3.0f;
        play.game.game.deferred.third = {{6, 1, 0, 0, 1}, {6, 7, 0, 0, 2}};
        play.game.game.deferred.calls = {{6, 13, 0, 0, 3}};
        w.insert_resource(std::move(play));
        LevelData level;
        level.fog.near = 0.0f;
        level.fog.far = 1000.0f;
        level.fog.far_value = 1.0f;
        level.particles.banks.emplace();
        level.particles.banks->fx_textures.assign(64, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
        auto& frames = level.sea_fx[kSeaBenchKey];
        frames.resize(4);
        for (size_t f = 0; f < frames.size(); ++f)
            for (size_t j = 0; j < kFxFramePixels; ++j) frames[f].pixels[j] = static_cast<uint8_t>(j * 5 + f);
        w.insert_resource(std::move(level));
        w.insert_resource(SeaDraw{});
    }
};

void BM_DrawSeaFrame(benchmark::State& state) {
    SeaBenchWorld rig;
    auto& play = rig.w.res_mut<gameplay::Play>();
    uint64_t frame = 1;
    // The first frame spawns the draws; the timed ones reuse them.
    play.game.tick.frame = frame++;
    draw_sea(rig.w);
    rig.w.apply_commands();
    for (auto _ : state) {
        play.game.tick.frame = frame++;
        auto& slots = play.game.game.water_state.sea_slots;
        slots[7].phases[0] = 0.01f * float(frame % 100);
        slots[13].pool_phases[0] = 0.02f * float(frame % 100);
        draw_sea(rig.w);
        rig.w.apply_commands();
        if (auto* images = rig.w.resource_bypass_change<platform::Images>()) images->update_events();
        if (auto* meshes = rig.w.resource_bypass_change<platform::Meshes>()) meshes->update_events();
    }
    const SeaDraw& sea = rig.w.res<SeaDraw>();
    size_t shown = 0;
    for (const SeaDrawSlot& s : sea.slots) shown += s.shown;
    state.counters["draws"] = double(shown);
    // The grid, and the pool's and the overlay's strips.
    if (shown < 3) state.SkipWithError("the frame did not show the grid, the pool and the overlay");
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("target: 0.5 ms a game frame");
}
BENCHMARK(BM_DrawSeaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
