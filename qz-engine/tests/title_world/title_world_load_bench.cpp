// The title world's whole background read on the task pool (target: under
// 100 ms for a title-world-sized lump): the lump read and parsed, its tfrags
// with their strip lists, lit on the pool, its textures and mips, mobys,
// ties, shrubs, sky, particle banks, fog zones and scene, from a first-game
// folder whose boot executable holds the normal table. The lump of the demo
// folder's title world (3 tfrags) and one of 160 tfrags of 96 vertices with
// 64 textures.
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fmt/format.h>

#include "platform/src/task_pool.hpp"
#include "qz-engine/src/title_world/title_world_data.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/title_world_lump.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;

// Written once a process.
fs::path title_bench_folder(size_t tfrags) {
    static std::set<size_t> written;
    const fs::path root = fs::path(QZ_TEST_TMP) / "bench" / fmt::format("title-world-{}", tfrags);
    if (!written.insert(tfrags).second) return root;
    test_support::SyntheticLevelSpec spec;
    spec.tfrags = tfrags;
    if (tfrags > 3) {
        // Fragments as large as the real terrain's.
        spec.textures = 64;
        spec.tfrag_vertices = 96;
    }
    spec.ties = 2;
    spec.shrubs = 3;
    spec.sky = true;
    spec.sky_star_records = 4;
    spec.particle_banks = true;
    test_support::write_first_game_folder(root, {{1, spec}});
    const auto files = test_support::first_game_level_files(1, spec);
    const auto plain = test_support::first_game_level_plain(1, spec);
    ft::SceneChunkSpec chunk = ft::scene_chunk_of(90, 0, formats::SceneRegion::Ntsc);
    chunk.actors = {ft::scene_track_actor(1034, 46), ft::scene_track_actor(1270, 46)};
    const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(ft::scene_chunk_bytes(chunk))};
    const std::vector<uint8_t> lump = test_support::title_lump_bytes(
        {files.at("levels/01/core_index.bin"), plain.at("levels/01/core_data.bin"), files.at("levels/01/gs_ram.bin"),
         plain.at("levels/01/gameplay_ntsc.bin"), ft::scene_lump_bytes(chunks)});
    fs::create_directories(root / "global");
    std::ofstream(root / kTitleWorldFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(lump.data()), std::streamsize(lump.size()));
    return root;
}

void BM_TitleWorldRead(benchmark::State& state) {
    const fs::path root = title_bench_folder(size_t(state.range(0)));
    platform::TaskPool pool("title bench", 4);
    // The read prints its particle line and the tfrag bake's; keep the table readable.
    const test_support::QuietOutput quiet;
    for (auto _ : state) {
        auto r = read_title_world_data(root, &pool);
        if (!r.ok()) {
            state.SkipWithError(r.error().alternate().c_str());
            return;
        }
        benchmark::DoNotOptimize(r->level.tfrags.data());
    }
    state.counters["tfrags"] = double(state.range(0));
}
BENCHMARK(BM_TitleWorldRead)->Arg(3)->Arg(160)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine
