// The textures item of the fixture level, end to end (read, decode, check,
// write): it should stay well under 200 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qz-extract/src/export/textures.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"

namespace qz::extract {
namespace {

void BM_ExportLevelTexturesFixture(benchmark::State& state) {
    const std::filesystem::path dir = testing::fresh_dir("texture-export-bench");
    const std::filesystem::path data = testing::write_export_textures_folder(dir / "data");
    for (auto _ : state) {
        ExportContext ctx(dir / "out");
        const auto r = export_level_textures(data, ctx, 3);
        if (!r.ok()) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(ctx.tally());
    }
}
BENCHMARK(BM_ExportLevelTexturesFixture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::extract
