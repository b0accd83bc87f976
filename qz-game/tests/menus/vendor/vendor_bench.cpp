// The vendor's table search over a 2 MB executable whose patterns sit at
// its end (once per run; under 50 ms).
#include <benchmark/benchmark.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"

namespace {

namespace fx = qz::formats::testing;

qz::formats::OverlayImage vendor_bench_executable() {
    std::vector<fx::OverlaySectionSpec> sections;
    // 2 MB of code-like words that never complete a pattern, then the tables.
    std::vector<uint8_t> code(2u << 20);
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i % 4 == 0 ? 0x5B + i / 4 % 7 : 0x52);
    sections.push_back({0x400000, std::move(code), 1});
    std::vector<uint8_t> defs(76 * 37);
    sections.push_back({0x1F8010, std::move(defs), 1});
    sections.push_back(fx::vendor_pattern_section({0x620400, 0x620800, 0x620C00}, 0x620000));
    for (auto& s : fx::vendor_layout_sections()) sections.push_back(std::move(s));
    auto overlay = qz::formats::read_level_overlay(fx::overlay_file(sections));
    return qz::formats::overlay_image_new(std::move(*overlay));
}

void BM_FindVendorTables(benchmark::State& state) {
    const auto image = vendor_bench_executable();
    for (auto _ : state) {
        auto t = qz::game::vendor::find_vendor_tables(image, 0x1F8010, {});
        if (!t) state.SkipWithError("no tables");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FindVendorTables)->Unit(benchmark::kMillisecond);

}  // namespace
