// The map page's rebuild when the chosen planet changes (the planet's fog
// decoded, 262144 pixels composed and coloured, three pictures read; target
// under 5 ms a change).
#include <benchmark/benchmark.h>

#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/tests/support/map_file_fakes.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game {
namespace {

void BM_MapPageRefresh(benchmark::State& bench) {
    PauseMenu menu;
    test::RecordingMapFiles loader;
    loader.every = test::map_page_file(1);
    MapPageProgress progress;
    progress.planets.resize(19);
    for (size_t p = 0; p < 19; ++p) {
        progress.planets[p].has_map_data = p % 2;
        progress.planets[p].fog[0] = uint8_t(p % 4);  // both encodings
        for (size_t i = 1; i < 2048; i += 7) progress.planets[p].fog[i] = uint8_t(i);
    }
    int32_t p = 0;
    for (auto _ : bench) {
        p = (p + 1) % 19;
        menu.map_page.selected_planet = p;
        map_page_refresh(menu, loader, progress);
        benchmark::DoNotOptimize(menu.map_page.picture);
    }
}
BENCHMARK(BM_MapPageRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::game
