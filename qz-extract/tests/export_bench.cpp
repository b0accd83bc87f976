// The export's planning on a folder of 19 levels (meant to stay under 2 ms),
// and an exported file's write beside core's atomic write of the same bytes
// (meant to stay within 1.2 times it).
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/export/export_command.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

fs::path bench_dir(const std::string& name) {
    const fs::path dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

void BM_ExportPlan19Levels(benchmark::State& state) {
    const fs::path data = bench_dir("export-plan-19") / "data";
    testing::write_file(data / "toc.bin", "toc");
    for (uint32_t l = 0; l < 19; ++l) {
        const fs::path level = data / fmt::format("levels/{:02}", l);
        for (const char* f : {"level_header.bin", "core_data.bin", "gs_ram.bin", "gameplay_ntsc.bin", "sound_bank.bin",
                              "music/0.bin", "music/1.bin", "speech/0.bin"})
            testing::write_file(level / f, std::string(64, 'x'));
    }
    for (const char* f : {"global/sound_bank.bin", "global/music.bin", "global/all_text.bin", "global/hud_banks/0"})
        testing::write_file(data / f, std::string(64, 'x'));
    for (auto _ : state) {
        auto plan = plan_export(data, {});
        benchmark::DoNotOptimize(plan);
        if (!plan.ok() || plan->items.size() != 19 * 6 + 3) state.SkipWithError("plan");
    }
}
BENCHMARK(BM_ExportPlan19Levels)->Unit(benchmark::kMillisecond);

constexpr size_t kBenchFileBytes = 256 * 1024;

void BM_WriteExportFile(benchmark::State& state) {
    const fs::path dir = bench_dir("export-write");
    ExportContext ctx(dir);
    const std::vector<uint8_t> bytes(kBenchFileBytes, 0x42);
    for (auto _ : state)
        if (!write_export_file(ctx, "textures/levels/01/a.png", bytes).ok()) state.SkipWithError("write");
}
BENCHMARK(BM_WriteExportFile)->Unit(benchmark::kMicrosecond);

void BM_CoreAtomicWrite(benchmark::State& state) {
    const fs::path dir = bench_dir("export-write-core");
    fs::create_directories(dir / "textures/levels/01");
    const std::string bytes(kBenchFileBytes, 0x42);
    for (auto _ : state)
        if (!write_file_atomically(dir / "textures/levels/01/a.png", bytes).ok()) state.SkipWithError("write");
}
BENCHMARK(BM_CoreAtomicWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::extract
