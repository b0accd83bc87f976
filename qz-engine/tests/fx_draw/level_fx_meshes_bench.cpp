// The level FX mesh tables of one level load (budget 5 ms): level 0's
// nanotech glow routine forming its 47 data addresses, the 290-entry strip
// tables and the glow quads read through them, and the ship glass scan
// over a routine without its six gp additions (its line goes to a sink).
#include <benchmark/benchmark.h>

#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine::fx_mesh_benches {
namespace {

constexpr uint32_t kFxBenchGlowRoutine = 0x2d9810, kFxBenchGlassRoutine = 0x2935b8;
constexpr uint32_t kFxBenchData = 0x200000, kFxBenchStride = 0x1000;

formats::world_test::ConsoleMemory fx_bench_memory() {
    formats::world_test::ConsoleMemory m;
    std::vector<uint32_t> code;
    for (uint32_t k = 0; k < 47; ++k) {
        const uint32_t a = kFxBenchData + kFxBenchStride * k + 0x10;
        const uint32_t reg = 8 + k % 8;
        code.push_back(formats::testing::mips_lui(reg, formats::testing::mips_hi_of(a)));
        code.push_back(formats::testing::mips_addiu(reg + 8, reg, a & 0xFFFF));
    }
    code.push_back(0x03E00008);
    code.resize(366, 0);
    m.section(kFxBenchGlowRoutine, 4 * uint32_t(code.size()));
    for (size_t i = 0; i < code.size(); ++i) m.put_u32(kFxBenchGlowRoutine + 4 * uint32_t(i), code[i]);
    m.section(kFxBenchGlassRoutine, 4 * 336);
    for (uint32_t k = 0; k < 47; ++k) {
        const uint32_t base = kFxBenchData + kFxBenchStride * k;
        m.section(base, kFxBenchStride);
        for (uint32_t a = base; a < base + kFxBenchStride; a += 4) m.put_u32(a, 0x3F800000);
    }
    const auto ref = [](uint32_t k) { return kFxBenchData + kFxBenchStride * k + 0x10; };
    // The sphere's blend 0x44 (B = 1, A = 0, C = 0, D = 1) and quads over 32 vertices.
    m.put_u32(ref(3), 1);
    m.put_u32(ref(4), 0);
    m.put_u32(ref(5), 0);
    m.put_u32(ref(6), 1);
    for (uint32_t q = 0; q < 32; ++q)
        for (uint32_t c = 0; c < 4; ++c) m.put_u16(ref(23) + 8 * q + 2 * c, uint16_t((q + c) % 32));
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t c = 0; c < 4; ++c) m.put_u16(ref(38) + 8 * q + 2 * c, uint16_t(q + c));
    return m;
}

void BM_BuildFxMeshesLevel0(benchmark::State& state) {
    const std::vector<uint8_t> bytes = fx_bench_memory().overlay();
    const auto image = formats::parse_overlay_image(bytes);
    if (!image.ok()) {
        state.SkipWithError("the image does not parse");
        return;
    }
    size_t lines = 0;
    bool glow = true;
    for (auto _ : state) {
        const LevelFxMeshes fx =
            build_fx_meshes(*image, 0, LevelFxMeshReadersOverlay{}, [&](const std::string&) { ++lines; });
        glow = glow && fx.nanotech_glow.has_value();
        benchmark::DoNotOptimize(fx.nanotech_glow);
    }
    if (!glow) state.SkipWithError("the nanotech glow tables did not read");
    state.SetLabel("target: 5 ms a level load");
}
BENCHMARK(BM_BuildFxMeshesLevel0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::fx_mesh_benches
