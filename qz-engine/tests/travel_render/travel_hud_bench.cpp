// One frame of the travel HUD with three story strips scrolling (target:
// under 0.4 ms of the 16.7 ms frame): the three 512 x 64 bands cut from a
// 256 x 256 backdrop, their cards, the fade and the HUD images' uploads of
// the bands whose key moved.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-engine/src/travel_render/travel_hud.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::travel_render {
namespace {

namespace fs = std::filesystem;

// Times travel_hud_system on a world that holds the images, the HUD cache and a travel state with
// three strips. The story-card file is built in memory and written to a temporary folder, which
// the HUD images take as their data folder. One call ahead of the timed loop reads that file, so
// the loop measures the frames and not the disk. Each iteration then moves the strips, raises the
// stamp and puts in an empty overlay before the system runs.
std::vector<uint8_t> travel_hud_bench_plates() {
    std::vector<formats::testing::Rgba> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(7 * i), uint8_t(255 - i), 128});
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t w = p == 0 ? 256 : 512, h = p == 0 ? 256 : 64;
        std::vector<uint8_t> indices(size_t(w) * h);
        // The product wraps at 256, and as 31 is odd, every run of 256 pixels uses each palette
        // index once. Picture 1 starts with 1, 32, 63.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 31 + p);
        pictures.push_back(formats::testing::pif2_image(w, h, palette, indices));
    }
    std::vector<uint8_t> out(4 + 4 * pictures.size(), 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
    };
    put(0, uint32_t(pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The offset is taken before the picture is appended, so it is where the picture will
        // begin. With four pictures the header is 4 + 4 * 4 = 20 bytes, and the first offset is
        // 20.
        put(4 + 4 * i, uint32_t(out.size()));
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

void BM_TravelHudThreeStrips(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "qz_travel_hud_bench";
    fs::create_directories(root / "global" / "space_plates");
    const std::vector<uint8_t> plates = travel_hud_bench_plates();
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before the system reads it.
    std::ofstream(root / "global" / "space_plates" / "000.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(plates.data()), std::streamsize(plates.size()));

    platform::World w;
    platform::Images assets;
    platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = 1024;
    atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
    HudImages images;
    images.atlas = assets.add(std::move(atlas));
    images.data_dir = root;
    w.insert_resource(std::move(assets));
    w.insert_resource(std::move(images));
    w.insert_resource(TravelHudCache{});
    gameplay::TravelState travel;
    travel.hud_claimed = true;
    travel.fade = 0.25f;
    travel.story_strips = std::vector<game::TravelPictureLayer>{
        {0, 0.0f, 0.2f, 96, 128}, {1, 0.3f, 0.5f, 176, 128}, {2, 0.6f, 0.8f, 256, 100}};
    w.insert_resource(std::move(travel));
    setenv("QZ_LANG", "en", 1);
    travel_hud_system(w);  // the plates read once
    uint64_t frame = 0;
    for (auto _ : state) {
        // The strips scroll by one key step a frame: every band is new.
        auto& strips = *w.res_mut<gameplay::TravelState>().story_strips;
        for (game::TravelPictureLayer& s : strips) {
            // Both ends move by the same amount, so a strip keeps the width of its window, 0.2 for
            // these three.
            s.scroll_start += 1.0f / 600.0f;
            s.scroll_end += 1.0f / 600.0f;
        }
        w.res_mut<HudImages>().stamp = ++frame;
        // A new overlay each frame makes the count read after the loop that of a single frame.
        w.insert_resource(SceneHudOverlay{});
        travel_hud_system(w);
        benchmark::DoNotOptimize(w.resource<SceneHudOverlay>()->prims.size());
    }
    state.counters["prims"] = double(w.resource<SceneHudOverlay>()->prims.size());
    // The total is divided by the number of iterations. It is not reset after the warm-up call, so
    // anything uploaded there is part of the average.
    state.counters["uploads"] = benchmark::Counter(double(w.resource<HudImages>()->uploads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TravelHudThreeStrips)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::travel_render
