// The export's planning on a folder of 19 levels (meant to stay under 2 ms),
// and an exported file's write beside core's atomic write of the same bytes
// (meant to stay within 1.2 times it), and the indented JSON writer on a
// level's moby table (meant to reach 50 MiB/s).
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/export/export_command.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/level_json.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

// Empties the folder on every call, so files left by an earlier run can't change what a benchmark
// sees; callers must therefore use different names. The removal's error is dropped, but
// create_directories throws if the folder can't be made.
fs::path bench_dir(const std::string& name) {
    const fs::path dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// The folder is built before the timed loop, so just plan_export and the check of its result are
// measured.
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
        // Six kinds for each of 19 levels plus the three global items make 117. A plan of another
        // size would not be a fair timing, so it ends the benchmark with an error.
        if (!plan.ok() || plan->items.size() != 19 * 6 + 3) state.SkipWithError("plan");
    }
}
BENCHMARK(BM_ExportPlan19Levels)->Unit(benchmark::kMillisecond);

// Shared by both write benchmarks so that their times can be compared directly.
constexpr size_t kBenchFileBytes = 256 * 1024;

// Each iteration writes the same path, so from the second one on the write replaces an existing
// file.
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
    // The folder is there before the loop, so no iteration has to make it.
    fs::create_directories(dir / "textures/levels/01");
    // Parentheses select the fill constructor: 256 KiB of the byte 0x42, the same content as the
    // vector above.
    const std::string bytes(kBenchFileBytes, 0x42);
    for (auto _ : state)
        if (!write_file_atomically(dir / "textures/levels/01/a.png", bytes).ok()) state.SkipWithError("write");
}
BENCHMARK(BM_CoreAtomicWrite)->Unit(benchmark::kMicrosecond);

void BM_JsonWriteIndented(benchmark::State& state) {
    // 4000 moby records with varied values, as mobys.json holds them.
    JsonArray items;
    const formats::PvarBlocks pvars{std::vector<uint8_t>(64, 0x5A)};
    for (uint32_t k = 0; k < 4000; ++k) {
        formats::MobyInstanceRecord r;
        for (size_t at = 0; at < r.bytes.size(); ++at) r.bytes.at(at) = static_cast<uint8_t>(k * 31 + at * 7);
        // Arbitrary bytes could form a NaN or an infinity, so these offsets get finite floats, low
        // byte first. Record 100 holds about 37 + 28 = 65 at offset 28.
        for (size_t at : {size_t{28}, size_t{48}, size_t{52}, size_t{56}, size_t{60}, size_t{64}, size_t{68}}) {
            const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(k) * 0.37f + static_cast<float>(at));
            for (size_t b = 0; b < 4; ++b) r.bytes.at(at + b) = static_cast<uint8_t>(bits >> (8 * b));
        }
        // Bytes 88 to 91 are all 0xFF in even records and all zero in odd ones.
        for (size_t b = 0; b < 4; ++b) r.bytes.at(88 + b) = static_cast<uint8_t>(k % 2 ? 0 : 0xFF);
        items.push_back(moby_instance_json(r, k, pvars));
    }
    const JsonValue doc = table_document("levels/01/gameplay_ntsc.bin", "moby instances", "", std::move(items));
    std::string out;
    for (auto _ : state) {
        out.clear();
        json_write(doc, out, true, 2, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration clears the text and writes the same document, so the last size times the
    // iteration count is the total written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_JsonWriteIndented)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::extract
